/*
 * Checks that the shared audio session stores its category, activity and rate, and that reset()
 * restores the defaults. The session is shared by the whole process, so the test resets it at both
 * ends.
 */
#include <gtest/gtest.h>

#include "platform/av/core/AVAudioSession.h"

namespace pf {
namespace {

TEST(AVAudioSessionTest, RecordsCategoryAndActivityAndHasASettableRate) {
    auto& session = AVAudioSession::sharedInstance();
    session.reset();
    EXPECT_EQ(session.sampleRate(), 44100);
    EXPECT_TRUE(session.setCategory(AVAudioSessionCategoryPlayAndRecord));
    EXPECT_EQ(session.category(), AVAudioSessionCategoryPlayAndRecord);
    EXPECT_TRUE(session.setActive(true));
    EXPECT_TRUE(session.isActive());
    session.setSampleRate(48000);
    EXPECT_EQ(session.sampleRate(), 48000);
    std::vector<bool> answers;
    session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    session.setRecordPermissionAnswer(false);
    session.requestRecordPermission([&](bool granted) { answers.push_back(granted); });
    // Both callbacks must have run before their request returned. The second answer differs from
    // the first, so an earlier grant does not settle later requests.
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    session.reset();
    EXPECT_EQ(session.category(), AVAudioSessionCategorySoloAmbient);
    EXPECT_EQ(session.sampleRate(), 44100);
}

} // namespace
} // namespace pf

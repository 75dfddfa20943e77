// The notification switches: stored at once, and what a pushed chat message then sounds like.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "core/packets/ZRCommand.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/av/core/audio/AudioServices.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/UISwitch.h"
#include "social/settings/NotificationSettingViewController.h"
#include "social/tests/SettingsTestKit.h"

namespace {

using apptest::ShellScreenFixture;

// Builds the body of a push with a single chat message to user 7. Only the id varies, so the four
// pushes below differ in nothing but their msgId.
std::string pushedMessages(std::uint32_t firstId) {
    return R"({"response_header":{"status":0},"response":{"msgList":[{"senderId":42,"receiverId":7,"msgType":0,)"
           R"("msgId":)" +
           std::to_string(firstId) + R"(,"content":"hi","sendTime":"2013-07-15 12:30:45","windowState":0}]}})";
}

// The sounds played since the last call: "alert", "sound" (the message sound) or "vibrate".
std::vector<std::string> takeSounds() {
    std::vector<std::string> sounds;
    for (const auto& event : pf::AudioServicesRecordedEvents()) {
        // A vibration can be recorded in two ways, as an event of its own kind or as a sound
        // played with the vibration's system id; both count as "vibrate".
        if (event.kind == pf::AudioServicesEvent::Kind::Vibration || event.soundID == pf::kSystemSoundID_Vibrate) {
            sounds.push_back("vibrate");
        } else {
            sounds.push_back(event.kind == pf::AudioServicesEvent::Kind::AlertSound ? "alert" : "sound");
        }
    }
    // Emptying the record is what limits the next call to later events; without it, one case's
    // sounds would show up again in the next.
    pf::AudioServicesClearRecord();
    return sounds;
}

TEST(SettingsNotifications, SwitchesAreStoredAtOnceAndAPushedMessageSoundsAsSet) {
    ShellScreenFixture fx;
    // The message sound, from a clip the test's media backend reads.
    auto backend = pf::FakeMediaBackend::install();
    const std::string clipPath = fx.home.path() + "/message.caf";
    pf::MediaFixtures::Clip clip;
    clip.frames = 3;
    ASSERT_TRUE(pf::MediaFixtures::writeCameraClip(clipPath, clip));
    pf::SystemSoundID soundID = 0;
    ASSERT_EQ(pf::AudioServicesCreateSystemSoundID(pf::URL::fileURLWithPath(clipPath), &soundID), 0);
    // The message sound is a global. It is kept here and put back at the end, before the test's
    // sound is disposed, so the global does not go on naming a sound that is gone.
    const pf::SystemSoundID startUpSound = gMessageSoundID;
    gMessageSoundID = soundID;
    auto defaults = ZRUserDefaultsManager::sharedInstance();
    // Set before the screen is created, as the switches take their first state from here. The two
    // values differ on purpose: switches wired the wrong way round would fail the first checks.
    defaults->setVoiceEnabled(true);
    defaults->setVibrateEnabled(false);
    auto screen = NotificationSettingViewController::create();
    fx.show(screen);
    fx.settle();
    EXPECT_EQ(screen->title(), pf::localizedString("NOTIFICATION_SETTINGS"));
    EXPECT_TRUE(screen->voiceSwitch()->isOn());
    EXPECT_FALSE(screen->vibrateSwitch()->isOn());
    KM_EXPECT_TEXT_GOLDEN(settingstest::goldens(), "settings_notifications", fx.driver.describe());

    // With both switches on, a single alert sound is expected and not a sound followed by a
    // vibration. With both off, nothing is recorded at all.
    struct Case {
        bool voice;
        bool vibrate;
        std::vector<std::string> sounds;
    } cases[] = {
        {true, true, {"alert"}},
        {true, false, {"sound"}},
        {false, true, {"vibrate"}},
        {false, false, {}},
    };
    std::uint32_t id = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << c.voice << ", vibrate " << c.vibrate);
        // A tap flips a switch, so it is tapped only when it differs from the case. From voice on
        // and vibrate off, the first two cases tap vibrate alone, the third taps both and the last
        // taps vibrate again.
        if (screen->voiceSwitch()->isOn() != c.voice) {
            fx.driver.tap(*screen->voiceSwitch());
        }
        if (screen->vibrateSwitch()->isOn() != c.vibrate) {
            fx.driver.tap(*screen->vibrateSwitch());
        }
        fx.driver.drain();
        // Stored at once, inverted under the keys.
        EXPECT_EQ(defaults->isVoiceEnabled(), c.voice);
        EXPECT_EQ(defaults->isVibrateEnabled(), c.vibrate);
        EXPECT_EQ(pf::UserDefaults::standard()->boolForKey(ZRUserDefaultsManager::kVoiceDisabledKey), !c.voice);
        EXPECT_EQ(pf::UserDefaults::standard()->boolForKey(ZRUserDefaultsManager::kVibrateDisabledKey), !c.vibrate);

        // Drops whatever was recorded before the push, so the list read below belongs to this
        // message.
        takeSounds();
        // The receipt marks that the client has taken the message in. Waiting for a sound would
        // not do, because the last case expects none. Receipts add up over the cases, hence the
        // count before the push and the wait for one more.
        const auto receipts = fx.appServer.frames(ZRCommand::MessageReceipt).size();
        ASSERT_TRUE(fx.appServer.push(ZRCommand::MessagePush, 0, pushedMessages(id++)));
        ASSERT_TRUE(
            fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::MessageReceipt).size() == receipts + 1; }));
        // Runs what is still queued after the receipt, so a late sound is counted here and an
        // unwanted one in the silent case is not missed.
        fx.driver.loop().waitUntilIdle();
        fx.driver.loop().drainMain();
        EXPECT_EQ(takeSounds(), c.sounds);
    }
    gMessageSoundID = startUpSound;
    pf::AudioServicesDisposeSystemSoundID(soundID);
}

} // namespace

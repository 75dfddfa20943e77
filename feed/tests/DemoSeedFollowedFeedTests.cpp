// The demo seed's followed activities (command 23), as the client's following model reads them: the sample every
// feed picture of the demonstration and of these tests starts from.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/client/ZRClient.h"
#include "core/model/KMPraiser.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;

// Loads the followed list through the model that the client itself holds, then compares every
// record and its one video with a table of expected values. The comparison goes by index, so the
// order of the users counts as much as their content. Checks that later lines depend on are
// ASSERTs and end the test; the rest are EXPECTs, so one run can report several mismatches, tagged
// with the row index.
TEST(DemoSeedFollowedFeed, ListsFourFollowedUsersWithTheirVideos) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    auto model = std::dynamic_pointer_cast<KMRecordModel>(fx.client()->followingActivitiesModel());
    ASSERT_NE(model, nullptr);
    // The client owns this model, so a load may already have happened or be running; a first page
    // is requested only when neither is so.
    if (!model->hasData() && !model->isLoading()) {
        model->loadFirstPage();
    }
    ASSERT_TRUE(fx.waitForServers([&] { return model->hasData() && !model->isLoading(); }, 30))
        << fx.appServer.frames(ZRCommand::FollowedActivities).size() << " requests";
    // Must hold before the loop, which indexes records 0 to 3 unchecked.
    ASSERT_EQ(model->records().size(), 4u);
    EXPECT_FALSE(model->nextPageIsAvailable());

    struct Expected {
        const char* name;
        std::uint8_t gender;
        const char* title;
        size_t praisers;
        std::uint32_t comments;
        bool praised;
    };
    const Expected expected[] = {
        {"Ann", 2, "Sunrise over the bay, first light on the water", 9, 4, false},
        {"Bo", 1, "Colour bars at the studio", 0, 0, false},
        {"Cy", 1, "Morning run along the river", 2, 1, true},
        {"Dee", 2, "Harbour lights after the rain", 1, 12, false},
    };
    for (size_t i = 0; i < 4; ++i) {
        auto user = std::dynamic_pointer_cast<ZRUser>(model->records()[i]);
        ASSERT_NE(user, nullptr) << i;
        const Expected& e = expected[i];
        EXPECT_EQ(user->nickName(), e.name) << i;
        EXPECT_EQ(user->gender(), e.gender) << i;
        EXPECT_EQ(user->relation(), 1u) << i;
        // Only the unit is checked, leaving the exact distance free to change.
        EXPECT_NE(user->distanceForDisplay().find("km"), std::string::npos) << i;
        // Guards the dereference of the first video just below.
        ASSERT_EQ(user->aryVideos().size(), 1u) << i;
        auto& movie = *user->aryVideos()[0];
        EXPECT_EQ(movie.videoTitle(), e.title) << i;
        EXPECT_EQ(movie.praisers().size(), e.praisers) << i;
        EXPECT_EQ(movie.praiseCount(), e.praisers) << i;
        EXPECT_EQ(movie.commentCount(), e.comments) << i;
        EXPECT_EQ(movie.praiseSent(), e.praised) << i;
        EXPECT_FALSE(movie.snapshotURL().value_or("").empty()) << i;
        EXPECT_FALSE(movie.videoUrl().value_or("").empty()) << i;
        // Published before the tests' clock starts: a time some minutes to days ago.
        EXPECT_FALSE(movie.localizedDate().empty()) << i;
        EXPECT_EQ(movie.localizedDate().find('-'), std::string::npos) << movie.localizedDate();
        // The cell is 446 points plus the title, plus 39 with praisers.
        EXPECT_GE(movie.titleHeight(), 32) << i;
        // With a title height of 32, a video with praisers is 446 + 32 + 39 = 517 high, and one
        // without is 478.
        EXPECT_EQ(movie.height(), 446 + movie.titleHeight() + (e.praisers ? 39 : 0)) << i;
        for (const auto& praiser : movie.praisers()) {
            EXPECT_NE(praiser->userId(), 0u) << i;
            EXPECT_FALSE(praiser->avatarURL().value_or("").empty()) << i;
        }
    }
}

} // namespace

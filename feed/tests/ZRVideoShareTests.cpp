// The share of a published video: its link, its content and the call to the share module.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "feed/lists/share/ZRVideoShare.h"
#include "feed/tests/FeedTestKit.h"
#include "media/transfer/ZRShareLink.h"
#include "platform/foundation/InfoKey.h"

namespace {

// Has no trailing slash, because the expected links below add "/playVideo.html" straight after it.
constexpr const char* kSite = "https://www.example.com";

// The movie ids are picked for the padding they produce. "id=123" is 6 bytes and fills 8
// characters exactly, "id=12" is 5 bytes and loses one "=", and "id=1" is 4 bytes and loses two.
// The last id is the largest value 32 bits can hold, so a link built through a signed number would
// fail here.
TEST(ZRVideoShare, TheLinkIsTheSitesPlayPageWithTheUnpaddedWebSafeIdToken) {
    // Set before the first link is built, since every expected link starts with this value.
    pf::InfoKey site(ZRShareLink::kWebSiteBaseKey, kSite);
    struct Case {
        std::uint32_t movieId;
        const char* token; // base64url of "id=<movieId>", "=" dropped
    };
    for (const Case& c :
         {Case{123, "aWQ9MTIz"}, Case{1, "aWQ9MQ"}, Case{12, "aWQ9MTI"}, Case{4294967295u, "aWQ9NDI5NDk2NzI5NQ"}}) {
        SCOPED_TRACE(c.movieId);
        EXPECT_EQ(ZRVideoShare::linkForMovieId(c.movieId), std::string(kSite) + "/playVideo.html#" + c.token);
    }
}

// Runs one movie through different snapshots and snapshot addresses. Title and link have to stay
// the same in every case; the description, thumbnail and picture address follow the inputs.
TEST(ZRVideoShare, TheContentHoldsTitleDescriptionLinkThumbnailAndPictureAddress) {
    pf::InfoKey site(ZRShareLink::kWebSiteBaseKey, kSite);
    const auto picture = feedtest::samplePicture(140, 100);
    struct Case {
        const char* name;
        std::optional<std::string> description;
        bool snapshot;
        std::optional<std::string> snapshotUrl;
        std::optional<std::string> imageUrl;
    };
    // The last field is the expected picture address. An address without a picture part gets
    // "/img.jpg" added, even after a slash, which gives "//img.jpg"; one that already ends in a
    // picture part stays as it is. An empty address counts as none. The "no snapshot" case shows
    // that the picture address does not depend on having a picture.
    const Case cases[] = {
        {"folder address", std::nullopt, true, "http://s.example.com/v/abc", "http://s.example.com/v/abc/img.jpg"},
        {"picture address", "Watch", true, "http://s.example.com/v/abc?vframe/png/img.jpg",
         "http://s.example.com/v/abc?vframe/png/img.jpg"},
        {"address ending in a slash", std::nullopt, true, "http://s.example.com/v/", "http://s.example.com/v//img.jpg"},
        {"empty address", "Watch", true, std::string(), std::nullopt},
        {"no address", std::nullopt, true, std::nullopt, std::nullopt},
        {"no snapshot", std::nullopt, false, "http://s.example.com/v/abc", "http://s.example.com/v/abc/img.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = ZRVideoShare::contentForMovieId(123, std::string("Sea at dawn"), c.description,
                                                             c.snapshot ? picture : nullptr, c.snapshotUrl);
        EXPECT_EQ(content.title, "Sea at dawn");
        EXPECT_EQ(content.description, c.description);
        EXPECT_EQ(content.url, std::string(kSite) + "/playVideo.html#aWQ9MTIz");
        EXPECT_EQ(content.imageUrl, c.imageUrl);
        if (c.snapshot) {
            // Stops this test on null, because the next line reads through the pointer.
            ASSERT_NE(content.thumbnail, nullptr);
            // The sample is 140 by 100, yet the thumbnail has to be square.
            EXPECT_EQ(content.thumbnail->size(), pf::CGSizeMake(80, 80));
        } else {
            EXPECT_EQ(content.thumbnail, nullptr);
        }
    }
}

TEST(ZRVideoShare, TheCallGoesToOnePlatformInPortraitWithTheStatusBarAndTellsOneListener) {
    feedtest::ShareRegistration share;
    const auto content = ZRVideoShare::contentForMovieId(5, std::string("t"), std::nullopt, nullptr, std::nullopt);
    // Collects the callbacks in the order they arrive, so one comparison checks which were called,
    // how often and in what order.
    std::vector<std::string> heard;
    auto cancel = [&] { heard.push_back("cancel"); };
    auto failure = [&](int code, const std::string& message) {
        heard.push_back("failure " + std::to_string(code) + " " + message);
    };
    auto result = [&] { heard.push_back("result"); };

    EXPECT_TRUE(ZRVideoShare::shareWithPlatform("qqfriend", content, cancel, failure, result));
    share->answerWithCancel();
    EXPECT_TRUE(ZRVideoShare::shareWithPlatform("sinaweibo", content, cancel, failure, result));
    share->answerWithFailure(-1, "share failed");
    EXPECT_TRUE(ZRVideoShare::shareWithPlatform("weixin_timeline", content, cancel, failure, result));
    // Compares the whole list, so an extra or repeated call fails as well. The third share is
    // never answered in this test.
    EXPECT_EQ(heard, (std::vector<std::string>{"result", "cancel", "failure -1 share failed"}));
    // Ends the test unless three shares were recorded, because entries 0 and 2 are read next.
    ASSERT_EQ(share->shares.size(), 3u);
    EXPECT_EQ(share->shares[0].platform, "qqfriend");
    EXPECT_EQ(share->shares[2].platform, "weixin_timeline");
    for (const auto& recorded : share->shares) {
        EXPECT_EQ(recorded.supportedInterfaceOrientations, 2);
        EXPECT_FALSE(recorded.isStatusBarHidden);
        EXPECT_EQ(recorded.content.url, content.url);
    }

    // Without a share module nothing is shared and nobody is told.
    ZRShareInterface::setShared(nullptr);
    // Drops the three entries from above, so that an empty list afterwards proves the refused call
    // told nobody.
    heard.clear();
    EXPECT_FALSE(ZRVideoShare::shareWithPlatform("qqfriend", content, cancel, failure, result));
    EXPECT_TRUE(heard.empty());
}

TEST(ZRVideoShare, AFailureIsToldByItsReasonInTheAppsLanguage) {
    // Several codes may share one text, as -1 and 1001 do. Codes 1002 and 21332 both give the
    // general text, and 1002 lies between codes that have their own, so a range check in place of
    // single codes would fail.
    const std::pair<int, const char*> cases[] = {
        {-1, "No network connection: the video was not shared."},
        {1001, "No network connection: the video was not shared."},
        {1003, "WeChat is not installed on this device."},
        {1004, "This WeChat is too old to share to Moments."},
        {1005, "Sharing to WeChat failed."},
        {1006, "QQ is not installed on this device."},
        {1007, "This QQ is too old to share."},
        {1008, "Sharing to QQ failed."},
        {102, "Sign in with that account before sharing to it."},
        {1002, "The video could not be shared."},
        {21332, "The video could not be shared."},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(ZRVideoShare::failureMessage(code), text) << code;
    }
}

} // namespace

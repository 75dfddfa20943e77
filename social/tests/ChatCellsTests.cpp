// The chat cells: the message cell's bubbles, states, layout, menus, resends and upload, the date cell's styles and
// the refresh header, on the app server on loopback, a real chat database and virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/InfoKey.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/testing/Golden.h"
#include "social/chat/ChatRefreshHeaderView.h"
#include "social/tests/ChatCellTestKit.h"
#include "widgets/views/MMRadialProgressView.h"

namespace {

using namespace chatcelltest;

// The chat singletons fresh before the fixture signs in, and again after the test.
struct FreshChat {
    FreshChat() { resetChat(); }
    ~FreshChat() {
        ZRCoreServices::setTransferItemFactory(nullptr);
        DBMsgMgr::sharedInstance()->closeDatabase();
        resetChat();
    }
};

class ChatCells : public ::testing::Test {
protected:
    void SetUp() override {
        ZRCoreServices::setTransferItemFactory(items);
        pf::Pasteboard::setDirectory(fx.home.file("Pasteboards"));
    }
    void TearDown() override {
        pf::Pasteboard::setDirectory("");
        fx.settle(3);
    }

    std::shared_ptr<ChatMessageCell> cell(const std::shared_ptr<ZRMessage>& m, char prepareToSend = 0) {
        auto c = ChatMessageCell::create(pf::UITableViewCellStyleDefault, "chatCell", nullptr);
        c->setFrame(pf::CGRectMake(0, 0, 320, m->fullHeight()));
        c->setPrepareToSend(prepareToSend);
        c->setMessage(m);
        c->layoutIfNeeded();
        return c;
    }

    std::shared_ptr<ChatCellHost> showHost(std::vector<ChatCellHost::Row> rows, char prepareToSend = 0) {
        auto host = ZRViewController::create<ChatCellHost>();
        host->rows = std::move(rows);
        host->prepareToSend = prepareToSend;
        host->setTitle("Ann");
        fx.show(host);
        return host;
    }

    // A long press on the view's centre, held past the recognizer's 0.25 s.
    void longPress(const pf::UIView& view) {
        const pf::CGRect r = view.convertRectToView(view.bounds(), nullptr);
        const pf::CGPoint p = pf::CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
        fx.driver.touchDown(p);
        fx.driver.advance(0.3);
        fx.driver.touchUp(p);
        fx.driver.drain();
    }

    std::vector<std::string> menuItems() {
        return fx.driver.menu() ? fx.driver.menu().items() : std::vector<std::string>{};
    }

    bool waitForFrames(std::uint32_t command, std::size_t count) {
        return fx.waitForServers([&] { return fx.appServer.frames(command).size() >= count; });
    }

    // The server's delivery receipt of a message (a command 17 reply carrying its id).
    void deliverReceipt(std::uint32_t msgId, int status = 0) {
        ASSERT_TRUE(fx.appServer.push(
            ZRCommand::Message, 0,
            R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":""},"response":{"msgId":)" +
                std::to_string(static_cast<std::int32_t>(msgId)) + R"(,"sendTime":"2026-12-14 09:31:00"})"));
    }

    FreshChat fresh;
    ShellScreenFixture fx;
    pf::InfoKey publicBase{ZRChatServices::kPublicBucketBaseKey, "http://127.0.0.1:1/pub/"};
    std::shared_ptr<FakeUploadItems> items = std::make_shared<FakeUploadItems>();
};

bool attached(const pf::UIView& view, const pf::UIGestureRecognizer* recognizer) {
    const auto& all = view.gestureRecognizers();
    return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.get() == recognizer; });
}

} // namespace

// ---- bubbles

TEST_F(ChatCells, BubblesFollowTheSenderTheTypeAndTheFirstChatFlag) {
    struct Case {
        const char* what;
        std::uint32_t sender;
        std::uint32_t type;
        char prepareToSend;
        const char* image; // none: the bubble stays empty
        int leftCap;
    };
    const Case cases[] = {
        {"own text", kMe, ZRMessage::kTypeText, 0, "message_bg_blue_1.png", 8},
        {"peer's text", kPeer, ZRMessage::kTypeText, 0, "message_bg_white_1.png", 30},
        {"own text in a first chat", kMe, ZRMessage::kTypeText, 1, "message_bg_blue_1.png", 8},
        {"own video", kMe, ZRMessage::kTypeVideo, 0, "message_bg_blue_1.png", 8},
        {"own video in a first chat", kMe, ZRMessage::kTypeVideo, 1, "message_bg_gary_1.png", 8},
        {"peer's video in a first chat", kPeer, ZRMessage::kTypeVideo, 1, "message_bg_white_1.png", 30},
        {"peer's video", kPeer, ZRMessage::kTypeVideo, 0, "message_bg_white_1.png", 30},
        {"another type", kMe, 3, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = message(c.sender, 100, c.type, c.type == ZRMessage::kTypeText ? "Hello" : "http://v.example/a.mp4",
                         ZRMessage::kStateDelivered);
        auto shown = cell(m, c.prepareToSend);
        EXPECT_EQ(shown->mine(), c.sender == kMe);
        auto bubble = shown->contentBubble()->image();
        if (!c.image) {
            EXPECT_EQ(bubble, nullptr);
            EXPECT_TRUE(shown->contentBubble()->subviews().empty());
            continue;
        }
        ASSERT_NE(bubble, nullptr);
        EXPECT_EQ(bubble->CGImage(), pf::UIImage::imageNamed(c.image)->CGImage());
        EXPECT_EQ(bubble->leftCapWidth(), c.leftCap);
        EXPECT_EQ(bubble->topCapHeight(), 28);
        const auto& inside = shown->contentBubble()->subviews();
        ASSERT_EQ(inside.size(), 1u);
        if (c.type == ZRMessage::kTypeText) {
            EXPECT_EQ(inside[0].get(), shown->messageTextLabel());
            EXPECT_EQ(shown->messageTextLabel()->text(), "Hello");
            EXPECT_EQ(shown->messageTextLabel()->textColor(),
                      c.sender == kMe ? gColorWhite
                                      : pf::UIColor::colorWithRed(102 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1));
        } else {
            EXPECT_EQ(inside[0].get(), shown->snapshotView());
            EXPECT_EQ(shown->snapshotView()->subviews().size(), 3u);
        }
    }
    // The same cell shows a video, then a text: the bubble holds only the text.
    auto reused = cell(video(kMe, 1, "http://v.example/a.mp4"));
    reused->setMessage(text(kPeer, 2, "Back"));
    ASSERT_EQ(reused->contentBubble()->subviews().size(), 1u);
    EXPECT_EQ(reused->contentBubble()->subviews()[0].get(), reused->messageTextLabel());
}

// ---- states

TEST_F(ChatCells, TheStateShowsSpinnerProgressFailureAndTheGesturesItAllows) {
    struct Case {
        const char* what;
        std::uint32_t type;
        std::int32_t state;
        const char* content;
        bool failedIcon, spinner, play, progress, videoFailed, longPress, playTap;
        float progressValue;
    };
    constexpr std::uint32_t T = ZRMessage::kTypeText, V = ZRMessage::kTypeVideo;
    const Case cases[] = {
        {"text sending", T, 2, "Hi", false, true, false, false, false, false, false, 0},
        {"text failed", T, 4, "Hi", true, false, false, false, false, true, false, 0},
        {"text sent", T, 3, "Hi", false, false, false, false, false, true, false, 0},
        {"text received", T, 0, "Hi", false, false, false, false, false, true, false, 0},
        {"text read", T, 1, "Hi", false, false, false, false, false, true, false, 0},
        {"video uploading", V, 2, "/tmp/rec.mp4", false, false, false, true, false, false, false, 0},
        {"video uploaded, its message on its way", V, 2, "http://v.example/a.mp4", false, false, false, true, false,
         false, false, 1},
        {"video failed", V, 4, "/tmp/rec.mp4", true, false, false, false, true, true, false, 0},
        {"video sent", V, 3, "http://v.example/a.mp4", false, false, true, false, false, true, true, 0},
        {"video received", V, 0, "http://v.example/a.mp4", false, false, true, false, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = cell(message(kMe, 100, c.type, c.content, c.state));
        EXPECT_EQ(!shown->failedView()->isHidden(), c.failedIcon);
        EXPECT_EQ(shown->activityIndicatorView()->isAnimating(), c.spinner);
        EXPECT_EQ(!shown->activityIndicatorView()->isHidden(), c.spinner);
        EXPECT_EQ(attached(*shown->contentBubble(), shown->longPressGestureRecognizer()), c.longPress);
        EXPECT_EQ(attached(*shown->contentBubble(), shown->playTap()), c.playTap);
        if (c.type == V) {
            EXPECT_EQ(!shown->playVideoView()->isHidden(), c.play);
            EXPECT_EQ(!shown->progressView()->isHidden(), c.progress);
            EXPECT_EQ(!shown->videoFailedImage()->isHidden(), c.videoFailed);
            if (c.progress) {
                EXPECT_FLOAT_EQ(shown->progressView()->progress(), c.progressValue);
            }
        }
    }

    // In a first chat the user's video is sending while the chat screen waits for its receipt: the progress view
    // is left as it was.
    auto firstChat = cell(video(kMe, 5, "http://v.example/me.mp4"), 1);
    ASSERT_TRUE(firstChat->progressView()->isHidden());
    firstChat->setMessage(video(kMe, 5, "http://v.example/me.mp4", ZRMessage::kStateSending));
    EXPECT_TRUE(firstChat->progressView()->isHidden());
    EXPECT_TRUE(firstChat->playVideoView()->isHidden());
    EXPECT_FALSE(attached(*firstChat->contentBubble(), firstChat->longPressGestureRecognizer()));
}

// ---- layout

TEST_F(ChatCells, TextsAreLaidOutBySenderAndWrapAt170PointsAndVideosAre208High) {
    const pf::UIFont font = pf::UIFont::systemFontOfSize(16);
    const pf::CGFloat lineHeight = pf::UIStringDrawing::sizeWithFont("Hi", font).height;
    const std::string longText = "A longer message that does not fit on one line of the bubble and wraps onto more";
    const pf::CGSize wrapped = pf::UIStringDrawing::sizeWithFont(longText, font, pf::CGSizeMake(170, 568));
    const pf::CGFloat shortWidth = pf::UIStringDrawing::sizeWithFont("Hi", font).width;
    ASSERT_GT(wrapped.height, lineHeight);
    ASSERT_LT(shortWidth, 40);

    struct Case {
        const char* what;
        std::shared_ptr<ZRMessage> message;
        pf::CGRect bubble, label, avatar;
        pf::CGFloat height;
    };
    const pf::CGFloat shortCell = std::max(14 + lineHeight + 14 + 10, pf::CGFloat(65));
    const pf::CGFloat longCell = std::max(14 + wrapped.height + 14 + 10, pf::CGFloat(65));
    const Case cases[] = {
        {"own short line", text(kMe, 1, "Hi"), pf::CGRectMake(240 - shortWidth, 14, shortWidth + 18, lineHeight + 14),
         pf::CGRectMake(5, 7, shortWidth, lineHeight), pf::CGRectMake(265, 10, 45, 45), shortCell},
        {"peer's short line", text(kPeer, 2, "Hi"), pf::CGRectMake(60, 14, shortWidth + 18, lineHeight + 14),
         pf::CGRectMake(15, 7, shortWidth, lineHeight), pf::CGRectMake(10, 10, 45, 45), shortCell},
        {"own wrapped text", text(kMe, 3, longText), pf::CGRectMake(70, 14, 188, wrapped.height + 14),
         pf::CGRectMake(5, 7, 170, wrapped.height), pf::CGRectMake(265, 10, 45, 45), longCell},
        {"peer's wrapped text", text(kPeer, 4, longText), pf::CGRectMake(60, 14, 188, wrapped.height + 14),
         pf::CGRectMake(15, 7, 170, wrapped.height), pf::CGRectMake(10, 10, 45, 45), longCell},
        {"own video", video(kMe, 5, "http://v.example/a.mp4"), pf::CGRectMake(70, 14, 190, 180), pf::CGRectNull,
         pf::CGRectMake(265, 10, 45, 45), 208},
        {"peer's video", video(kPeer, 6, "http://v.example/a.mp4"), pf::CGRectMake(60, 14, 190, 180), pf::CGRectNull,
         pf::CGRectMake(10, 10, 45, 45), 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = cell(c.message);
        EXPECT_TRUE(pf::CGRectEqualToRect(shown->contentBubble()->frame(), c.bubble))
            << pf::NSStringFromCGRect(shown->contentBubble()->frame());
        EXPECT_TRUE(pf::CGRectEqualToRect(shown->avatar()->frame(), c.avatar));
        EXPECT_FLOAT_EQ(shown->bounds().size.height, c.height);
        EXPECT_FLOAT_EQ(shown->bounds().size.width, 320);
        if (c.message->msgType() == ZRMessage::kTypeText) {
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->messageTextLabel()->frame(), c.label))
                << pf::NSStringFromCGRect(shown->messageTextLabel()->frame());
        } else {
            const bool mine = c.message->senderId() == kMe;
            EXPECT_TRUE(
                pf::CGRectEqualToRect(shown->snapshotView()->frame(), pf::CGRectMake(mine ? 3 : 13, 3, 174, 174)));
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->playVideoView()->frame(), pf::CGRectMake(62, 62, 50, 50)));
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->progressView()->frame(), pf::CGRectMake(62, 62, 50, 50)));
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->videoFailedImage()->frame(), pf::CGRectMake(64, 77, 46, 20)));
        }
        if (c.message->senderId() == kMe) {
            // The spinner and the failed icon stand 20 points left of the bubble, at its middle.
            const pf::CGRect b = shown->contentBubble()->frame();
            const pf::CGPoint centre = pf::CGPointMake(b.origin.x - 20, b.origin.y + b.size.height / 2);
            EXPECT_TRUE(pf::CGPointEqualToPoint(shown->activityIndicatorView()->center(), centre));
            EXPECT_TRUE(pf::CGPointEqualToPoint(shown->failedView()->center(), centre));
        }
    }
}

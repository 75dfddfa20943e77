// The chat cells: the message cell's bubbles, states, layout, menus, resends and upload, the date cell's styles and
// the refresh header, on the app server on loopback, a real chat database and virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/PixelProbe.h"
#include "social/chat/ChatRefreshHeaderView.h"
#include "social/tests/ChatCellTestKit.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/views/MMRadialProgressView.h"

namespace {

using namespace chatcelltest;

// The chat singletons fresh before the fixture signs in, and again after the test.
struct FreshChat {
    FreshChat() { resetChat(); }
    ~FreshChat() {
        // The factory is a process-wide setting, so it is taken back here; otherwise the next test
        // would still reach this test's fake items.
        ZRCoreServices::setTransferItemFactory(nullptr);
        // The database is closed before the reset, while the shared manager is still the one the
        // test worked with.
        DBMsgMgr::sharedInstance()->closeDatabase();
        resetChat();
    }
};

class ChatCells : public ::testing::Test {
protected:
    void SetUp() override {
        // By now the fixture's members are built and the user is signed in, so the chat services
        // are registered for an existing session. The reply rule and the fake factory are in place
        // before a test can send or upload.
        ZRChatServices::registerChat();
        answerMessagesWithReceipts();
        ZRCoreServices::setTransferItemFactory(items);
        // The pasteboard is kept below the test's own home directory, so a copied text does not
        // mix with what another test left behind.
        pf::Pasteboard::setDirectory(fx.home.file("Pasteboards"));
    }
    void TearDown() override {
        pf::Pasteboard::setDirectory("");
        // Gives delayed work, such as the failure that follows a hopeless resend after about two
        // seconds, time to run while the fixture still exists.
        fx.settle(3);
    }

    // Makes a single cell outside a table, for tests that need no scrolling or touches. It has no
    // cell delegate, so what it would tell the screen goes nowhere.
    std::shared_ptr<ChatMessageCell> cell(const std::shared_ptr<ZRMessage>& m, char prepareToSend = 0) {
        auto c = ChatMessageCell::create(pf::UITableViewCellStyleDefault, "chatCell", nullptr);
        c->setFrame(pf::CGRectMake(0, 0, 320, m->fullHeight()));
        // The flag goes in before the message, which is when the bubble is chosen. The layout is
        // then forced, because the tests read frames at once and no window would lay out this cell
        // for them.
        c->setPrepareToSend(prepareToSend);
        c->setMessage(m);
        c->layoutIfNeeded();
        return c;
    }

    // Rows and flag are filled in before the host is shown, since showing it loads the table. The
    // returned pointer is needed to reach cells and calls; the golden tests that drop it look at
    // the screen alone.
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
        // The touch driver works in window coordinates, so the view's bounds are converted with a
        // null target, which means the window. A view scrolled out of sight would be pressed at a
        // point that is not on the screen.
        const pf::CGRect r = view.convertRectToView(view.bounds(), nullptr);
        const pf::CGPoint p = pf::CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
        fx.driver.touchDown(p);
        // 0.3 s passes the recognizer's 0.25 s by a small margin, and the touch is lifted only
        // then; a shorter hold would count as a tap.
        fx.driver.advance(0.3);
        fx.driver.touchUp(p);
        fx.driver.drain();
    }

    // The titles the edit menu offers; none while it does not show.
    std::vector<std::string> menuItems() {
        // Checked first so that a hidden menu gives an empty list, which lets a test compare "no
        // menu" like any other set of titles.
        if (!pf::UIMenuController::sharedMenuController().isMenuVisible()) {
            return {};
        }
        return fx.driver.menu().items();
    }

    bool waitForFrames(std::uint32_t command, std::size_t count) {
        // Waits for at least the count, not exactly it, so a test that cares about extra frames
        // has to check the number itself.
        return fx.waitForServers([&] { return fx.appServer.frames(command).size() >= count; });
    }

    // The app server answers each message with its delivery receipt; the answers wait until the test releases them.
    void answerMessagesWithReceipts() {
        // Held replies keep a message in its sending state for as long as the test needs to look
        // at it. Without the hold, the receipt could arrive before the spinner or the stored state
        // 2 is checked.
        fx.appServer.setHoldReplies(true);
        fx.appServer.setResponder([](const pf::FakeAppServer::Frame& frame) -> std::optional<std::string> {
            auto body = pf::as<pf::Dictionary>(parsed(frame.body));
            // Other commands, and bodies that do not parse to a dictionary, are left to the
            // server's usual handling.
            if (frame.command != ZRCommand::Message || !body) {
                return std::nullopt;
            }
            // The receipt names the message by the id taken from the frame it answers, so several
            // messages under way get their own receipts.
            return R"({"response_header":{"status":0,"errorInfo":""},"response":{"msgId":)" +
                   std::to_string(pf::longLongValue(body->objectForKey("msgId"))) +
                   R"(,"sendTime":"2026-12-14 09:31:00"}})";
        });
    }
    // Releases all replies held so far together; with a text and a video under way, both receipts
    // come from one call.
    void deliverReceipts() { fx.appServer.releaseHeldReplies(); }

    // The order of these members matters. The chat singletons are reset before the fixture signs
    // in, and, since members are destroyed in reverse, again after the fixture has gone.
    FreshChat fresh;
    ShellScreenFixture fx;
    // The address in front of uploaded files: a finished item's fileName is put behind it, so
    // "chat/rec1.mp4.mp4" ends up as the message's content under this base.
    pf::InfoKey publicBase{ZRChatServices::kPublicBucketBaseKey, "http://127.0.0.1:1/pub/"};
    // Held by the test as well as given to the services, so a test can drive the items the chat
    // code made through items->made.
    std::shared_ptr<FakeUploadItems> items = std::make_shared<FakeUploadItems>();
};

// Compares identity, not kind: a view may carry other recognizers of the same class, and the
// question is whether this cell's own one is on it now.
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
    // The sender decides the side and the left cap, 8 for one's own and 30 for the peer's. The
    // first-chat flag changes a single combination, one's own video, which turns from blue to the
    // gary image.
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
        // Ownership is checked before the image, so it also holds for the unknown type, whose case
        // ends early with an empty bubble.
        EXPECT_EQ(shown->mine(), c.sender == kMe);
        auto bubble = shown->contentBubble()->image();
        if (!c.image) {
            EXPECT_EQ(bubble, nullptr);
            EXPECT_TRUE(shown->contentBubble()->subviews().empty());
            continue;
        }
        ASSERT_NE(bubble, nullptr);
        // The bubble is a stretchable image with caps of its own, so the pictures underneath are
        // compared and not the two image objects.
        EXPECT_EQ(bubble->CGImage(), pf::UIImage::imageNamed(c.image)->CGImage());
        EXPECT_EQ(bubble->leftCapWidth(), c.leftCap);
        EXPECT_EQ(bubble->topCapHeight(), 28);
        const auto& inside = shown->contentBubble()->subviews();
        // Exactly one view inside: the label for a text, the snapshot for a video. A second one
        // would mean that content of the other kind was left in the bubble.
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
    // The numbers are the message states: 0 received, 1 read, 2 sending, 3 delivered, 4 failed. A
    // video in state 2 has two looks: with a local path the upload runs and its progress starts at
    // 0, with a web address the file is up and the progress stands at 1.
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
        // All cases use the user's own messages and no first-chat flag, so what differs between
        // them comes from type, state and content alone.
        auto shown = cell(message(kMe, 100, c.type, c.content, c.state));
        EXPECT_EQ(!shown->failedView()->isHidden(), c.failedIcon);
        // The spinner has to be both animating and visible, or neither: an animating but hidden
        // one, or a still one left on screen, fails one of the two checks.
        EXPECT_EQ(shown->activityIndicatorView()->isAnimating(), c.spinner);
        EXPECT_EQ(!shown->activityIndicatorView()->isHidden(), c.spinner);
        // The long press is off while a message is sending and on in the other states, failed
        // included. The play tap needs a video that is neither sending nor failed.
        EXPECT_EQ(attached(*shown->contentBubble(), shown->longPressGestureRecognizer()), c.longPress);
        EXPECT_EQ(attached(*shown->contentBubble(), shown->playTap()), c.playTap);
        if (c.type == V) {
            EXPECT_EQ(!shown->playVideoView()->isHidden(), c.play);
            EXPECT_EQ(!shown->progressView()->isHidden(), c.progress);
            EXPECT_EQ(!shown->videoFailedImage()->isHidden(), c.videoFailed);
            // The value is compared just where the progress is shown; a hidden progress view may
            // hold whatever it had before.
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
    // Expected sizes are measured with the same font and not written as numbers, so the test
    // follows the font's real metrics.
    const pf::CGFloat lineHeight = pf::UIStringDrawing::sizeWithFont("Hi", font).height;
    const std::string longText = "A longer message that does not fit on one line of the bubble and wraps onto more";
    // 170 is the widest a text line may be. 568 is merely a height limit that this text does not
    // come near.
    const pf::CGSize wrapped = pf::UIStringDrawing::sizeWithFont(longText, font, pf::CGSizeMake(170, 568));
    const pf::CGFloat shortWidth = pf::UIStringDrawing::sizeWithFont("Hi", font).width;
    // These two checks guard the table below: the long text really has to wrap, and the short one
    // has to stay far from the 170 limit, or the cases would not test what they are named for.
    ASSERT_GT(wrapped.height, lineHeight);
    ASSERT_LT(shortWidth, 40);

    struct Case {
        const char* what;
        std::shared_ptr<ZRMessage> message;
        pf::CGRect bubble, label, avatar;
        pf::CGFloat height;
    };
    // 14 above the bubble, the text, 14 for the bubble's own padding and 10 below. With a line of
    // 20 that makes 58, so the minimum of 65 wins, which leaves room for the 45-point avatar with
    // 10 above and below.
    const pf::CGFloat shortCell = std::max(14 + lineHeight + 14 + 10, pf::CGFloat(65));
    const pf::CGFloat longCell = std::max(14 + wrapped.height + 14 + 10, pf::CGFloat(65));
    // One's own bubble keeps its right edge and grows to the left: x is 240 minus the text width
    // and the width is the text plus 18, so it ends at 258. For a wrapped text that gives x 70 and
    // width 188. The peer's bubble starts at 60 and grows to the right. A video is 14 + 180 + 14 =
    // 208 high.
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
        // A video has no label, which is why its row in the table holds a null rectangle that is
        // not compared.
        if (c.message->msgType() == ZRMessage::kTypeText) {
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->messageTextLabel()->frame(), c.label))
                << pf::NSStringFromCGRect(shown->messageTextLabel()->frame());
        } else {
            // The snapshot moves 10 points with the side, as the text label does (5 and 15),
            // leaving room for the peer's bubble tail on the left.
            const bool mine = c.message->senderId() == kMe;
            EXPECT_TRUE(
                pf::CGRectEqualToRect(shown->snapshotView()->frame(), pf::CGRectMake(mine ? 3 : 13, 3, 174, 174)));
            // The overlays are centred in the 174-point snapshot: (174 - 50) / 2 = 62 for play and
            // progress, (174 - 46) / 2 = 64 and (174 - 20) / 2 = 77 for the failed picture.
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->playVideoView()->frame(), pf::CGRectMake(62, 62, 50, 50)));
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->progressView()->frame(), pf::CGRectMake(62, 62, 50, 50)));
            EXPECT_TRUE(pf::CGRectEqualToRect(shown->videoFailedImage()->frame(), pf::CGRectMake(64, 77, 46, 20)));
        }
        // Checked for the user's own messages, the ones that are sent from here and can be on
        // their way or fail. Both icons share one place, as a message is not sending and failed at
        // the same time.
        if (c.message->senderId() == kMe) {
            // The spinner and the failed icon stand 20 points left of the bubble, at its middle.
            const pf::CGRect b = shown->contentBubble()->frame();
            const pf::CGPoint centre = pf::CGPointMake(b.origin.x - 20, b.origin.y + b.size.height / 2);
            EXPECT_TRUE(pf::CGPointEqualToPoint(shown->activityIndicatorView()->center(), centre));
            EXPECT_TRUE(pf::CGPointEqualToPoint(shown->failedView()->center(), centre));
        }
    }
}

TEST_F(ChatCells, TwoShortLinesTakeTheFullWidthAndOddMessagesLayOutWithoutHarm) {
    // Taller than one line, though narrow: the full 170 points.
    auto twoLines = cell(text(kMe, 1, "a\nb"));
    // 170 plus the 18 points of padding. The width follows from the height being more than one
    // line, not from the widest line, which here is a single letter.
    EXPECT_FLOAT_EQ(twoLines->contentBubble()->frame().size.width, 188);

    // One unbroken word, so the text cannot wrap at spaces and has to be broken inside the word to
    // stay within 170 points.
    const std::string huge(10000, 'w');
    struct Case {
        const char* what;
        std::shared_ptr<ZRMessage> message;
    };
    auto noContent = text(kPeer, 2, "");
    // The helper takes a plain string, so the content is removed afterwards; no content and an
    // empty text are separate cases.
    noContent->setContent(std::nullopt);
    auto noVideo = video(kPeer, 5, "");
    noVideo->setContent(std::nullopt);
    const Case cases[] = {
        {"empty text", text(kMe, 3, "")},
        {"no content", noContent},
        {"10,000 characters", text(kPeer, 4, huge)},
        {"video without content", noVideo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = cell(c.message);
        const pf::CGRect bubble = shown->contentBubble()->frame();
        // 18 is the padding alone, the width left for a text that measures nothing. The right edge
        // must stay on the 320-point screen, and the row must keep its 65-point minimum.
        EXPECT_GE(bubble.size.width, 18);
        EXPECT_LE(pf::CGRectGetMaxX(bubble), 320);
        EXPECT_GE(shown->bounds().size.height, 65);
        // Empty and missing contents have no text to measure, and a video has no label, so the
        // height comparison is left to the real texts. Its limit of 1e9 stands for "no limit", so
        // a text cut off at a screen's height would fail.
        if (c.message->msgType() == ZRMessage::kTypeText && !c.message->content().value_or("").empty()) {
            // The whole text, within the row's height.
            EXPECT_EQ(shown->messageTextLabel()->frame().size.height,
                      pf::UIStringDrawing::sizeWithFont(*c.message->content(), pf::UIFont::systemFontOfSize(16),
                                                        pf::CGSizeMake(170, 1e9f))
                          .height);
            EXPECT_LE(shown->bounds().size.height, c.message->fullHeight());
        }
    }
    // A cell without a message has to take a layout and the three actions without touching the
    // missing message, and without opening a menu.
    auto noMessage = ChatMessageCell::create(pf::UITableViewCellStyleDefault, "chatCell", nullptr);
    noMessage->setMessage(nullptr);
    noMessage->layoutIfNeeded();
    noMessage->onContentPressed();
    noMessage->onResend(nullptr);
    noMessage->onCopy(nullptr);
    EXPECT_FALSE(pf::UIMenuController::sharedMenuController().isMenuVisible());
}

// A pasted text of about 5,000 characters over many lines: its bubble, its row and its drawn text reach its last
// line, many screens down.
TEST_F(ChatCells, APastedTextOf5000CharactersShowsWholeInItsBubble) {
    std::string pasted;
    // The first line has 54 characters and later ones 55 or 56 with their line break, so the loop
    // ends after 90 lines with 5,030 characters. The line numbers make each line different.
    for (int line = 1; pasted.size() < 5000; ++line) {
        pasted += (line > 1 ? "\n" : "") + std::string("Line ") + std::to_string(line) +
                  " of the pasted text, which the chat shows whole.";
    }
    const pf::UIFont font = pf::UIFont::systemFontOfSize(16);
    const pf::CGSize whole = pf::UIStringDrawing::sizeWithFont(pasted, font, pf::CGSizeMake(170, 1e9f));
    const pf::CGFloat lineHeight = pf::UIStringDrawing::sizeWithFont("Line", font).height;
    // More than three screens of 568 points, so a text or a row limited to the screen's height
    // could not pass.
    ASSERT_GT(whole.height, 568 * 3);
    auto m = text(kPeer, 1, pasted);
    // The second row is there so that something follows the long one and its row is not simply the
    // end of the table.
    auto host = showHost({m, std::string("after")});
    auto* shown = host->cellAt(0);
    ASSERT_NE(shown, nullptr);
    const pf::CGRect label = shown->messageTextLabel()->frame();
    EXPECT_EQ(label.size.height, whole.height);
    EXPECT_EQ(shown->contentBubble()->frame().size.height, whole.height + 14);
    // The row holds the bubble; the next row starts below it.
    const pf::CGRect row = host->mTable->rectForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0));
    // The table's row, the message's own height and the laid-out bubble come from three places. If
    // they disagreed, the bubble would run into the next row or leave a gap.
    EXPECT_EQ(row.size.height, m->fullHeight());
    EXPECT_GE(row.size.height, pf::CGRectGetMaxY(shown->contentBubble()->frame()) + 10);

    // The drawn text: the label's picture is as tall as the label and its last line has ink; the label draws every
    // line of the text.
    host->mTable->setContentOffset(
        pf::CGPointMake(0, host->mTable->contentSize().height - host->mTable->bounds().size.height));
    fx.settle();
    // Fetched again, because the scroll may have made the table give the row another cell; the old
    // pointer could then be showing something else.
    shown = host->cellAt(0);
    ASSERT_NE(shown, nullptr);
    auto drawn = shown->messageTextLabel()->layer()->backingStore();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->size().height, label.size.height);
    // Counts the points in a horizontal band of the label's picture whose top byte is over half,
    // at one sample per point. Faint edges of the letters do not count.
    auto inkInBand = [&](pf::CGFloat top, pf::CGFloat bottom) {
        int ink = 0;
        for (pf::CGFloat y = top; y < bottom; y += 1) {
            for (pf::CGFloat x = 0; x < label.size.width; x += 1) {
                ink += (pf::pixelAt(*drawn, x, y) >> 24) > 0x80 ? 1 : 0;
            }
        }
        return ink;
    };
    // More than 20 points asks for real letters in the band, not a stray mark. The last line is
    // the one that would be missing if the picture were cut, and the first shows that the top was
    // kept as well.
    EXPECT_GT(inkInBand(whole.height - lineHeight, whole.height), 20) << "the last line is drawn";
    EXPECT_GT(inkInBand(0, lineHeight), 20);
    EXPECT_EQ(shown->messageTextLabel()->text(), pasted);
    fx.driver.screenshot("pasted_text_end", 2);
}

// ---- menus

TEST_F(ChatCells, TheLongPressMenuFollowsTheStateAndCopyReachesThePasteboard) {
    // One row for each outcome: a text can be copied and deleted, a video can just be deleted, a
    // message still sending offers nothing, and a failed one is treated like a delivered text.
    auto host = showHost({text(kPeer, 1, "Copy me, please"), video(kPeer, 2, "http://v.example/a.mp4"),
                          text(kMe, 3, "Still on its way", ZRMessage::kStateSending),
                          text(kMe, 4, "Never arrived", ZRMessage::kStateFailed)});
    const std::string copy = pf::localizedString("COPY"), del = pf::localizedString("DELETE"),
                      resend = pf::localizedString("RESEND");
    struct Case {
        long row;
        std::vector<std::string> items;
    };
    const Case cases[] = {{0, {copy, del}}, {1, {del}}, {2, {}}, {3, {copy, del}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ChatMessageCell* shown = host->cellAt(c.row);
        ASSERT_NE(shown, nullptr);
        longPress(*shown->contentBubble());
        EXPECT_EQ(menuItems(), c.items);
        // With no items there is no menu, and the shared controller may still hold the target of
        // the case before, so the target is not compared then.
        if (!c.items.empty()) {
            // The menu points at the bubble.
            EXPECT_EQ(pf::UIMenuController::sharedMenuController().targetView().get(), shown);
            EXPECT_TRUE(pf::CGRectEqualToRect(pf::UIMenuController::sharedMenuController().targetRect(),
                                              shown->contentBubble()->frame()));
        }
        // The controller is shared, so a menu left open would be read as the next row's menu, and
        // row 2 expects none.
        pf::UIMenuController::sharedMenuController().setMenuVisible(false);
    }

    // The failed icon offers the resend only, and says the message was not sent (why is not known for a message
    // that failed before this run); the toast then goes by itself.
    fx.driver.tap(*host->cellAt(3)->failedView());
    EXPECT_EQ(menuItems(), std::vector<std::string>{resend});
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::localizedString("MESSAGE_WAS_NOT_SENT"));
    pf::UIMenuController::sharedMenuController().setMenuVisible(false);
    // The toast is a shared view too; five seconds let it leave by itself, which shows as having
    // no superview.
    fx.settle(5);
    EXPECT_EQ(KXToastView::sharedInstance()->superview(), nullptr);

    longPress(*host->cellAt(0)->contentBubble());
    fx.driver.menu().tap(copy);
    EXPECT_EQ(pf::Pasteboard::generalPasteboard()->string(), "Copy me, please");
    // Showing the menu needs the cell to be first responder; after the choice it has to give that
    // up again, or it would keep the role from the next view that wants it.
    EXPECT_FALSE(host->cellAt(0)->isFirstResponder());
    // A copy is settled inside the cell, so the host hears nothing. A delete is the screen's
    // business, and the host below is told the message's id.
    EXPECT_TRUE(host->calls.empty());

    longPress(*host->cellAt(1)->contentBubble());
    fx.driver.menu().tap(del);
    EXPECT_EQ(host->calls, std::vector<std::string>{"remove 2"});
    EXPECT_FALSE(pf::UIMenuController::sharedMenuController().isMenuVisible());
}

TEST_F(ChatCells, TheAvatarTellsTheScreenAndAVideoPlaysFullScreen) {
    auto host = showHost({text(kPeer, 11, "Look"), video(kPeer, 12, "http://127.0.0.1:1/v/clip.mp4")});
    fx.driver.tap(*host->cellAt(0)->avatar());
    // Comparing the whole list shows that the tap came through once and that nothing else was
    // reported.
    EXPECT_EQ(host->calls, std::vector<std::string>{"avatar 11"});

    ChatMessageCell* shown = host->cellAt(1);
    fx.driver.tap(*shown->contentBubble());
    auto player = ZRFullScreenMovieView::openView();
    // The player opens as one shared view and is found through openView, not through the cell. It
    // has to have opened before its address can be read.
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->URLString(), "http://127.0.0.1:1/v/clip.mp4");
    // The player is closed and given time to go, so it does not remain open over the screen of a
    // later test.
    player->dismiss();
    fx.settle(2);
}

// ---- resends

namespace {

// A message of the conversation with the peer as the chat database holds it.
std::shared_ptr<ZRMessage> storedMessage(const std::shared_ptr<ZRMessage>& m) {
    // The window has to be set before the message is committed, because followManager loads window
    // 0 and the stored row must belong to it.
    m->setWindowState(0);
    // A soft check, since a function that returns a value cannot use the asserting kind. The same
    // object is returned, so the test and a cell can share the message that was stored.
    EXPECT_NE(MessagesMgr::sharedInstance()->commitMessage(m), ZRCommitResult::Failed);
    return m;
}

} // namespace

TEST_F(ChatCells, AResentTextIsSentAgainAndSpinsUntilItsReceipt) {
    // Stored before the host follows the manager, so the failed message comes back from the
    // database as after a restart, as an object made by the manager.
    storedMessage(text(kMe, 9001, "Are you there?", ZRMessage::kStateFailed));
    auto host = showHost({});
    host->followManager();
    fx.driver.drain();
    // The manager puts a time separator in front, so the message is at row 1. The count is
    // asserted because the next steps rely on that row.
    ASSERT_EQ(host->rows.size(), 2u) << "a separator and the message";
    ChatMessageCell* shown = host->cellAt(1);
    ASSERT_NE(shown, nullptr);
    ASSERT_FALSE(shown->failedView()->isHidden());

    fx.driver.tap(*shown->failedView());
    fx.driver.menu().tap(pf::localizedString("RESEND"));
    EXPECT_TRUE(shown->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(shown->failedView()->isHidden());
    // The new state must be in the database before a receipt exists; the held reply guarantees
    // that this is still the sending state. The table name ends in the signed-in user's id.
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7;"), "2\n");
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    auto sent = bodies(fx, ZRCommand::Message);
    // The message goes out again under its old id, 9001, so the receiver and the receipt refer to
    // the same message and no second one is created.
    EXPECT_TRUE(pf::isEqual(sent[0], parsed(R"({"msgId":9001,"senderId":7,"receiverId":21,"msgType":0,)"
                                            R"("content":"Are you there?","windowState":0,"topState":0})")))
        << pf::description(sent[0]);

    deliverReceipts();
    // Waits for the host's callback and not for the server, because the cell can be checked only
    // after the receipt has gone through the manager and the table has reloaded.
    ASSERT_TRUE(fx.waitForServers([&] { return !host->calls.empty(); }));
    EXPECT_EQ(host->calls, std::vector<std::string>{"receipt YES"});
    shown = host->cellAt(1);
    EXPECT_FALSE(shown->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(shown->failedView()->isHidden());
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7;"), "3\n");
}

TEST_F(ChatCells, AnUploadedVideoWhoseMessageFailedIsSentAgainWithItsAddress) {
    // The content is a web address, which marks the file as already uploaded: just the message was
    // lost, so the resend needs no new upload.
    auto failed = video(kMe, 9002, "http://127.0.0.1:1/pub/chat/old.mp4", ZRMessage::kStateFailed);
    // Frame and snapshot address are set because the frame sent again has to carry them, as
    // "frame" and "videoPic", next to the video's address.
    failed->setFrame(4);
    failed->setSnapshotUrl(std::string("http://127.0.0.1:1/pub/chat/old.jpg"));
    storedMessage(failed);
    auto host = showHost({failed});
    fx.driver.tap(*host->cellAt(0)->failedView());
    fx.driver.menu().tap(pf::localizedString("RESEND"));
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    auto sent = bodies(fx, ZRCommand::Message);
    EXPECT_TRUE(pf::isEqual(sent[0], parsed(R"({"msgId":9002,"senderId":7,"receiverId":21,"msgType":1,)"
                                            R"("url":"http://127.0.0.1:1/pub/chat/old.mp4","frame":4,)"
                                            R"("windowState":0,"topState":0,)"
                                            R"("videoPic":"http://127.0.0.1:1/pub/chat/old.jpg"})")))
        << pf::description(sent[0]);
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7;"), "2\n");
    // No item made means that the upload path was not taken. The cell still shows a full progress,
    // the look of a video that is up and waits for its receipt.
    EXPECT_TRUE(items->made.empty()) << "nothing uploaded again";
    ChatMessageCell* shown = host->cellAt(0);
    EXPECT_FALSE(shown->progressView()->isHidden());
    EXPECT_FLOAT_EQ(shown->progressView()->progress(), 1);
}

TEST_F(ChatCells, ALocalVideoThatCannotBeUploadedAgainShowsSendingForTwoSecondsThenFailsAndIsStored) {
    // A local path with no upload kept for it: nothing could start again from here. The object is
    // shared with the row, so its state can be read directly.
    auto failed = storedMessage(video(kMe, 9003, fx.home.tmp() + "/gone.mp4", ZRMessage::kStateFailed));
    auto host = showHost({failed});
    fx.driver.tap(*host->cellAt(0)->failedView());
    fx.driver.menu().tap(pf::localizedString("RESEND"));
    ChatMessageCell* shown = host->cellAt(0);
    // At first the resend looks like any other: sending, with progress shown and without a long
    // press, so that the tap has a visible effect before the failure returns.
    EXPECT_EQ(failed->state(), ZRMessage::kStateSending);
    EXPECT_FALSE(shown->progressView()->isHidden());
    EXPECT_TRUE(shown->failedView()->isHidden());
    EXPECT_FALSE(attached(*shown->contentBubble(), shown->longPressGestureRecognizer()));

    // The two checks enclose the two seconds: still sending at 1.9, failed at 2.1. The time is
    // virtual, so the test does not wait for it.
    fx.driver.advance(1.9);
    EXPECT_EQ(failed->state(), ZRMessage::kStateSending);
    fx.driver.advance(0.2);
    EXPECT_EQ(failed->state(), ZRMessage::kStateFailed);
    EXPECT_FALSE(shown->failedView()->isHidden());
    EXPECT_FALSE(shown->videoFailedImage()->isHidden());
    EXPECT_TRUE(shown->progressView()->isHidden());
    // State and path are read together: the failure is stored as 4 and the local path is kept, not
    // replaced or emptied.
    EXPECT_EQ(stored(fx, "SELECT Readed || '|' || Content FROM messages7;"), "4|" + fx.home.tmp() + "/gone.mp4\n");
    EXPECT_TRUE(items->made.empty());
    // Neither an upload nor a message went out, so the other side does not learn of the attempt.
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::Message).empty());
}

TEST_F(ChatCells, AResendDuringAnotherUploadLeavesThatUploadToItsOwnMessage) {
    auto transfer = ChatVideoTransfer::shareTransfer();
    transfer->uploadVideo(fx.home.tmp() + "/rec4.mp4", ZRPicture{}, 1);
    auto uploading = storedMessage(video(kMe, 9020, fx.home.tmp() + "/rec4.mp4", ZRMessage::kStateSending));
    // The transfer is tied to the first message before the second one is resent; this link is what
    // the resend must not take over.
    transfer->setMessage(uploading);
    auto failed = storedMessage(video(kMe, 9021, fx.home.tmp() + "/old.mp4", ZRMessage::kStateFailed));
    auto host = showHost({uploading, failed});
    fx.driver.tap(*host->cellAt(1)->failedView());
    fx.driver.menu().tap(pf::localizedString("RESEND"));
    // Still the first message and still a single item: the resend found the transfer busy and went
    // the way of a video that cannot be uploaded, failing after its two seconds.
    EXPECT_EQ(transfer->message(), uploading);
    EXPECT_EQ(items->made.size(), 1u);
    fx.driver.advance(2.1);
    EXPECT_EQ(failed->state(), ZRMessage::kStateFailed);

    // Finishing after the resend is the critical order. If the link had moved, the address of rec4
    // would be written into the message of old.mp4.
    items->made[0]->finish();
    EXPECT_EQ(uploading->content(), std::optional<std::string>("http://127.0.0.1:1/pub/chat/rec4.mp4.mp4"));
    EXPECT_EQ(failed->content(), std::optional<std::string>(fx.home.tmp() + "/old.mp4"));
}

TEST_F(ChatCells, OnlyTheSenderResends) {
    auto theirs = storedMessage(text(kPeer, 9004, "Not yours", ZRMessage::kStateFailed));
    auto shown = cell(theirs);
    // The action is called directly, without a menu. The check on the sender is therefore in the
    // action itself, and neither the object nor the stored row changes.
    shown->onResend(nullptr);
    EXPECT_EQ(theirs->state(), ZRMessage::kStateFailed);
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7;"), "4\n");
}

// ---- the upload

TEST_F(ChatCells, TheUploadingVideosCellFollowsItsProgressAndKeepsSendingWithTheAddressUntilTheReceipt) {
    auto host = showHost({});
    host->followManager();
    auto transfer = ChatVideoTransfer::shareTransfer();
    // The receiver is set before the upload starts, and the message is sent after it, so
    // sendVideoMessage finds a running transfer from which to make the message.
    transfer->setReceId(kPeer);
    transfer->uploadVideo(fx.home.tmp() + "/rec1.mp4", ZRPicture{}, 3);
    ZRMessageManager::shareMessageManager()->sendVideoMessage();
    fx.driver.drain();
    ASSERT_EQ(items->made.size(), 1u);
    auto uploading = transfer->message();
    ASSERT_NE(uploading, nullptr);
    // A new message is last in the list. The row number is kept because later messages are added
    // behind it, whereas the cell pointer may change with a reload.
    const long videoRow = static_cast<long>(host->rows.size()) - 1;
    ChatMessageCell* videoCell = host->cellAt(videoRow);
    ASSERT_NE(videoCell, nullptr);
    EXPECT_EQ(videoCell->message(), uploading);
    // The cell that shows the uploading message makes itself the transfer's delegate, and that is
    // how progress reaches it without a reload.
    EXPECT_EQ(transfer->delegate().get(), videoCell);
    EXPECT_FALSE(videoCell->progressView()->isHidden());

    items->made[0]->advance(0.4f);
    EXPECT_FLOAT_EQ(videoCell->progressView()->progress(), 0.4f);

    // A text sent meanwhile does not take the upload over.
    ZRMessageManager::shareMessageManager()->sendTextMessageWithContent("Did it arrive?");
    fx.driver.drain();
    auto textMessage = std::get<std::shared_ptr<ZRMessage>>(host->rows.back());
    ChatMessageCell* textCell = host->cellAt(static_cast<long>(host->rows.size()) - 1);
    videoCell = host->cellAt(videoRow);
    // Checked first, because the delegate test would say nothing if one cell were serving both
    // rows.
    ASSERT_NE(textCell, videoCell);
    EXPECT_EQ(transfer->delegate().get(), videoCell);
    EXPECT_FLOAT_EQ(videoCell->progressView()->progress(), 0.4f) << "the reload keeps the progress";
    items->made[0]->advance(0.7f);
    EXPECT_FLOAT_EQ(videoCell->progressView()->progress(), 0.7f);

    items->made[0]->finish();
    // The doubled ending comes from the fake: the item is named after the file, rec1.mp4, and
    // fileName adds .mp4 once more.
    EXPECT_EQ(uploading->content(), std::optional<std::string>("http://127.0.0.1:1/pub/chat/rec1.mp4.mp4"));
    // The end of the upload is not the end of sending. The state stays at sending until the
    // receipt, and the progress stays at 1 with the play button hidden.
    EXPECT_EQ(uploading->state(), ZRMessage::kStateSending);
    EXPECT_EQ(textMessage->content(), std::optional<std::string>("Did it arrive?"));
    // The transfer has let go of the cell, and the host got one reload for the message, by which
    // the row learns its new content.
    EXPECT_EQ(transfer->delegate(), nullptr);
    EXPECT_EQ(host->calls, std::vector<std::string>{"reload " + std::to_string(uploading->msgId())});
    videoCell = host->cellAt(videoRow);
    EXPECT_FLOAT_EQ(videoCell->progressView()->progress(), 1);
    EXPECT_TRUE(videoCell->playVideoView()->isHidden());

    // Two frames: the text went out first while the video was uploading, so the video's message is
    // at index 1.
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 2));
    // The id is unsigned in the message but sent as a signed 32-bit number, so an id of 3000000000
    // appears in the frame as -1294967296. Small ids look the same either way.
    const std::string id = std::to_string(static_cast<std::int32_t>(uploading->msgId()));
    auto sent = bodies(fx, ZRCommand::Message);
    EXPECT_TRUE(pf::isEqual(sent[1], parsed(R"({"msgId":)" + id +
                                            R"(,"senderId":7,"receiverId":21,"msgType":1,)"
                                            R"("url":"http://127.0.0.1:1/pub/chat/rec1.mp4.mp4","frame":3,)"
                                            R"("windowState":0,"topState":0,)"
                                            R"("videoPic":"http://127.0.0.1:1/pub/chat/rec1.mp4.jpg"})")))
        << pf::description(sent[1]);
    // The table holds the text as well, so the query picks the video by its type, 1. The address
    // is stored before the receipt comes.
    EXPECT_EQ(stored(fx, "SELECT Readed || '|' || Content FROM messages7 WHERE MsgType = 1;"),
              "2|http://127.0.0.1:1/pub/chat/rec1.mp4.mp4\n");

    deliverReceipts();
    // Both held receipts are released together, so the wait is for this message's state and not
    // for the first callback, which may belong to the text.
    ASSERT_TRUE(fx.waitForServers([&] { return uploading->state() == ZRMessage::kStateDelivered; }));
    videoCell = host->cellAt(videoRow);
    EXPECT_FALSE(videoCell->playVideoView()->isHidden());
    EXPECT_TRUE(videoCell->progressView()->isHidden());
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7 WHERE MsgType = 1;"), "3\n");
}

TEST_F(ChatCells, AReusedCellLetsGoOfTheUpload) {
    auto transfer = ChatVideoTransfer::shareTransfer();
    transfer->uploadVideo(fx.home.tmp() + "/rec2.mp4", ZRPicture{}, 1);
    auto uploading = video(kMe, 9010, fx.home.tmp() + "/rec2.mp4", ZRMessage::kStateSending);
    // The message is given to the transfer before the cell is made, since the cell compares its
    // message with the transfer's when it is set and attaches itself then.
    transfer->setMessage(uploading);
    auto shown = cell(uploading);
    EXPECT_EQ(transfer->delegate(), shown);

    auto later = text(kMe, 9011, "Meanwhile", ZRMessage::kStateSending);
    // The new message is sending too, so its state alone would not keep it apart from the upload;
    // the cell has to let go because the message is a different one.
    shown->setMessage(later);
    EXPECT_EQ(transfer->delegate(), nullptr);
    // Progress and end arrive while no cell is attached. The address still reaches the right
    // message, because the transfer holds the message itself and needs no cell for that.
    items->made[0]->advance(0.5f);
    items->made[0]->finish();
    EXPECT_EQ(later->content(), std::optional<std::string>("Meanwhile"));
    EXPECT_EQ(uploading->content(), std::optional<std::string>("http://127.0.0.1:1/pub/chat/rec2.mp4.mp4"));
}

TEST_F(ChatCells, AFailedUploadIsShownFailedAndItsResendUploadsAgain) {
    auto host = showHost({});
    host->followManager();
    auto transfer = ChatVideoTransfer::shareTransfer();
    transfer->setReceId(kPeer);
    transfer->uploadVideo(fx.home.tmp() + "/rec3.mp4", ZRPicture{}, 2);
    ZRMessageManager::shareMessageManager()->sendVideoMessage();
    fx.driver.drain();
    auto uploading = transfer->message();
    ASSERT_NE(uploading, nullptr);
    transfer->setMsgId(uploading->msgId());
    const long row = static_cast<long>(host->rows.size()) - 1;

    items->made[0]->fail();
    // The failure is shown after a delay, so the clock is moved on by 1.1 s before the state is
    // read.
    fx.driver.advance(1.1);
    EXPECT_EQ(uploading->state(), ZRMessage::kStateFailed);
    // A failed upload reports to the screen the same way as a finished one, with one reload, and
    // releases its cell; the state is stored as 4.
    EXPECT_EQ(host->calls, std::vector<std::string>{"reload " + std::to_string(uploading->msgId())});
    ChatMessageCell* shown = host->cellAt(row);
    EXPECT_FALSE(shown->failedView()->isHidden());
    EXPECT_FALSE(shown->videoFailedImage()->isHidden());
    EXPECT_EQ(transfer->delegate(), nullptr);
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7;"), "4\n");

    // The resend restarts the upload from what the failure kept; the message is sending and stored so.
    fx.driver.tap(*shown->failedView());
    fx.driver.menu().tap(pf::localizedString("RESEND"));
    // A second item was made and started, unlike the resend of a video for which no upload was
    // kept. The check is asserted, as the lines below use index 1.
    ASSERT_EQ(items->made.size(), 2u);
    EXPECT_TRUE(items->made[1]->started);
    EXPECT_EQ(uploading->state(), ZRMessage::kStateSending);
    EXPECT_EQ(stored(fx, "SELECT Readed FROM messages7;"), "2\n");
    // The cell was not replaced by the resend: the same one attaches itself to the new upload and
    // follows its progress.
    EXPECT_EQ(transfer->delegate().get(), shown);
    EXPECT_FALSE(shown->progressView()->isHidden());
    // Longer than the two seconds after which a resend without an upload fails, so a timer started
    // by mistake would show here.
    fx.driver.advance(2.5);
    EXPECT_EQ(uploading->state(), ZRMessage::kStateSending) << "no failure timer for an upload that started";

    items->made[1]->advance(0.5f);
    EXPECT_FLOAT_EQ(shown->progressView()->progress(), 0.5f);
    items->made[1]->finish();
    EXPECT_EQ(uploading->content(), std::optional<std::string>("http://127.0.0.1:1/pub/chat/rec3.mp4.mp4"));
    ASSERT_TRUE(waitForFrames(ZRCommand::Message, 1));
    // The frame carries the id as a signed 32-bit number, so the message's id is cast the same way
    // before comparing. It is the first frame, because nothing was sent while the upload had
    // failed.
    EXPECT_EQ(pf::longLongValue(pf::as<pf::Dictionary>(bodies(fx, ZRCommand::Message)[0])->objectForKey("msgId")),
              static_cast<std::int32_t>(uploading->msgId()));
}

// ---- the date cell

TEST_F(ChatCells, TheDateCellStylesSeparatorsAlertsAndPrompts) {
    const pf::UIColor dateGrey = pf::UIColor::colorWithRed(189 / 255.0f, 189 / 255.0f, 189 / 255.0f, 1);
    const pf::UIColor hintGrey = pf::UIColor::colorWithRed(102 / 255.0f, 102 / 255.0f, 102 / 255.0f, 1);
    struct Case {
        std::string text;
        ChatMessageDateCell::Style style;
        pf::UIColor background, textColor;
        pf::CGFloat fontSize;
        bool line;
    };
    // The style is picked from the text itself. The localized warnings become alerts, two hints
    // become prompts with a line, and anything else, the empty text included, is a plain
    // separator. The order goes through the three styles and ends with a separator after a prompt,
    // so the line has to be hidden again.
    const Case cases[] = {
        {"3 min ago 1.2km", ChatMessageDateCell::Style::DateSeparator, gColorClear, dateGrey, 13, false},
        {pf::localizedString("CHAT_NEEDS_ACTIVITY_PROMPT"), ChatMessageDateCell::Style::DateSeparator, gColorClear,
         dateGrey, 13, false},
        {pf::localizedString("NEEDS_ANSWER_PROMPT"), ChatMessageDateCell::Style::DateSeparator, gColorClear, dateGrey,
         13, false},
        {pf::localizedString("MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO"), ChatMessageDateCell::Style::Alert,
         pf::UIColor::lightGrayColor(), gColorWhite, 13, false},
        {pf::localizedString("NETWORK_IS_UNUSED_PLEASE_CHECK"), ChatMessageDateCell::Style::Alert,
         pf::UIColor::lightGrayColor(), gColorWhite, 13, false},
        {pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO"), ChatMessageDateCell::Style::Prompt, gColorClear,
         hintGrey, 11, true},
        {pf::localizedString("HAVE_A_LOOK_SEND_VIDEO"), ChatMessageDateCell::Style::Prompt, gColorClear, hintGrey, 11,
         true},
        {"", ChatMessageDateCell::Style::DateSeparator, gColorClear, dateGrey, 13, false},
    };
    // One cell through every text, as a reused cell goes: each style undoes the one before.
    auto cell = ChatMessageDateCell::create(pf::UITableViewCellStyleDefault, "timeCell");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cell->setInfoWithText(c.text);
        // The static function and the cell's look are checked side by side, so the style that is
        // reported cannot drift away from the one that is drawn.
        EXPECT_EQ(ChatMessageDateCell::styleForText(c.text), c.style);
        EXPECT_EQ(cell->labelTime()->text(), c.text);
        EXPECT_EQ(cell->labelTime()->backgroundColor(), std::optional<pf::UIColor>(c.background));
        EXPECT_EQ(cell->labelTime()->textColor(), c.textColor);
        EXPECT_FLOAT_EQ(cell->labelTime()->font().pointSize, c.fontSize);
        EXPECT_EQ(!cell->lineView()->isHidden(), c.line);
    }
    // Read once at the end, as the frames do not depend on the style; a hidden line keeps its
    // place.
    EXPECT_TRUE(pf::CGRectEqualToRect(cell->labelTime()->frame(), pf::CGRectMake(30, 5, 260, 20)));
    EXPECT_TRUE(pf::CGRectEqualToRect(cell->lineView()->frame(), pf::CGRectMake(60, 29, 200, 1)));
    EXPECT_EQ(cell->labelTime()->textAlignment(), pf::UITextAlignmentCenter);
}

// ---- the refresh header

TEST_F(ChatCells, TheHeaderAsksForOlderMessagesOncePulledPast65PointsWhileDragging) {
    // Twelve rows of at least 65 points are 780 or more, so the list is longer than a 568-point
    // screen and scrolls in earnest.
    std::vector<ChatCellHost::Row> rows;
    for (std::uint32_t i = 0; i < 12; ++i)
        rows.push_back(text(i % 2 ? kMe : kPeer, 100 + i, "Line " + std::to_string(i)));
    auto host = showHost(rows);
    host->addRefreshHeader();
    pf::UITableView& table = *host->mTable;
    ChatRefreshHeaderView& header = *host->header;
    // The header finds its table by being added to it; its place is y -65, and the 20-point
    // indicator is centred at (320 - 20) / 2 = 150.
    EXPECT_EQ(header.scrollView().get(), &table);
    EXPECT_TRUE(pf::CGRectEqualToRect(header.activityIndicatorView()->frame(), pf::CGRectMake(150, 27, 20, 20)));
    // Counts just the refreshes among the host's calls, so a call of another kind would not
    // disturb the numbers.
    auto refreshes = [&] { return std::count(host->calls.begin(), host->calls.end(), "refresh"); };

    // 64 points: nothing, also after the release.
    {
        auto drag = fx.driver.drag(table);
        // The finger moves in two steps, as the first starts the drag. The offset follows the
        // finger point for point, so 64 down is -64, one short of the limit of 65.
        drag.to(0, 30).to(0, 64);
        EXPECT_FLOAT_EQ(table.contentOffset().y, -64);
        EXPECT_EQ(refreshes(), 0);
        drag.release();
    }
    fx.settle(2);
    EXPECT_EQ(refreshes(), 0);
    EXPECT_FALSE(header.isRefreshing());

    // 66 points: once, during the drag; the inset holds what is pulled, at most 60.
    {
        auto drag = fx.driver.drag(table);
        drag.to(0, 40).to(0, 66);
        // Checked before the release: the request is made while the finger is still down, as soon
        // as the limit is passed.
        EXPECT_EQ(refreshes(), 1);
        EXPECT_TRUE(header.isRefreshing());
        EXPECT_TRUE(header.activityIndicatorView()->isAnimating());
        // 66 points are pulled, but the inset stops at 60, the room in which the indicator stays
        // visible after the release.
        EXPECT_FLOAT_EQ(table.contentInset().top, 60);
        drag.to(0, 90);
        drag.release();
    }
    fx.settle(2);
    {
        // A second pull, well past the limit, while the first refresh still runs. It must not ask
        // again, since the delegate's load has not ended yet.
        auto drag = fx.driver.drag(table);
        drag.to(0, 40).to(0, 100);
        drag.release();
    }
    fx.settle(2);
    EXPECT_EQ(refreshes(), 1) << "once until the header stops";

    // The delegate has to end the refresh; the header does not stop by itself, however much time
    // passes.
    header.stopRefresh();
    fx.settle(2);
    EXPECT_FALSE(header.isRefreshing());
    EXPECT_FALSE(header.activityIndicatorView()->isAnimating());
    EXPECT_FLOAT_EQ(table.contentInset().top, 0);
    EXPECT_FLOAT_EQ(table.contentOffset().y, 0) << "no room left above the list";
    {
        // After the stop the header is armed again, and the same 66 points that asked the first
        // time ask once more.
        auto drag = fx.driver.drag(table);
        drag.to(0, 40).to(0, 66);
        drag.release();
    }
    fx.settle(2);
    EXPECT_EQ(refreshes(), 2);
    header.stopRefresh();
    fx.settle(2);

    // Started from code: the header's room shows at once and the delegate is asked.
    header.beginRefresh();
    fx.settle(1);
    EXPECT_EQ(refreshes(), 3);
    EXPECT_FLOAT_EQ(table.contentInset().top, 60);
    EXPECT_FLOAT_EQ(table.contentOffset().y, -60);
    // The second way to end a refresh; it leaves the same state as stopRefresh, with the inset
    // back at 0.
    header.loadingFinished();
    fx.settle(1);
    EXPECT_FALSE(header.isRefreshing());
    EXPECT_FLOAT_EQ(table.contentInset().top, 0);

    // An offset set without a finger, or a header that cannot refresh, asks for nothing.
    table.setContentOffset(pf::CGPointMake(0, -80));
    EXPECT_EQ(refreshes(), 3);
    // Back at rest before the next pull, so that the drag of 80 is measured from the top and fails
    // to ask because of the flag alone.
    table.setContentOffset(pf::CGPointMake(0, 0));
    header.setCannotRefresh(true);
    {
        auto drag = fx.driver.drag(table);
        drag.to(0, 40).to(0, 80);
        drag.release();
    }
    fx.settle(2);
    EXPECT_EQ(refreshes(), 3);

    // With the keyboard's room above the list (its top inset), the list's top is at rest: a wheel or a drag that
    // reaches it asks for nothing; 66 points past it asks, the header's room goes on top of the keyboard's and
    // leaves it when the header stops.
    header.setCannotRefresh(false);
    // The inset moves the point of rest: with 216 at the top, the list lies still at offset -216,
    // which is far past -65 and would count as a pull if the header measured from 0.
    table.setContentInset(pf::UIEdgeInsetsMake(216, 0, 0, 0));
    table.setContentOffset(pf::CGPointMake(0, 0));
    // Ten notches are more than enough to reach the top, and the list stops at -216.
    for (int notch = 0; notch < 10; ++notch) {
        fx.driver.wheel(pf::CGPointMake(160, 300), 1);
    }
    fx.settle(2);
    EXPECT_FLOAT_EQ(table.contentOffset().y, -216);
    EXPECT_EQ(refreshes(), 3);
    {
        auto drag = fx.driver.drag(table);
        // 66 points from the new rest lead to -282. The header counts from -216, so this is just
        // past its limit.
        drag.to(0, 40).to(0, 66);
        EXPECT_EQ(refreshes(), 4);
        // The header adds its 60 to the 216 already there, and on stopping takes off just its own
        // part. Setting the inset to fixed values would lose the keyboard's room.
        EXPECT_FLOAT_EQ(table.contentInset().top, 216 + 60);
        drag.release();
    }
    header.stopRefresh();
    fx.settle(2);
    EXPECT_FLOAT_EQ(table.contentInset().top, 216);
    EXPECT_FLOAT_EQ(table.contentOffset().y, -216);
}

// ---- goldens

namespace {

// A snapshot picture: a coloured square with a light disc.
std::shared_ptr<const pf::UIImage> snapshotPicture(double r, double g, double b) {
    // The context is opaque and has scale 1, so the picture is 200 by 200 pixels on any screen.
    // Drawing it here gives the goldens a known picture whose colour tells one snapshot from
    // another.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(200, 200), true, 1);
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), r, g, b, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 200, 200));
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.95, 0.85, 0.7, 1);
    // The disc is centred at (100, 90), a little above the middle, so a snapshot shown upside down
    // would differ from the golden.
    pf::CGContextFillEllipseInRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(50, 40, 100, 100));
    return pf::UIGraphicsEndImageContextTakingImage();
}

} // namespace

TEST_F(ChatCells, GoldenTextsOfBothSidesAFailedAndASendingText) {
    // One row for each look of a text: separator, peer, own short, own wrapped, failed and
    // sending. The second text is long enough to wrap.
    showHost({std::string("20 min ago 1.2km"), text(kPeer, 1, "Hi! Is this the film club?"), text(kMe, 2, "Yes"),
              text(kMe, 3, "We meet on Fridays at eight, bring a short video of your own to show the others"),
              text(kMe, 4, "See you there", ZRMessage::kStateFailed),
              text(kMe, 5, "Sending now", ZRMessage::kStateSending)});
    // The clock moves by a set amount before the picture is taken, so the spinner of the sending
    // row stands at the same point in each run.
    fx.settle(1);
    // The description of the views is compared as well as the picture: it tells which view moved
    // or changed when the pixels differ.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_cells_texts", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_cells_texts@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_cells_texts", 2);
}

TEST_F(ChatCells, GoldenDateCellStyles) {
    // The same strings as in the style test above, now drawn in one table, so that the colours,
    // sizes and the prompt's line are seen next to each other.
    showHost({std::string("20 min ago 1.2km"), pf::localizedString("CHAT_NEEDS_ACTIVITY_PROMPT"),
              pf::localizedString("NEEDS_ANSWER_PROMPT"), pf::localizedString("MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO"),
              pf::localizedString("NETWORK_IS_UNUSED_PLEASE_CHECK"),
              pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO"), pf::localizedString("HAVE_A_LOOK_SEND_VIDEO")});
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_cells_date_styles", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_cells_date_styles@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_cells_date_styles", 2);
}

TEST_F(ChatCells, GoldenVideos) {
    auto peers = video(kPeer, 1, "http://127.0.0.1:1/v/peer.mp4");
    // The snapshot comes through the app's own picture loading from the fixture's server, so the
    // cell is tested with a loaded picture and not one put in by hand.
    peers->setSnapshotUrl(fx.servePicture("/snap/peer.png", snapshotPicture(0.2, 0.4, 0.6)));
    auto failed = video(kMe, 2, fx.home.tmp() + "/rec.mp4", ZRMessage::kStateFailed);
    showHost({std::string("1 h ago"), peers, failed});
    // Loading is not tied to the virtual clock alone, so the test waits for the pictures first;
    // otherwise the golden could be taken with an empty snapshot.
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_cells_videos", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_cells_videos@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_cells_videos", 2);
}

TEST_F(ChatCells, GoldenFirstChatPair) {
    auto peers = video(kPeer, 1, "http://127.0.0.1:1/v/peer.mp4", ZRMessage::kStateReceived);
    peers->setSnapshotUrl(fx.servePicture("/snap/peer.png", snapshotPicture(0.6, 0.3, 0.4)));
    auto mine = video(kMe, 2, "http://127.0.0.1:1/v/mine.mp4", ZRMessage::kStateReceived);
    mine->setSnapshotUrl(fx.servePicture("/snap/mine.png", snapshotPicture(0.3, 0.5, 0.3)));
    // The messages carry a first-chat mark of their own, besides the flag given to the cells by
    // the last argument of showHost. Both are set, as in a first chat.
    peers->setFirstChat(1);
    mine->setFirstChat(1);
    // The user's own video shows the gary bubble here because of that flag, while the peer's stays
    // white; the two prompts below are the ones drawn with a line.
    showHost({peers, mine, pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO"),
              pf::localizedString("HAVE_A_LOOK_SEND_VIDEO")},
             1);
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_cells_first_chat", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_cells_first_chat@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_cells_first_chat", 2);
}

TEST_F(ChatCells, GoldenCopyMenu) {
    auto host = showHost({std::string("20 min ago 1.2km"), text(kPeer, 1, "Hi! Is this the film club?"),
                          text(kMe, 2, "Yes, every Friday")});
    // Row 1, as the separator is row 0. The press is made through the touch driver, so the menu
    // stands where a real press would put it.
    longPress(*host->cellAt(1)->contentBubble());
    ASSERT_TRUE(pf::UIMenuController::sharedMenuController().isMenuVisible());
    fx.settle(1);
    // The edit menu is no view of the window stack: its items and place are written after the views.
    auto& menu = pf::UIMenuController::sharedMenuController();
    std::string items;
    // The titles are joined in the order shown, with a comma between them and none in front of the
    // first, so a changed order also changes the golden.
    for (const auto& item : menu.visibleItems())
        items += (items.empty() ? "" : ", ") + item.title;
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_cells_copy_menu",
                          fx.driver.describe() + "menu " + pf::NSStringFromCGRect(menu.menuFrame()) + ": " + items +
                              "\n");
    KM_EXPECT_GOLDEN(goldens(), "chat_cells_copy_menu@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_cells_copy_menu", 2);
    // The controller outlives the test, so the menu is closed here and does not stay visible for
    // the next one.
    menu.setMenuVisible(false);
}

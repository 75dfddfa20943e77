// The list cell of one published video: its layout over the praisers and titles, the author's row, follow, praise
// with its animation, the praiser strip and links, and share, report and delete through the share menu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/TestPosition.h"
#include "platform/base/Clock.h"
#include "platform/testing/RunLoopDriver.h"
#include "core/client/ZRClient.h"
#include "core/model/KMRecordModel.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/share/ZRSocialShareMenu.h"
#include "feed/lists/share/ZRVideoShare.h"
#include "feed/tests/ActivityCellTestKit.h"
#include "feed/tests/FeedTestKit.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRLiteLabel.h"
#include "widgets/controls/ZRSnapshotView.h"

namespace {

using apptest::ShellScreenFixture;
using feedtest::CellHostScreen;
using feedtest::UserSpec;
using feedtest::VideoSpec;

using feedtest::goldens;

// A null button and a button without a title both give an empty string, so a check for "" does not
// tell the two apart; tests that care look at the pointer or at the superview.
std::string buttonTitle(const pf::UIButton* button) {
    return button ? button->titleForState(pf::UIControlStateNormal).value_or(std::string()) : std::string();
}

// Gives an empty string for a null label as well as for one whose text is not set.
std::string labelText(const ZRLiteLabel* label) {
    return label && label->text() ? *label->text() : std::string();
}

// A picture of one colour.
std::shared_ptr<const pf::UIImage> picture(pf::CGFloat width, pf::CGFloat height, const pf::UIColor& color) {
    // The context is opaque and at scale 1, so a point is one pixel and picture(160, 160, ...) is
    // 160 pixels wide. Opening it makes it the current context, and the last call closes it again;
    // the two must stay paired or later drawing would go to the wrong picture.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, height), true, 1);
    pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), color);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, width, height));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// The fixture's host screen with one activity cell in its page, the recording screens and share module in place.
struct CellScene {
    // The host is shown before the cell is added to its view. The cell is created with the host,
    // through which it can open other screens, so the host must exist first.
    explicit CellScene(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::Scripted) : fx(data) {
        host = CellHostScreen::make();
        fx.show(host);
        cell = ZRActivityCell::create("activity", host);
        host->view()->addSubview(cell);
    }
    // The shared player is reset and pending work gets a second to run while the fixture's servers
    // and run loop are still alive. The members are destroyed only after this body.
    ~CellScene() {
        ZRPlayerView::resetSharedForTesting();
        fx.settle(1);
    }

    // Sets the records as the lists do and gives the cell the user's row height, at the page's top.
    void show(const std::shared_ptr<ZRUser>& user, const std::shared_ptr<ZRMovie>& movie) {
        // The records are set before the frame because the row height comes from the user, whose
        // videos decide it. Without a user the height is 390, the same as for a user without
        // videos. Draining the loop carries out the layout that the setters and the new frame ask
        // for.
        cell->setUser(user);
        cell->setMovie(movie);
        cell->setFrame(pf::CGRectMake(0, host->bounds().origin.y, 320, user ? user->height() : 390));
        fx.driver.drain();
    }
    // Shows the user's first video. A null user, or one without videos, gives a null movie, which
    // the cell must accept.
    void show(const std::shared_ptr<ZRUser>& user) {
        show(user, user && !user->aryVideos().empty() ? user->aryVideos().front() : nullptr);
    }

    // Declared first and so destroyed last: the registrations, the host and the cell all go while
    // the fixture still stands.
    ShellScreenFixture fx;
    feedtest::FeedScreensRegistration screens;
    feedtest::ShareRegistration share;
    std::shared_ptr<CellHostScreen> host;
    std::shared_ptr<ZRActivityCell> cell;
};

UserSpec userWith(VideoSpec video, UserSpec user = {}) {
    // Replaces whatever videos the given user had, so the result has exactly one; name, id and the
    // other fields stay as passed in.
    user.videos = {std::move(video)};
    return user;
}

// ---- layout

TEST(ZRActivityCell, TheLayoutFollowsThePraisersAndFillsTheRowHeight) {
    CellScene scene;
    // The expected numbers grow by 39 per visible avatar: the strip is 18 wide when empty, 57 with
    // one and 252 with six (18 + 6 * 39). Nine praisers still give 252, as no more than six
    // avatars fit, while the button counts all nine. The separator moves down by 39 as soon as
    // there is a strip, from 16 to 55, however many praisers it has.
    struct Case {
        int praisers;
        std::uint32_t total;
        bool stripShown;
        pf::CGFloat stripWidth;
        int avatarsShown;
        std::string showPraises; // empty: hidden
        pf::CGFloat separatorOffset;
    };
    const std::string praise = pf::localizedString("PRAISE");
    for (const Case& c : std::vector<Case>{{0, 0, false, 18, 0, "", 16},
                                           {1, 1, true, 57, 1, "1 " + praise, 55},
                                           {6, 6, true, 252, 6, "6 " + praise, 55},
                                           {9, 9, true, 252, 6, "9 " + praise, 55}}) {
        SCOPED_TRACE(c.praisers);
        VideoSpec video;
        video.praisers = c.praisers;
        video.praiseTotal = c.total;
        auto user = feedtest::makeUser(userWith(video));
        scene.show(user);
        const auto& movie = user->aryVideos().front();
        // What lies below the title moves down by its height. With a title of 32 points the
        // buttons start at 422, the strip at 461 and, with praisers, the separator at 516, which
        // makes the row 517 high.
        const pf::CGFloat t = movie->titleHeight();

        EXPECT_EQ(scene.cell->praiserLayoutView()->isHidden(), !c.stripShown);
        EXPECT_EQ(scene.cell->praiserLayoutView()->frame(), pf::CGRectMake(0, 429 + t, c.stripWidth, 30));
        // Counts the avatar views that are visible, since the cell keeps a fixed set of them and
        // hides those it does not need.
        int shown = 0;
        for (std::size_t i = 0; i < ZRActivityCell::kPraiserViewCount; ++i) {
            shown += scene.cell->praiserView(i)->isHidden() ? 0 : 1;
        }
        EXPECT_EQ(shown, c.avatarsShown);
        EXPECT_EQ(scene.cell->showPraisesButton()->isHidden(), c.showPraises.empty());
        EXPECT_EQ(buttonTitle(scene.cell->showPraisesButton()), c.showPraises);
        EXPECT_EQ(scene.cell->showPraisesButton()->frame(), pf::CGRectMake(255, 429 + t, 65, 30));
        EXPECT_EQ(scene.cell->separatorView()->frame(), pf::CGRectMake(0, 429 + t + c.separatorOffset, 320, 1));
        // The separator closes the row the list gives the cell.
        EXPECT_FLOAT_EQ(scene.cell->separatorView()->frame().origin.y + 1, user->height());
        // The title starts at the foot of the 390-point upper part. The three buttons below are 65
        // wide and 9 apart, so each starts 74 points after the one before: 9, 83, 157.
        EXPECT_EQ(scene.cell->activityLabel()->frame(), pf::CGRectMake(9, 390, 302, t));
        EXPECT_EQ(scene.cell->replyButton()->frame(), pf::CGRectMake(9, 390 + t, 65, 30));
        EXPECT_EQ(scene.cell->praiseButton()->frame(), pf::CGRectMake(83, 390 + t, 65, 30));
        EXPECT_EQ(scene.cell->otherButton()->frame(), pf::CGRectMake(157, 390 + t, 65, 30));
    }
}

TEST(ZRActivityCell, TitlesOfAnyLengthAndRecordsWithoutVideosKeepTheLayoutRules) {
    CellScene scene;
    // Sixty repeats of 24 characters make a title of 1440, long enough to wrap over many lines.
    // The mention and the tag in it make sure that links are measured along with plain text.
    std::string longTitle;
    for (int i = 0; i < 60; ++i) {
        longTitle += "a long title @name #tag ";
    }
    for (const std::string& title : {std::string(), std::string("One line"), longTitle}) {
        SCOPED_TRACE(title.size());
        VideoSpec video;
        video.title = title;
        video.praisers = 2;
        video.praiseTotal = 2;
        auto user = feedtest::makeUser(userWith(video));
        scene.show(user);
        const pf::CGFloat t = user->aryVideos().front()->titleHeight();
        // Even an empty title takes at least 32 points, so the buttons under it do not move up
        // against the snapshot.
        EXPECT_GE(t, 32);
        EXPECT_EQ(scene.cell->activityLabel()->frame().size.height, t);
        // The model computes the row height and the cell places the separator, each by its own
        // sum. They must agree for any title, or rows would overlap or leave gaps in the list.
        EXPECT_FLOAT_EQ(scene.cell->separatorView()->frame().origin.y + 1, user->height());
        if (title.size() > 100) {
            EXPECT_GT(t, 100);
        }
    }

    // A user without a video, shown by the cell that showed a video: nothing of that video stays, and the row ends
    // under the snapshot. Then no records at all: nothing breaks.
    auto bare = feedtest::makeUser(UserSpec{});
    // This reuses the cell that has just shown the long title, as a list would. The name is still
    // there, as it belongs to the user; time, title, snapshot and praisers belong to a video and
    // must be cleared.
    scene.show(bare);
    EXPECT_EQ(bare->height(), 390);
    EXPECT_EQ(labelText(scene.cell->nameLabel()), "Ann");
    EXPECT_EQ(labelText(scene.cell->timeLabel()), "");
    EXPECT_EQ(scene.cell->activityLabel()->frame().size.height, 0);
    EXPECT_EQ(scene.cell->snapshotView()->image(), nullptr);
    EXPECT_TRUE(scene.cell->praiserLayoutView()->isHidden());
    EXPECT_TRUE(scene.cell->showPraisesButton()->isHidden());
    EXPECT_FLOAT_EQ(scene.cell->separatorView()->frame().origin.y + 1, 390);
    scene.cell->setUser(nullptr);
    scene.cell->setMovie(nullptr);
    // The handlers are called directly because a touch may still arrive after the records are
    // gone. Each must return without opening a screen.
    scene.cell->onPlay();
    scene.cell->onComment();
    scene.cell->onShowLikes();
    scene.cell->onSendPraise();
    scene.cell->onPraiserTapAtX(50);
    scene.cell->onFollow();
    scene.cell->onUserCenter();
    scene.fx.settle(1);
    // Two recorders are checked: one notes the feed's own screens such as comments and praisers,
    // the other the shell's, such as user centres.
    EXPECT_TRUE(scene.screens->requests.empty());
    EXPECT_TRUE(scene.fx.screens->requests.empty());
}

TEST(ZRActivityCell, ALongNickNameIsCutAtTheDistanceAndTheGenderIconFollowsIt) {
    CellScene scene;
    const std::string distance = "1.50km";
    // The room for the name is the row's width less the distance text and 100 points for the rest.
    // If the distance took 50 points, the name would get 170, and the gender icon, centred 78
    // points beyond the name's width, would sit at 248.
    const pf::CGFloat room = 320 - std::ceil(pf::UIStringDrawing::sizeWithFont(distance, gFont14).width) - 100;
    struct Case {
        std::string name;
        int sex;
        bool cut;
    };
    for (const Case& c :
         std::vector<Case>{{"Ann", 1, false}, {"Bartholomew Fitzgerald-Wolfenstein the Third", 2, true}}) {
        SCOPED_TRACE(c.name);
        UserSpec spec = userWith(VideoSpec{});
        spec.name = c.name;
        spec.sex = c.sex;
        scene.show(feedtest::makeUser(spec));
        EXPECT_EQ(labelText(scene.cell->distanceLabel()), distance);
        EXPECT_EQ(labelText(scene.cell->nameLabel()), c.name);
        const pf::CGFloat measured = std::ceil(pf::UIStringDrawing::sizeWithFont(c.name, gBoldFont16).width);
        const pf::CGFloat width = c.cut ? room : measured;
        // Checks the test's own data: the short name has to fit and the long one must really
        // exceed the room, otherwise the cut would not be tried at all.
        EXPECT_EQ(measured > room, c.cut);
        EXPECT_EQ(scene.cell->nameLabel()->frame(), pf::CGRectMake(62, 9, width, 30));
        EXPECT_EQ(scene.cell->genderView()->center(), pf::CGPointMake(width + 78, 24));
        EXPECT_EQ(scene.cell->genderView()->image(), c.sex == 1 ? gMaleIconImage : gFemaleIconImage);
    }
}

// ---- follow

TEST(ZRActivityCell, OnesOwnVideoOffersNoFollowWhateverTheRelation) {
    // One's own row is recognised by the user id. Both values of the relation are tried because
    // the follow button belongs to 0 and the followed label to 1, and neither may appear.
    CellScene scene;
    UserSpec spec = userWith(VideoSpec{});
    spec.id = ShellScreenFixture::kSignedInUserId;
    auto user = feedtest::makeUser(spec);
    for (unsigned relation : {0u, 1u}) {
        user->setRelation(relation);
        scene.show(user);
        EXPECT_EQ(scene.cell->followButton()->superview(), nullptr) << relation;
        EXPECT_EQ(scene.cell->followedLabel()->superview(), nullptr) << relation;
    }
}

TEST(ZRActivityCell, FollowSwapsToTheFollowedLabelAtOnceAndSendsTheRequest) {
    CellScene scene;
    // Holding the replies back keeps the request open, so what the row shows after the tap cannot
    // be the effect of an answer.
    scene.fx.appServer.setHoldReplies(true);
    auto user = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(user);
    auto* content = scene.cell->contentView();
    ASSERT_NE(scene.cell->followButton(), nullptr);
    // The cell swaps the two controls by adding and removing them, not by hiding, so the superview
    // tells which one is shown.
    EXPECT_EQ(scene.cell->followButton()->superview(), content);
    EXPECT_EQ(scene.cell->followedLabel()->superview(), nullptr);
    EXPECT_EQ(buttonTitle(scene.cell->followButton()), " " + pf::localizedString("FOLLOW"));

    scene.fx.driver.tap(*scene.cell->followButton());
    // Before any reply.
    EXPECT_EQ(user->relation(), 1u);
    EXPECT_EQ(scene.cell->followButton()->superview(), nullptr);
    EXPECT_EQ(scene.cell->followedLabel()->superview(), content);
    EXPECT_EQ(scene.cell->followedLabel()->text(), pf::localizedString("FOLLOWED"));
    ASSERT_TRUE(
        scene.fx.waitForServers([&] { return scene.fx.appServer.frames(ZRCommand::AddFollowing).size() == 1; }));
    // The request has to name the author, whose id is 21 in the sample records.
    EXPECT_NE(scene.fx.appServer.frames(ZRCommand::AddFollowing)[0].body.find("21"), std::string::npos);
    scene.fx.appServer.setHoldReplies(false);
    scene.fx.appServer.releaseHeldReplies();

    // The followed feed hides the controls for good.
    scene.cell->setHidesFollowing();
    EXPECT_EQ(scene.cell->followButton(), nullptr);
    EXPECT_EQ(scene.cell->followedLabel(), nullptr);
    // Puts the relation back to a state that would call for the follow button and tells the cell
    // about it. The search goes by title because the accessor returns null from now on and could
    // not reveal a button added afresh.
    user->setRelation(0);
    user->notifyDelegates();
    for (const auto& view : content->subviews()) {
        auto* button = dynamic_cast<pf::UIButton*>(view.get());
        EXPECT_TRUE(!button || buttonTitle(button) != " " + pf::localizedString("FOLLOW"));
    }
}

// Nobody on the black list is followed from a row: when another screen's record of the author goes onto the black
// list, the row's follow button is greyed at once, and a tap on it says why and sends nothing; off the list it
// follows again.
TEST(ZRActivityCell, NobodyOnTheBlackListIsFollowedFromARow) {
    CellScene scene;
    auto user = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(user);
    ASSERT_TRUE(scene.cell->followButton()->isEnabled());

    // A second record for the same user id, as another screen would hold it. The flag set on this
    // one must show on the row's record too, so the state belongs to the id and not to a single
    // record.
    auto centreRecord = ZRUser::initWithUserId(user->userId());
    centreRecord->setBlackListed(true);
    EXPECT_TRUE(user->isblack());
    EXPECT_EQ(scene.cell->followButton()->superview(), scene.cell->contentView());
    EXPECT_FALSE(scene.cell->followButton()->isEnabled());
    // Starts with a fresh toast, so the text read below can only come from this tap.
    KXToastView::resetSharedInstance();
    scene.fx.driver.tap(*scene.cell->followButton());
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
              pf::stringWithFormat(pf::localizedString("BLACK_LIST_NO_FOLLOW").c_str(), std::string("Ann")));
    // The handler is called directly as well, since it has to refuse by itself and not rely on the
    // button being greyed.
    scene.cell->onFollow();
    scene.fx.settle(1);
    EXPECT_EQ(user->relation(), 0u);
    // The fence goes before the check for an empty list: a request still on its way would
    // otherwise be overlooked and the test would pass for the wrong reason.
    ASSERT_TRUE(scene.fx.fence(0));
    EXPECT_TRUE(scene.fx.appServer.frames(ZRCommand::AddFollowing).empty());
    // A row shown later for the same author knows it too.
    auto later = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(later);
    EXPECT_FALSE(scene.cell->followButton()->isEnabled());

    // Taking the flag away again through the other record must re-enable the button on the row in
    // view, and this time the tap sends exactly one request.
    centreRecord->setBlackListed(false);
    ASSERT_TRUE(scene.cell->followButton()->isEnabled());
    scene.fx.driver.tap(*scene.cell->followButton());
    EXPECT_EQ(scene.cell->followedLabel()->superview(), scene.cell->contentView());
    ASSERT_TRUE(
        scene.fx.waitForServers([&] { return scene.fx.appServer.frames(ZRCommand::AddFollowing).size() == 1; }));
}

// ---- praise

TEST(ZRActivityCell, PraiseSendsTheRequestAndZoomsTheIconForPointThreeSeconds) {
    // Both commands get a successful answer, but the replies are held back so the whole animation
    // can be watched while the request is still open.
    CellScene scene;
    scene.fx.appServer.setReply(ZRCommand::GivePraise, feedtest::replyBody(0));
    scene.fx.appServer.setReply(ZRCommand::CancelPraise, feedtest::replyBody(0));
    scene.fx.appServer.setHoldReplies(true);
    auto user = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(user);
    const auto& movie = user->aryVideos().front();
    // The animations run on the layer of the icon's image view, so the title beside it does not
    // grow with the icon.
    pf::CALayer* layer = scene.cell->praiseButton()->imageView()->layer();
    EXPECT_EQ(buttonTitle(scene.cell->praiseButton()), " " + pf::localizedString("PRAISE"));

    scene.fx.driver.tap(*scene.cell->praiseButton());
    EXPECT_TRUE(movie->praiseSent());
    EXPECT_EQ(buttonTitle(scene.cell->praiseButton()), " " + pf::localizedString("PRAISED"));
    EXPECT_EQ(scene.cell->praiseButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("list_icon_good_2.png"));
    EXPECT_TRUE(scene.cell->isAnimating());
    auto zoomOut = std::dynamic_pointer_cast<pf::CABasicAnimation>(layer->animationForKey("zoomOut"));
    auto restoration = std::dynamic_pointer_cast<pf::CABasicAnimation>(layer->animationForKey("restoration"));
    ASSERT_NE(zoomOut, nullptr);
    ASSERT_NE(restoration, nullptr);
    const pf::CATransform3D zoomed = pf::CATransform3DMakeScale(1.6, 1.6, 1);
    EXPECT_EQ(zoomOut->keyPath(), "transform");
    EXPECT_EQ(restoration->keyPath(), "transform");
    EXPECT_EQ(std::get<pf::CATransform3D>(zoomOut->fromValue()), pf::CATransform3DIdentity);
    EXPECT_EQ(std::get<pf::CATransform3D>(zoomOut->toValue()), zoomed);
    EXPECT_EQ(std::get<pf::CATransform3D>(restoration->fromValue()), zoomed);
    EXPECT_EQ(std::get<pf::CATransform3D>(restoration->toValue()), pf::CATransform3DIdentity);
    EXPECT_DOUBLE_EQ(zoomOut->duration(), 0.15);
    EXPECT_DOUBLE_EQ(restoration->duration(), 0.15);
    // The second animation begins where the first ends: 0.15 seconds up to 1.6 times the size,
    // then 0.15 back, 0.3 in all. Its start value equals the first one's end value, so the icon
    // does not jump between them.
    EXPECT_NEAR(restoration->beginTime() - zoomOut->beginTime(), 0.15, 1e-6);
    ASSERT_TRUE(scene.fx.waitForServers([&] { return scene.fx.appServer.frames(ZRCommand::GivePraise).size() == 1; }));

    // A second tap while the request is pending changes nothing.
    scene.fx.driver.tap(*scene.cell->praiseButton());
    // The tap is neither taken as a cancel nor queued for later; the count of requests at the end
    // of the test confirms it.
    EXPECT_TRUE(movie->praiseSent());
    EXPECT_NE(layer->animationForKey("restoration"), nullptr);

    // While it runs, the video is bound without being shown again.
    movie->setCommentCount(7);
    scene.cell->setMovie(movie);
    // The new count of 7 is in the record, but the button still shows the word it has for no
    // comments. Redrawing the row now would disturb the running animation, so the cell puts it off
    // until the end.
    EXPECT_EQ(buttonTitle(scene.cell->replyButton()), pf::localizedString("COMMENT"));

    // The animation ends at 0.3 s: both removed, the icon back to its size, the video shown.
    const double start = zoomOut->beginTime();
    // Steps are measured from the animation's own start and not from the tap, because time has
    // already passed in the waits above. This goes to 0.29 seconds, just before the end, and the
    // next 0.02 go past it to 0.31.
    scene.fx.driver.advance(start + 0.29 - pf::CACurrentMediaTime());
    EXPECT_TRUE(scene.cell->isAnimating());
    scene.fx.driver.advance(0.02);
    scene.fx.driver.drain();
    EXPECT_FALSE(scene.cell->isAnimating());
    // The redraw that was put off has been made up for without another call from the test.
    EXPECT_EQ(buttonTitle(scene.cell->replyButton()), "7");
    EXPECT_EQ(layer->animationForKey("zoomOut"), nullptr);
    EXPECT_EQ(layer->animationForKey("restoration"), nullptr);
    EXPECT_EQ(layer->transform(), pf::CATransform3DIdentity);

    // After the reply a tap cancels the praise, without animation.
    scene.fx.appServer.setHoldReplies(false);
    scene.fx.appServer.releaseHeldReplies();
    // The record's count becomes 1 only once the reply is in. Before that a tap is ignored as
    // pending, so without this wait the cancel below would have no effect.
    ASSERT_TRUE(scene.fx.waitForServers([&] { return movie->praiseCount() == 1; }));
    scene.fx.driver.tap(*scene.cell->praiseButton());
    EXPECT_FALSE(movie->praiseSent());
    EXPECT_FALSE(scene.cell->isAnimating());
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(buttonTitle(scene.cell->praiseButton()), " " + pf::localizedString("PRAISE"));
    ASSERT_TRUE(
        scene.fx.waitForServers([&] { return scene.fx.appServer.frames(ZRCommand::CancelPraise).size() == 1; }));
    // Three taps so far, but one praise request: the second tap was dropped and the third sent the
    // cancel command.
    EXPECT_EQ(scene.fx.appServer.frames(ZRCommand::GivePraise).size(), 1u);
}

// A like, a take-back of a like or a follow is shown at once, before its request leaves. When the request fails the
// record puts the state back, and the cell on screen says what was put back and why: with no connection (closed and
// refused before the tap, or closed while the request waited for its answer) at once, that the app is not connected;
// with a connected server that took the request and kept silent, at the session's time-out, that nothing came; or
// the server's refusal (its text). "Already praised" keeps the like and says nothing.
TEST(ZRActivityCell, AChangeTakenBackAfterItsRequestFailedSaysWhy) {
    // Each case combines what the user tapped with how the server behaves, then checks when the
    // state goes back and which text the toast shows. A null format marks the one case in which
    // the change is kept.
    enum class Action { Praise, CancelPraise, Follow };
    enum class Server { Silent, Closed, ClosesWhileWaiting, Refuses, AlreadyPraised };
    struct Case {
        const char* name;
        Action action;
        Server server;
        const char* format; // null: no message
        std::string why;
    };
    const std::string unanswered = pf::localizedString("REQUEST_NOT_ANSWERED");
    const std::string notConnected = pf::localizedString("NOT_CONNECTED");
    const Case cases[] = {
        {"like, silent server", Action::Praise, Server::Silent, "PRAISE_TAKEN_BACK", unanswered},
        {"like, connection closed", Action::Praise, Server::Closed, "PRAISE_TAKEN_BACK", notConnected},
        {"like, closed while waiting", Action::Praise, Server::ClosesWhileWaiting, "PRAISE_TAKEN_BACK", notConnected},
        {"like, refused", Action::Praise, Server::Refuses, "PRAISE_TAKEN_BACK", "Video is gone"},
        {"like, already praised", Action::Praise, Server::AlreadyPraised, nullptr, ""},
        {"take back, connection closed", Action::CancelPraise, Server::Closed, "CANCEL_PRAISE_TAKEN_BACK",
         notConnected},
        {"follow, silent server", Action::Follow, Server::Silent, "FOLLOW_TAKEN_BACK", unanswered},
        {"follow, closed while waiting", Action::Follow, Server::ClosesWhileWaiting, "FOLLOW_TAKEN_BACK",
         notConnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The toast is shared by the whole process, so each case starts with a new one; "never
        // shown" would otherwise be spoiled by the case before.
        KXToastView::resetSharedInstance();
        CellScene scene;
        VideoSpec video;
        // For taking back a like the video must already be liked. One tap on the same button then
        // cancels instead of praising.
        video.praised = c.action == Action::CancelPraise;
        auto user = feedtest::makeUser(userWith(video));
        scene.show(user);
        const auto& movie = user->aryVideos().front();
        const std::uint32_t command = c.action == Action::Praise         ? ZRCommand::GivePraise
                                      : c.action == Action::CancelPraise ? ZRCommand::CancelPraise
                                                                         : ZRCommand::AddFollowing;
        switch (c.server) {
        case Server::Silent:
        case Server::ClosesWhileWaiting:
            // Silence and a later break both begin with a request that gets no reply. They differ
            // only further down, where one lets time pass and the other closes the connection.
            scene.fx.appServer.setHoldReplies(true);
            break;
        case Server::Closed:
            // New connections are refused before the present one is closed, otherwise the client
            // could be back online by the time of the tap. The wait makes sure that the client has
            // noticed the loss.
            scene.fx.appServer.setRefuseConnections(true);
            scene.fx.appServer.closeConnections();
            ASSERT_TRUE(scene.fx.waitForServers([&] { return !scene.fx.signedIn(); }));
            break;
        case Server::Refuses:
            // The refusal is prepared but held, so the change can be seen on the row before the
            // answer takes it back.
            scene.fx.appServer.setReply(command, feedtest::replyBody(500, "Video is gone"));
            scene.fx.appServer.setHoldReplies(true);
            break;
        case Server::AlreadyPraised:
            // Here the server's status is an error too, but its code, 204, says that the like
            // already stands. The cell must tell it apart from the refusal above, which uses 500.
            scene.fx.appServer.setReply(command, feedtest::replyBody(204, "Liked already"));
            scene.fx.appServer.setHoldReplies(true);
            break;
        }
        // Reads the record and not the button, so one test serves all three actions. The value
        // goes there and back: for a like false, true, false; for taking one back true, false,
        // true.
        auto shown = [&] {
            return c.action == Action::Follow ? user->relation() != 0 : movie->praiseSent();
        };
        const bool before = shown();
        const double tapped = pf::Clock::currentTime();
        scene.fx.driver.tap(c.action == Action::Follow ? *scene.cell->followButton() : *scene.cell->praiseButton());
        if (c.server != Server::Closed) {
            // (With no connection it may be taken back within the tap's own pass.)
            EXPECT_NE(shown(), before) << "shown at once";
        }
        if (c.server == Server::Silent) {
            // Nothing is said before the session gives the request up, 25 to 30 seconds after it was sent.
            scene.fx.driver.advance(ZRPacketSendBase::kTimeoutLimit - ZRPacketSendBase::kTickStep);
            scene.fx.settle(0.1);
            EXPECT_NE(shown(), before);
            EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown);
        } else if (c.server == Server::Closed || c.server == Server::ClosesWhileWaiting) {
            if (c.server == Server::ClosesWhileWaiting) {
                // The request has to be at the server before the line is cut. Cut earlier, this
                // would be the same as the case without a connection.
                ASSERT_TRUE(scene.fx.appServer.waitFor([&] { return scene.fx.appServer.frames(command).size() == 1; }));
                scene.fx.appServer.closeConnections();
            }
            // Without a connection the answer comes at once, with no time-out.
            ASSERT_TRUE(scene.fx.driver.loop().runMainUntil([&] { return shown() == before; }, 0));
            // The time is taken from before the tap, so it covers sending, noticing the loss and
            // putting the state back. Waiting for the session's limit would take far longer than a
            // second.
            EXPECT_LT(pf::Clock::currentTime() - tapped, 1);
        } else {
            // The answer comes once the state was seen.
            ASSERT_TRUE(scene.fx.appServer.waitFor([&] { return scene.fx.appServer.frames(command).size() == 1; }));
            scene.fx.appServer.setHoldReplies(false);
            scene.fx.appServer.releaseHeldReplies();
        }
        // The request is confirmed to have been sent before the silence is checked, so a toast
        // that is absent because nothing happened does not pass. The replies were already released
        // above.
        if (!c.format) {
            ASSERT_TRUE(scene.fx.waitForServers([&] { return scene.fx.appServer.frames(command).size() == 1; }));
            scene.fx.settle(1);
            EXPECT_TRUE(shown());
            EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown);
            continue;
        }
        // The session looks for overdue requests in ticks, so after the limit the end can come up
        // to a tick later; three ticks leave room for that.
        ASSERT_TRUE(scene.fx.waitForServers([&] { return shown() == before; }, 3 * ZRPacketSendBase::kTickStep));
        scene.fx.settle(0.5);
        const std::string format = pf::localizedString(c.format);
        // The format says what was put back and the inserted part says why, for example the
        // server's own "Video is gone".
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::stringWithFormat(format.c_str(), c.why));
        EXPECT_NE(KXToastView::sharedInstance()->superview(), nullptr);
        if (c.action == Action::Praise) {
            EXPECT_EQ(buttonTitle(scene.cell->praiseButton()), " " + pf::localizedString("PRAISE"));
        }
        // One case is enough for the recorded picture, as the others differ in text only.
        if (c.server == Server::Closed && c.action == Action::Praise) {
            KM_EXPECT_TEXT_GOLDEN(goldens(), "activity_cell_like_taken_back", scene.fx.driver.describe());
            KM_EXPECT_GOLDEN(goldens(), "activity_cell_like_taken_back@2", pf::Renderer::render(2));
            scene.fx.driver.screenshot("activity_cell_like_taken_back", 2);
        }
        // Held replies are let go and connections allowed again, so that taking down the scene
        // does not run against a blocked server.
        scene.fx.appServer.setHoldReplies(false);
        scene.fx.appServer.releaseHeldReplies();
        scene.fx.appServer.setRefuseConnections(false);
    }
}

// A row's relative time keeps up with the clock while it is on screen: "4 min ago" reads "10 min ago" six minutes
// later, and counts hours once the hour is full.
TEST(ZRActivityCell, TheRelativeTimeKeepsRunningWhileOnScreen) {
    CellScene scene;
    VideoSpec video;
    // Four minutes in seconds. The clock is then moved in steps: 4 + 6 gives 10 minutes, and 50
    // more make 60, where the text changes over to "1" hour.
    video.age = 4 * 60;
    auto user = feedtest::makeUser(userWith(video));
    scene.show(user);
    const auto shownTime = [&] {
        auto text = scene.cell->timeLabel()->text();
        return text ? *text : std::string();
    };
    const std::string minutes = pf::localizedString("MINUTES_AGO");
    EXPECT_EQ(shownTime(), "4" + minutes);
    scene.fx.driver.advance(6 * 60);
    EXPECT_EQ(shownTime(), "10" + minutes);
    scene.fx.driver.advance(50 * 60);
    EXPECT_EQ(shownTime(), "1" + pf::localizedString("HOURS_AGO"));
    // Off screen nothing runs; back on screen the row shows the time at once.
    auto parent = scene.cell->superview();
    // The removed cell keeps its old text through another hour. Once it is added back it must show
    // 2 hours straight away, with no time passing in between, so it has to refresh on returning
    // and not at its next timer.
    scene.cell->removeFromSuperview();
    scene.fx.driver.advance(60 * 60);
    EXPECT_EQ(shownTime(), "1" + pf::localizedString("HOURS_AGO"));
    parent->addSubview(scene.cell);
    EXPECT_EQ(shownTime(), "2" + pf::localizedString("HOURS_AGO"));
}

// A cell of a screen further down the stack says nothing: the screen on top speaks for the record.
TEST(ZRActivityCell, ACellOffScreenSaysNothingOfAFailedLike) {
    // Starts with an unused toast, because the test ends by checking that it has not been shown.
    KXToastView::resetSharedInstance();
    CellScene scene;
    scene.fx.appServer.setReply(ZRCommand::GivePraise, feedtest::replyBody(500, "Video is gone"));
    scene.fx.appServer.setHoldReplies(true);
    auto user = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(user);
    const auto& movie = user->aryVideos().front();
    scene.fx.driver.tap(*scene.cell->praiseButton());
    // The request must have reached the server before the cell is removed, so that there is a real
    // failure for the cell to stay quiet about.
    ASSERT_TRUE(scene.fx.appServer.waitFor([&] { return scene.fx.appServer.frames(ZRCommand::GivePraise).size() == 1; }));
    scene.cell->removeFromSuperview();
    scene.fx.appServer.setHoldReplies(false);
    scene.fx.appServer.releaseHeldReplies();
    // The record still takes the like back without the cell on screen; only the message is left
    // out.
    ASSERT_TRUE(scene.fx.waitForServers([&] { return !movie->praiseSent(); }));
    scene.fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown);
}

// Looks at the button after a refusal: title and icon must both return to the unpraised look, and
// the zoom started by the tap must have run out. The reply is held until the praised state was
// seen.
TEST(ZRActivityCell, AFailedPraiseReplyPutsTheStateBack) {
    CellScene scene;
    scene.fx.appServer.setReply(ZRCommand::GivePraise, feedtest::replyBody(1, "no"));
    scene.fx.appServer.setHoldReplies(true);
    auto user = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(user);
    const auto& movie = user->aryVideos().front();
    scene.fx.driver.tap(*scene.cell->praiseButton());
    EXPECT_TRUE(movie->praiseSent());
    ASSERT_TRUE(scene.fx.waitForServers([&] { return scene.fx.appServer.frames(ZRCommand::GivePraise).size() == 1; }));
    scene.fx.appServer.setHoldReplies(false);
    scene.fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(scene.fx.waitForServers([&] { return !movie->praiseSent(); }));
    scene.fx.settle(1);
    EXPECT_FALSE(scene.cell->isAnimating());
    EXPECT_EQ(buttonTitle(scene.cell->praiseButton()), " " + pf::localizedString("PRAISE"));
    EXPECT_EQ(scene.cell->praiseButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("list_icon_good_1.png"));
}

// ---- taps that open screens

TEST(ZRActivityCell, PraiserTapsAvatarNameAndMentionsOpenUserCentres) {
    CellScene scene;
    VideoSpec video;
    video.praisers = 9;
    video.praiseTotal = 9;
    auto user = feedtest::makeUser(userWith(video));
    scene.show(user);
    auto& requests = scene.fx.screens->requests;

    // Any praiser below the count can be picked: the strip's end past the sixth avatar picks the seventh of nine,
    // and nobody of six.
    struct Tap {
        int praisers;
        pf::CGFloat x;
        std::string opens; // empty: nothing
    };
    // The praisers have the ids 100, 101 and so on in order. Touches up to x 18 fall in the margin
    // before the first avatar. The strip is 252 wide and its last stretch lies beyond the sixth
    // avatar, so x 245 opens 106 if there are nine praisers and nothing if there are six.
    for (const Tap& tap : std::vector<Tap>{{9, 5, ""},
                                           {9, 18, ""},
                                           {9, 19, "centre 100"},
                                           {9, 50, "centre 101"},
                                           {9, 233, "centre 105"},
                                           {9, 245, "centre 106"},
                                           {9, 251, "centre 106"},
                                           {6, 233, "centre 105"},
                                           {6, 245, ""}}) {
        SCOPED_TRACE(std::to_string(tap.praisers) + " praisers, x " + std::to_string(tap.x));
        VideoSpec shown;
        shown.praisers = tap.praisers;
        shown.praiseTotal = static_cast<std::uint32_t>(tap.praisers);
        // The row is shown afresh each time because the number of praisers, and with it the limit
        // for a touch, changes between cases.
        scene.show(feedtest::makeUser(userWith(shown)));
        requests.clear();
        scene.cell->onPraiserTapAtX(tap.x);
        scene.fx.settle(1);
        EXPECT_EQ(requests, tap.opens.empty() ? std::vector<std::string>{} : std::vector<std::string>{tap.opens});
        // Returns to the host without animation. The cell would otherwise stay under the opened
        // screen, and the next touch would go to that one.
        scene.fx.navigation->popToViewController(scene.host.get(), false);
        scene.fx.settle(1);
    }
    scene.show(user);

    // Real taps: the strip at x 50, the avatar, the name, the show-praises button.
    auto* strip = scene.cell->praiserLayoutView();
    // Converts the point from the view to the window, as a real touch arrives there and has to
    // find its way to the view. The list is cleared before the touch and not after, so the caller
    // can still read it once the opened screen is gone.
    auto tapAt = [&](pf::UIView* view, pf::CGPoint point) {
        requests.clear();
        scene.fx.driver.tap(view->convertPointToView(point, nullptr));
        scene.fx.settle(1);
        scene.fx.navigation->popToViewController(scene.host.get(), false);
        scene.fx.settle(1);
    };
    tapAt(strip, pf::CGPointMake(50, 15));
    EXPECT_EQ(requests, std::vector<std::string>{"centre 101"});
    tapAt(scene.cell->avatarView(), pf::CGPointMake(22, 22));
    EXPECT_EQ(requests, std::vector<std::string>{"centre 21"});
    tapAt(scene.cell->nameLabel(), pf::CGPointMake(5, 15));
    EXPECT_EQ(requests, std::vector<std::string>{"centre 21"});

    // A mention opens the centre of the name after "@"; a bare "@" and other links nothing.
    for (const char* link : {"@name", "@", "#tag", "http://x"}) {
        requests.clear();
        // Calls the label's delegate method directly, so that each kind of link can be tried
        // without knowing where it sits in the text.
        scene.cell->richTextLabelDidClickLink(*scene.cell->activityLabel(), link);
        scene.fx.settle(1);
        EXPECT_EQ(requests,
                  std::string(link) == "@name" ? std::vector<std::string>{"centre @name"} : std::vector<std::string>{})
            << link;
        scene.fx.navigation->popToViewController(scene.host.get(), false);
        scene.fx.settle(1);
    }
}

// The same comment button leads to two places. From a list it opens the comment screen for the
// author and video (21/5); inside a screen that already shows the comments it must not stack
// another one, but open the input there.
TEST(ZRActivityCell, CommentAndPraiseCountOpenTheirScreensOrTheHostsInputBox) {
    CellScene scene;
    VideoSpec video;
    video.praisers = 2;
    video.praiseTotal = 2;
    video.replyTotal = 3;
    auto user = feedtest::makeUser(userWith(video));
    scene.show(user);
    EXPECT_EQ(buttonTitle(scene.cell->replyButton()), "3");

    scene.fx.driver.tap(*scene.cell->replyButton());
    scene.fx.settle(1);
    EXPECT_EQ(scene.screens->requests, std::vector<std::string>{"comments 21/5"});
    EXPECT_STREQ(scene.fx.navigation->topViewController()->className(), "CommentListViewController");
    scene.fx.navigation->popToViewController(scene.host.get(), false);
    scene.fx.settle(1);

    scene.fx.driver.tap(*scene.cell->showPraisesButton());
    scene.fx.settle(1);
    EXPECT_EQ(scene.screens->requests.back(), "praisers 5");
    EXPECT_STREQ(scene.fx.navigation->topViewController()->className(), "PraiserListViewController");
    scene.fx.navigation->popToViewController(scene.host.get(), false);
    scene.fx.settle(1);

    // In a comment screen's header the button opens that screen's input box, empty.
    scene.screens->commentHosts.push_back(scene.host.get());
    // The host was just entered as a comment screen, which is what changes the button's behaviour
    // from the first part of the test.
    scene.fx.driver.tap(*scene.cell->replyButton());
    scene.fx.settle(1);
    EXPECT_EQ(scene.screens->requests.back(), "input");
    EXPECT_EQ(scene.screens->lastPlaceholder, "");
    // No screen was pushed, so the host is still on top.
    EXPECT_EQ(scene.fx.navigation->topViewController(), scene.host.get());
}

// ---- report and delete

// Opens the share menu from the more button, taps its accessory and answers the prompt with OK.
std::string confirmAccessory(CellScene& scene) {
    scene.fx.driver.tap(*scene.cell->otherButton());
    scene.fx.settle(1);
    // The checks are followed by plain returns because the ASSERT macros cannot be used in a
    // function that returns a value. The empty string returned then also fails the caller's
    // comparison with the prompt.
    auto menu = ZRSocialShareMenu::currentMenu();
    EXPECT_NE(menu, nullptr);
    if (!menu) {
        return {};
    }
    scene.fx.driver.tap(*menu->accessoryButton());
    auto alert = scene.fx.driver.alert();
    EXPECT_TRUE(alert);
    if (!alert) {
        return {};
    }
    // The title is copied before the tap, as the alert is dismissed by it.
    const std::string title = alert.alert->title();
    alert.tap(pf::localizedString("OK"));
    return title;
}

TEST(ZRActivityCell, ConfirmingTheAccessoryDeletesOnesOwnVideo) {
    CellScene scene;
    // The delete is going to fail, and its reply is held so the waiting indicator can be seen
    // first.
    scene.fx.appServer.setReply(ZRCommand::DeleteVideo, feedtest::replyBody(1, "no"));
    scene.fx.appServer.setHoldReplies(true);
    UserSpec spec = userWith(VideoSpec{});
    // The id of the signed-in user turns the menu's accessory into delete; for another author the
    // same button reports.
    spec.id = ShellScreenFixture::kSignedInUserId;
    auto user = feedtest::makeUser(spec);
    scene.show(user);
    EXPECT_EQ(confirmAccessory(scene), pf::localizedString("DELETE_MOVIE_PROMPT"));
    ASSERT_NE(ZRViewController::sharedActivityView(), nullptr);
    EXPECT_FALSE(ZRViewController::sharedActivityView()->isHidden());
    ASSERT_TRUE(scene.fx.waitForServers([&] { return scene.fx.appServer.frames(ZRCommand::DeleteVideo).size() == 1; }));
    // The request names the video, id 5 in the sample records, and no report may go out with it.
    EXPECT_NE(scene.fx.appServer.frames(ZRCommand::DeleteVideo)[0].body.find("\"videoId\":5"), std::string::npos);
    EXPECT_TRUE(scene.fx.appServer.frames(ZRCommand::Report).empty());

    // A failed delete only stops the indicator.
    EXPECT_NE(ZRViewController::sharedActivityView(), nullptr);
    scene.fx.appServer.setHoldReplies(false);
    scene.fx.appServer.releaseHeldReplies();
    // The indicator must go away when the delete fails, or the screen would stay blocked.
    ASSERT_TRUE(scene.fx.waitForServers([&] { return ZRViewController::sharedActivityView() == nullptr; }));
    scene.fx.settle(2);
    // The cell listened until that reply only: a later one leaves another screen's indicator alone.
    scene.host->startWaiting();
    // Posts the success message of some other deletion while the host shows its own indicator. A
    // cell still listening would take that indicator down, so it has to stop with the first
    // answer.
    pf::NotificationCenter::defaultCenter().postNotification("kDeleteMovieOK");
    scene.fx.settle(1);
    EXPECT_NE(ZRViewController::sharedActivityView(), nullptr);
    scene.host->stopWaiting();
    scene.fx.settle(2);
    // The indicator is shared between screens and outlives the scene, so it is reset here for the
    // next test.
    ZRViewController::resetSharedActivityViewForTesting();
}

TEST(ZRActivityCell, ConfirmingTheAccessoryReportsAnotherUsersVideoAndShowsTheReply) {
    CellScene scene;
    auto user = feedtest::makeUser(userWith(VideoSpec{}));
    scene.show(user);

    // Cancel does nothing.
    scene.fx.driver.tap(*scene.cell->otherButton());
    scene.fx.settle(1);
    ASSERT_NE(ZRSocialShareMenu::currentMenu(), nullptr);
    scene.fx.driver.tap(*ZRSocialShareMenu::currentMenu()->accessoryButton());
    // Takes the alert and answers it in one go; nothing may be waiting for the server afterwards.
    scene.fx.driver.alert().tap(pf::localizedString("CANCEL"));
    scene.fx.settle(1);
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
    // Escape takes Cancel as well.
    scene.fx.driver.tap(*scene.cell->otherButton());
    scene.fx.settle(1);
    ASSERT_NE(ZRSocialShareMenu::currentMenu(), nullptr);
    scene.fx.driver.tap(*ZRSocialShareMenu::currentMenu()->accessoryButton());
    // The prompt has to be up before the key is pressed.
    scene.fx.driver.drain();
    EXPECT_TRUE(scene.fx.driver.pressEscape());
    scene.fx.settle(1);
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
    // Makes sure that anything sent has arrived before the report list is taken as empty.
    ASSERT_TRUE(scene.fx.fence(0));
    EXPECT_TRUE(scene.fx.appServer.frames(ZRCommand::Report).empty());

    // Success and failure both show the reply's text as the indicator's last message.
    struct Case {
        std::string reply;
        std::string shown;
    };
    // The text to show comes from a different place in each reply: from successInfo in the body on
    // success and from the header's error text on failure.
    const std::vector<Case> cases{
        {feedtest::replyBody(0, "", R"({"successInfo":"Thanks for the report"})"), "Thanks for the report"},
        {feedtest::replyBody(1, "Reported already"), "Reported already"}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].shown);
        scene.fx.appServer.setReply(ZRCommand::Report, cases[i].reply);
        EXPECT_EQ(confirmAccessory(scene), pf::localizedString("REPORT_PROMPT"));
        // Searches the visible text of the views on screen, so the test does not depend on which
        // part of the indicator shows the message.
        ASSERT_TRUE(scene.fx.waitForServers([&] {
            return !scene.fx.driver
                        .findAll([&](const pf::UIView& v) { return pf::UIDriver::visibleText(v) == cases[i].shown; })
                        .empty();
        }));
        const auto frames = scene.fx.appServer.frames(ZRCommand::Report);
        // The server keeps its list over both rounds: one report after the first, two after the
        // second. The newest is therefore at index i.
        ASSERT_EQ(frames.size(), i + 1);
        EXPECT_NE(frames[i].body.find("5"), std::string::npos);
        EXPECT_NE(frames[i].body.find("\"type\":0"), std::string::npos) << frames[i].body;
        // Gives the last message time to disappear before the shared indicator is reset, so the
        // next round's search cannot find the earlier text.
        scene.fx.settle(3);
        ZRViewController::resetSharedActivityViewForTesting();
    }
    EXPECT_TRUE(scene.fx.appServer.frames(ZRCommand::DeleteVideo).empty());
}

// ---- share

struct ShareScene : CellScene {
    // The video's snapshot served from the picture server, loaded into the cell.
    ShareScene() {
        // The path is unique to this picture, and its size of 160 is twice that of the thumbnail
        // checked later, so a thumbnail passed on unscaled would be noticed.
        snapshotUrl = fx.servePicture("/v/55.png", picture(160, 160, pf::UIColor::colorWithRed(0.2f, 0.5f, 0.8f, 1)));
        VideoSpec video;
        video.id = 55;
        video.title = "Sea at dawn";
        video.picture = snapshotUrl;
        user = feedtest::makeUser(userWith(video));
        show(user);
        // A share is ignored until the snapshot has loaded, so tests built on this scene would
        // record nothing without the wait.
        EXPECT_TRUE(fx.waitForServers([&] { return cell->snapshotView()->image() != nullptr; }));
        // The menu is not put on screen. It serves as the sender argument when a test calls the
        // cell's delegate method itself.
        menu = ZRSocialShareMenu::initForOtherUser(true);
    }
    std::string snapshotUrl;
    std::shared_ptr<ZRUser> user;
    std::shared_ptr<ZRSocialShareMenu> menu;
};

TEST(ZRActivityCell, EachShareTargetSharesTheVideoToItsPlatform) {
    ShareScene scene;
    const std::string title = "Sea at dawn";
    const std::string timeline = pf::localizedString("SHARE_OTHER_VIDEO_TO_WEIXIN");
    const std::string other = pf::localizedString("SHARE_OTHER_VIDEO");
    // Puts the title in place of the first "%@" and skips the two characters of the placeholder; a
    // text without one is returned unchanged. The expected values are thus made without the
    // formatting code the cell may use.
    auto fill = [&](const std::string& format) {
        const auto at = format.find("%@");
        return at == std::string::npos ? format : format.substr(0, at) + title + format.substr(at + 2);
    };
    struct Case {
        unsigned index;
        std::string platform;
        std::string title;
        std::optional<std::string> description;
    };
    // The timeline takes the whole phrase as its title and no description. The other four get the
    // video's title, with the phrase as the description. The position of each target in the menu
    // decides its platform, so the order here has to match.
    const std::vector<Case> cases{{0, "weixin_timeline", fill(timeline), std::nullopt},
                                  {1, "weixin_session", title, fill(other)},
                                  {2, "sinaweibo", title, fill(other)},
                                  {3, "qqdenglu", title, fill(other)},
                                  {4, "qqfriend", title, fill(other)}};
    for (const Case& c : cases) {
        scene.cell->socialShareMenuDidSelectIndex(*scene.menu, c.index);
    }
    // An index past the targets shares nothing.
    scene.cell->socialShareMenuDidSelectIndex(*scene.menu, 5);
    // The index of 5 just tried lies one past the last target. Five records for six calls show
    // that it was dropped, and the check keeps the loop below within the list.
    ASSERT_EQ(scene.share->shares.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].platform);
        const auto& shared = scene.share->shares[i];
        EXPECT_EQ(shared.platform, cases[i].platform);
        EXPECT_EQ(shared.content.title, cases[i].title);
        EXPECT_EQ(shared.content.description, cases[i].description);
        // The video's page: "id=55" in unpadded base64url after the page's name.
        ASSERT_TRUE(shared.content.url);
        EXPECT_EQ(shared.content.url, ZRVideoShare::linkForMovieId(55));
        // The five bytes of "id=55" need seven base64 characters, and the "=" that would fill the
        // eighth place is left off.
        const std::string page = "/playVideo.html#aWQ9NTU";
        // The start is limited with min, so an address shorter than the expected ending is
        // compared as a whole and fails normally instead of throwing.
        EXPECT_EQ(
            shared.content.url->substr(shared.content.url->size() - std::min(page.size(), shared.content.url->size())),
            page);
        ASSERT_NE(shared.content.thumbnail, nullptr);
        EXPECT_EQ(shared.content.thumbnail->size(), pf::CGSizeMake(80, 80));
        // The shared address is the snapshot's own with the name of the frame picture added,
        // unlike the upload row, where the item's address already ends with it.
        EXPECT_EQ(shared.content.imageUrl, scene.snapshotUrl + "/img.jpg");
        EXPECT_EQ(shared.supportedInterfaceOrientations, 2);
        EXPECT_FALSE(shared.isStatusBarHidden);
    }
    // Cancel and result show nothing.
    scene.fx.settle(1);
    scene.fx.driver.drain();
    EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
}

TEST(ZRActivityCell, AFailedShareShowsItsReasonAsTheAlertsTitle) {
    ShareScene scene;
    // The module's code decides the text, in the app's language: no network, WeChat not installed.
    const std::pair<int, const char*> cases[] = {{-1, "SHARE_NO_NETWORK"}, {1003, "SHARE_WEIXIN_NOT_INSTALLED"}};
    // The module's text, "share failed", is the same in both cases and must not appear; the
    // alert's title is chosen by the code alone.
    for (const auto& [code, key] : cases) {
        scene.share->answerWithFailure(code, "share failed");
        scene.cell->socialShareMenuDidSelectIndex(*scene.menu, 0);
        auto alert = scene.fx.driver.alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert.alert->title(), pf::localizedString(key));
        alert.tap(pf::localizedString("OK"));
        scene.fx.settle(1);
    }

    // Cancelling is the user's own choice and raises no alert, also on a target other than the
    // timeline.
    scene.share->answerWithCancel();
    scene.cell->socialShareMenuDidSelectIndex(*scene.menu, 2);
    scene.fx.settle(1);
    scene.fx.driver.drain();
    EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
}

TEST(ZRActivityCell, AShareBeforeTheSnapshotHasLoadedIsIgnored) {
    CellScene scene;
    VideoSpec video;
    // No picture is served under this address, so the snapshot stays empty and the cell remains in
    // the state before loading.
    video.picture = scene.fx.pictureServer.url("/missing.png");
    auto user = feedtest::makeUser(userWith(video));
    scene.show(user);
    scene.fx.settle(2);
    EXPECT_EQ(scene.cell->snapshotView()->image(), nullptr);
    auto menu = ZRSocialShareMenu::initForOtherUser(true);
    // Each target of the menu is tried, because the check for a loaded picture has to hold
    // whichever platform is picked.
    for (unsigned i = 0; i < ZRSocialShareMenu::kTargetCount; ++i) {
        scene.cell->socialShareMenuDidSelectIndex(*menu, i);
    }
    EXPECT_TRUE(scene.share->shares.empty());
    // The rest of the cell stands as laid out.
    EXPECT_FLOAT_EQ(scene.cell->separatorView()->frame().origin.y + 1, user->height());
}

// ---- pictures

// The user of the seed's followed feed (command 23) with the id, once the feed has loaded.
std::shared_ptr<ZRUser> followedUser(ShellScreenFixture& fx, std::uint32_t userId) {
    // Gives null if the client has no such model; the callers stop at that with an assertion.
    auto model = std::dynamic_pointer_cast<KMRecordModel>(fx.client()->followingActivitiesModel());
    if (!model) {
        return nullptr;
    }
    std::shared_ptr<ZRUser> found;
    // Serves both as the search and as the condition to wait for. A user without videos is passed
    // over, since the callers read the first video without asking.
    auto find = [&] {
        for (const auto& record : model->records()) {
            auto user = std::dynamic_pointer_cast<ZRUser>(record);
            if (user && user->userId() == userId && !user->aryVideos().empty()) {
                found = user;
                return true;
            }
        }
        return false;
    };
    // Loads only if the user is not there yet and no load is under way, so a page already on its
    // way is not asked for twice.
    if (!find() && !model->isLoading()) {
        model->loadFirstPage();
    }
    // The result of the wait is not looked at: if the time runs out, found is still null and is
    // returned as such.
    fx.waitForServers(find, 30);
    return found;
}

// A row of the seed's followed feed as the list shows it, the whole row below the status bar (a row with praisers
// is taller than the page below the bar).
void expectCellGolden(const std::string& name, std::uint32_t userId, std::size_t praisers) {
    CellScene scene(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto user = followedUser(scene.fx, userId);
    ASSERT_NE(user, nullptr);
    // Checks the seed before the picture. If the data changed, this gives a clear reason instead
    // of a difference between images.
    ASSERT_EQ(user->aryVideos().front()->praisers().size(), praisers);
    // Hidden to make room, as a row with a praiser strip is taller than the page.
    scene.fx.navigation->setNavigationBarHidden(true);
    scene.show(user);
    // Replaces the frame that show() has set, moving the row to y 20, right under the status bar.
    scene.cell->setFrame(pf::CGRectMake(0, 20, 320, user->height()));
    ASSERT_TRUE(scene.fx.waitForServers([&] {
        // A view that still has the default avatar has not received its own picture yet. Comparing
        // the image before then would give a result that depends on timing.
        if (!scene.cell->snapshotView()->image() || scene.cell->avatarView()->image() == gDefaultAvatarImage) {
            return false;
        }
        // Of nine praisers six have a view, so the loop ends at whichever number is smaller; with
        // none it does not run.
        for (std::size_t i = 0; i < std::min<std::size_t>(praisers, ZRActivityCell::kPraiserViewCount); ++i) {
            if (scene.cell->praiserView(i)->image() == gDefaultAvatarImage) {
                return false;
            }
        }
        return true;
    }));
    scene.fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), name, scene.fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), name + "@2", pf::Renderer::render(2));
    scene.fx.driver.screenshot(name, 2);
}

// Covers the full strip: more praisers than avatar views, with the button counting them.
TEST(ZRActivityCell, GoldenWithNinePraisers) {
    expectCellGolden("activity_cell_praisers", 21, 9);
}

// Covers the short form of the row, without strip and button, where the separator moves up.
TEST(ZRActivityCell, GoldenWithoutPraisers) {
    expectCellGolden("activity_cell_no_praisers", 22, 0);
}

} // namespace

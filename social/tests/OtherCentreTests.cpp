// Another user's centre: the "more" button, the bottom bar's buttons and their touch catchers, the message button's
// way back to a chat, follow and unfollow (commands 12 and 13), the black list (14, 29) and report (51) with their
// answers, "userIsblack" from a chat, the place text, bad replies, and goldens, against the demo seed's app server on
// loopback in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketAddFollowingRecv.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/testing/Golden.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "social/chat/ChatViewController.h"
#include "social/tests/UserCentreTestKit.h"
#include "social/usercenter/OtherUserCenterViewController.h"
#include "social/usercenter/ZROtherUserCenterHeaderView.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRToolbarButton.h"
#include "widgets/views/ZRDetectingView.h"

namespace {

using apptest::ShellScreenFixture;
using Centre = OtherUserCenterViewController;
using namespace usercentretest;

// The JSON texts in this file spell this id out as 21, in "friendId" and "reportId", and the
// avatar's file name carries it too, so a new value has to be changed in those places as well.
constexpr std::uint32_t kAnn = 21;

// The server's address for "/" ends in a slash, and the last character is cut off because the
// paths appended to the base start with a slash of their own.
std::string mediaBase(ShellScreenFixture& fx) {
    std::string base = fx.pictureServer.url("/");
    return base.substr(0, base.size() - 1);
}

// The tests use relation 0 for a user who is not followed and 1 for one who is; the follow button
// then reads ADDCONCERN or CANCELCONCERN.
UserFields ann(ShellScreenFixture& fx, unsigned relation = 0) {
    UserFields u;
    u.relation = relation;
    u.avatar = mediaBase(fx) + "/a/avatar21.jpg";
    u.background = mediaBase(fx) + "/c/theme301.jpg";
    // This text goes into the reply's JSON as it stands, hence the leading comma. The distance of
    // 0.85 comes back as "0.85km" at the start of the place text, which
    // ThePlaceTextAtTheRightOfTheTheme checks.
    u.extra = R"(,"distance":0.85,"loginDate":"2013-12-31 23:40:00")";
    return u;
}

// The centre of the user pushed over a plain root screen; with `waitValid`, once the list's reply (command 6, as
// scripted before) has made the record valid.
std::shared_ptr<Centre> openCentre(ShellScreenFixture& fx, const std::shared_ptr<ZRUser>& user, bool waitValid = true) {
    // The first page answers once the centre is on screen (its refresh header then stamps the time).
    const std::size_t sent = bodies(fx, ZRCommand::UserActivities).size();
    // Replies are held before the centre exists, so that none can overtake the push. Without
    // `waitValid` the hold is left as the caller set it; with it, replies are no longer held on
    // return, whatever the state was before.
    if (waitValid) {
        fx.appServer.setHoldReplies(true);
    }
    auto centre = Centre::create(user);
    EXPECT_TRUE(centre);
    // The ASSERT_ macros of gtest work only in functions that return void, so the failure is
    // recorded with EXPECT_ and the function leaves by an explicit return.
    if (!centre) {
        return nullptr;
    }
    pushOverRoot(fx, centre);
    if (!waitValid) {
        return centre;
    }
    // The count is compared with the one taken before the push because an earlier centre of the
    // same test may have asked already. In BadRepliesAndAUserWithoutVideos one request is there
    // before the second centre opens, so only a further one ends this wait.
    EXPECT_TRUE(fx.appServer.waitFor([&] { return bodies(fx, ZRCommand::UserActivities).size() > sent; }));
    // The hold is lifted first, so that requests made from now on are answered directly; the
    // release then lets out the reply that is already waiting.
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    EXPECT_TRUE(fx.waitForServers([&] { return centre->user()->isValid(); }));
    fx.settle();
    return centre;
}

// The reply is scripted before the centre opens, because opening it sends the request for the
// first page. `videos` is the number of videos that reply lists.
std::shared_ptr<Centre> openAnn(ShellScreenFixture& fx, unsigned relation = 0, int videos = 2) {
    fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(ann(fx, relation), videos, mediaBase(fx)));
    return openCentre(fx, ZRUser::initWithUserId(kAnn));
}

// The middle of a view in window coordinates, which is what the driver's touches take. Within its
// bar the follow catcher starts at x 160 and is 160 wide, so its middle is at 160 + 160 / 2 = 240.
pf::CGPoint centreOf(const pf::UIView& view) {
    const auto frame = view.convertRectToView(view.bounds(), nullptr);
    return pf::CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
}

// Both sides are compared as parsed JSON, so spacing and the order of keys do not matter. A
// missing body gives false instead of being dereferenced.
bool bodyIs(const std::shared_ptr<pf::Dictionary>& body, const std::string& expected) {
    return body && pf::isEqual(body, json(expected));
}

// Posts a black-list state as another screen would: the object is the new state, and the user's id
// travels in the info dictionary, which stays empty when no id is given. Tests read the centre's
// record straight after the call, without settling, so they rely on observers running during the
// post.
void postBlack(bool black, std::optional<std::uint32_t> userId) {
    auto info = pf::MutableDictionary::create();
    if (userId) {
        info->setObject(pf::num(*userId), kUserIsblackUserIdKey);
    }
    pf::NotificationCenter::defaultCenter().postNotification(kUserIsblackNotification, pf::boolean(black), info);
}

// Whether the centre's theme and avatar pictures came (then the screen settles).
bool waitForPictures(ShellScreenFixture& fx, Centre& centre) {
    auto* header = centre.headerView();
    // A picture counts as arrived once its view no longer holds the placeholder. This rests on
    // imageNamed answering the same image object for the same name; with a new object per call the
    // comparison would be true at once and nothing would be waited for.
    const auto defaultTheme = pf::UIImage::imageNamed(ZRUserCenterHeaderView::kDefaultThemeImageName);
    const bool came = fx.waitForServers([&] {
        // The avatar view may hold no image at all at first, so both an empty view and the
        // placeholder count as not yet loaded.
        return header->themeView()->image() != defaultTheme && header->userHeadView()->image() &&
               header->userHeadView()->image() !=
                   pf::UIImage::imageNamed(ZRUserCenterHeaderView::kDefaultHeadImageName);
    });
    // The screen settles even when the wait ran out; the result tells the two cases apart. Callers
    // assert it before they take a golden, since a placeholder in the picture would not match.
    fx.settle(3);
    return came;
}

std::string sheetFirstTitle(ShellScreenFixture& fx) {
    // With no sheet open the answer is an empty string, so a comparison with the expected title
    // fails with a readable message and no null sheet is touched.
    auto sheet = fx.driver.sheet();
    return sheet ? sheet.sheet->buttonTitleAtIndex(0) : std::string();
}

} // namespace

// The "more" button depends on whose centre it is, not on the class: the same class opened with
// the signed-in user's id has no right item, while its bottom bar stays visible.
TEST(OtherCentreTests, MoreButtonOnlyForAnotherUser) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto centre = openAnn(fx);
    ASSERT_TRUE(centre->rightItem());
    EXPECT_EQ(fx.navigation->topViewController()->navigationItem().rightBarButtonItem(), centre->rightItem());
    EXPECT_TRUE(centre->rightItem()->isEnabled());
    EXPECT_EQ(centre->tipView()->tipLabel()->text(), pf::localizedString("USER_ACTIVITY_EMPTY_TIP"));
    EXPECT_TRUE(dynamic_cast<ZROtherUserCenterHeaderView*>(centre->headerView()));

    // The signed-in user's centre opened as another's: the own record, no "more", the bar still there.
    auto mine = Centre::create(ZRUser::initWithUserId(ShellScreenFixture::kSignedInUserId));
    ASSERT_TRUE(mine);
    EXPECT_FALSE(mine->rightItem());
    // This compares pointers: although a new record was passed in with the signed-in id, the
    // centre works on the shared current-user object. The cast is there only to give both sides
    // the same pointer type.
    EXPECT_EQ(mine->user(), std::static_pointer_cast<ZRUser>(ZRCoreServices::currentUser()));
    fx.navigation->pushViewController(mine, false);
    fx.settle();
    EXPECT_FALSE(mine->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(mine->fakeToolbar());
    EXPECT_FALSE(mine->fakeToolbar()->isHidden());
}

// Keeps the centre in the state before its first reply, checks layout and disabled controls there,
// then lets the reply through and checks that the same controls come alive.
TEST(OtherCentreTests, ButtonsWaitForAValidRecord) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    // The hold has to be on before the centre opens, and `openCentre` is called without
    // `waitValid`, since it would otherwise release the reply itself and the incomplete state
    // could not be seen.
    fx.appServer.setHoldReplies(true);
    fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(ann(fx), 1, mediaBase(fx)));
    // The record starts with a nick name and no id, so it is not valid yet; the missing id has to
    // come from the held reply.
    auto centre = openCentre(fx, ZRUser::initWithNickName("Ann"), false);
    ASSERT_TRUE(fx.appServer.waitFor([&] { return !fx.appServer.frames(ZRCommand::UserActivities).empty(); }));
    fx.settle();

    // Layout of the bar.
    ASSERT_TRUE(centre->fakeToolbar());
    // The bar's expected top is the lower edge of the page's bounds, origin included, so the check
    // also holds when those bounds do not start at 0. The two buttons share the 320 points as
    // halves of 160, and each catcher has exactly its button's frame.
    const auto page = centre->bounds();
    EXPECT_EQ(centre->fakeToolbar()->frame(), pf::CGRectMake(0, page.origin.y + page.size.height, 320, 49));
    EXPECT_EQ(centre->messageButton()->frame(), pf::CGRectMake(0, 0, 160, 49));
    EXPECT_EQ(centre->followButton()->frame(), pf::CGRectMake(160, 0, 160, 49));
    EXPECT_EQ(centre->messageDetectingView()->frame(), centre->messageButton()->frame());
    EXPECT_EQ(centre->followDetectingView()->frame(), centre->followButton()->frame());
    EXPECT_EQ(centre->messageButton()->currentTitle(), pf::localizedString("SENDMSG"));
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));

    // Nothing acts before the record has an id and a nick name.
    EXPECT_FALSE(centre->messageButton()->isEnabled());
    EXPECT_FALSE(centre->followButton()->isEnabled());
    EXPECT_FALSE(centre->rightItem()->isEnabled());
    EXPECT_FALSE(centre->messageDetectingView()->delegate());
    EXPECT_FALSE(centre->followDetectingView()->delegate());
    // The catcher has no delegate yet, so the touch goes nowhere. Had it acted, a chat would now
    // be on top of the centre.
    fx.driver.tap(*centre->messageDetectingView());
    fx.settle();
    EXPECT_EQ(fx.navigation->topViewController(), centre.get());

    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->isValid(); }));
    EXPECT_TRUE(centre->messageButton()->isEnabled());
    EXPECT_TRUE(centre->followButton()->isEnabled());
    EXPECT_TRUE(centre->rightItem()->isEnabled());
    EXPECT_TRUE(centre->messageDetectingView()->delegate());
    EXPECT_TRUE(centre->followDetectingView()->delegate());
}

// A touch on a catcher highlights the button under it, and the action runs a fixed delay after the
// finger lifts, with one delay for lifting inside and another for lifting outside. Each of the two
// buttons is tried with both endings.
TEST(OtherCentreTests, TheCatchersRunTheActionHoweverTheTouchEnds) {
    struct Case {
        bool message;
        bool inside;
        double delay;
    };
    for (const Case& c : std::vector<Case>{{true, true, Centre::kTouchUpInsideDelay},
                                           {true, false, Centre::kTouchUpOutsideDelay},
                                           {false, true, Centre::kTouchUpInsideDelay},
                                           {false, false, Centre::kTouchUpOutsideDelay}}) {
        SCOPED_TRACE(std::string(c.message ? "message" : "follow") + (c.inside ? " inside" : " outside"));
        // Each case gets a fixture of its own, because a message case leaves a chat on top and a
        // follow case changes the relation, and either would spoil the next case's starting
        // checks.
        ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
        apptest::Position position;
        fx.appServer.setReply(ZRCommand::AddFollowing, reply(0, R"("friendId":21,"relation":1)"));
        auto centre = openAnn(fx);
        // The casts give both branches of the conditional one common type, so the rest of the loop
        // can treat either button as a plain UIButton.
        pf::UIButton& button = c.message ? static_cast<pf::UIButton&>(*centre->messageButton())
                                         : static_cast<pf::UIButton&>(*centre->followButton());
        ZRDetectingView& catcher = c.message ? *centre->messageDetectingView() : *centre->followDetectingView();
        const auto point = centreOf(catcher);

        fx.driver.touchDown(point);
        EXPECT_TRUE(button.isHighlighted());
        // An outside touch is lifted 200 points above the middle of the catcher, well clear of its
        // height of 49.
        fx.driver.touchUp(c.inside ? point : pf::CGPointMake(point.x, point.y - 200));
        // The two advances bracket the delay: at 0.01 before it nothing has happened yet and the
        // button is still highlighted; the next 0.02 lead to 0.01 past it, and the action has run.
        fx.driver.advance(c.delay - 0.01);
        EXPECT_TRUE(button.isHighlighted());
        EXPECT_EQ(fx.navigation->topViewController(), centre.get());
        EXPECT_EQ(centre->user()->relation(), 0u);
        fx.driver.advance(0.02);
        EXPECT_FALSE(button.isHighlighted());
        if (c.message) {
            auto* chat = dynamic_cast<ChatViewController*>(fx.navigation->topViewController());
            ASSERT_TRUE(chat);
            EXPECT_EQ(chat->userInfo()->userId(), kAnn);
            EXPECT_FALSE(chat->windowState());
        } else {
            // The relation is already 1 while the overlay is still waiting, because the record
            // changes before the server answers. The wait that follows needs the answer, and the
            // count of 1 shows that one touch sent one request.
            EXPECT_TRUE(waiting());
            EXPECT_EQ(centre->user()->relation(), 1u);
            ASSERT_TRUE(fx.waitForServers([&] { return !waiting(); }));
            EXPECT_EQ(bodies(fx, ZRCommand::AddFollowing).size(), 1u);
        }
        fx.settle(5);
    }
}

// The second argument of `createWithUser` marks an encounter chat, which `windowState` reports.
// The message button goes back to an ordinary chat with the same user if the stack has one, and
// otherwise pushes a new one; an encounter chat never serves as the target.
TEST(OtherCentreTests, TheMessageButtonReturnsToAnOrdinaryChatBelow) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(ann(fx), 1, mediaBase(fx)));
    auto peer = ZRUser::initWithUserId(kAnn);
    peer->setNickName("Ann");
    auto root = ZRViewController::create<ZRViewController>();
    auto chat = ChatViewController::createWithUser(peer, false);
    auto encounter = ChatViewController::createWithUser(peer, true);
    auto centre = Centre::create(ZRUser::initWithUserId(kAnn));
    fx.show(root);
    // The whole stack is set in one step, with the encounter chat between the ordinary one and the
    // centre. Going back therefore has to pass over the nearer chat, though it is with the same
    // user.
    fx.navigation->setViewControllers({root, chat, encounter, centre}, false);
    fx.settle();
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->isValid(); }));
    fx.settle();

    centre->onSendMessage();
    fx.settle();
    // The vectors compare shared pointers, so the chat on top must be the very object made above
    // and not a new chat with the same user. The encounter chat and the centre are both gone from
    // the stack.
    EXPECT_EQ(fx.navigation->viewControllers(), (std::vector<std::shared_ptr<pf::UIViewController>>{root, chat}));

    // Only an encounter chat below: a new ordinary chat goes on top.
    auto centre2 = Centre::create(ZRUser::initWithUserId(kAnn));
    fx.navigation->setViewControllers({root, encounter, centre2}, false);
    fx.settle();
    ASSERT_TRUE(fx.waitForServers([&] { return centre2->user()->isValid(); }));
    centre2->onSendMessage();
    fx.settle();
    const auto stack = fx.navigation->viewControllers();
    // Three controllers were set and one was pushed, which makes four. The centre stays at index
    // 2, so going back from the new chat leads to it again.
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack[2], centre2);
    auto* pushed = dynamic_cast<ChatViewController*>(stack[3].get());
    ASSERT_TRUE(pushed);
    EXPECT_NE(stack[3], chat);
    EXPECT_FALSE(pushed->windowState());
    EXPECT_EQ(pushed->userInfo()->userId(), kAnn);
}

// `onFollow` works as a toggle: at relation 0 it sends AddFollowing, at 1 CancelFollow. The test
// goes through both directions and then a refusal, on one centre, so each part starts from the
// relation the one before it left.
TEST(OtherCentreTests, FollowAndUnfollowTakeOnlyTheirUsersAnswers) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto centre = openAnn(fx);
    fx.appServer.setReply(ZRCommand::AddFollowing, reply(0, R"("friendId":21,"relation":1)"));
    fx.appServer.setReply(ZRCommand::CancelFollow, reply(0, R"("friendId":21,"relation":0)"));

    // With the replies held, the time between request and answer stays open, long enough to look
    // at the flipped button and to post foreign answers by hand.
    fx.appServer.setHoldReplies(true);
    centre->onFollow();
    // The record flips at once and the button with it.
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("CANCELCONCERN"));
    ASSERT_TRUE(fx.appServer.waitFor([&] { return bodies(fx, ZRCommand::AddFollowing).size() == 1; }));
    EXPECT_TRUE(bodyIs(bodies(fx, ZRCommand::AddFollowing)[0], R"({"friendId":21})"));
    // Answers about someone else leave the screen waiting.
    for (const char* name : {ZRNotificationName::kAddFollowOK, ZRNotificationName::kAddFollowFail}) {
        // The packet is built from a reply about user 22 and posted under the success name and
        // then the failure name. Both have to be ignored, because the centre waits for user 21;
        // had either been taken, the overlay would no longer be waiting or would show its result.
        auto other = ZRPacketRecvBase::createWithDictionary<ZRPacketAddFollowingRecv>(
            pf::as<pf::Dictionary>(json(reply(0, R"("friendId":22,"relation":1)"))));
        pf::NotificationCenter::defaultCenter().postNotification(name, other);
        EXPECT_TRUE(waiting());
    }
    // Only the replies held so far go out and the hold itself stays on, so the CancelFollow sent
    // next is held too and needs the second release further down.
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == pf::localizedString("ADDFOLLOWSUCCESS"); }));
    EXPECT_EQ(centre->user()->relation(), 1u);
    fx.settle(5);
    EXPECT_FALSE(waiting());

    centre->onFollow();
    ASSERT_TRUE(fx.appServer.waitFor([&] { return bodies(fx, ZRCommand::CancelFollow).size() == 1; }));
    EXPECT_TRUE(bodyIs(bodies(fx, ZRCommand::CancelFollow)[0], R"({"friendId":21})"));
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == pf::localizedString("CANCELFOLLOWSUCCESS"); }));
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));
    fx.appServer.setHoldReplies(false);
    fx.settle(5);

    // A refusal closes the wait with the server's text.
    fx.appServer.setReply(ZRCommand::AddFollowing, reply(1, R"("friendId":21,"relation":0)", "Too many follows"));
    centre->onFollow();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == "Too many follows"; }));
    fx.settle(5);
    // The follow set the relation to 1 as soon as it was sent, so the 0 here means that the
    // refusal took that change back.
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_FALSE(waiting());
}

// Runs in virtual time up to the session's time-out and looks at the screen on both sides of it:
// still waiting without a text shortly before, a message shortly after, and in the end no overlay
// at all.
TEST(OtherCentreTests, AFollowNobodyAnswersEndsAtTheSessionsTimeOutWithAMessage) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto centre = openAnn(fx);
    // The pictures have to be in place before the follow starts, since the goldens below show the
    // whole screen.
    ASSERT_TRUE(waitForPictures(fx, *centre));
    // The server takes the follow and never answers it (the seed answers the follow of Bo only).
    const double sent = fx.driver.now();
    centre->onFollow();
    ASSERT_TRUE(fx.appServer.waitFor([&] { return bodies(fx, ZRCommand::AddFollowing).size() == 1; }));
    EXPECT_TRUE(waiting());
    // The indicator holds the screen until the session gives the request up, 25 to 30 seconds after it went out.
    fx.driver.advance(ZRPacketSendBase::kTimeoutLimit - ZRPacketSendBase::kTickStep);
    fx.settle(0.1);
    EXPECT_TRUE(waiting());
    EXPECT_EQ(waitingText(), "");
    // The session gives up on a tick and not at an exact moment, so the wait has an allowance of
    // two ticks. The comparison below bounds the whole time from the request in the same way: the
    // limit plus two ticks.
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == pf::localizedString("REQUEST_NOT_ANSWERED"); },
                                  2 * ZRPacketSendBase::kTickStep));
    EXPECT_LE(fx.driver.now() - sent, ZRPacketSendBase::kTimeoutLimit + 2 * ZRPacketSendBase::kTickStep);
    // The person reads that it failed; the button still offers the follow.
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));
    fx.settle(0.5); // the message's box faded in; it shows a second
    EXPECT_TRUE(waiting());
    fx.driver.screenshot("other_centre_follow_unanswered");
    KM_EXPECT_TEXT_GOLDEN(goldens(), "other_centre_follow_unanswered", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "other_centre_follow_unanswered@2", pf::Renderer::render(2));
    // Then the indicator goes and nothing holds the screen.
    fx.settle(5);
    EXPECT_FALSE(waiting());
}

// Goes block, unblock, block on one centre. The repeated block is the point: an observer or a
// pending request left over from the first round would show as an extra post in the third.
TEST(OtherCentreTests, BlockUnblockBlockEachAnswerHandledOnce) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    // The user starts out followed, so the first block has a follow to end and the change of
    // relation and button title can be seen.
    auto centre = openAnn(fx, 1);
    fx.appServer.setReply(ZRCommand::AddToBlackList, reply(0, "", ""));
    fx.appServer.setReply(ZRCommand::CancelBlackList, reply(0, "", ""));
    pf::NotificationRecorder posts({kUserIsblackNotification});
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("CANCELCONCERN"));

    struct Step {
        std::uint32_t command;
        std::string sheetTitle;
        bool black;
    };
    // The first entry of the sheet follows the record's state: it offers to add while the user is
    // off the list and to remove while she is on it. The steps have to alternate for the titles to
    // match.
    const std::vector<Step> steps = {{ZRCommand::AddToBlackList, pf::localizedString("ADD_TO_BLACK_LIST"), true},
                                     {ZRCommand::CancelBlackList, pf::localizedString("REMOVE_FROM_BLACK_LIST"), false},
                                     {ZRCommand::AddToBlackList, pf::localizedString("ADD_TO_BLACK_LIST"), true}};
    std::size_t sent = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sheetTitle);
        fx.driver.tap(*centre->rightItem()->view());
        fx.settle();
        ASSERT_EQ(sheetFirstTitle(fx), step.sheetTitle);
        fx.driver.sheet().tap(0);
        ASSERT_TRUE(fx.waitForServers([&] { return posts.count() == sent + 1; }));
        fx.settle(5);
        ++sent;
        // The count is read again after five seconds of settling, because the wait above ends at
        // the first post. A second, later post for the same answer would show only here.
        EXPECT_EQ(posts.count(), sent);
        const auto record = posts.last(kUserIsblackNotification);
        EXPECT_EQ(pf::boolValue(record->object), step.black);
        ASSERT_TRUE(record->userInfo);
        // The post has to name the user, since several centres may hear it and each one uses the
        // id to tell whether the state is its own.
        EXPECT_EQ(pf::longLongValue(record->userInfo->objectForKey(std::string_view(kUserIsblackUserIdKey))), kAnn);
        EXPECT_TRUE(bodyIs(bodies(fx, step.command).back(), R"({"friendId":21})"));
        EXPECT_EQ(centre->user()->isblack(), step.black);
        EXPECT_EQ(centre->user()->isBlocked(), step.black);
        EXPECT_EQ(centre->followButton()->isEnabled(), !step.black);
        // Greyed or not, the button hears its touches.
        EXPECT_NE(centre->followDetectingView()->delegate(), nullptr);
        EXPECT_TRUE(centre->messageButton()->isEnabled());
        // Only a block changes the relation to 0. The title then offers a follow again although
        // the button is disabled, which is how the two parts of the state combine.
        if (step.black) {
            EXPECT_EQ(centre->user()->relation(), 0u);
            EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));
        }
    }
    EXPECT_EQ(bodies(fx, ZRCommand::AddToBlackList).size(), 2u);
    EXPECT_EQ(bodies(fx, ZRCommand::CancelBlackList).size(), 1u);

    // A touch on the greyed follow button while blocked follows nobody.
    fx.driver.tap(*centre->followDetectingView());
    fx.settle();
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(bodies(fx, ZRCommand::AddFollowing).empty());

    // A failed block answers silently.
    fx.appServer.setReply(ZRCommand::CancelBlackList, reply(1, "", "No"));
    // Called directly, without the sheet. The server's refusal is shown as text, but the record
    // stays on the black list and nothing is posted, so the count remains at the three changes
    // that succeeded.
    centre->doRemoveFromBlackList();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == "No"; }));
    fx.settle(5);
    EXPECT_TRUE(centre->user()->isblack());
    EXPECT_EQ(posts.count(), 3u);
}

// Entry 1 of the sheet is the report, after the black-list entry at 0. The text shown afterwards
// is the reply's own "successInfo".
TEST(OtherCentreTests, ReportTheUser) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto centre = openAnn(fx);
    fx.appServer.setReply(ZRCommand::Report, reply(0, R"("successInfo":"Thanks, we will look into it")"));
    fx.driver.tap(*centre->rightItem()->view());
    fx.settle();
    fx.driver.sheet().tap(1);
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == "Thanks, we will look into it"; }));
    const auto sent = bodies(fx, ZRCommand::Report);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(bodyIs(sent[0], R"({"reportId":21,"type":1})"));
    fx.settle(5);
    EXPECT_FALSE(waiting());

    // Cancel sends nothing.
    fx.driver.tap(*centre->rightItem()->view());
    fx.settle();
    fx.driver.sheet().tap(pf::localizedString("CANCEL"));
    fx.settle();
    EXPECT_EQ(bodies(fx, ZRCommand::Report).size(), 1u);
    // Closing the sheet with its cancel button must not fall through to an entry: neither a second
    // report nor a black-list request goes out.
    EXPECT_TRUE(bodies(fx, ZRCommand::AddToBlackList).empty());
}

// The centre first makes a follow and a report of its own and only then hears a block made
// elsewhere. This shows that finishing its own requests does not stop it from listening for
// black-list states.
TEST(OtherCentreTests, ABlockInAChatReachesTheLiveCentreAfterItsOwnRequests) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto centre = openAnn(fx);
    fx.appServer.setReply(ZRCommand::AddFollowing, reply(0, R"("friendId":21,"relation":1)"));
    fx.appServer.setReply(ZRCommand::Report, reply(0, R"("successInfo":"Reported")"));
    fx.appServer.setReply(ZRCommand::AddToBlackList, reply(0, R"("successInfo":"Blocked")"));

    // The centre's own requests end with their answers.
    centre->onFollow();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == pf::localizedString("ADDFOLLOWSUCCESS"); }));
    fx.settle(5);
    centre->doReport();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == "Reported"; }));
    fx.settle(5);
    // The relation has to be 1 at this point, so that the 0 after the block in the chat shows a
    // follow that was ended and not one that never existed.
    EXPECT_EQ(centre->user()->relation(), 1u);

    // A state naming someone else is not this centre's.
    postBlack(true, 22u);
    EXPECT_FALSE(centre->user()->isblack());
    EXPECT_TRUE(centre->followButton()->isEnabled());

    // The chat with the user blocks her.
    centre->onSendMessage();
    fx.settle();
    auto* chat = dynamic_cast<ChatViewController*>(fx.navigation->topViewController());
    ASSERT_TRUE(chat);
    // Opens the chat's own sheet, whose first entry blocks the user. The centre lies under the
    // chat in the stack and makes no request itself, yet its record and its button have to change.
    chat->onOther();
    fx.settle();
    fx.driver.sheet().tap(0);
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->isblack(); }));
    fx.settle(5);
    EXPECT_FALSE(centre->followButton()->isEnabled());
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));

    // Unblocked from elsewhere, by the user's id.
    postBlack(false, kAnn);
    EXPECT_FALSE(centre->user()->isblack());
    EXPECT_TRUE(centre->followButton()->isEnabled());
    EXPECT_TRUE(centre->followDetectingView()->delegate());
}

namespace {

// The first row of the centre's video list once the rows came.
ZRActivityCell* firstRow(ShellScreenFixture& fx, Centre& centre) {
    auto* table = centre.userCenterView()->tableView();
    // The reply makes the record valid, but the table has to have its rows before a cell can be
    // asked for. The cast gives null when there is no cell or it is of another class, so callers
    // assert the result. They fetch the row again after a change of state instead of keeping the
    // old pointer, as the table may have replaced the cell.
    EXPECT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) > 0; }));
    fx.settle();
    return dynamic_cast<ZRActivityCell*>(table->cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
}

// A tap on the bottom bar's follow button, through its catcher, and the catcher's delay.
void tapFollow(ShellScreenFixture& fx, Centre& centre) {
    const auto point = centreOf(*centre.followDetectingView());
    fx.driver.tap(point);
    // The tap alone runs nothing: the action comes `kTouchUpInsideDelay` after the finger lifts,
    // so the clock is moved 0.01 past it before the caller looks.
    fx.driver.advance(Centre::kTouchUpInsideDelay + 0.01);
}

} // namespace

// Black-listing a followed user ends the follow (her fans count one less); then neither her video's row nor the
// bottom bar follows her: both show a greyed follow button, and nothing is sent.
TEST(OtherCentreTests, BlackListingAFollowedUserEndsTheFollowAndNoButtonFollowsHerAgain) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    fx.appServer.setReply(ZRCommand::AddToBlackList, reply(0, "", ""));
    fx.appServer.setReply(ZRCommand::AddFollowing, reply(0, R"("friendId":21,"relation":1)"));
    auto centre = openAnn(fx, 1, 2);
    auto* row = firstRow(fx, *centre);
    ASSERT_NE(row, nullptr);
    // The row shows either the "followed" label or the follow button, and the one that does not
    // apply has no superview. The test therefore asks for the superview and not for a hidden flag.
    EXPECT_TRUE(row->followedLabel()->superview());
    const std::uint32_t fans = centre->user()->fansCount();
    const auto current = ZRCoreServices::currentUser();
    // A known count well above zero makes the decrease visible: 7 before the block and 6 after it.
    current->setFollowCount(7);
    const std::uint32_t following = current->followCount();

    centre->onBlockUser();
    fx.settle();
    EXPECT_EQ(sheetFirstTitle(fx), pf::localizedString("ADD_TO_BLACK_LIST"));
    fx.driver.sheet().tap(0);
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->isblack(); }));
    fx.settle(5);
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_EQ(centre->user()->fansCount(), fans - 1);
    EXPECT_EQ(current->followCount(), following - 1);
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));
    EXPECT_FALSE(centre->followButton()->isEnabled());

    // The row's follow button is back, greyed.
    row = firstRow(fx, *centre);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->followButton()->superview());
    EXPECT_FALSE(row->followedLabel()->superview());
    EXPECT_FALSE(row->followButton()->isEnabled());
    // Four attempts in a row: a tap on the row's button, the row's handler called directly, the
    // bar's button through its catcher, and the centre's handler called directly. The direct calls
    // pass by the disabled state of the buttons, so the handlers themselves have to refuse as
    // well.
    fx.driver.tap(*row->followButton());
    row->onFollow();
    tapFollow(fx, *centre);
    centre->onFollow();
    fx.settle(2);
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(bodies(fx, ZRCommand::AddFollowing).empty());
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_EQ(centre->user()->fansCount(), fans - 1);
    EXPECT_FALSE(centre->followButton()->isEnabled());

    // Off the black list she can be followed again, from the row too.
    fx.appServer.setReply(ZRCommand::CancelBlackList, reply(0, "", ""));
    centre->doRemoveFromBlackList();
    ASSERT_TRUE(fx.waitForServers([&] { return !centre->user()->isblack(); }));
    fx.settle(5);
    EXPECT_TRUE(centre->followButton()->isEnabled());
    row = firstRow(fx, *centre);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->followButton()->isEnabled());
    // The follow is made in the row, yet it is the centre's record that is checked afterwards, so
    // both have to agree on the relation.
    fx.driver.tap(*row->followButton());
    ASSERT_TRUE(fx.waitForServers([&] { return bodies(fx, ZRCommand::AddFollowing).size() == 1; }));
    fx.settle(2);
    EXPECT_EQ(centre->user()->relation(), 1u);
}

// A black-list change says what happened: in the server's words when it sends some, else in the app's (added, added
// and unfollowed, removed). While she is on it, a touch on the bottom bar's greyed follow button, or on the one of her
// video's row, says why it follows nobody, in the same words, and sends nothing; off the list, the button follows
// again.
TEST(OtherCentreTests, ABlackListChangeSaysWhatHappenedAndTheGreyedFollowSaysWhy) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    fx.appServer.setReply(ZRCommand::AddFollowing, reply(0, R"("friendId":21,"relation":1)"));
    auto centre = openAnn(fx, 1, 2);
    const std::uint32_t fans = centre->user()->fansCount();
    // `said` is the text expected on the overlay after the change; `touchFollow` tells whether the
    // step goes on to touch the follow button.
    struct Step {
        std::uint32_t command;
        std::string answer;
        std::string said;
        bool touchFollow;
    };
    const std::string noFollow =
        pf::stringWithFormat(pf::localizedString("BLACK_LIST_NO_FOLLOW").c_str(), std::string("Ann"));
    // The order matters. Step 1 blocks a followed user, hence "unfollowed". Step 2 unblocks
    // without touching follow, so the relation is still 0 and step 3 says only "added". Step 4
    // unblocks and follows again, which sends the one AddFollowing of the test. Step 5 blocks her
    // once more, and the server's own words take the place of the app's.
    const Step steps[] = {
        {ZRCommand::AddToBlackList, reply(0, "", ""), pf::localizedString("BLACK_LIST_ADDED_UNFOLLOWED"), true},
        {ZRCommand::CancelBlackList, reply(0), pf::localizedString("BLACK_LIST_REMOVED"), false},
        {ZRCommand::AddToBlackList, reply(0), pf::localizedString("BLACK_LIST_ADDED"), true},
        {ZRCommand::CancelBlackList, reply(0, R"("successInfo":"Unblocked")"), "Unblocked", true},
        {ZRCommand::AddToBlackList, reply(0, R"("successInfo":"Blocked")"), "Blocked", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.said);
        fx.appServer.setReply(step.command, step.answer);
        const bool black = step.command == ZRCommand::AddToBlackList;
        fx.driver.tap(*centre->rightItem()->view());
        fx.settle();
        fx.driver.sheet().tap(0);
        ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == step.said; }));
        EXPECT_EQ(centre->user()->isblack(), black);
        // The first step is recognised by its address, which works because the loop takes the
        // array's elements by reference; with a copy per turn the comparison would never hold.
        if (&step == &steps[0]) {
            fx.settle(0.5);
            KM_EXPECT_TEXT_GOLDEN(goldens(), "other_centre_black_listed", fx.driver.describe());
            KM_EXPECT_GOLDEN(goldens(), "other_centre_black_listed@2", pf::Renderer::render(2));
            fx.driver.screenshot("other_centre_black_listed", 2);
            EXPECT_EQ(centre->user()->fansCount(), fans - 1);
        }
        fx.settle(5);
        EXPECT_FALSE(waiting());

        if (!step.touchFollow) {
            continue;
        }
        // The toast is shared between screens and keeps its text, so it is reset before each
        // touch. Otherwise the words of an earlier touch could satisfy the check.
        KXToastView::resetSharedInstance();
        tapFollow(fx, *centre);
        if (black) {
            EXPECT_FALSE(centre->followButton()->isEnabled());
            EXPECT_FALSE(centre->followButton()->isHighlighted());
            EXPECT_EQ(KXToastView::sharedInstance()->titleText(), noFollow);
            EXPECT_FALSE(waiting());
            if (&step == &steps[0]) {
                fx.settle(0.5);
                KM_EXPECT_TEXT_GOLDEN(goldens(), "other_centre_black_listed_follow", fx.driver.describe());
                KM_EXPECT_GOLDEN(goldens(), "other_centre_black_listed_follow@2", pf::Renderer::render(2));
                fx.driver.screenshot("other_centre_black_listed_follow", 2);
            }
            KXToastView::resetSharedInstance();
            auto* row = firstRow(fx, *centre);
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(row->followButton()->superview());
            EXPECT_FALSE(row->followButton()->isEnabled());
            fx.driver.tap(*row->followButton());
            EXPECT_EQ(KXToastView::sharedInstance()->titleText(), noFollow);
            if (&step == &steps[0]) {
                fx.settle(0.5);
                fx.driver.screenshot("other_centre_black_listed_row_follow", 2);
            }
            fx.settle(4);
            // Black-listed steps send no follow. The last one nevertheless expects 1, because the
            // step before it, off the list, has sent one already; the earlier ones expect 0.
            EXPECT_EQ(bodies(fx, ZRCommand::AddFollowing).size(), &step == &steps[std::size(steps) - 1] ? 1u : 0u);
        } else {
            // Off the list the button follows again.
            ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->relation() == 1; }));
            fx.settle(5);
            EXPECT_NE(KXToastView::sharedInstance()->titleText(), noFollow);
        }
    }
    EXPECT_EQ(bodies(fx, ZRCommand::AddFollowing).size(), 1u);
}

// A user the server reports followed and on the black list (a state made before the two agreed) can be unfollowed
// from her centre: the bottom bar's button stays usable for "Unfollow", and after it she cannot be followed.
TEST(OtherCentreTests, AFollowedUserOnTheBlackListIsUnfollowedFromHerCentre) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    // `openAnn` has no parameter for the black list, so the reply is put together here with
    // relation 1 and the black-list flag both set.
    UserFields both = ann(fx, 1);
    both.isblack = true;
    fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(both, 2, mediaBase(fx)));
    fx.appServer.setReply(ZRCommand::CancelFollow, reply(0, R"("friendId":21,"relation":0)"));
    auto centre = openCentre(fx, ZRUser::initWithUserId(kAnn));
    fx.settle(2);
    ASSERT_TRUE(centre->user()->isblack());
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("CANCELCONCERN"));
    // Being on the black list disables the button only where it would follow. With relation 1 it
    // means "unfollow" and stays enabled; once the relation is 0 and she is still on the list, the
    // same button is disabled.
    EXPECT_TRUE(centre->followButton()->isEnabled());
    EXPECT_TRUE(centre->followDetectingView()->delegate());

    tapFollow(fx, *centre);
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == pf::localizedString("CANCELFOLLOWSUCCESS"); }));
    fx.settle(5);
    EXPECT_EQ(bodies(fx, ZRCommand::CancelFollow).size(), 1u);
    EXPECT_EQ(centre->user()->relation(), 0u);
    EXPECT_EQ(centre->followButton()->currentTitle(), pf::localizedString("ADDCONCERN"));
    EXPECT_FALSE(centre->followButton()->isEnabled());
    // The same touch that unfollowed a moment ago now stands for a follow, which is not allowed
    // while she is on the list, so no AddFollowing may be sent.
    tapFollow(fx, *centre);
    fx.settle(2);
    EXPECT_TRUE(bodies(fx, ZRCommand::AddFollowing).empty());
}

TEST(OtherCentreTests, ThePlaceTextAtTheRightOfTheTheme) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto centre = openAnn(fx);
    auto* header = dynamic_cast<ZROtherUserCenterHeaderView*>(centre->headerView());
    ASSERT_TRUE(header);
    const std::string text = centre->user()->lbsInfoForDisplay();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the distance. What follows the distance is left open and appears only
    // in the failure message.
    EXPECT_EQ(text.rfind("0.85km", 0), 0u) << text;
    EXPECT_EQ(header->lbsLabel()->text(), text);
    const auto label = header->lbsLabel()->frame();
    // The label ends 10 points before the right edge of the 320-point screen, and the shadow
    // reaches 10 points past it on both sides. A label 100 wide would start at 320 - 100 - 10 =
    // 210, and its shadow would run from 200 for 120 points, right up to the edge.
    EXPECT_EQ(label.origin.x, 320 - label.size.width - 10);
    EXPECT_EQ(label.origin.y, 48);
    // The line's height (the text's descenders included), at least 14.
    EXPECT_GE(label.size.height, 14);
    EXPECT_LE(label.size.height, 20);
    EXPECT_GT(label.size.width, 40);
    EXPECT_EQ(header->shadowView2()->frame(), pf::CGRectMake(label.origin.x - 10, 40, label.size.width + 20, 32));
    EXPECT_FALSE(header->shadowView2()->isHidden());
    EXPECT_EQ(header->lbsLabel()->superview(), header->contentView());
}

TEST(OtherCentreTests, BadRepliesAndAUserWithoutVideos) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    // A list reply of wrong types: nothing valid comes of it.
    fx.appServer.setReply(ZRCommand::UserActivities,
                          reply(0, R"("userInfo":"Ann","pageInfo":[1],"videoList":{"videoId":1})"));
    // Opened without `waitValid`, because this record is not expected to become valid and a wait
    // for it would only run out.
    auto bad = openCentre(fx, ZRUser::initWithUserId(kAnn), false);
    ASSERT_TRUE(fx.waitForServers([&] { return bodies(fx, ZRCommand::UserActivities).size() >= 1; }));
    fx.settle(2);
    EXPECT_FALSE(bad->user()->isValid());
    EXPECT_FALSE(bad->messageButton()->isEnabled());
    EXPECT_FALSE(bad->rightItem()->isEnabled());

    // A valid user without videos: the placeholder's text.
    fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(ann(fx), 0, mediaBase(fx)));
    auto empty = openCentre(fx, ZRUser::initWithUserId(kAnn));
    EXPECT_TRUE(empty->user()->aryVideos().empty());
    EXPECT_EQ(empty->tipView()->tipLabel()->text(), pf::localizedString("USER_ACTIVITY_EMPTY_TIP"));
    EXPECT_TRUE(empty->messageButton()->isEnabled());
    // The words are in sight, above the bottom bar, not only a film icon.
    fx.settle(1);
    auto* tip = empty->tipView()->tipLabel();
    // Both rectangles are converted to window coordinates first. The label and the bar have
    // different superviews, so their own frames could not be compared.
    const pf::CGRect words = tip->convertRectToView(tip->bounds(), nullptr);
    const pf::CGRect bar = empty->fakeToolbar()->convertRectToView(empty->fakeToolbar()->bounds(), nullptr);
    EXPECT_LE(words.origin.y + words.size.height, bar.origin.y);
    EXPECT_TRUE(empty->tipView()->iconView()->isHidden());
    ASSERT_TRUE(waitForPictures(fx, *empty));
    KM_EXPECT_TEXT_GOLDEN(goldens(), "other_centre_no_videos", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "other_centre_no_videos@2", pf::Renderer::render(2));
    fx.driver.screenshot("other_centre_no_videos", 2);

    // Follow answers of wrong types are no answers.
    fx.appServer.setReply(ZRCommand::AddFollowing, reply(0, R"("friendId":21,"relation":1)"));
    fx.appServer.setHoldReplies(true);
    empty->onFollow();
    ASSERT_TRUE(fx.appServer.waitFor([&] { return bodies(fx, ZRCommand::AddFollowing).size() == 1; }));
    // One reply has the right keys with strings in place of numbers, the other has no fields at
    // all. A packet is still made from each, but it names no user the centre waits for, so the
    // overlay stays.
    for (const std::string& text : {reply(0, R"("friendId":"twenty-one","relation":"yes")"), reply(0, "")}) {
        auto wrong =
            ZRPacketRecvBase::createWithDictionary<ZRPacketAddFollowingRecv>(pf::as<pf::Dictionary>(json(text)));
        ASSERT_TRUE(wrong);
        pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::kAddFollowOK, wrong);
        EXPECT_TRUE(waiting());
    }
    // The object of this post is a plain string and no packet, and the next post carries a string
    // where a boolean belongs. The observers have to check the type of what they are given before
    // they use it.
    pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::kAddFollowOK, pf::str("garbage"));
    pf::NotificationCenter::defaultCenter().postNotification(kUserIsblackNotification, pf::str("garbage"));
    EXPECT_TRUE(waiting());
    fx.appServer.setHoldReplies(false);
    // The real answer comes last and still ends the wait with its success text, which shows that
    // the malformed ones neither closed the request nor left it stuck.
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return waitingText() == pf::localizedString("ADDFOLLOWSUCCESS"); }));
    fx.settle(5);
}

TEST(OtherCentreTests, GoldenFollowedAndBlocked) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    fx.appServer.setReply(ZRCommand::AddToBlackList, reply(0, "", ""));
    auto centre = openAnn(fx, 1, 4);
    ASSERT_TRUE(waitForPictures(fx, *centre));
    fx.driver.screenshot("other_centre_followed");
    KM_EXPECT_TEXT_GOLDEN(goldens(), "other_centre_followed", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "other_centre_followed@2", pf::Renderer::render(2));

    // Goes straight to the request, without the sheet, so no sheet has to be dismissed before the
    // second golden. The settling afterwards gives the overlay time to leave the screen.
    centre->doAddToBlackList();
    ASSERT_TRUE(fx.waitForServers([&] { return centre->user()->isblack(); }));
    fx.settle(5);
    fx.driver.screenshot("other_centre_blocked");
    KM_EXPECT_TEXT_GOLDEN(goldens(), "other_centre_blocked", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "other_centre_blocked@2", pf::Renderer::render(2));
}

// The two ways to make a centre differ in one point: one made with `createWithModel` does not
// react to black-list posts, while one made with `create` does. The post names the centre's own
// user both times, so the difference cannot come from the id.
TEST(OtherCentreTests, ACentreMadeOnAModelHearsNoBlockState) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    apptest::Position position;
    auto user = ZRUser::initWithUserId(kAnn);
    user->setNickName("Ann");
    auto centre = BaseUserCenterViewController::createWithModel<Centre>(ZRUserCenterModel::initWithUser(user));
    ASSERT_TRUE(centre);
    ASSERT_TRUE(centre->rightItem());
    postBlack(true, kAnn);
    EXPECT_FALSE(centre->user()->isblack());

    // This centre is made only after the first one has been checked. Both start from the same
    // `user`, so a change made through this one could otherwise show up in the first one's record.
    auto heard = Centre::create(user);
    postBlack(true, kAnn);
    EXPECT_TRUE(heard->user()->isblack());
    fx.settle();
}

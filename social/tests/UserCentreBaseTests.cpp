// The user centre base: the user shown, the first page of its videos (command 6) and when it is asked for, the
// header over users of every kind, the counts, the avatar, the stretching theme picture, the two styles of the list
// and views made again on the same model; on the fixture's app server, in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/model/ZRUsersModel.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/tests/UserCentreTestKit.h"
#include "social/usercenter/BaseUserCenterViewController.h"
#include "social/usercenter/ZRPersonalActivityView.h"
#include "social/users/KMUserListViewController.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRPhotoView.h"
#include "widgets/controls/ZRSegmentedControl.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;
using namespace usercentretest;

// Builds user centre screens on a scripted app server and checks the model, header, list and table
// that hang on one shared user record. Making a screen for a signed-in user already sends the
// request for page one, so replies are scripted, queued or held before that. Tests that need rows
// go through the helper's open, which holds the reply until the request is seen, releases it and
// waits for the page. From there they scroll, tap, or change the record and notify its delegates,
// then compare frames, row counts and layout. Header positions are worked out from this theme
// height and the measured signature height.
constexpr pf::CGFloat kTheme = BaseUserCenterViewController::kThemeHeight;

// Passes the fields through JSON, so the user is filled from a dictionary as a server record would
// be, with its display values ready.
std::shared_ptr<ZRUser> userOf(const UserFields& fields) {
    auto user = ZRUser::initWithDictionary(std::dynamic_pointer_cast<pf::Dictionary>(json(userJson(fields))));
    return user;
}

// Another user's centre on the base screen, with its reply scripted.
struct Centre {
    explicit Centre(ShellScreenFixture::AppData data = ShellScreenFixture::AppData::Scripted) : fx(data) {}

    void script(const UserFields& user, int videos) {
        fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(user, videos, media));
    }
    // Creating the screen is enough to start loading when the client is authorized; it need not be
    // shown first.
    std::shared_ptr<BaseUserCenterViewController> make(const std::shared_ptr<ZRUser>& user) {
        return BaseUserCenterViewController::createWithUser(user);
    }
    // Shows the screen and waits for the first page.
    void open(const std::shared_ptr<ZRUser>& user) {
        // The first page is answered once the screen shows, so the list always stamps its update time.
        fx.appServer.setHoldReplies(true);
        // The hold is already on at this point, because the request leaves as soon as the screen
        // is made.
        screen = make(user);
        pushOverRoot(fx, screen);
        EXPECT_TRUE(fx.appServer.waitFor([&] { return !fx.appServer.frames(ZRCommand::UserActivities).empty(); }));
        // Holding ends before the release, so later requests in the test are answered directly.
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        auto model = screen->userCenterModel();
        // Both conditions count: a page number above 0 tells that a page came in, and the loading
        // flag that nothing is still running. A failed ASSERT leaves open, not the test that
        // called it.
        ASSERT_TRUE(fx.waitForServers([&] { return model->currentPage() > 0 && !model->isLoading(); }, 30));
        fx.settle(1);
    }
    // Needs a screen whose views are loaded, since both pointers are followed unchecked.
    ZRTableView& table() { return *screen->userCenterView()->tableView(); }

    // Must stay ahead of media, whose initialiser asks this fixture's picture server for its
    // address; members are initialised in declaration order.
    ShellScreenFixture fx;
    apptest::Position position;
    std::string media = fx.pictureServer.url("");
    // Declared last, so this reference to the screen goes before the fixture does.
    std::shared_ptr<BaseUserCenterViewController> screen;
};

TEST(UserCentreBase, TheSignedInRecordIsShownForItsId) {
    Centre c;
    auto me = ZRCoreServices::currentUser();
    auto stranger = ZRUser::initWithUserId(21);
    struct Case {
        std::shared_ptr<ZRUser> given;
        std::shared_ptr<ZRUser> shown;
    };
    // A new user object with the signed-in id must be swapped for the current user's own record,
    // while a stranger's object is kept as given. The checks compare pointers, so an equal copy
    // would fail.
    for (const Case& row :
         {Case{ZRUser::initWithUserId(ShellScreenFixture::kSignedInUserId), me}, Case{stranger, stranger}}) {
        auto centre = c.make(row.given);
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->user(), row.shown);
        EXPECT_EQ(centre->userCenterModel()->user(), row.shown);
        EXPECT_EQ(centre->pageHeight(), gScreenBounds.size.height - 113);
        EXPECT_TRUE(centre->hidesBottomBarWhenPushed());
    }
    // Without a user there is no screen at all, so callers have to expect null.
    EXPECT_EQ(BaseUserCenterViewController::createWithUser(nullptr), nullptr);
}

TEST(UserCentreBase, PageOneGoesAtOnceWhenSignedInElseOnceOnAuthorization) {
    Centre c;
    c.script(UserFields{}, 2);
    auto centre = c.make(ZRUser::initWithUserId(21));
    ASSERT_TRUE(c.fx.waitForServers([&] { return frameCount(c.fx, ZRCommand::UserActivities) == 1; }));
    auto body = bodies(c.fx, ZRCommand::UserActivities).at(0);
    EXPECT_EQ(pf::intValue(body->objectForKey("userId")), 21);
    EXPECT_EQ(pf::intValue(body->objectForKey("currentPage")), 1);

    // Not authorized: nothing until the client posts the authorization, then page 1 once.
    auto me = ZRCoreServices::currentUser();
    // The state is lost before the screen is made and regained after it, without a notification.
    // That shows the screen waits for the posted event and does not react to the state itself.
    me->setUnauthorized();
    auto waiting = c.make(ZRUser::initWithUserId(22));
    me->setAuthorized();
    c.fx.settle(1);
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UserActivities), 1u);
    EXPECT_FALSE(waiting->userCenterModel()->isLoading());
    // Posted twice because the second must find nobody waiting; a listener left registered would
    // ask for page one again.
    for (int i = 0; i < 2; ++i) {
        pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
    }
    ASSERT_TRUE(c.fx.waitForServers([&] { return frameCount(c.fx, ZRCommand::UserActivities) == 2; }));
    c.fx.settle(1);
    // One frame belongs to the first centre and one to the waiting one. A third would mean that
    // the second post, or the centre that had already loaded, had sent another.
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UserActivities), 2u);
    EXPECT_EQ(pf::intValue(bodies(c.fx, ZRCommand::UserActivities).at(1)->objectForKey("userId")), 22);
}

TEST(UserCentreBase, AModelWithDataLoadsNothingAndViewsAreMadeAgainOnIt) {
    Centre c;
    c.script(UserFields{}, 4);
    c.open(ZRUser::initWithUserId(21));
    auto model = c.screen->userCenterModel();
    ASSERT_TRUE(model->hasData());
    // The model already holds its four videos, so the second screen takes them over and the frame
    // count stays at the one request from open.
    auto again = BaseUserCenterViewController::createWithModel(model);
    ASSERT_NE(again, nullptr);
    c.fx.settle(1);
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UserActivities), 1u);
    EXPECT_EQ(again->user(), model->user());

    // Views made again after releaseUI: the same model and user, the rows still there. The old list is gone (its
    // address could come back for the new one: a weak reference tells).
    std::weak_ptr<pf::Object> oldList = c.screen->userCenterView()->self();
    // Drops the views but not the model, which is why the rows can come back below without a
    // request.
    c.screen->releaseUI();
    EXPECT_EQ(c.screen->userCenterView(), nullptr);
    EXPECT_EQ(c.screen->headerView(), nullptr);
    c.screen->loadView();
    // Lets queued work finish, so that nothing still pending holds the old list when the weak
    // reference is checked.
    c.fx.driver.drain();
    ASSERT_NE(c.screen->userCenterView(), nullptr);
    EXPECT_TRUE(oldList.expired());
    EXPECT_EQ(c.screen->userCenterView()->recordModel(), model);
    EXPECT_EQ(c.screen->headerView()->user(), model->user());
    EXPECT_EQ(c.screen->userCenterView()->tableHeaderView().get(), c.screen->headerView());
    // The remade control must be tied to the screen again, or its taps would no longer change the
    // list. The cast names the delegate base, so that the two pointers are compared as one type.
    EXPECT_EQ(c.screen->headerView()->segmentedControl()->delegate().get(),
              static_cast<ZRSegmentedControlDelegate*>(c.screen.get()));
    EXPECT_EQ(c.screen->userCenterView()->dataSource().size(), 4u);
    EXPECT_EQ(frameCount(c.fx, ZRCommand::UserActivities), 1u);
}

TEST(UserCentreBase, TheRefreshSpinnerIsHiddenUntilTheScreenAppears) {
    Centre c;
    // Keeps page one loading during the checks, so the refresh state is really there to be hidden.
    c.fx.appServer.setHoldReplies(true);
    auto centre = c.make(ZRUser::initWithUserId(21));
    // Makes the views without showing them, the stage at which the spinner must stay out of sight.
    centre->loadView();
    EXPECT_TRUE(centre->userCenterView()->hidesRefreshingState());
    pushOverRoot(c.fx, centre);
    EXPECT_FALSE(centre->userCenterView()->hidesRefreshingState());
    c.fx.appServer.setHoldReplies(false);
    c.fx.appServer.releaseHeldReplies();
}

// The header over users: the content hidden without id or nick name, the theme picture kept without a theme URL,
// the signature's height and the header's with it, the gender icon.
TEST(UserCentreBase, TheHeaderOverUsers) {
    Centre c;
    auto defaultTheme = pf::UIImage::imageNamed(ZRUserCenterHeaderView::kDefaultThemeImageName);
    ASSERT_NE(defaultTheme, nullptr);
    const std::string longSignature =
        "A long signature that runs over several lines of the header, so that the header grows with it and the "
        "style switch moves down below the last of its lines.";
    // Each row names the header state expected for one user. The first two users never went
    // through a record, so their age is empty and the icon is the male one.
    struct Case {
        const char* name;
        std::shared_ptr<ZRUser> user;
        bool contentHidden;
        pf::CGFloat signatureHeight; // 0: more than one line (measured)
        bool girl;
        const char* age; // as every screen shows it: 0 reads as 20 (nothing before the record is prepared)
    };
    UserFields ann;
    UserFields shortSign = ann;
    shortSign.signature = "Hi";
    UserFields longSign = ann;
    longSign.signature = longSignature;
    // Sex 1 gives the male icon; the default fields give the female one.
    longSign.sex = 1;
    UserFields noName = ann;
    noName.nickName = "";
    UserFields noAge = ann;
    noAge.age = 0;
    const std::vector<Case> cases = {
        {"id 0", ZRUser::initWithNickName(std::string("Ann")), true, 24, false, ""},
        {"no nick name", ZRUser::initWithUserId(21), true, 24, false, ""},
        {"empty nick name", userOf(noName), true, 24, true, "23"},
        {"short signature", userOf(shortSign), false, 24, true, "23"},
        {"long signature", userOf(longSign), false, 0, false, "23"},
        {"no age", userOf(noAge), false, 24, true, "20"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The height passed in is only a start: the header sizes itself again from the signature,
        // as the frame checks below show.
        auto header =
            ZRUserCenterHeaderView::create(pf::CGRectMake(0, 0, 320, kTheme + 140), kTheme, nullptr, row.user);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->contentView()->isHidden(), row.contentHidden);
        EXPECT_FALSE(header->themeView()->isHidden());
        EXPECT_FALSE(header->coverView()->isHidden());
        // Compared by pointer, which works because the image lookup by name hands out the same
        // object again.
        EXPECT_EQ(header->themeView()->image(), defaultTheme) << "no theme URL keeps the picture";
        EXPECT_EQ(header->genderView()->image(), row.girl ? gFemaleIconImage : gMaleIconImage);
        // The rest of the layout follows from this height. With one line of 24 the cover is 24 +
        // 146 = 170 high, the content 24 + 316 = 340, and the style switch starts at 220 + 24 + 20
        // = 264.
        const pf::CGFloat h = header->signatureLabel()->frame().size.height;
        if (row.signatureHeight > 0) {
            EXPECT_EQ(h, row.signatureHeight);
        } else {
            EXPECT_GT(h, 24);
        }
        EXPECT_EQ(header->frame(), pf::CGRectMake(0, 0, 320, kTheme + h + 146));
        EXPECT_EQ(header->coverView()->frame(), pf::CGRectMake(0, kTheme, 320, h + 146));
        EXPECT_EQ(header->contentView()->frame(), pf::CGRectMake(0, 0, 320, h + 316));
        EXPECT_EQ(header->segmentedControl()->frame(), pf::CGRectMake(0, 220 + h + 20, 320, 44));
        // The gender icon and the age follow the name.
        const pf::CGRect name = header->nameLabel()->frame();
        EXPECT_EQ(name.size.height, 20);
        // Placed from the right edge of the name, so a longer name pushes the icon along and the
        // age after it, with 5 points between each.
        EXPECT_EQ(header->genderView()->frame().origin.x, pf::CGRectGetMaxX(name) + 5);
        EXPECT_EQ(header->ageLabel()->frame().origin.x, pf::CGRectGetMaxX(header->genderView()->frame()) + 5);
        EXPECT_EQ(header->ageLabel()->text(), row.age);
    }

    // A theme picture already shown stays while a record without theme URL reloads.
    auto user = userOf(ann);
    auto header = ZRUserCenterHeaderView::create(pf::CGRectMake(0, 0, 320, kTheme + 140), kTheme, nullptr, user);
    // A picture that differs from the default, so the reload would be caught if it put the default
    // back.
    auto shown = picture(40, 40);
    header->themeView()->setImage(shown);
    user->setSignature(std::string("Changed"));
    // The display values are prepared before the delegates hear of the change, because the header
    // reads them when it is notified.
    user->prepareForDisplay();
    user->notifyDelegates();
    EXPECT_EQ(header->themeView()->image(), shown);
    EXPECT_EQ(header->signatureLabel()->text(), "Changed");
}

TEST(UserCentreBase, TheCountsOpenFollowingsAndFansAndTheAvatarThePhotoViewer) {
    Centre c;
    UserFields ann;
    // Served first, because the scripted reply has to contain the picture's address.
    ann.avatar = c.fx.servePicture("/a/ann.png", picture(110, 110));
    c.script(ann, 1);
    c.open(ZRUser::initWithUserId(21));
    auto* header = c.screen->headerView();
    EXPECT_EQ(header->followingsLabel()->text(), pf::localizedString("CONCERN") + "\n12");
    EXPECT_EQ(header->followersLabel()->text(), pf::localizedString("FANS") + "\n34");
    EXPECT_EQ(header->likesLabel()->text(), pf::localizedString("PRAISE") + "\n56");
    // Followings and fans lead to a list; the likes are a plain count and must not take the tap.
    EXPECT_FALSE(header->likesLabel()->isUserInteractionEnabled());
    struct Case {
        pf::UIButton* button;
        int type;
        std::string title;
    };
    // The list type and the title have to fit together: 5 with the 12 followed users, 4 with the
    // 34 fans.
    for (const Case& row : {Case{header->followingsButton(), 5, pf::localizedString("FOLLOW") + " (12)"},
                            Case{header->followersButton(), 4, pf::localizedString("FANS") + " (34)"}}) {
        SCOPED_TRACE(row.type);
        c.fx.driver.tap(*row.button);
        c.fx.settle(1);
        // The cast gives null when another kind of screen is on top, so the next check also proves
        // that the tap opened a user list.
        auto* list = dynamic_cast<KMUserListViewController*>(c.fx.navigation->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->usersModel()->type(), row.type);
        EXPECT_EQ(list->usersModel()->userId(), 21u);
        EXPECT_EQ(list->title(), row.title);
        // Back to the centre, because the next button can be tapped only while its header is in
        // front.
        c.fx.navigation->popViewControllerAnimated(false);
        c.fx.settle(1);
    }

    c.fx.driver.tap(*header->userHeadView());
    auto viewer = ZRPhotoView::openViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->dismiss();
    c.fx.settle(1);
    EXPECT_EQ(ZRPhotoView::openViewer(), nullptr);
}

TEST(UserCentreBase, ThePullIsHeldAt150AndThePictureNeverPasses320) {
    Centre c;
    c.script(UserFields{}, 1);
    c.open(ZRUser::initWithUserId(21));
    auto& table = c.table();
    auto* theme = c.screen->headerView()->themeView();
    struct Case {
        pf::CGFloat offset;
        pf::CGFloat held;
        pf::CGFloat side;
    };
    // The side is 170 minus the held offset, kept between 0 and 320: -100 gives 270 and 60 gives
    // 110, while 500 would give -330 and ends at 0. An offset of -151 is first held at -150, which
    // gives exactly 320.
    for (const Case& row : {Case{-100, -100, 270}, Case{-150, -150, 320}, Case{-151, -150, 320}, Case{-400, -150, 320},
                            Case{60, 60, 110}, Case{500, 500, 0}, Case{0, 0, 170}}) {
        SCOPED_TRACE(row.offset);
        table.setContentOffset(pf::CGPointMake(0, row.offset));
        EXPECT_EQ(table.contentOffset().y, row.held);
        // The top moves up by as much as the side grows, so the lower edge stays at the theme
        // height and no gap opens above the cover.
        EXPECT_EQ(theme->frame(), pf::CGRectMake(0, kTheme - row.side, 320, row.side));
    }
    table.setContentOffset(pf::CGPointMake(0, 0));
}

TEST(UserCentreBase, GridRowsOfThreeAndTheSameStylePlaysNoTransition) {
    Centre c;
    c.script(UserFields{}, 7);
    c.open(ZRUser::initWithUserId(21));
    auto* list = c.screen->userCenterView();
    auto& table = c.table();
    EXPECT_EQ(table.numberOfRowsInSection(0), 7);
    std::vector<std::size_t> sizes;
    // Seven videos are cut into rows of 3, 3 and 1; the last row stays short and is not padded.
    for (const auto& row : list->gridDataSource()) {
        sizes.push_back(std::dynamic_pointer_cast<pf::Array>(row)->count());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 1}));
    EXPECT_TRUE(ZRUserCenterView::rowsOfThree({}).empty());

    c.fx.driver.tap(*c.screen->headerView()->segmentedControl()->titleLabel(1));
    EXPECT_EQ(list->selectedStyleIndex(), 1u);
    // Checked straight after the tap, while the fade is still attached; the settle further down
    // lets it run out.
    EXPECT_EQ(table.layer()->animationKeys().size(), 1u) << "the fade";
    EXPECT_EQ(table.numberOfRowsInSection(0), 3);
    EXPECT_EQ(table.rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, 107);
    c.fx.settle(1);
    EXPECT_TRUE(table.layer()->animationKeys().empty());
    // Setting the current style again must leave the layer alone, or the list would flicker
    // without a change.
    list->setSelectedStyleIndex(1);
    EXPECT_TRUE(table.layer()->animationKeys().empty()) << "the same style plays nothing";
    // Calls the delegate method directly in place of a tap; going back to style 0 gives one row
    // for each of the seven videos again.
    c.screen->segmentedControlDidSelectIndex(*c.screen->headerView()->segmentedControl(), 0);
    EXPECT_EQ(table.numberOfRowsInSection(0), 7);
    c.fx.settle(1);
}

TEST(UserCentreBase, TheTableTakesUpTheHeadersNewHeight) {
    Centre c;
    UserFields ann;
    ann.signature = "Hi";
    c.script(ann, 2);
    c.open(ZRUser::initWithUserId(21));
    auto& table = c.table();
    const pf::CGFloat before = c.screen->headerView()->frame().size.height;
    // One signature line is 24 high and the fixed part below the theme 146.
    EXPECT_EQ(before, kTheme + 24 + 146);
    EXPECT_EQ(table.rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).origin.y, before);

    // The same record the header listens to, so changing it in place and notifying is enough; no
    // new page is loaded.
    auto user = c.screen->user();
    user->setSignature(std::string("Now a signature long enough to take two or three lines of the header, which "
                                   "pushes the rows further down the list."));
    user->prepareForDisplay();
    user->notifyDelegates();
    // The table takes the new header height up in queued work, so the row position is read after
    // the drain.
    c.fx.driver.drain();
    const pf::CGFloat after = c.screen->headerView()->frame().size.height;
    EXPECT_GT(after, before);
    // The first row must start where the header ends. Had the table kept the old height, the grown
    // header would cover it.
    EXPECT_EQ(table.rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).origin.y, after);
}

// Replies of the wrong types or of another user, and a user without videos: no crash, the shown record keeps what
// it had.
TEST(UserCentreBase, WronglyTypedRepliesAndAUserWithoutVideos) {
    // Queued replies are used up one for each request: the first answers the load on creation, the
    // other three the passes of the loop below.
    Centre c;
    c.fx.appServer.queueReply(ZRCommand::UserActivities,
                              reply(0, R"("userInfo":"Ann","pageInfo":[],"videoList":{"videoId":1})"));
    c.fx.appServer.queueReply(ZRCommand::UserActivities,
                              reply(0, R"("userInfo":{"userId":"x","petName":7,"fans":"many","sex":[2]},)"
                                       R"("videoList":[3,"v",{"videoId":"y","title":5}])"));
    c.fx.appServer.queueReply(ZRCommand::UserActivities, R"(["not","an","object"])");
    // A well-formed record with another id, the last in the queue. It must be turned away because
    // of its id, not its form.
    UserFields bo;
    bo.userId = 22;
    bo.nickName = "Bo";
    c.fx.appServer.queueReply(ZRCommand::UserActivities, userActivitiesReply(bo, 0));
    auto user = ZRUser::initWithUserId(21);
    // Gives the record a name of its own, so a bad reply that cleared or replaced it would be
    // noticed.
    user->setNickName(std::string("Ann"));
    c.screen = c.make(user);
    pushOverRoot(c.fx, c.screen);
    ASSERT_TRUE(c.fx.waitForServers(
        [&] { return frameCount(c.fx, ZRCommand::UserActivities) == 1 && !c.screen->userCenterModel()->isLoading(); }));
    c.fx.settle(1);
    EXPECT_EQ(user->userId(), 21u);
    EXPECT_EQ(user->nickName(), std::string("Ann"));
    EXPECT_EQ(c.table().numberOfRowsInSection(0), 0);
    EXPECT_EQ(c.table().tableFooterView().get(), c.screen->tipView());
    for (int page = 0; page < 3; ++page) {
        c.screen->userCenterModel()->loadFirstPage();
        ASSERT_TRUE(c.fx.waitForServers([&] { return !c.screen->userCenterModel()->isLoading(); }));
        c.fx.settle(1);
        EXPECT_EQ(user->userId(), 21u);
        EXPECT_EQ(user->nickName(), std::string("Ann"));
        // Neither the text "many" nor the 34 fans in Bo's record may reach this user, so the count
        // stays at 0.
        EXPECT_EQ(user->fansCount(), 0u);
    }

    // A valid user without videos: the header shows, the placeholder follows it.
    UserFields ann;
    // The queue is empty by now, so this reply answers the next load.
    c.fx.appServer.setReply(ZRCommand::UserActivities, userActivitiesReply(ann, 0));
    c.screen->userCenterModel()->loadFirstPage();
    ASSERT_TRUE(c.fx.waitForServers([&] { return !c.screen->userCenterModel()->isLoading(); }));
    c.fx.settle(1);
    EXPECT_EQ(user->nickName(), std::string("Ann"));
    EXPECT_FALSE(c.screen->headerView()->contentView()->isHidden());
    EXPECT_EQ(c.table().numberOfRowsInSection(0), 0);
    // An empty list shows its tip as the table's footer, which places it below the header at
    // whatever height that has.
    EXPECT_EQ(c.table().tableFooterView().get(), c.screen->tipView());
}

TEST(UserCentreBase, ThePersonalGridCutsRowsOfThree) {
    Centre c;
    auto root = ZRViewController::create<ZRViewController>();
    c.fx.show(root);
    auto view = KMWaterfallView::create<ZRPersonalActivityView>(pf::CGRectMake(0, 0, 320, 400), root);
    ASSERT_NE(view, nullptr);
    // The view's placeholder and its tip must be one object, so text or state set through either
    // shows in both.
    EXPECT_EQ(view->placeholderView().get(), view->tipView());
    std::vector<pf::Id> movies;
    for (int i = 0; i < 4; ++i) {
        // The ids run from 900 to 903, so the four movies are distinct.
        movies.push_back(ZRMovie::initWithDictionary(
            std::dynamic_pointer_cast<pf::Dictionary>(json(videoJson(900 + static_cast<std::uint32_t>(i), "V")))));
    }
    view->updateDataSource(movies);
    // Four movies give two rows, 3 and 1. The ASSERT also guards the index used next.
    ASSERT_EQ(view->dataSource().size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<pf::Array>(view->dataSource()[1])->count(), 1u);
}

TEST(UserCentreBase, AHeaderPulledToItsLimit) {
    Centre c(ShellScreenFixture::AppData::DemoSeed);
    UserFields ann;
    // The picture addresses have to be in the fields before the reply is scripted from them.
    ann.avatar = c.media + "/a/avatar21.jpg";
    ann.background = c.fx.servePicture("/u/theme21.png", picture(640, 640));
    c.script(ann, 3);
    c.open(ZRUser::initWithUserId(21));
    // The pictures arrive after the page itself; a golden taken earlier could show a placeholder.
    ASSERT_TRUE(c.fx.waitForServers([&] { return picturesLoaded(c.table()); }, 30));
    c.fx.settle(2);
    // Asks for far more than the limit. The offset is held at -150, where the theme picture
    // reaches its full side of 320, and the goldens record that state.
    c.table().setContentOffset(pf::CGPointMake(0, -400));
    EXPECT_EQ(c.table().contentOffset().y, -150);
    c.fx.driver.drain();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "centre_header_pulled", c.fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "centre_header_pulled@2", pf::Renderer::render(2));
    c.fx.driver.screenshot("centre_header_pulled", 2);
    c.table().setContentOffset(pf::CGPointMake(0, 0));
}

} // namespace

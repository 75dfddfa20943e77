// The user row, the user lists, the user search, the number search and the followings/fans screen against the
// app server on loopback, in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUsersModel.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "core/model/ZRClientUser.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableView.h"
#include "social/users/AddContactViewController.h"
#include "social/users/FollowFansViewController.h"
#include "social/users/KMSearchViewController.h"
#include "social/users/KMUserListCell.h"
#include "social/users/KMUserListViewController.h"
#include "widgets/controls/InsetsTextField.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;

// Builds JSON replies from small text helpers, hands them to the fixture's app server, drives the
// screens by taps, typing and direct calls, and checks both what the screens show and which frames
// the server recorded. As a rule a reply is set or queued before the step that causes its request,
// because the list screens ask as soon as they are shown. The server's frame log belongs to the
// fixture, so expected counts grow within a test and start again with a new fixture. Replies are
// held back where a test must see the state between request and answer. The golden tests at the
// end compare whole screens with stored texts and pictures.
std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// The age follows from the id as 20 plus its last digit, so user 21 is 21 and user 30 is 20. The
// name goes into the JSON unescaped and must hold no quote or backslash. A relation of 1 makes the
// row show the user as followed, 0 leaves the follow button.
std::string userJson(int userId, const std::string& name, int sex = 1, int relation = 0) {
    return R"({"userId":)" + std::to_string(userId) + R"(,"petName":")" + name + R"(","sex":)" + std::to_string(sex) +
           R"(,"age":)" + std::to_string(20 + userId % 10) + R"(,"relation":)" + std::to_string(relation) +
           R"(,"distance":1.5,"loginDate":"2013-12-31 23:40:00"})";
}

// A page of users; the total, when given, in its page information.
std::string usersReply(const std::vector<std::string>& users, int totalCount = -1, int page = 1) {
    // Each element is finished JSON text and is joined as it stands, so a test can mix in users
    // that userJson cannot build, such as one without an id.
    std::string list;
    for (const auto& user : users) {
        list += (list.empty() ? "" : ",") + user;
    }
    std::string pageInfo = R"("pageInfo":{"currentPage":)" + std::to_string(page);
    // The object opened above stays open here and is closed in the return below, which lets the
    // two totals be left out. A total of 0 is still written; only a negative one drops both
    // members.
    if (totalCount >= 0) {
        pageInfo += R"(,"totalPage":9,"totalCount":)" + std::to_string(totalCount);
    }
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{)" + pageInfo + R"(},"userList":[)" + list +
           "]}}";
}

// Bo, in the middle, is the only one already followed, so row 1 shows the label while rows 0 and 2
// can be tapped to follow.
std::string threeUsers() {
    return usersReply({userJson(21, "Ann", 2, 0), userJson(22, "Bo", 1, 1), userJson(23, "Cy", 1, 0)});
}

// `count` users from id `first` on.
std::string pageOfUsers(int first, int count, int totalCount = -1) {
    // Ids run without gaps: first 100 and count 20 give 100 to 119, named "User 100" to "User
    // 119". The page number in the reply stays 1, the default of usersReply. A count of 0 gives a
    // valid reply with an empty list.
    std::vector<std::string> users;
    for (int i = 0; i < count; ++i) {
        users.push_back(userJson(first + i, "User " + std::to_string(first + i)));
    }
    return usersReply(users, totalCount);
}

// The result can be null when the body is not a JSON object, so the helpers below test it before
// they look for a key.
std::shared_ptr<pf::Dictionary> bodyOf(const pf::FakeAppServer::Frame& frame) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
}

// Tells an absent member from one sent with the value 0, which a comparison of numbers alone would
// not make plain.
bool hasKey(const pf::FakeAppServer::Frame& frame, const char* key) {
    auto body = bodyOf(frame);
    return body && body->objectForKey(key) != nullptr;
}

// A missing body or member gives -12345, a value no test expects, so the comparison fails with a
// readable number instead of the test running into a null pointer.
long long numberIn(const pf::FakeAppServer::Frame& frame, const char* key) {
    auto body = bodyOf(frame);
    auto number = body ? body->numberForKey(key) : nullptr;
    return number ? number->longLongValue() : -12345;
}

// The marker for a missing text differs from an empty string, so a search text that was sent empty
// and one that was not sent read differently in a failure.
std::string textIn(const pf::FakeAppServer::Frame& frame, const char* key) {
    auto body = bodyOf(frame);
    auto text = body ? body->stringForKey(key) : nullptr;
    return text ? text->stringValue() : "<none>";
}

// Goes through the same dictionary initialiser as a user in a reply, so the cell tests work on a
// user parsed from the server's member names and not on one put together by setters.
std::shared_ptr<ZRUser> userOf(const std::string& json) {
    return ZRUser::initWithDictionary(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(json)));
}

// The host of the cells in the cell tests.
class HostScreen : public ZRViewController {
public:
    const char* className() const override { return "HostScreen"; }
};

// Gives a plain pointer that owns nothing, and null when the row has no cell of this type. Tests
// that go on to tap or inspect a row let the screen settle first.
KMUserListCell* cellAt(pf::UITableView& table, long row) {
    return dynamic_cast<KMUserListCell*>(
        table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0)));
}

pf::UIViewController* topScreen(ShellScreenFixture& fx) {
    return fx.navigation->topViewController();
}

// ---- the user row

struct ModeCase {
    int mode;
    bool genderIcon;
    pf::CGFloat detailX;
};

TEST(KMUserListCell, EachDisplayModeShowsItsDetailLineAndGenderIcon) {
    ShellScreenFixture fx;
    const auto user = userOf(userJson(21, "Ann", 2, 0));
    ASSERT_NE(user, nullptr);
    // Indexed by the mode itself, so the order must stay 0, 1, 2. The parts come from the user's
    // own display methods; the test therefore pins how the row joins them, with two blanks between
    // age and place in mode 0, and not how an age or a distance is worded.
    const std::string expected[] = {user->ageForDisplay() + "  " + user->lbsInfoForDisplay(), user->ageForDisplay(),
                                    user->dateForDisplay()};
    for (const ModeCase c : {ModeCase{0, true, 79}, ModeCase{1, true, 79}, ModeCase{2, false, 63}}) {
        SCOPED_TRACE(c.mode);
        auto cell = KMUserListCell::create("Cell", c.mode);
        ASSERT_NE(cell, nullptr);
        cell->setUser(user);
        EXPECT_EQ(cell->displayMode(), c.mode);
        EXPECT_EQ(cell->nameLabel()->text(), "Ann");
        EXPECT_EQ(cell->detailLabel()->text(), expected[c.mode]);
        EXPECT_EQ(cell->detailLabel()->frame().origin.x, c.detailX);
        // Mode 2 must have no icon view at all; a hidden one would fail here.
        EXPECT_EQ(cell->genderView() != nullptr, c.genderIcon);
        if (c.genderIcon) {
            EXPECT_EQ(cell->genderView()->image(), pf::UIImage::imageNamed("sex_icon_girl.png"));
        }
        // The user was built with relation 0, so the row offers the follow button in every one of
        // the three modes.
        EXPECT_EQ(cell->accessoryView().get(), cell->followButton());
    }
    // A man's icon, and a mode out of range taken as 0.
    auto cell = KMUserListCell::create("Cell", 7);
    cell->setUser(userOf(userJson(22, "Bo", 1, 0)));
    EXPECT_EQ(cell->displayMode(), 0);
    EXPECT_EQ(cell->genderView()->image(), pf::UIImage::imageNamed("sex_icon_boy.png"));
}

TEST(KMUserListCell, AFollowedUserShowsFollowedAndFollowTurnsTheRowBeforeTheReply) {
    ShellScreenFixture fx;
    Position position;
    // Set before the list is shown, since showing it sends the request.
    fx.appServer.setReply(ZRCommand::RecommendedUsers, threeUsers());
    auto list = KMUserListViewController::createWithType(1, 0);
    fx.show(list);
    auto* table = list->tableView();
    // Three rows mean the reply has been parsed and the table reloaded; the settle after it lets
    // the layout finish before cells are fetched and tapped.
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 3; }, 30));
    fx.settle();
    auto* bo = cellAt(*table, 1);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(bo->accessoryView().get(), bo->followedLabel());
    EXPECT_EQ(bo->followedLabel()->text(), pf::localizedString("FOLLOWED"));

    // No reply for now: the row turns at once.
    auto* ann = cellAt(*table, 0);
    ASSERT_EQ(ann->accessoryView().get(), ann->followButton());
    fx.driver.tap(*ann->followButton());
    // Checked before anything waits for the server, which is what proves the row turns on the tap
    // and not on an answer.
    EXPECT_EQ(ann->accessoryView().get(), ann->followedLabel());
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::AddFollowing).size() == 1; }));
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::AddFollowing)[0], "friendId"), 21);

    // A refusal turns the row back: the row follows its user.
    fx.appServer.setReply(ZRCommand::AddFollowing,
                          R"({"response_header":{"status":5,"errorInfo":"no"},"response":{}})");
    auto* cy = cellAt(*table, 2);
    // The refusal is held until the row has been seen turned (a reply on loopback can come within the tap).
    fx.appServer.setHoldReplies(true);
    fx.driver.tap(*cy->followButton());
    EXPECT_EQ(cy->accessoryView().get(), cy->followedLabel());
    // The log still holds the frame for Ann, so the one for Cy is the second.
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::AddFollowing).size() == 2; }));
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    // Only the row's own state is waited for. The refusal has to reach the user object and from
    // there the row, with no reload of the list by the test.
    ASSERT_TRUE(fx.waitForServers([&] { return cy->accessoryView().get() == cy->followButton(); }));
    // And says what was put back, and why.
    fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
              pf::stringWithFormat(pf::localizedString("FOLLOW_TAKEN_BACK").c_str(), "no"));
}

// A user on the black list (as the list's reply says, or as another screen made her) is not followed from a row:
// the button shows it takes no touch and sends nothing; off the list it follows again.
TEST(KMUserListCell, NobodyOnTheBlackListIsFollowedFromARow) {
    ShellScreenFixture fx;
    Position position;
    // Written out by hand because userJson has no member for the black list. Relation is 0, so the
    // row still carries the follow button, only disabled.
    const std::string annOnTheList =
        R"({"userId":21,"petName":"Ann","sex":2,"age":21,"relation":0,"isblack":1,"distance":1.5})";
    fx.appServer.setReply(ZRCommand::RecommendedUsers,
                          usersReply({annOnTheList, userJson(22, "Bo", 1, 0), userJson(23, "Cy", 1, 0)}));
    auto list = KMUserListViewController::createWithType(1, 0);
    fx.show(list);
    auto* table = list->tableView();
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 3; }, 30));
    fx.settle();
    auto* ann = cellAt(*table, 0);
    auto* bo = cellAt(*table, 1);
    ASSERT_EQ(ann->accessoryView().get(), ann->followButton());
    EXPECT_FALSE(ann->followButton()->isEnabled());
    EXPECT_TRUE(bo->followButton()->isEnabled());
    fx.driver.tap(*ann->followButton());
    // Calls the handler directly after the tap. The tap shows that the disabled button lets
    // nothing through, the call shows that the row itself refuses too, whoever triggers it.
    ann->onFollow();

    // Bo's centre puts him on the black list: his row shows it at once.
    auto boElsewhere = ZRUser::initWithUserId(22);
    boElsewhere->setBlackListed(true);
    EXPECT_FALSE(bo->followButton()->isEnabled());
    bo->onFollow();
    // An absence proves little right after the tap, so virtual time passes and the server is
    // fenced before the frames are counted.
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::AddFollowing).empty());
    EXPECT_EQ(ann->accessoryView().get(), ann->followButton());

    boElsewhere->setBlackListed(false);
    // Taking him off the list must enable the button again without a new reply or a reload; the
    // tap below depends on it.
    ASSERT_TRUE(bo->followButton()->isEnabled());
    fx.driver.tap(*bo->followButton());
    EXPECT_EQ(bo->accessoryView().get(), bo->followedLabel());
    // A count of exactly one also shows that none of the earlier refused attempts was sent late.
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::AddFollowing).size() == 1; }));
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::AddFollowing)[0], "friendId"), 22);
}

// The signed-in user's own row offers no follow: the row has no button at all.
TEST(KMUserListCell, TheSignedInUsersOwnRowHasNoFollowButton) {
    ShellScreenFixture fx;
    ASSERT_TRUE(fx.signedIn());
    // The id of the signed-in user comes from the running services, so the reply is built around
    // it instead of a fixed number. The row must recognise the user by that id, as the name and
    // the other members are ordinary.
    const auto me = ZRCoreServices::currentUser();
    ASSERT_NE(me, nullptr);
    fx.appServer.setReply(ZRCommand::RecommendedUsers,
                          usersReply({userJson(21, "Ann", 2, 0), userJson(static_cast<int>(me->userId()), "Nick")}));
    auto list = KMUserListViewController::createWithType(1, 0);
    fx.show(list);
    auto* table = list->tableView();
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 2; }, 30));
    fx.settle();
    auto* ann = cellAt(*table, 0);
    auto* own = cellAt(*table, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ann->accessoryView().get(), ann->followButton());
    // No accessory view at all, neither the button nor the followed label, though the relation in
    // the reply is 0 like that of Ann.
    EXPECT_EQ(own->accessoryView(), nullptr);
}

// ---- the user lists

struct ListCase {
    int type;
    std::uint32_t userId;
    std::uint32_t command;
    int mode;
};

TEST(KMUserListViewController, EachListTypeAsksItsCommandAndShowsItsMode) {
    const ListCase cases[] = {
        {0, 0, ZRCommand::NearbyUsers, 0}, {1, 0, ZRCommand::RecommendedUsers, 1}, {2, 0, ZRCommand::NewestUsers, 1},
        {4, 9, ZRCommand::FansList, 0},    {5, 9, ZRCommand::FollowingList, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.type);
        // A new fixture for each case keeps the frame log at one entry and leaves no earlier
        // screen in the navigation.
        ShellScreenFixture fx;
        Position position;
        fx.appServer.setReply(c.command, threeUsers());
        auto list = KMUserListViewController::createWithType(c.type, c.userId);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->hidesBottomBarWhenPushed());
        EXPECT_EQ(list->displayMode(), c.mode);
        fx.show(list);
        ASSERT_TRUE(fx.waitForServers([&] { return list->tableView()->numberOfRowsInSection(0) == 3; }, 30));
        const auto frames = fx.appServer.frames(c.command);
        // One frame only: opening the list must not ask twice, for instance once on loading and
        // once on appearing.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(numberIn(frames[0], "currentPage"), 1);
        if (c.userId != 0) {
            EXPECT_EQ(numberIn(frames[0], "userId"), c.userId);
        } else {
            // Sending 0 would not do; the member has to be absent.
            EXPECT_FALSE(hasKey(frames[0], "userId"));
        }
        // The list's mode was checked above before it was shown. This checks that it is handed on
        // to the cells.
        EXPECT_EQ(cellAt(*list->tableView(), 0)->displayMode(), c.mode);
        EXPECT_EQ(list->tableView()->rowHeight(), 64);
    }
}

TEST(KMUserListViewController, ARowOpensItsUsersCentreAndAUserWithoutIdOpensNothing) {
    ShellScreenFixture fx;
    Position position;
    fx.appServer.setReply(ZRCommand::RecommendedUsers,
                          usersReply({userJson(21, "Ann"), R"({"petName":"Nobody","sex":1})"}));
    auto list = KMUserListViewController::createWithType(1, 0);
    fx.show(list);
    auto* table = list->tableView();
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 2; }, 30));
    fx.settle();
    // The row without an id is tapped first, while the list of requested screens is still empty.
    // In the other order an unwanted second request would be harder to tell apart.
    fx.driver.tap(*cellAt(*table, 1));
    fx.settle();
    EXPECT_TRUE(fx.screens->requests.empty());
    // The selection has to go even though no screen opens, or the row would stay highlighted.
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
    fx.driver.tap(*cellAt(*table, 0));
    fx.settle();
    // The fixture notes requested screens as text. Comparing the whole list also rules out a
    // second request from the same tap.
    EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"centre 21"});
}

// ---- the search screen

TEST(KMSearchViewController, TheThreeRowsOpenTheirListsTitledByTheirKeys) {
    // The position in this table is used three times: as the row tapped, as the entry looked up
    // here and as the expected type of the users model, so the order must match the screen's rows.
    const struct {
        const char* key;
        std::uint32_t command;
        int mode;
    } rows[] = {{"NEARBY_USERS", ZRCommand::NearbyUsers, 0},
                {"RECOMMENDED_USERS", ZRCommand::RecommendedUsers, 1},
                {"JOIN_LATEST", ZRCommand::NewestUsers, 1}};
    ShellScreenFixture fx;
    Position position;
    auto search = pf::UIViewController::create<KMSearchViewController>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->title(), pf::localizedString("SEARCH_USERS"));
    fx.show(search);
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each row has its own command, which is why one fixture can serve the whole loop and the
        // count below is still 1 each time.
        fx.appServer.setReply(rows[i].command, threeUsers());
        auto* cell = search->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(i, 0));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->textLabel()->text(), pf::localizedString(rows[i].key));
        fx.driver.tap(*cell);
        fx.settle();
        auto* list = dynamic_cast<KMUserListViewController*>(topScreen(fx));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title(), pf::localizedString(rows[i].key));
        EXPECT_EQ(list->usersModel()->type(), i);
        EXPECT_EQ(list->displayMode(), rows[i].mode);
        ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(rows[i].command).size() == 1; }, 30));
        // Popped without animation and settled, so the next turn finds the search screen on top
        // and can tap its next row.
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
        // Back on the search screen, the row is no longer selected.
        EXPECT_FALSE(search->tableView()->indexPathForSelectedRow().has_value());
    }
}

TEST(KMSearchViewController, AnEmptySearchOnlyFocusesAndBlanksAreSearchedAsTyped) {
    ShellScreenFixture fx;
    Position position;
    auto search = pf::UIViewController::create<KMSearchViewController>();
    fx.show(search);
    // With nothing typed the button must neither open a list nor send a request. It moves the
    // focus to the field, and the typing below relies on that focus.
    fx.driver.tap(*search->searchButton());
    fx.settle();
    EXPECT_EQ(topScreen(fx), search.get());
    EXPECT_TRUE(search->textField()->isFirstResponder());
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UsersByNickName).empty());

    fx.appServer.setReply(ZRCommand::UsersByNickName, threeUsers());
    fx.driver.type("  ");
    fx.driver.pressReturn();
    fx.settle();
    auto* list = dynamic_cast<KMUserListViewController*>(topScreen(fx));
    ASSERT_NE(list, nullptr);
    // Two blanks are a search text like any other: neither the title nor the "petName" sent below
    // may be trimmed, and the text must not count as empty.
    EXPECT_EQ(list->title(), "  ");
    EXPECT_EQ(list->displayMode(), 0);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::UsersByNickName).size() == 1; }, 30));
    EXPECT_EQ(textIn(fx.appServer.frames(ZRCommand::UsersByNickName)[0], "petName"), "  ");
    // Leaving the search screen took the keyboard from the field.
    EXPECT_FALSE(search->textField()->isFirstResponder());
}

TEST(KMSearchViewController, TheFieldTakesTheFocusOnOpeningAndTypedTextStandsApartFromThePlaceholder) {
    ShellScreenFixture fx;
    auto search = pf::UIViewController::create<KMSearchViewController>();
    fx.show(search);
    fx.settle();
    ASSERT_TRUE(search->textField()->isFirstResponder()) << "typing goes into the field at once";
    fx.driver.type("Ann");
    EXPECT_EQ(search->textField()->text(), "Ann");
    // Dark text on the white field, the placeholder a light grey.
    EXPECT_EQ(search->textField()->textColor(), gColorBlack);
    // Tested for presence first, since the next line reads a member through it.
    ASSERT_TRUE(search->textField()->attributedPlaceholder());
    EXPECT_EQ(search->textField()->attributedPlaceholder()->foregroundColor, gColorTextLightGray);
}

// ---- the number search

struct NumberScreen {
    explicit NumberScreen(ShellScreenFixture& fx) : fx(fx) {
        screen = pf::UIViewController::create<AddContactViewController>();
        fx.show(screen);
        fx.settle();
    }
    void find() {
        // Calls the handler of the bar's right button directly, so the search runs without the
        // button being found and tapped. The half second lets the request start and the waiting
        // indicator appear.
        screen->onRightBtnPress();
        fx.settle(0.5);
    }
    // Counts from the start of the fixture and not since the last find, so tests that search more
    // than once compare against a growing number.
    std::size_t sent() const { return fx.appServer.frames(ZRCommand::FindUser).size(); }
    ShellScreenFixture& fx;
    std::shared_ptr<AddContactViewController> screen;
};

std::string foundUser(int userId) {
    // The user is a single object under "userInfo", not a list as in usersReply. Choosing the id
    // lets a test answer with the user asked for or with another one.
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"userInfo":)" + userJson(userId, "Found") +
           "}}";
}

TEST(AddContactViewController, TheFieldTakesTwelveCharactersTypedAndBackspaceWorksAtAnyLength) {
    ShellScreenFixture fx;
    NumberScreen s(fx);
    EXPECT_EQ(s.screen->title(), pf::localizedString("ADDFRIEND"));
    auto* field = s.screen->textField();
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->keyboardType(), pf::UIKeyboardTypeNumberPad);
    // Thirteen digits are typed and the last is refused, leaving twelve. Backspace must still work
    // at the full length: a limit that refused every change there would lock the field. Down to
    // eleven, one more digit fits again.
    fx.driver.type("1234567890123");
    EXPECT_EQ(field->text(), "123456789012");
    fx.driver.backspace();
    EXPECT_EQ(field->text(), "12345678901");
    fx.driver.type("9");
    EXPECT_EQ(field->text(), "123456789019");
    fx.driver.backspace();
    fx.driver.backspace();
    EXPECT_EQ(field->text(), "1234567890");
    // A tap on the background takes the keyboard away.
    s.screen->backgroundTap();
    EXPECT_FALSE(field->isFirstResponder());
}

TEST(AddContactViewController, OnlyATextThatIsAUserIdIsSent) {
    struct Case {
        const char* text;
        long long sentId; // -1: nothing sent
    } cases[] = {
        {"", -1},  {"12a", -1}, {"4294967296", -1}, {"999999999999", -1}, {"0012", 12}, {"4294967295", 4294967295LL},
        {"21", 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddContactViewController::userIdFromText(c.text).has_value(), c.sentId != -1);
    }
    EXPECT_EQ(AddContactViewController::userIdFromText("4294967295"), 4294967295u);

    ShellScreenFixture fx;
    Position position;
    // No case asks for 99, so an answer never matches the typed id, no centre opens and the same
    // screen can take the next text.
    fx.appServer.setReply(ZRCommand::FindUser, foundUser(99));
    NumberScreen s(fx);
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set directly, which gets letters into a field meant for a number pad and replaces the
        // text of the case before.
        s.screen->textField()->setText(c.text);
        s.find();
        if (c.sentId == -1) {
            // A refused text must not even start the waiting indicator. This holds only if the
            // indicator of the previous search is gone, hence the three seconds at the end of a
            // sent case.
            EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
            fx.settle(0.5);
            EXPECT_EQ(s.sent(), expected);
            continue;
        }
        ++expected;
        ASSERT_TRUE(fx.waitForServers([&] { return s.sent() == expected; }));
        // The newest frame, because the log keeps those of the earlier cases.
        EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::FindUser).back(), "userId"), c.sentId);
        fx.settle(3);
    }
}

TEST(AddContactViewController, AReplyForTheTypedIdOpensTheCentreAndAnotherOnlyClosesTheIndicator) {
    ShellScreenFixture fx;
    Position position;
    NumberScreen s(fx);
    fx.driver.type("21");
    // The answer names user 22 while 21 was typed. It is a success by its status, so only a
    // comparison of the two ids can keep the wrong centre closed.
    fx.appServer.queueReply(ZRCommand::FindUser, foundUser(22));
    s.find();
    EXPECT_NE(ZRViewController::sharedActivityView(), nullptr);
    ASSERT_TRUE(fx.waitForServers([&] { return ZRViewController::sharedActivityView() == nullptr; }));
    ASSERT_EQ(s.sent(), 1u);
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::FindUser)[0], "userId"), 21);
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::FindUser)[0], "pageSize"), 1);
    // Read after the indicator has closed, when the answer has been handled; before that an empty
    // list would say nothing.
    EXPECT_TRUE(fx.screens->requests.empty());

    // The typed text is still 21, so the same screen searches again and this time gets a matching
    // answer.
    fx.appServer.queueReply(ZRCommand::FindUser, foundUser(21));
    s.find();
    ASSERT_TRUE(fx.waitForServers([&] { return !fx.screens->requests.empty(); }));
    EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"centre 21"});
    fx.settle(3);
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
}

TEST(AddContactViewController, AFailureShowsTheReplysText) {
    ShellScreenFixture fx;
    Position position;
    NumberScreen s(fx);
    fx.driver.type("21");
    fx.appServer.setReply(ZRCommand::FindUser,
                          R"({"response_header":{"status":3,"errorInfo":"No such user"},"response":{}})");
    s.find();
    ASSERT_TRUE(fx.waitForServers([&] {
        // Looks through the views for the text and not for a certain widget, so the test does not
        // depend on which view shows the failure.
        return !fx.driver
                    .findAll([](const pf::UIView& view) { return pf::UIDriver::visibleText(view) == "No such user"; })
                    .empty();
    }));
    EXPECT_TRUE(fx.screens->requests.empty());
    // The message is not meant to stay: after five seconds no indicator may be left over the
    // screen.
    fx.settle(5);
    EXPECT_EQ(ZRViewController::sharedActivityView(), nullptr);
}

TEST(AddContactViewController, WronglyTypedRepliesDoNotCrash) {
    ShellScreenFixture fx;
    Position position;
    NumberScreen s(fx);
    fx.driver.type("21");
    // The wrong types move from the inside out: a text as the user, an array as the response, a
    // text as the status, an object as the error text, and at last an array as the whole reply.
    // One screen takes them one after another, so each must also leave it able to search again.
    for (const char* reply : {R"({"response_header":{"status":0,"errorInfo":""},"response":{"userInfo":"Ann"}})",
                              R"({"response_header":{"status":0},"response":[1,2]})",
                              R"({"response_header":{"status":"x","errorInfo":7},"response":{}})",
                              R"({"response_header":{"status":4,"errorInfo":{"a":1}},"response":5})", R"([])"}) {
        SCOPED_TRACE(reply);
        fx.appServer.queueReply(ZRCommand::FindUser, reply);
        s.find();
        // Without this wait a reply could still be on its way when the next one is queued, and the
        // trace would name the wrong case.
        ASSERT_TRUE(fx.waitForAnswers());
        fx.settle(3);
    }
    EXPECT_TRUE(fx.screens->requests.empty());
}

TEST(KMUserListViewController, TheSeededRecommendedUsersFollowOneWithOneFrame) {
    // This fixture starts with seeded data, so the test sets no replies of its own. Three rows
    // with Bo, id 22, in the middle are what the seed must provide.
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    auto list = KMUserListViewController::createWithType(1, 0);
    list->setTitle(pf::localizedString("RECOMMENDED_USERS"));
    fx.show(list);
    auto* table = list->tableView();
    ASSERT_TRUE(fx.waitForServers([&] { return table->numberOfRowsInSection(0) == 3; }, 30));
    fx.settle();
    auto* bo = cellAt(*table, 1);
    ASSERT_EQ(bo->user()->nickName(), "Bo");
    EXPECT_EQ(bo->detailLabel()->text(), bo->user()->ageForDisplay());
    fx.driver.tap(*bo->followButton());
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::AddFollowing).size() == 1; }));
    // Time for the answer to arrive. The row turns on the tap already, so only after this does the
    // label show that the server agreed and nothing was put back.
    fx.settle(2);
    EXPECT_EQ(bo->accessoryView().get(), bo->followedLabel());
    EXPECT_EQ(numberIn(fx.appServer.frames(ZRCommand::AddFollowing)[0], "friendId"), 22);
    // Guards the seed: a request it has no answer for would be listed here.
    EXPECT_TRUE(fx.appServer.unseededFrames().empty());
}

// ---- followings and fans

struct FollowFansScene {
    // Command 19 serves the followings and 22 the fans. The counts 4 and 6 differ from each other
    // and from the totals in the replies, so a title shows which source it came from.
    FollowFansScene(ShellScreenFixture& fx, bool isFollow) : fx(fx), command(isFollow ? 19u : 22u) {
        user = userOf(userJson(9, "Owner"));
        user->setFollowCount(4);
        user->setFansCount(6);
        screen = FollowFansViewController::createWithUser(user, isFollow);
        // Taken before the screen is shown. Its first page starts loading then, and the total in
        // that reply replaces the count in the title.
        titleAtCreation = screen ? screen->title() : std::string();
        fx.show(screen);
    }
    std::size_t sent() const { return fx.appServer.frames(command).size(); }
    // Waits for the n-th request and its reply.
    bool waitForReply(std::size_t n) {
        // The count must be met exactly, so one request too many makes the wait fail as surely as
        // one too few. The second condition keeps it from ending between the request and its
        // reply.
        return fx.waitForServers([&] { return sent() == n && !screen->isRequesting(); }, 30);
    }
    ShellScreenFixture& fx;
    std::uint32_t command;
    std::shared_ptr<ZRUser> user;
    std::shared_ptr<FollowFansViewController> screen;
    std::string titleAtCreation;
};

TEST(FollowFansViewController, FollowingsAndFansAskTheirCommandsAndTitleByTheTotal) {
    for (const bool isFollow : {true, false}) {
        SCOPED_TRACE(isFollow);
        ShellScreenFixture fx;
        Position position;
        // Three users with a total of 45: the title must follow the total and not the number of
        // rows, and the two cannot be confused.
        fx.appServer.queueReply(isFollow ? ZRCommand::FollowingList : ZRCommand::FansList, pageOfUsers(30, 3, 45));
        FollowFansScene s(fx, isFollow);
        const std::string key = pf::localizedString(isFollow ? "FOLLOW" : "FANS");
        EXPECT_EQ(s.titleAtCreation, key + (isFollow ? " (4)" : " (6)"));
        ASSERT_TRUE(s.waitForReply(1));
        const auto frame = fx.appServer.frames(s.command)[0];
        EXPECT_EQ(numberIn(frame, "userId"), 9);
        EXPECT_EQ(numberIn(frame, "currentPage"), 1);
        EXPECT_EQ(numberIn(frame, "pageSize"), 20);
        EXPECT_EQ(s.screen->title(), key + " (45)");
        EXPECT_EQ(s.screen->users().size(), 3u);
        // Three rows are fewer than the page size of 20, so this counts as the last page and the
        // footer goes, although the total promises more.
        EXPECT_TRUE(s.screen->loadMoreButton()->isHidden());
        fx.settle();
        auto* cell = cellAt(*s.screen->tableView(), 0);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->displayMode(), 0);
        EXPECT_EQ(cell->reuseIdentifier(), "ffIdentifier");
        EXPECT_EQ(s.screen->tableView()->rowHeight(), 76);

        // A row opens its user's centre.
        fx.driver.tap(*cell);
        fx.settle();
        EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"centre 30"});
    }
}

TEST(FollowFansViewController, AFullPageKeepsTheFooterAndAnEmptyNextPageHidesItKeepingTheRows) {
    ShellScreenFixture fx;
    Position position;
    // Exactly 20 users, ids 100 to 119, fill the page. A full page is what keeps the footer and
    // allows the next request.
    fx.appServer.queueReply(ZRCommand::FollowingList, pageOfUsers(100, 20, 40));
    FollowFansScene s(fx, true);
    ASSERT_TRUE(s.waitForReply(1));
    EXPECT_EQ(s.screen->users().size(), 20u);
    EXPECT_FALSE(s.screen->loadMoreButton()->isHidden());

    // A pull while the load-more request is out does nothing.
    fx.appServer.queueReply(ZRCommand::FollowingList,
                            R"({"response_header":{"status":0,"errorInfo":""},"response":{}})");
    fx.appServer.setHoldReplies(true);
    // Scrolled 16 points past the end of the rows, the list asks for the next page.
    fx.settle();
    auto* table = s.screen->tableView();
    // The bottom edge of the visible part lies at the offset plus the page height. With rows 1500
    // points high and a page of 500, an offset of 1015 puts it 15 points past the end and must not
    // ask; 1016 reaches the 16 points and must. Both offsets are set to pin the limit itself.
    table->setContentOffset(pf::CGPointMake(0, table->contentSize().height + 16 - s.screen->pageHeight() - 1));
    EXPECT_FALSE(s.screen->isRequesting());
    table->setContentOffset(pf::CGPointMake(0, table->contentSize().height + 16 - s.screen->pageHeight()));
    EXPECT_TRUE(s.screen->isRequesting());
    // Both other ways to ask for a page are tried while the held reply keeps the request open.
    // Either one getting through would make a third frame.
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(fx.waitForServers([&] { return s.sent() == 2; }));
    // Gives a wrongly sent third frame the time to reach the server before the count is taken.
    fx.settle(0.5);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(s.sent(), 2u);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(s.waitForReply(2));
    EXPECT_EQ(numberIn(fx.appServer.frames(s.command)[1], "currentPage"), 2);
    EXPECT_EQ(s.screen->users().size(), 20u);
    // Page 2 was asked for but brought no users, so the page number stays at 1. The title keeps 40
    // as well, because this reply carries no total.
    EXPECT_EQ(s.screen->currentPage(), 1u);
    EXPECT_TRUE(s.screen->loadMoreButton()->isHidden());
    EXPECT_EQ(s.screen->title(), pf::localizedString("FOLLOW") + " (40)");
}

TEST(FollowFansViewController, AFailedOrWronglyTypedReplyKeepsTheRowsAndAPullAsksPageOneAgain) {
    ShellScreenFixture fx;
    Position position;
    fx.appServer.queueReply(ZRCommand::FansList, pageOfUsers(100, 20, 40));
    FollowFansScene s(fx, false);
    ASSERT_TRUE(s.waitForReply(1));
    // Four ways for a pull to go wrong: a refusal, a list that is a text, a list of values that
    // are no users, and a reply with a header and response of the wrong type. The third has an
    // array-shaped list, so its elements have to be checked one by one.
    const char* replies[] = {
        R"({"response_header":{"status":2,"errorInfo":"busy"},"response":{}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":"Ann"}})",
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":[],"userList":[1,"x",null]}})",
        R"({"response_header":"ok","response":7})",
    };
    // Counts the requests sent so far, the first page included. It is raised before each wait,
    // since waitForReply wants the exact number.
    std::size_t n = 1;
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        fx.appServer.queueReply(ZRCommand::FansList, reply);
        fx.settle(4); // past the refresh header's 3-second guard
        s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
        ++n;
        ASSERT_TRUE(s.waitForReply(n));
        // A pull starts over at page 1, also when the pull before it failed.
        EXPECT_EQ(numberIn(fx.appServer.frames(s.command).back(), "currentPage"), 1);
        // The old rows may be dropped only once a usable page has come; clearing them when the
        // pull begins would leave an empty screen here.
        EXPECT_EQ(s.screen->users().size(), 20u);
        EXPECT_TRUE(s.screen->loadMoreButton()->isHidden());
        EXPECT_EQ(s.screen->title(), pf::localizedString("FANS") + " (40)");
    }
    // A good first page after the pull replaces the rows.
    fx.appServer.queueReply(ZRCommand::FansList, pageOfUsers(300, 2, 2));
    fx.settle(4);
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    // The fifth pull: one request for the first page, four for the bad replies, so this waits for
    // the sixth.
    ASSERT_TRUE(s.waitForReply(n + 1));
    ASSERT_EQ(s.screen->users().size(), 2u);
    // The ids start at 300 instead of 100, which tells replaced rows from old ones that were only
    // cut down to two.
    EXPECT_EQ(s.screen->users()[0]->userId(), 300u);
    EXPECT_EQ(s.screen->currentPage(), 1u);
}

TEST(FollowFansViewController, AppearingWhileTheFirstPageIsOutShowsTheRefreshingState) {
    ShellScreenFixture fx;
    Position position;
    // Set before the scene is built, because the constructor shows the screen and so sends the
    // request.
    fx.appServer.setHoldReplies(true);
    fx.appServer.queueReply(ZRCommand::FollowingList, pageOfUsers(100, 2, 2));
    FollowFansScene s(fx, true);
    // waitForReply cannot be used yet: it also wants the request finished, which the held reply
    // prevents.
    ASSERT_TRUE(fx.waitForServers([&] { return s.sent() == 1; }));
    fx.settle(1);
    EXPECT_TRUE(s.screen->isRequesting());
    // State 2 goes with a request that is out and 0, checked below, with rest. Nobody pulled the
    // header here, so the screen has to bring it into that state itself.
    EXPECT_EQ(s.screen->refreshControl()->state(), 2);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(s.waitForReply(1));
    fx.settle();
    EXPECT_EQ(s.screen->refreshControl()->state(), 0);
    EXPECT_EQ(s.screen->users().size(), 2u);
}

TEST(KMUserListViewController, WronglyTypedListRepliesShowNoRowsAndDoNotCrash) {
    for (const char* reply : {R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":"Ann"}})",
                              R"({"response_header":{"status":0,"errorInfo":""},"response":{"userList":[7,"x",[]]}})",
                              R"({"response_header":{"status":"0"},"response":[]})", R"("text")"}) {
        SCOPED_TRACE(reply);
        ShellScreenFixture fx;
        Position position;
        fx.appServer.setReply(ZRCommand::RecommendedUsers, reply);
        auto list = KMUserListViewController::createWithType(1, 0);
        fx.show(list);
        // Waits for the request and not for rows. The table has no rows before the reply either,
        // so a wait for zero rows would be over at once; the three seconds after it let the reply
        // be handled.
        ASSERT_TRUE(
            fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::RecommendedUsers).size() == 1; }, 30));
        fx.settle(3);
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    }
}

// ---- pictures

// A plain table of users in the date mode (the praiser lists' row).
class DatedRowsScreen : public ZRViewController, public pf::UITableViewDataSource, public pf::UITableViewDelegate {
public:
    void loadView() override {
        // The base class comes first: it sets up the wrapper view to which the table is added at
        // the end.
        ZRViewController::loadView();
        table = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        table->setRowHeight(64);
        table->setBackgroundColor(pf::UIColor::colorWithRed(35 / 255.0, 35 / 255.0, 35 / 255.0, 1));
        table->setSeparatorColor(pf::UIColor::colorWithRed(26 / 255.0, 26 / 255.0, 26 / 255.0, 1));
        // The table wants shared pointers to its two interfaces. Neither can be reached from the
        // screen's base type directly, so the pointer to itself is first cast down to this class
        // and then up to each.
        auto me = std::static_pointer_cast<DatedRowsScreen>(selfRef());
        table->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(me));
        table->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(me));
        mWrapperView->addSubview(table);
    }
    // Read when the table loads. Nothing here reloads it, so the users must be filled in before
    // the screen is shown.
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return static_cast<long>(users.size()); }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                        const pf::NSIndexPath& indexPath) override {
        // Makes a new cell for each call instead of reusing one, which is enough for the few rows
        // of a test.
        auto cell = KMUserListCell::create("Dated", KMUserListCell::kDisplayModeDate);
        cell->setUser(users[static_cast<std::size_t>(indexPath.row)]);
        return cell;
    }
    const char* className() const override { return "DatedRowsScreen"; }
    std::vector<std::shared_ptr<ZRUser>> users;
    std::shared_ptr<ZRTableView> table;
};

TEST(UserListGoldens, AUserListInEachDisplayMode) {
    ShellScreenFixture fx;
    Position position;
    // The three differ in what can break the layout: a distance below one and one above ten, a
    // user already followed, and a name long enough to meet the follow button.
    const std::string users = R"([{"userId":21,"petName":"Ann","sex":2,"age":23,"relation":0,"distance":0.85,)"
                              R"("loginDate":"2013-12-31 23:40:00"},)"
                              R"({"userId":22,"petName":"Bo","sex":1,"age":27,"relation":1,"distance":2.4,)"
                              R"("loginDate":"2013-12-30 22:05:00"},)"
                              R"({"userId":23,"petName":"Cy with a rather long nick name","sex":1,"age":31,)"
                              R"("relation":0,"distance":12.5,"loginDate":"2013-12-01 08:00:00"}])";
    const std::string reply =
        R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1},"userList":)" +
        users + "}}";
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::shared_ptr<ZRViewController> screen;
        pf::UITableView* table = nullptr;
        if (mode == 2) {
            // The praiser lists' row, in a plain table of the test's own.
            auto host = pf::UIViewController::create<DatedRowsScreen>();
            // Parses the same reply as the other modes but sends no request. The members are used
            // without null checks, as the JSON is the test's own and known to hold them.
            auto records = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(reply));
            for (const auto& item : records->dictionaryForKey("response")->arrayForKey("userList")->allObjects()) {
                host->users.push_back(ZRUser::initWithDictionary(pf::as<pf::Dictionary>(item)));
            }
            host->setTitle("Praisers");
            fx.show(host);
            table = host->table.get();
            screen = host;
        } else {
            const std::uint32_t command = mode == 0 ? ZRCommand::NearbyUsers : ZRCommand::RecommendedUsers;
            // The rows of modes 0 and 1 come from two different list types, so each has its own
            // command to answer.
            fx.appServer.setReply(command, reply);
            auto list = KMUserListViewController::createWithType(mode == 0 ? 0 : 1, 0);
            list->setTitle(pf::localizedString(mode == 0 ? "NEARBY_USERS" : "RECOMMENDED_USERS"));
            fx.show(list);
            ASSERT_TRUE(fx.waitForServers([&] { return list->tableView()->numberOfRowsInSection(0) == 3; }, 30));
            table = list->tableView();
            screen = list;
        }
        (void)table;
        // The goldens are taken from a screen at rest; a push or a refresh header still moving
        // would change them from run to run.
        fx.settle();
        const std::string name = "user_list_mode" + std::to_string(mode);
        // Two records of the same screen: the description as text, which shows in words what
        // changed, and the picture at scale 2, which also catches changes of colour and drawing.
        KM_EXPECT_TEXT_GOLDEN(goldens(), name, fx.driver.describe());
        KM_EXPECT_GOLDEN(goldens(), name + "@2", pf::Renderer::render(2));
        fx.driver.screenshot(name, 2);
    }
}

TEST(UserListGoldens, TheSearchScreen) {
    ShellScreenFixture fx;
    auto search = pf::UIViewController::create<KMSearchViewController>();
    fx.show(search);
    // Settled so that the focus the field takes on opening is part of both goldens.
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "user_search", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "user_search@2", pf::Renderer::render(2));
    fx.driver.screenshot("user_search", 2);
}

// A search that finds nobody says so; a very long search text as the title ends in an ellipsis before the bar's
// edge and leaves the back arrow clear.
TEST(UserListGoldens, ASearchWithoutResultSaysSoUnderItsCutTitle) {
    ShellScreenFixture fx;
    Position position;
    fx.appServer.setReply(ZRCommand::UsersByNickName,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1},)"
                          R"("userList":[]}})");
    auto search = pf::UIViewController::create<KMSearchViewController>();
    fx.show(search);
    // The driver pastes into the view that has the focus, so the field gets it explicitly.
    fx.driver.focus(*search->textField());
    std::string text;
    // The phrase has 20 characters, so 250 copies make exactly 5000 and the resize after the loop
    // cuts nothing. It matters only if the phrase is changed to a length that does not divide
    // 5000.
    while (text.size() < 5000) {
        text += "Nobody by this name ";
    }
    text.resize(5000);
    fx.driver.paste(text);
    fx.driver.pressReturn();
    fx.settle();
    auto* list = dynamic_cast<KMUserListViewController*>(topScreen(fx));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::UsersByNickName).size() == 1; }, 30));
    // The request alone does not bring the tip. The reply has to be handled before the footer is
    // read.
    fx.settle();
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    // The message is the table's footer, so it stands in a table without rows.
    auto* tip = dynamic_cast<KMEmptyTipView*>(list->tableView()->tableFooterView().get());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->tipLabel()->text(), pf::localizedString("NO_USERS_FOUND"));
    EXPECT_TRUE(tip->iconView()->isHidden()) << "people, not videos: no film";
    // The title itself keeps all 5000 characters; the ellipsis is a matter of drawing and is
    // checked by the goldens below.
    EXPECT_EQ(list->title(), text);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "user_search_empty", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "user_search_empty@2", pf::Renderer::render(2));
    fx.driver.screenshot("user_search_empty", 2);
}

TEST(UserListGoldens, TheNumberScreen) {
    ShellScreenFixture fx;
    NumberScreen s(fx);
    // Typed but not searched for: the golden shows the field with a number in it and no waiting
    // indicator.
    fx.driver.type("10086");
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "user_number", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "user_number@2", pf::Renderer::render(2));
    fx.driver.screenshot("user_number", 2);
}

} // namespace

// The conversation lists: their rows read from a real chat database, the unread sums they announce, deleting a
// conversation, the invitation row and the message screen, against the app server on loopback in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ChatTables.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRMessage.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "social/chat/ChatViewController.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "social/conversations/LatestMsgCell.h"
#include "social/conversations/MoreFriendsViewController.h"
#include "social/conversations/ZRChatHistoryView.h"
#include "social/conversations/ZRMessageViewController.h"
#include "social/notices/NoticeViewController.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/ZRPagePickerView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// Every stored message runs between this user and one peer: `receive` makes it the receiver, the
// failed-mark test makes it the sender. The peer is the other side, so a row is named after the
// peer in both directions.
constexpr std::uint32_t kMe = ShellScreenFixture::kSignedInUserId;

// The golden paths start from the KM_SOURCE_DIR macro of the build, not from the directory the
// tests are run in.
std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// The peers' profiles (command 6): "Peer <id>" without a picture.
void answerProfiles(ShellScreenFixture& fx) {
    // Commands other than UserActivities are declined with nullopt, so this responder can be
    // installed next to the fixed replies that other tests give the same server with `setReply`.
    fx.appServer.setResponder([](const pf::FakeAppServer::Frame& frame) -> std::optional<std::string> {
        if (frame.command != ZRCommand::UserActivities) {
            return std::nullopt;
        }
        auto body = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
        // A request whose body is no JSON dictionary counts as id 0 and would be answered as "Peer
        // 0".
        const long long id = body ? pf::longLongValue(body->objectForKey("userId")) : 0;
        // The id asked for is echoed in both fields, so a request for 21 gets userId 21 and
        // petName "Peer 21". A test can therefore work out the expected name from the sender id
        // alone.
        return R"({"response_header":{"status":0,"errorInfo":""},"response":{"userInfo":{"userId":)" +
               std::to_string(id) + R"(,"petName":"Peer )" + std::to_string(id) + R"("},"videoList":[]}})";
    });
}

// The creation time text `minutes` before now.
std::string minutesAgo(int minutes) {
    // Now is turned from text into seconds, moved back and turned into text again, because a
    // message keeps its creation time as text. For 30 the shift is 30 * 60 = 1800 seconds; a
    // larger argument means an older message and so a lower row.
    return ZRChatTimeText(static_cast<double>(ZRChatTimeInterval(ZRChatNowText())) - minutes * 60.0);
}

// Shared by all tests of the process and not reset between them. It is incremented before use, so
// the first message gets 101. A repeated id would make `commitMessage` update a stored message
// instead of inserting one.
std::uint32_t gNextMsgId = 100;

// A message from the peer to the signed-in user, stored as received.
std::shared_ptr<ZRMessage> receive(std::uint32_t peer, const std::string& text, int minutes, std::uint32_t window = 0,
                                   std::uint32_t type = ZRMessage::kTypeText) {
    // Window 0 puts the conversation in the chat list, window 1 in the stranger list. Nothing here
    // marks the message as read, so it adds one to its peer's badge. The commit is checked with
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    auto m = ZRMessage::create();
    m->setSenderId(peer);
    m->setReceiverId(kMe);
    m->setMsgId(++gNextMsgId);
    m->setMsgType(type);
    m->setContent(text);
    m->setCreateTime(minutesAgo(minutes));
    m->setWindowState(window);
    EXPECT_EQ(MessagesMgr::sharedInstance()->commitMessage(m), ZRCommitResult::Inserted);
    return m;
}

// The texts a user sees in one row. The defaulted comparison lets a test check a whole list in one
// EXPECT_EQ, order included.
struct Row {
    std::string name, content, time, badge;
    bool operator==(const Row&) const = default;
};
// gtest uses this to print rows when a comparison fails; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << r.name << " | " << r.content << " | " << r.time << " | " << r.badge << "}";
}

// Reads the list back from its cells, not from the controller's messages, so a check on the result
// covers what the cells were given to show. The layout comes first because cells are asked for
// right after it and must match the current data.
std::vector<Row> rows(pf::UITableView& table) {
    std::vector<Row> result;
    table.layoutIfNeeded();
    for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto* cell = dynamic_cast<LatestMsgCell*>(table.cellForRowAtIndexPath({0, row}));
        if (!cell) {
            // A row without a LatestMsgCell still takes its place, so index n of the result
            // remains row n of the table. The "-" also fails the name check in `showList`.
            result.push_back({"-", "", "", ""});
            continue;
        }
        // A hidden badge is reported as an empty text whatever its label still holds, so "" in an
        // expected row means that no badge is visible.
        result.push_back({cell->nameLabel()->text(), cell->contentLabel()->text(), cell->timeLabel()->text(),
                          cell->badge()->isHidden() ? "" : cell->badge()->badgeText()});
    }
    return result;
}

// Needs `answerProfiles` to have been called on the same fixture, since the rows are expected to
// carry the names it hands out. Tests that open a list offline or on an empty database show the
// controller themselves instead.
template <class T> std::shared_ptr<T> showList(ShellScreenFixture& fx) {
    auto list = pf::UIViewController::create<T>();
    fx.show(list);
    // The peers' names arrive with their profiles: every request the app sent answered and handled (virtual time
    // standing, so that none times out meanwhile).
    EXPECT_TRUE(fx.waitForAnswers());
    for (const auto& row : rows(*list->tableView())) {
        // With start position 0, `rfind` can match at the very beginning only, so this tests for
        // the prefix: "Peer 21" gives 0, any other name gives npos.
        EXPECT_EQ(row.name.rfind("Peer ", 0), 0u) << row;
    }
    return list;
}

// The sum travels as the notification's object. Where nothing was recorded the result is -1, so a
// test that expects 0 also proves that a zero was announced, not merely that silence was kept.
long long lastNumber(const pf::NotificationRecorder& recorder, const std::string& name) {
    auto record = recorder.last(name);
    return record ? pf::longLongValue(record->object) : -1;
}

} // namespace

// The messages are stored neither in time order nor grouped by window, so both the sorting and the
// split show. Window 0 holds peers 22 (10 minutes) and 21 (30 minutes), window 1 holds 24 (5
// minutes) and 23 (20 minutes).
TEST(ConversationListTests, RowsOfTheirWindowNewestFirst) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    receive(21, "Morning!", 30);
    receive(22, "See you there", 10);
    receive(23, "Nice clip", 20, 1);
    receive(24, "Hello stranger", 5, 1);

    auto chats = showList<KMChatHistoryViewController>(fx);
    EXPECT_EQ(chats->title(), pf::localizedString("CHAT"));
    // The row's time is the number of minutes followed by the localized words. The exact number
    // can be compared because the clock is virtual and does not drift while the test works.
    const std::string ten = "10" + pf::localizedString("MINUTES_AGO");
    const std::string thirty = "30" + pf::localizedString("MINUTES_AGO");
    EXPECT_EQ(rows(*chats->tableView()),
              (std::vector<Row>{{"Peer 22", "See you there", ten, "1"}, {"Peer 21", "Morning!", thirty, "1"}}));

    auto strangers = showList<MoreFriendsViewController>(fx);
    EXPECT_EQ(strangers->title(), pf::localizedString("HAVE_A_LOOK"));
    ASSERT_EQ(strangers->messages().size(), 2u);
    EXPECT_EQ(strangers->messages()[0]->peerUserId(), 24u);
    EXPECT_EQ(strangers->messages()[1]->peerUserId(), 23u);
    EXPECT_EQ(strangers->tableView()->separatorStyle(), pf::UITableViewCellSeparatorStyleNone);
    EXPECT_EQ(chats->tableView()->separatorStyle(), pf::UITableViewCellSeparatorStyleSingleLine);

    // A message stored later comes in at the top on "kUpdateLatestMsg".
    fx.show(chats);
    // The message must be in the database before the notification is posted, as the list takes its
    // rows from there. At one minute old it goes above peer 22's ten minutes, and the list grows
    // from two rows to three.
    receive(25, "Just now", 1);
    pf::NotificationCenter::defaultCenter().postNotification(MessagesMgr::kUpdateLatestMsgNotification);
    ASSERT_EQ(chats->messages().size(), 3u);
    EXPECT_EQ(chats->messages()[0]->peerUserId(), 25u);
}

TEST(ConversationListTests, BadgesAndTheAnnouncedSums) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    // Ages run 40, 39, 38 minutes for peer 21 and 30 down to 27 for peer 22. Peer 22 is therefore
    // the first row with badge 4 and peer 21 the second with badge 3.
    for (int i = 0; i < 3; ++i) {
        receive(21, "Ann " + std::to_string(i), 40 - i);
    }
    for (int i = 0; i < 4; ++i) {
        receive(22, "Bo " + std::to_string(i), 30 - i);
    }
    receive(23, "Stranger 1", 20, 1);
    receive(23, "Stranger 2", 19, 1);

    // Created before the list is shown, because the sums checked below are announced while it
    // opens.
    pf::NotificationRecorder recorder({kUnreadMsgCountNotification, kFindUnreadMsgCountNotification});
    auto chats = showList<KMChatHistoryViewController>(fx);
    const auto shown = rows(*chats->tableView());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].badge, "4");
    EXPECT_EQ(shown[1].badge, "3");
    // The chat list announces both sums, its own 4 + 3 = 7 and the strangers' 2, and the current
    // user holds the same two numbers afterwards.
    EXPECT_EQ(lastNumber(recorder, kUnreadMsgCountNotification), 7);
    EXPECT_EQ(lastNumber(recorder, kFindUnreadMsgCountNotification), 2);
    EXPECT_EQ(ZRCoreServices::currentUser()->unreadMessageCount(), 7u);
    EXPECT_EQ(ZRCoreServices::currentUser()->unreadFindCount(), 2u);

    // The stranger list announces only its own sum.
    const std::size_t mainAnnouncements = recorder.count(kUnreadMsgCountNotification);
    // The count taken just before must be unchanged after this list has opened. Comparing counts
    // catches a repeated announcement of 7, which comparing the last value would not.
    auto strangers = showList<MoreFriendsViewController>(fx);
    EXPECT_EQ(recorder.count(kUnreadMsgCountNotification), mainAnnouncements);
    EXPECT_EQ(lastNumber(recorder, kFindUnreadMsgCountNotification), 2);
    EXPECT_EQ(rows(*strangers->tableView())[0].badge, "2");
}

// Peer 21's newest message is 38 minutes old and peer 22's is 30, so peer 21 sits in row 1 with
// three unread. The other conversation has one, which must survive the visit.
TEST(ConversationListTests, AConversationOpenedAndLeftLosesItsBadge) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    for (int i = 0; i < 3; ++i) {
        receive(21, "Ann " + std::to_string(i), 40 - i);
    }
    receive(22, "Bo", 30);
    pf::NotificationRecorder recorder({kUnreadMsgCountNotification});
    auto chats = showList<KMChatHistoryViewController>(fx);
    ASSERT_EQ(rows(*chats->tableView())[1].badge, "3");

    auto* cell = chats->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    fx.driver.tap(*cell);
    // The push has to be finished before the navigation stack is examined: it then holds the list
    // and the chat on top of it.
    fx.settle();
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
    auto* chat = dynamic_cast<ChatViewController*>(fx.navigation->topViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->userInfo()->userId(), 21u);
    EXPECT_EQ(chat->windowState(), 0);
    // The tap must not leave the row highlighted for when the user comes back.
    EXPECT_FALSE(cell->isSelected());

    // Coming back has to refresh the badges without any new message. Peer 21's three are read, so
    // the sum falls from 4 to 1, while the rows stay in place because their latest messages are
    // the same.
    fx.navigation->popViewControllerAnimated(false);
    fx.settle();
    const auto shown = rows(*chats->tableView());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].name, "Peer 21");
    EXPECT_EQ(shown[1].badge, "");
    EXPECT_EQ(shown[0].badge, "1");
    EXPECT_EQ(lastNumber(recorder, kUnreadMsgCountNotification), 1);
}

TEST(ConversationListTests, SwipeDeletesTheConversationAndItsMessages) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    receive(21, "Only one", 3);
    receive(21, "And another", 2);

    auto chats = showList<KMChatHistoryViewController>(fx);
    // Created after the list was opened, so the sum of 2 announced at opening is not in it and the
    // 0 found below comes from the deletion.
    pf::NotificationRecorder recorder({kUnreadMsgCountNotification});
    auto& table = *chats->tableView();
    auto* cell = table.cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    // The swipe ends 80 points to the left and merely uncovers the confirmation button. The
    // conversation is still there until that button is tapped.
    fx.driver.drag(*cell).to(-30, 0).to(-80, 0).release();
    fx.settle(1);
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    fx.driver.tap(*cell->deleteConfirmationButton());
    fx.settle(1);

    EXPECT_TRUE(chats->messages().empty());
    EXPECT_EQ(table.numberOfRowsInSection(0), 0);
    EXPECT_EQ(lastNumber(recorder, kUnreadMsgCountNotification), 0);
    EXPECT_EQ(ZRCoreServices::currentUser()->unreadMessageCount(), 0u);
    // The conversation row is gone and the stored messages are marked deleted.
    std::vector<std::shared_ptr<ZRMessage>> left;
    // The flag picks the list: false for the chats, true for the strangers.
    MessagesMgr::sharedInstance()->loadAllLatestMsgs(left, false);
    EXPECT_TRUE(left.empty());
    // The vector is used for a second query, so it is emptied to keep the two checks apart.
    left.clear();
    MessagesMgr::sharedInstance()->loadAllChatMsgs(left, 21, 0);
    EXPECT_TRUE(left.empty());
    // A reload from the database agrees.
    chats->reloadLatestMessages();
    EXPECT_TRUE(chats->messages().empty());
}

TEST(ConversationListTests, TheStrangerListDeletesOnlyForTheDeleteStyle) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    receive(23, "Hi", 3, 1);
    auto strangers = showList<MoreFriendsViewController>(fx);
    auto& table = *strangers->tableView();
    // The table's callback is called directly, since a swipe can't produce the insert style. It
    // goes first because the conversation must still exist for its survival to mean anything; the
    // delete style then removes it.
    strangers->tableViewCommitEditingStyleForRowAtIndexPath(table, pf::UITableViewCellEditingStyleInsert, {0, 0});
    EXPECT_EQ(strangers->messages().size(), 1u);
    strangers->tableViewCommitEditingStyleForRowAtIndexPath(table, pf::UITableViewCellEditingStyleDelete, {0, 0});
    EXPECT_TRUE(strangers->messages().empty());
    std::vector<std::shared_ptr<ZRMessage>> left;
    MessagesMgr::sharedInstance()->loadAllLatestMsgs(left, true);
    EXPECT_TRUE(left.empty());
}

// All four messages carry the same content, so a difference between the rows can come from the
// type alone. Type 0 shows the content as it is, types 1, 3 and 4 show the localized word for a
// video.
TEST(ConversationListTests, VideoKindsShowTheVideoText) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    struct Case {
        std::uint32_t type;
        std::string expected;
    };
    const std::vector<Case> cases{{0, "http://x/words"},
                                  {1, pf::localizedString("VIDEO")},
                                  {3, pf::localizedString("VIDEO")},
                                  {4, pf::localizedString("VIDEO")}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case gets a peer of its own, 30 to 33, since messages of one peer would share a
        // row. The age grows with the index, 10 to 13 minutes, so that newest first is also the
        // order of the cases and row i can be compared with case i.
        receive(30 + static_cast<std::uint32_t>(i), "http://x/words", 10 + static_cast<int>(i), 0, cases[i].type);
    }
    auto chats = showList<KMChatHistoryViewController>(fx);
    const auto shown = rows(*chats->tableView());
    ASSERT_EQ(shown.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(shown[i].content, cases[i].expected) << "type " << cases[i].type;
    }
}

// Works on a single cell without a table or database, and passes it from the invitation to
// conversations and on, as happens to a recycled cell.
TEST(ConversationListTests, TheInvitationRow) {
    ShellScreenFixture fx;
    auto cell = LatestMsgCell::create("cellIdentifier");
    ASSERT_TRUE(cell);
    struct Case {
        unsigned count;
        bool hidden;
        std::string badge;
    };
    // The counts sit at the edges of the badge's range: 0 hides it, 99 is the last number written
    // out, and 100 becomes "99+".
    for (const Case& c : std::vector<Case>{{0, true, ""}, {5, false, "5"}, {99, false, "99"}, {100, false, "99+"}}) {
        cell->setFindInfoWithUnreadCount(c.count);
        EXPECT_EQ(cell->badge()->isHidden(), c.hidden) << c.count;
        if (!c.hidden) {
            EXPECT_EQ(cell->badge()->badgeText(), c.badge);
        }
        EXPECT_TRUE(cell->timeLabel()->isHidden());
        EXPECT_EQ(cell->nameLabel()->text(), pf::localizedString("HAVE_A_LOOK"));
        EXPECT_EQ(cell->contentLabel()->text(), pf::localizedString("CLICK_TO_FIND_MORE_FRIENDS"));
        EXPECT_EQ(cell->accessoryType(), pf::UITableViewCellAccessoryDisclosureIndicator);
        EXPECT_EQ(cell->avatarView()->image(), pf::UIImage::imageNamed("change_icon_avatar.png"));
    }
    ASSERT_TRUE(cell->avatarView()->image());
    // The badge is visible at this point from the last count of 100, so hiding it is a real
    // change.
    cell->setNoticeBadgeHidden(true);
    EXPECT_TRUE(cell->badge()->isHidden());

    // Showing a conversation again brings the time back and drops the indicator.
    auto message = ZRMessage::create();
    message->setSenderId(21);
    message->setReceiverId(kMe);
    message->setContent(std::string("Back"));
    message->setCreateTime(minutesAgo(5));
    // The message was never committed and has no unread count, so the badge stays hidden. The time
    // label is checked because the invitation had hidden it.
    cell->setMessageInfo(message);
    EXPECT_FALSE(cell->timeLabel()->isHidden());
    EXPECT_EQ(cell->accessoryType(), pf::UITableViewCellAccessoryNone);
    EXPECT_TRUE(cell->badge()->isHidden());
    EXPECT_EQ(cell->contentLabel()->text(), "Back");
    // A row without a creation time shows no time, not the one shown before.
    auto timeless = ZRMessage::create();
    timeless->setSenderId(22);
    timeless->setReceiverId(kMe);
    timeless->setContent(std::string("When?"));
    // The label still holds the five-minute text of the previous message here, which would stay on
    // screen if an empty time were simply skipped.
    cell->setMessageInfo(timeless);
    EXPECT_EQ(cell->timeLabel()->text(), "");
}

// The list has to announce its zeros even with nothing to show; otherwise a badge elsewhere would
// keep an old number.
TEST(ConversationListTests, AnEmptyDatabaseGivesAnEmptyListAndZeroSums) {
    ShellScreenFixture fx;
    pf::NotificationRecorder recorder({kUnreadMsgCountNotification, kFindUnreadMsgCountNotification});
    auto chats = pf::UIViewController::create<KMChatHistoryViewController>();
    fx.show(chats);
    EXPECT_EQ(chats->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(lastNumber(recorder, kUnreadMsgCountNotification), 0);
    EXPECT_EQ(lastNumber(recorder, kFindUnreadMsgCountNotification), 0);

    // A view made by itself, without a controller, has no messages and no table, so `tableView()`
    // can return null.
    auto bare = pf::UIView::create<ZRChatHistoryView>(pf::CGRectMake(0, 0, 320, 100));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->messages().empty());
    EXPECT_EQ(bare->tableView(), nullptr);
}

TEST(ConversationListTests, ACorruptDatabaseGivesAnEmptyListAndZeroSums) {
    ShellScreenFixture fx;
    receive(21, "Lost", 3);
    auto db = DBMsgMgr::sharedInstance();
    // The order matters: the database is closed before its file is replaced and set up again only
    // afterwards, so the new connection meets the damaged content. 4096 bytes of 'x' lack the
    // header SQLite looks for, so the file is not accepted as a database.
    db->closeDatabase();
    const std::string file = fx.home.library() + "/TobbetMsg.sqlite";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, std::string(4096, 'x')));
    db->setupDatabase();

    pf::NotificationRecorder recorder({kUnreadMsgCountNotification, kFindUnreadMsgCountNotification});
    auto chats = pf::UIViewController::create<KMChatHistoryViewController>();
    fx.show(chats);
    EXPECT_EQ(chats->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(lastNumber(recorder, kUnreadMsgCountNotification), 0);
    EXPECT_EQ(lastNumber(recorder, kFindUnreadMsgCountNotification), 0);
    // A swipe on nothing and a reload stay quiet.
    chats->tableViewCommitEditingStyleForRowAtIndexPath(*chats->tableView(), pf::UITableViewCellEditingStyleDelete,
                                                        {0, 0});
    // This makes the list read again from the unusable database, which must leave it empty.
    pf::NotificationCenter::defaultCenter().postNotification(MessagesMgr::kUpdateLatestMsgNotification);
    EXPECT_TRUE(chats->messages().empty());
    // The shared instance outlives this test, so its hold on the damaged file is ended here.
    db->closeDatabase();
}

// The data covers varied rows: peer 22 on top with a video (20 minutes), then peer 21, whose later
// message replaces the long one (49 minutes), then peer 23 with a two-digit badge of 12, its
// newest message 300 - 11 = 289 minutes old.
TEST(ConversationListTests, Golden) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    receive(21, "Are you coming to the beach on Saturday? Bring the camera", 50);
    receive(21, "We start at nine", 49);
    receive(22, "clip", 20, 0, ZRMessage::kTypeVideo);
    for (int i = 0; i < 12; ++i) {
        receive(23, "Thanks for the follow!", 300 - i);
    }
    auto chats = showList<KMChatHistoryViewController>(fx);
    fx.settle(2);
    // The text golden records the structure of the screen and the image golden its pixels at scale
    // 2, so a failure of one without the other hints at what changed.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "conversation_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "conversation_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("conversation_list", 2);

    // The stranger list: no separators.
    receive(24, "Saw you at the encounter", 15, 1);
    // Newer than peer 24's message by seven minutes, so the video row comes first.
    receive(25, "clip", 8, 1, ZRMessage::kTypeVideo);
    auto strangers = showList<MoreFriendsViewController>(fx);
    fx.settle(2);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "stranger_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "stranger_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("stranger_list", 2);
}

// Conversations whose peers the app never asked about (the messages came in, the list was never opened), the list
// opened while the app server is down: each row says the app is not connected where the name goes, rather than
// nothing; once signed in again the rows ask for their peers and name them, without the list being opened anew.
TEST(ConversationListTests, OpenedWithoutAConnectionTheRowsSaySoAndNameThePeersOnceSignedInAgain) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    receive(21, "Welcome aboard!", 14);
    receive(22, "Loved your last clip", 15);
    fx.appServer.setRefuseConnections(true);
    fx.appServer.closeConnections();
    // Connections are refused before the open ones are closed, so the app can't slip back in
    // between. The wait lasts until the app itself has noticed that it is signed out; a list
    // opened earlier would still count as online.
    ASSERT_TRUE(fx.waitForServers([&] { return !fx.signedIn(); }));

    // `showList` can't be used here: it insists on "Peer " names, and no profile can arrive yet.
    auto chats = pf::UIViewController::create<KMChatHistoryViewController>();
    fx.show(chats);
    fx.settle(2);
    const std::string notConnected = pf::localizedString("NOT_CONNECTED_TITLE");
    const std::string fourteen = "14" + pf::localizedString("MINUTES_AGO");
    const std::string fifteen = "15" + pf::localizedString("MINUTES_AGO");
    EXPECT_EQ(rows(*chats->tableView()), (std::vector<Row>{{notConnected, "Welcome aboard!", fourteen, "1"},
                                                           {notConnected, "Loved your last clip", fifteen, "1"}}));
    KM_EXPECT_TEXT_GOLDEN(goldens(), "conversation_list_offline", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "conversation_list_offline@2", pf::Renderer::render(2));
    fx.driver.screenshot("conversation_list_offline", 2);

    // The next connection's automatic sign-in.
    fx.appServer.setReply(ZRCommand::AutoLogin, R"({"response_header":{"status":0,"errorInfo":""},)"
                                                R"("response":{"userInfo":{"userId":)" +
                                                    std::to_string(kMe) + R"(,"petName":"Demo"}}})");
    // The sign-in reply is in place before connections are let in again, so the first one finds
    // its answer.
    fx.appServer.setRefuseConnections(false);
    // Virtual time moves when the test moves it, so a reconnect that waits on a timer needs this
    // push to come due.
    fx.driver.advance(35);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.signedIn(); }));
    // The names come with separate replies, so the rows are read again until both are there. The
    // size is tested first, which keeps the indexing within bounds.
    ASSERT_TRUE(fx.waitForServers([&] {
        const auto shown = rows(*chats->tableView());
        return shown.size() == 2 && shown[0].name == "Peer 21" && shown[1].name == "Peer 22";
    })) << fx.driver.describe();
}

// A row whose last message is the user's own that was not sent (the server down) shows the chat's failed mark before
// its text, as stored with the message; one that was delivered shows none.
TEST(ConversationListTests, ARowWhoseLastMessageFailedShowsTheFailedMark) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    // As the chat stores them: sending first, then failed or delivered.
    auto sent = [](std::uint32_t peer, const std::string& text, int minutes, std::int32_t state) {
        auto m = ZRMessage::create();
        m->setSenderId(kMe);
        m->setReceiverId(peer);
        m->setMsgId(++gNextMsgId);
        m->setContent(text);
        m->setCreateTime(minutesAgo(minutes));
        m->setState(ZRMessage::kStateSending);
        // The two commits of the same message must differ in outcome: the first inserts it, the
        // second finds the id and updates its state. An insert the second time would mean a
        // duplicate.
        EXPECT_EQ(MessagesMgr::sharedInstance()->commitMessage(m), ZRCommitResult::Inserted);
        m->setState(state);
        if (state == ZRMessage::kStateFailed) {
            m->setFailureText(pf::localizedString("NOT_CONNECTED"));
        }
        EXPECT_EQ(MessagesMgr::sharedInstance()->commitMessage(m), ZRCommitResult::Updated);
    };
    // At 3 minutes the failed message is row 0 and at 9 minutes the delivered one is row 1, which
    // the cases below rely on.
    sent(21, "hello offline", 3, ZRMessage::kStateFailed);
    sent(22, "See you there", 9, ZRMessage::kStateDelivered);
    auto chats = showList<KMChatHistoryViewController>(fx);
    fx.settle(2);
    struct Case {
        long row;
        std::string text;
        bool marked;
    };
    for (const Case& c : {Case{0, "hello offline", true}, Case{1, "See you there", false}}) {
        SCOPED_TRACE(c.text);
        auto* cell = dynamic_cast<LatestMsgCell*>(chats->tableView()->cellForRowAtIndexPath({0, c.row}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->contentLabel()->text(), c.text);
        EXPECT_EQ(cell->failedMark()->isHidden(), !c.marked);
        // The picture is set on both rows, so whether the mark shows depends on its hidden flag
        // alone.
        EXPECT_EQ(cell->failedMark()->image(), pf::UIImage::imageNamed("talk_icon_failure_2.png"));
        if (c.marked) {
            // The text has to begin to the right of the mark's right edge, so the two don't
            // overlap.
            EXPECT_GT(cell->contentLabel()->frame().origin.x, pf::CGRectGetMaxX(cell->failedMark()->frame()));
        }
    }
    KM_EXPECT_TEXT_GOLDEN(goldens(), "conversation_list_failed", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "conversation_list_failed@2", pf::Renderer::render(2));
    fx.driver.screenshot("conversation_list_failed", 2);
}

// ---- the message screen

namespace {

// An empty list is enough for the notice page to get a valid answer when it opens.
void answerNotices(ShellScreenFixture& fx) {
    fx.appServer.setReply(ZRCommand::Notices,
                          R"({"response_header":{"status":0,"errorInfo":""},"response":{"dataList":[]}})");
}

void postNoticeCount(std::uint32_t count) {
    // The count is stored before the notification goes out because the notification carries no
    // number; whoever receives it has to read the count from the current user.
    ZRCoreServices::currentUser()->setNoticeCount(count);
    pf::NotificationCenter::defaultCenter().postNotification("noticeCount");
}

} // namespace

TEST(ConversationListTests, TheMessageScreensPagesAndNoticeDot) {
    ShellScreenFixture fx;
    answerProfiles(fx);
    answerNotices(fx);
    receive(21, "Morning!", 30);
    auto screen = pf::UIViewController::create<ZRMessageViewController>();
    fx.show(screen);
    fx.settle();
    EXPECT_EQ(screen->title(), pf::localizedString("MESSAGE"));
    // The chats are the page shown at first, which is why new notices can raise the dot right
    // away.
    EXPECT_EQ(screen->currentViewController(), screen->chatHistoryViewController().get());
    ASSERT_NE(screen->badge(), nullptr);
    EXPECT_TRUE(screen->badge()->isHidden());

    // New notices while the chats are shown: the dot.
    postNoticeCount(2);
    EXPECT_FALSE(screen->badge()->isHidden());
    // The peer's name must have arrived before the golden is taken, or the picture would depend on
    // timing.
    ASSERT_TRUE(fx.waitForAnswers());
    const auto chats = rows(*screen->chatHistoryViewController()->tableView());
    ASSERT_FALSE(chats.empty());
    EXPECT_EQ(chats[0].name, "Peer 21");
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "message_screen", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "message_screen@2", pf::Renderer::render(2));
    fx.driver.screenshot("message_screen", 2);

    // The notice page: the dot goes, the count is cleared and announced.
    pf::NotificationRecorder recorder({"noticeCount"});
    // The bar starts at 64 and is 40 high, so y = 84 is its middle. On a 320-point screen x = 240
    // is the centre of the right half, the notices; the later tap at 80 is the centre of the left
    // half, the chats.
    fx.driver.tap(pf::CGPoint{240, 64 + 20});
    fx.settle();
    EXPECT_EQ(screen->currentViewController(), screen->noticeViewController().get());
    EXPECT_TRUE(screen->badge()->isHidden());
    EXPECT_EQ(ZRCoreServices::currentUser()->noticeCount(), 0u);
    // The recorder was created after the test posted its own count of 2, so the one notification
    // counted here is the one the screen sent when it cleared the count.
    EXPECT_EQ(recorder.count("noticeCount"), 1u);
    EXPECT_EQ(screen->noticeViewController()->view()->frame().origin.y, 64 + ZRMessageViewController::kPageBarHeight);
    // A count while the notices are shown leaves the dot hidden.
    postNoticeCount(3);
    EXPECT_TRUE(screen->badge()->isHidden());

    // Back to the chats; the same page again changes nothing.
    fx.driver.tap(pf::CGPoint{80, 64 + 20});
    fx.settle();
    EXPECT_EQ(screen->currentViewController(), screen->chatHistoryViewController().get());
    // Asking for the page already shown must not add it a second time. One child also shows that
    // the notice controller was removed when the chats returned.
    screen->displayContentViewController(screen->chatHistoryViewController());
    EXPECT_EQ(screen->childViewControllers().size(), 1u);
}

TEST(ConversationListTests, TheMessageScreensBarFoldsWithTheDrag) {
    ShellScreenFixture fx;
    answerNotices(fx);
    auto screen = pf::UIViewController::create<ZRMessageViewController>();
    fx.show(screen);
    fx.settle();
    auto scroll = pf::UIView::create<pf::UIScrollView>(pf::CGRectMake(0, 200, 320, 200));
    scroll->setContentSize(pf::CGSizeMake(320, 2000));
    // The screen is made the delegate of a scroll view of the test's own, with 2000 points of
    // content in a 200-point frame. It can be dragged both ways without depending on how many rows
    // the chat list has.
    scroll->setDelegate(std::static_pointer_cast<pf::UIScrollViewDelegate>(screen));
    screen->view()->addSubview(scroll);
    // Both positions are read anew at each call, so the same helpers serve before and after a
    // fold.
    auto barY = [&] { return screen->pagePickerView()->frame().origin.y; };
    auto pageY = [&] { return screen->chatHistoryViewController()->view()->frame().origin.y; };
    ASSERT_EQ(barY(), 64);
    ASSERT_EQ(pageY(), 64 + 40);

    // A scroll not under a finger does nothing.
    scroll->setContentOffset(pf::CGPointMake(0, 100));
    // The offset of 100 set by code also leaves room to drag down later in the test.
    EXPECT_EQ(barY(), 64);

    // Up by more than 5 points: the bar folds and the page starts at the top.
    fx.driver.drag(*scroll).to(0, -4).to(0, -30).release();
    fx.settle();
    // Folding moves the bar up by its own height, 64 - 40 = 24, and the page takes over the bar's
    // place at 64. The first step of 4 points stays under the threshold; the second, to 30, passes
    // it.
    EXPECT_EQ(barY(), 64 - 40);
    EXPECT_EQ(pageY(), 64);
    // Further up: it stays folded.
    fx.driver.drag(*scroll).to(0, -30).release();
    fx.settle();
    // Folding must not add up: a second shift would put the bar at 24 - 40 = -16.
    EXPECT_EQ(barY(), 64 - 40);
    // Down by more than 5 points: it comes back.
    fx.driver.drag(*scroll).to(0, 30).release();
    fx.settle();
    EXPECT_EQ(barY(), 64);
    // The page moves down with the bar, back to 104, so the bar does not cover its first row.
    EXPECT_EQ(pageY(), 64 + 40);
    // The link between the scroll view and the screen is cut before both are torn down, so no late
    // scroll callback reaches the screen.
    scroll->setDelegate(nullptr);
}

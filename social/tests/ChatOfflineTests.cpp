// The chat screen without the app server: a peer the app has no record of, and a failed message's reason after a
// relaunch. The server is stopped (connections refused) on loopback; virtual time throughout.
#include "social/tests/ChatScreenTestKit.h"

#include <functional>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "core/chat/ChatTables.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIMenuController.h"
#include "social/chat/ChatMessageCell.h"
#include "social/conversations/KMChatHistoryViewController.h"
#include "social/conversations/LatestMsgCell.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"

namespace chatscreentest {
namespace {

class ChatOffline : public ChatScreenTest {
protected:
    // The app server stops taking connections and the one open closes: the client is signed in no more.
    void stopServer() {
        fx.appServer.setRefuseConnections(true);
        fx.appServer.closeConnections();
        ASSERT_TRUE(fx.waitForServers([&] { return !fx.signedIn(); }));
    }

    // A message of Ann's stored as received, carrying her avatar; the app has no record of her.
    static void storeIncoming(std::uint32_t msgId, const std::string& text, const std::string& avatar) {
        auto incoming = ZRMessage::create();
        incoming->setSenderId(kAnn);
        incoming->setReceiverId(kMe);
        incoming->setMsgId(msgId);
        incoming->setContent(text);
        incoming->setCreateTime("2013-07-15 12:00:00");
        incoming->setAvatarUrl(avatar);
        incoming->setState(ZRMessage::kStateReceived);
        MessagesMgr::sharedInstance()->commitMessage(incoming);
    }

    // The cell showing the message (null when none does).
    ChatMessageCell* cellOf(const std::function<bool(const ZRMessage&)>& which) {
        fx.driver.drain();
        for (auto* view :
             fx.driver.findAll([](const pf::UIView& v) { return dynamic_cast<const ChatMessageCell*>(&v); })) {
            auto* cell = static_cast<ChatMessageCell*>(view);
            if (cell->message() && which(*cell->message())) {
                return cell;
            }
        }
        return nullptr;
    }
};

// A peer whose message came in but whom the app never asked about (no record of her kept) opened while the server
// is down: her message shows the avatar it brought, and the title says the app is not connected rather than
// nothing.
TEST_F(ChatOffline, APeerWithoutARecordShowsHerMessagesAvatarAndATitleSayingNotConnected) {
    const std::string picture = fx.servePicture("/ann-own.png", flatPicture(200, 120, 90));
    stopServer();
    storeIncoming(9, "Are you coming to the lake?", picture);

    // As the conversation list opens it: the row's message gives the peer.
    std::vector<std::shared_ptr<ZRMessage>> conversations;
    LatestMsgTable::sharedInstance()->loadAllSortByTime(conversations);
    ASSERT_EQ(conversations.size(), 1u);
    auto peerUser = conversations[0]->peerUser();
    ASSERT_TRUE(peerUser);
    auto chat = ChatViewController::createWithUser(peerUser, false);
    ASSERT_TRUE(chat);
    fx.show(chat);
    EXPECT_EQ(chat->title(), pf::localizedString("NOT_CONNECTED_TITLE"));
    auto* theirs = cellOf([](const ZRMessage& m) { return m.msgId() == 9; });
    ASSERT_NE(theirs, nullptr) << fx.driver.describe();
    ASSERT_TRUE(fx.waitForServers([&] { return theirs->avatar()->image() != gDefaultAvatarImage; }))
        << "the avatar her message brought";
    fx.settle();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "chat_offline_unknown_peer", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "chat_offline_unknown_peer@2", pf::Renderer::render(2));
    fx.driver.screenshot("chat_offline_unknown_peer", 2);
    fx.appServer.setRefuseConnections(false);
}

// A peer without a record, her chat opened for the first time while nothing can be fetched: her avatar shows from
// where the cache holds it, the row of Private chats shown before, not as a grey placeholder.
TEST_F(ChatOffline, AFirstChatWithoutAConnectionShowsTheAvatarTheCacheHolds) {
    const std::string picture = fx.servePicture("/ann-cached.png", flatPicture(60, 150, 200));
    stopServer();
    storeIncoming(11, "See you at the lake", picture);

    // Private chats shows her row, its avatar fetched into the cache.
    auto list = pf::UIViewController::create<KMChatHistoryViewController>();
    fx.show(list);
    auto* row = dynamic_cast<LatestMsgCell*>(list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(row, nullptr) << fx.driver.describe();
    ASSERT_TRUE(fx.waitForServers([&] { return row->avatarView()->image() != gDefaultAvatarImage; }));

    // Nothing more comes from the picture server.
    fx.pictureServer.route("/ann-cached.png", pf::FakeHttpServer::Response::text(503, ""));
    auto chat = ChatViewController::createWithUser(row->message()->peerUser(), false);
    ASSERT_TRUE(chat);
    fx.navigation->pushViewController(chat, false);
    fx.settle();
    auto* theirs = cellOf([](const ZRMessage& m) { return m.msgId() == 11; });
    ASSERT_NE(theirs, nullptr) << fx.driver.describe();
    ASSERT_TRUE(fx.waitForServers([&] { return theirs->avatar()->image() != gDefaultAvatarImage; }))
        << "the avatar the row showed";
    fx.appServer.setRefuseConnections(false);
}

// A message sent while the server is down says so at once, the keyboard still up, and keeps its failed mark with the
// reason for a touch.
TEST_F(ChatOffline, AMessageSentWithoutAConnectionSaysSoAtOnce) {
    stopServer();
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    KXToastView::resetSharedInstance();
    send(*chat, "hello offline");
    auto sent = std::dynamic_pointer_cast<ZRMessage>(chat->rows().back());
    ASSERT_TRUE(sent);
    ASSERT_TRUE(fx.waitForServers([&] { return sent->state() == ZRMessage::kStateFailed; }));
    const std::string told =
        pf::stringWithFormat(pf::localizedString("MESSAGE_NOT_SENT").c_str(), pf::localizedString("NOT_CONNECTED"));
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), told);
    EXPECT_NE(KXToastView::sharedInstance()->superview(), nullptr) << "on the screen";
    auto* failed = cellOf([&](const ZRMessage& m) { return m.msgId() == sent->msgId(); });
    ASSERT_NE(failed, nullptr) << fx.driver.describe();
    EXPECT_FALSE(failed->failedView()->isHidden());
    EXPECT_EQ(sent->failureText(), pf::localizedString("NOT_CONNECTED"));
    fx.settle(3);
    fx.appServer.setRefuseConnections(false);
}

// A message that failed for want of a connection says why when its mark is touched, also after a relaunch (the chat
// store and every chat singleton made anew on the same files).
TEST_F(ChatOffline, AFailedMessageStillSaysWhyAfterARelaunch) {
    stopServer();
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    send(*chat, "hello?");
    auto sent = std::dynamic_pointer_cast<ZRMessage>(chat->rows().back());
    ASSERT_TRUE(sent);
    ASSERT_TRUE(fx.waitForServers([&] { return sent->state() == ZRMessage::kStateFailed; }));
    const std::uint32_t msgId = sent->msgId();
    sent.reset();
    chat.reset();

    // The relaunch.
    fx.navigation->setViewControllers({}, false);
    fx.settle();
    DBMsgMgr::sharedInstance()->closeDatabase();
    ZRMessageManager::resetShared();
    ZRResetChatSingletons();
    ChatViewController::resetMessageSequenceForTesting();
    ASSERT_TRUE(DBMsgMgr::sharedInstance()->setupDatabase());

    KXToastView::resetSharedInstance();
    chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto* failed = cellOf([&](const ZRMessage& m) { return m.msgId() == msgId; });
    ASSERT_NE(failed, nullptr) << fx.driver.describe();
    ASSERT_FALSE(failed->failedView()->isHidden());
    fx.driver.tap(*failed->failedView());
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
              pf::stringWithFormat(pf::localizedString("MESSAGE_NOT_SENT").c_str(),
                                   pf::localizedString("NOT_CONNECTED")));
    pf::UIMenuController::sharedMenuController().setMenuVisible(false);
    fx.settle(1);
    fx.appServer.setRefuseConnections(false);
}

} // namespace
} // namespace chatscreentest

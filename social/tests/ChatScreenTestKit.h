// The chat screen's test setting: the shell's screen fixture signed in as user 7 with its chat database, peers
// answered by the app server on loopback, messages stored through the chat store, and the screen's rows read back as
// text. Virtual time throughout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatPackets.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRMessageManager.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "social/chat/ChatViewController.h"
#include "widgets/text/ZRInputBox.h"
#include "widgets/text/ZRTextEditor.h"

namespace chatscreentest {

constexpr std::uint32_t kMe = apptest::ShellScreenFixture::kSignedInUserId;
constexpr std::uint32_t kAnn = 21;
constexpr std::uint32_t kBo = 22;

inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// A reply of the app server: the status header, then the response.
inline std::string reply(int status, const std::string& response = "{}", const std::string& info = "") {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + info +
           R"("},"response":)" + response + "}";
}

inline std::shared_ptr<pf::Dictionary> json(const std::string& text) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

// The names of the peers the server knows.
inline std::string nameOf(std::uint32_t userId) {
    switch (userId) {
    case kAnn:
        return "Ann";
    case kBo:
        return "Bo";
    default:
        return "User " + std::to_string(userId);
    }
}

class ChatScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChatViewController::resetMessageSequenceForTesting();
        // The peers' profiles (command 6), as the seed gives them for 21 and 22.
        fx.appServer.setResponder([this](const pf::FakeAppServer::Frame& frame) -> std::optional<std::string> {
            if (frame.command != ZRCommand::UserActivities) {
                return std::nullopt;
            }
            auto body = json(frame.body);
            const auto id = body ? static_cast<std::uint32_t>(pf::intValue(body->objectForKey("userId"))) : 0u;
            return reply(0, R"({"userInfo":{"userId":)" + std::to_string(id) + R"(,"petName":")" + nameOf(id) +
                                R"(","pic":")" + avatarURL + R"("}})");
        });
        setActivityCount(1);
    }
    void TearDown() override {
        if (fx.navigation->presentedViewController()) {
            fx.navigation->dismissViewControllerAnimated(false);
        }
        fx.navigation->setViewControllers({}, false);
        fx.settle();
        ZRRecordingScreenFactory::setShared(nullptr);
        DBMsgMgr::sharedInstance()->closeDatabase();
        fx.driver.drain();
        ZRMessageManager::resetShared();
        ChatVideoTransfer::resetShared();
        ZRResetChatSingletons();
        ChatViewController::resetMessageSequenceForTesting();
        // A frame still on its way meanwhile finds no responder that reads the test's members.
        fx.appServer.setResponder(nullptr);
    }

    std::shared_ptr<ZRClientUser> me() const { return ZRCoreServices::currentUser(); }
    // The signed-in user's published videos ("videoUserState").
    void setActivityCount(int count) {
        me()->updateValuesFromDictionary(pf::dict({{"videoUserState", pf::num(count)}}));
    }

    static std::shared_ptr<ZRUser> peer(std::uint32_t id, const std::string& extra = "") {
        return ZRUser::initWithDictionary(
            json(R"({"userId":)" + std::to_string(id) + R"(,"petName":")" + nameOf(id) + "\"" + extra + "}"));
    }

    // A chat with the peer shown as the navigation's only screen (or pushed over the screens shown).
    std::shared_ptr<ChatViewController> open(std::uint32_t peerId, bool window = false, bool firstChat = false,
                                             bool push = false, const std::string& extra = "") {
        auto chat = ChatViewController::createWithUser(peer(peerId, extra), window);
        EXPECT_TRUE(chat);
        if (!chat) {
            return nullptr;
        }
        chat->setFirstChat(firstChat);
        if (push) {
            fx.navigation->pushViewController(chat, false);
            fx.settle();
        } else {
            fx.show(chat);
        }
        return chat;
    }

    // Stores a message of the conversation with the peer; `mine` from the user, else from the peer.
    static std::shared_ptr<ZRMessage> store(std::uint32_t peerId, bool mine, std::uint32_t msgId, std::string content,
                                            std::string time, std::int32_t state = ZRMessage::kStateRead,
                                            std::uint32_t type = ZRMessage::kTypeText, std::uint32_t window = 0) {
        auto m = ZRMessage::create();
        m->setSenderId(mine ? kMe : peerId);
        m->setReceiverId(mine ? peerId : kMe);
        m->setMsgId(msgId);
        m->setMsgType(type);
        m->setContent(std::move(content));
        m->setCreateTime(std::move(time));
        m->setWindowState(window);
        m->setState(state);
        MessagesMgr::sharedInstance()->commitMessage(m);
        return m;
    }

    // The frames of the command, their bodies parsed.
    std::vector<std::shared_ptr<pf::Dictionary>> bodies(std::uint32_t command) const {
        std::vector<std::shared_ptr<pf::Dictionary>> result;
        for (const auto& frame : fx.appServer.frames(command)) {
            result.push_back(json(frame.body));
        }
        return result;
    }
    bool waitForFrames(std::uint32_t command, std::size_t count, double seconds = 10) {
        return fx.waitForServers([&] { return fx.appServer.frames(command).size() >= count; }, seconds);
    }
    // The server's receipt of a sent message (command 17 from the server).
    bool receipt(std::uint32_t msgId, int status = 0) {
        return fx.appServer.push(ZRCommand::Message, 0,
                                 reply(status, R"({"msgId":)" + std::to_string(static_cast<std::int32_t>(msgId)) +
                                                   R"(,"sendTime":"2013-07-15 12:30:45"})"));
    }

    // The rows as text: "me: <content> [state]" or "peer: ..." for messages ("video" for a video's content), the
    // text of the others as "| <text>".
    static std::vector<std::string> rowTexts(const ChatViewController& chat) {
        std::vector<std::string> rows;
        for (const auto& item : chat.rows()) {
            if (auto m = std::dynamic_pointer_cast<ZRMessage>(item)) {
                const std::string content =
                    m->msgType() == ZRMessage::kTypeVideo ? std::string("video") : m->content().value_or("");
                rows.push_back(std::string(m->senderId() == kMe ? "me: " : "peer: ") + content + " [" +
                               std::to_string(m->state()) + "]");
            } else {
                rows.push_back("| " + pf::stringValue(item));
            }
        }
        return rows;
    }
    // The last row's text.
    static std::string lastRow(const ChatViewController& chat) {
        const auto rows = rowTexts(chat);
        return rows.empty() ? std::string() : rows.back();
    }

    // Types the text and sends it as the return key does; then the pass that follows.
    void send(ChatViewController& chat, const std::string& text) {
        auto* box = chat.chatInputBox();
        ASSERT_NE(box, nullptr);
        box->insertText(text);
        box->sendText();
        fx.driver.drain();
    }
    static std::string typed(const ChatViewController& chat) {
        auto* box = chat.chatInputBox();
        return box && box->textEditor() ? box->textEditor()->text() : std::string();
    }

    // Stores n texts alternating between the two sides (the user's first), a minute apart from 10:00, ids from
    // 1000, contents "message <i>".
    static void storeMany(std::uint32_t peerId, int n) {
        for (int i = 0; i < n; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2013-07-15 %02d:%02d:00", 10 + i / 60, i % 60);
            store(peerId, i % 2 == 1, static_cast<std::uint32_t>(1000 + i), "message " + std::to_string(i), time);
        }
    }

    // A picture of one colour.
    static std::shared_ptr<const pf::UIImage> flatPicture(int r, int g, int b) {
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(60, 60), true, 1);
        pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), r / 255.0, g / 255.0, b / 255.0, 1);
        pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 60, 60));
        return pf::UIGraphicsEndImageContextTakingImage();
    }
    // The two users' own videos for a first chat, on the picture server (whose frame grabs answer a picture); the
    // user's is set on the signed-in user. Answers the extra fields of the peer's description.
    std::string firstChatVideos() {
        myVideoURL = fx.servePicture("/me.mp4", flatPicture(90, 160, 110));
        me()->updateValuesFromDictionary(json(R"({"url":")" + myVideoURL + R"(","frame":2})"));
        return R"(,"url":")" + fx.servePicture("/ann.mp4", flatPicture(200, 150, 80)) + R"(","frame":3)";
    }

    static std::size_t storedCount(std::uint32_t peerId) {
        auto table = MessageTable::sharedInstance();
        return table ? table->messagesCountSentToUserId(peerId) + table->messagesCountReceivedFromUserId(peerId) : 0;
    }

    apptest::ShellScreenFixture fx;
    std::string avatarURL;
    std::string myVideoURL;
};

} // namespace chatscreentest

/*
 * Gives the chat tests a signed-in user with an open chat database, a short way to build messages,
 * and a reader of the stored file that shares no code with the store. ChatStore ties these
 * together: it clears the singletons, registers the chat services and signs in, and its destructor
 * undoes this in reverse. Work queued on the main loop is drained after sign-in and before the
 * final reset, so nothing queued by one test runs in the next.
 */
#pragma once

#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatServices.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRMessageManager.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRMessageSoundInterface.h"
#include "core/tests/model/ModelTestKit.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace chattest {

constexpr std::uint32_t kMe = 7;
constexpr std::uint32_t kPeer = 42;

// The output of Debian's sqlite3 shell for one command on a file (an independent reader of what was stored).
inline std::string shell(const std::string& file, const std::string& command) {
    // The command stands in double quotes for the system shell, so it must not contain double
    // quotes itself. 2>&1 adds error text to the result, so a failing command shows up as a
    // mismatch.
    const std::string line = "sqlite3 '" + file + "' \"" + command + "\" 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::shared_ptr<ZRMessage> message(std::uint32_t sender, std::uint32_t receiver, std::uint32_t msgId,
                                          std::string content, std::string time, std::uint32_t window = 0,
                                          std::int32_t state = ZRMessage::kStateReceived) {
    auto m = ZRMessage::create();
    m->setSenderId(sender);
    m->setReceiverId(receiver);
    m->setMsgId(msgId);
    m->setContent(std::move(content));
    m->setCreateTime(std::move(time));
    m->setWindowState(window);
    m->setState(state);
    return m;
}

// Records the message alerts.
struct RecordedSound : ZRMessageSoundInterface {
    std::vector<std::string> calls;
    void playMessageSound(bool withVibration) override { calls.push_back(withVibration ? "alert" : "sound"); }
    void vibrate() override { calls.push_back("vibrate"); }
};

// Fresh chat singletons, and the hub's signed-in user kMe with its chat database open in a TempHome.
struct ChatStore {
    // Declared first and so destroyed last: the run loop is still there while the scope and the
    // home folder go away.
    pf::RunLoopDriver driver;
    pf::TempHome home;
    ModelScope scope;

    explicit ChatStore(bool signIn = true) {
        resetAll();
        ZRChatServices::registerChat();
        if (signIn) signInAs(kMe);
    }
    ~ChatStore() {
        DBMsgMgr::sharedInstance()->closeDatabase();
        driver.drainMain();
        resetAll();
    }
    void signInAs(std::uint32_t user) {
        scope.client = signedInClient(user);
        driver.drainMain();
    }
    std::shared_ptr<ZRClientUser> me() const { return ZRCoreServices::currentUser(); }
    std::string file() const { return home.library() + "/TobbetMsg.sqlite"; }
    // Static, so a test can also call it midway to drop the singletons while its store and file
    // stay.
    static void resetAll() {
        ZRMessageManager::resetShared();
        ChatVideoTransfer::resetShared();
        ZRResetChatSingletons();
    }
};

} // namespace chattest

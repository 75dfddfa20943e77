#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRActivityView.h"

namespace abouttest {

inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// A signed-in app on the fixture's app server, with what the about screens' tests read back: the frames sent, the
// waiting indicator and its last message.
class AboutTest : public ::testing::Test {
protected:
    AboutTest() {
        // The version check the session makes after signing in is answered and out of the way.
        fx.settle(1);
        fx.appServer.clearFrames();
    }

    static std::string reply(int status, const std::string& response = "{}") {
        return R"({"response_header":{"status":)" + std::to_string(status) +
               R"(,"errorInfo":"refused"},"response":)" + response + "}";
    }
    bool waitUntil(const std::function<bool()>& predicate) { return fx.waitForServers(predicate); }
    // Waits for the server to hold `count` frames of the command; answers their bodies parsed.
    std::vector<std::shared_ptr<pf::Dictionary>> frames(std::uint32_t command, std::size_t count = 1) {
        waitUntil([&] { return fx.appServer.frames(command).size() >= count; });
        std::vector<std::shared_ptr<pf::Dictionary>> bodies;
        for (const auto& frame : fx.appServer.frames(command)) {
            bodies.push_back(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body)));
        }
        return bodies;
    }
    // The frames of the command after a second more of waiting.
    std::size_t frameCount(std::uint32_t command) {
        fx.driver.settle(1);
        return fx.appServer.frames(command).size();
    }
    // The waiting indicator's text while it shows; empty without one.
    static std::string waitingText() {
        auto activity = ZRViewController::sharedActivityView();
        if (!activity || !activity->superview()) {
            return {};
        }
        return activity->textLabel() ? activity->textLabel()->text() : std::string();
    }
    static bool waiting() {
        auto activity = ZRViewController::sharedActivityView();
        return activity && activity->superview();
    }
    // The toast's text while it shows; empty without one.
    static std::string toastText() {
        auto toast = KXToastView::sharedInstance();
        if (!toast->superview() || toast->state() == KXToastView::kFadingOut || !toast->textLabel()) {
            return {};
        }
        return toast->textLabel()->text();
    }
    // From now on, the message a person reads once the screens have heard each notification of these names: the
    // waiting indicator's text, else the toast's.
    void recordFinalMessages(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            pf::NotificationCenter::defaultCenter().addObserver(mToken, name, nullptr, [this](const pf::Notification&) {
                pf::DispatchQueue::main()->async([this] {
                    const std::string waiting = waitingText();
                    finalMessages.push_back(waiting.empty() ? toastText() : waiting);
                });
            });
        }
    }

    apptest::ShellScreenFixture fx;
    std::vector<std::string> finalMessages;

private:
    std::shared_ptr<int> mToken = std::make_shared<int>();
};

} // namespace abouttest

#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/signin/AvatarPickerViewController.h"
#include "app/signin/ZRAppRootLoader.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/packets/ZRCommand.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRActivityView.h"

namespace signintest {

// The application delegate as the sign-in screens see it: records the roots they ask for.
class RecordingRoots : public pf::UIApplicationDelegate, public ZRAppRootLoader {
public:
    void loadUI() override { calls.push_back("loadUI"); }
    void loadMainUI() override {
        calls.push_back("loadMainUI");
        if (onMainUI) {
            onMainUI();
        }
    }
    std::vector<std::string> calls;
    std::function<void()> onMainUI;
};

// A signed-out app with the recording delegate; the tests push the screens themselves.
class SignInTest : public ::testing::Test {
protected:
    SignInTest() {
        fx.signOut();
        fx.appServer.clearFrames();
        pf::UIApplication::sharedApplication().setDelegate(roots);
        AvatarPickerViewController::resetAvatarPathForTesting();
    }
    ~SignInTest() override {
        pf::UIApplication::sharedApplication().setDelegate(nullptr);
        AvatarPickerViewController::resetAvatarPathForTesting();
    }

    static std::string reply(int status, const std::string& info, const std::string& response = "{}") {
        return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" +
               (status ? info : std::string()) + R"("},"response":)" + response + "}";
    }
    // Runs the main loop until the predicate holds: outside events (the servers' answers) are waited for in real
    // time, 0.05 s at a time, and virtual time moves 0.05 s after each wait, so timers run no faster than on a
    // device and never outrun a slow loopback; at most 10 s of virtual time.
    bool waitUntil(const std::function<bool()>& predicate) { return fx.waitForServers(predicate); }
    // Waits for the server to hold `count` frames of the command; answers their bodies.
    std::vector<std::shared_ptr<pf::Dictionary>> frames(std::uint32_t command, std::size_t count = 1) {
        waitUntil([&] { return fx.appServer.frames(command).size() >= count; });
        std::vector<std::shared_ptr<pf::Dictionary>> bodies;
        for (const auto& frame : fx.appServer.frames(command)) {
            bodies.push_back(pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body)));
        }
        return bodies;
    }
    std::size_t frameCount(std::uint32_t command) {
        fx.driver.settle(1);
        return fx.appServer.frames(command).size();
    }
    // The alert in front as "title|message"; empty without one. Dismissed.
    std::string takeAlert() {
        fx.driver.drain();
        if (!pf::UIAlertView::frontAlert()) {
            return {};
        }
        auto alert = fx.driver.alert();
        std::string text = alert.alert->title() + "|" + alert.alert->message();
        alert.tap(alert.alert->buttonTitleAtIndex(alert.alert->cancelButtonIndex()));
        return text;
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

    // From now on, the waiting indicator's text once the screens have heard each notification of these names.
    void recordFinalMessages(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            pf::NotificationCenter::defaultCenter().addObserver(mToken, name, nullptr, [this](const pf::Notification&) {
                pf::DispatchQueue::main()->async([this] { finalMessages.push_back(waitingText()); });
            });
        }
    }

    apptest::ShellScreenFixture fx;
    std::shared_ptr<RecordingRoots> roots = std::make_shared<RecordingRoots>();
    std::vector<std::string> finalMessages;

private:
    std::shared_ptr<int> mToken = std::make_shared<int>();
};

} // namespace signintest

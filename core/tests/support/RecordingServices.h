/*
 * These fakes stand in for the client hub, the music manager and the alert presenter, so a test
 * can see what the core told them. Calls may arrive on a thread other than the test's, so the
 * lists grow under each fake's mutex and the hub's unauthorized count is atomic. Only the hub
 * notes whether a call came on the main thread.
 */
#pragma once

#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRClientHubInterface.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRMusicManagerInterface.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Dictionary.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Fakes of the services the client core calls above itself; they record every call and the thread it came on.
struct RecordingHub : ZRClientHubInterface {
    std::mutex lock;
    bool valid = true;
    // Entry i here pairs with entry i of authorizedOnMain, as both are pushed under one lock.
    std::vector<std::shared_ptr<pf::Dictionary>> authorized;
    std::vector<bool> authorizedOnMain;
    std::atomic<int> unauthorized{0};
    std::atomic<bool> unauthorizedOffMain{false};

    bool isValidAuthorizationInfo(const std::shared_ptr<pf::Dictionary>& info) override {
        // A null or empty dictionary is refused even while valid is true; setting valid to false
        // refuses everything.
        return valid && info && info->count() > 0;
    }
    void setAuthorizedWithUserInfo(const std::shared_ptr<pf::Dictionary>& userInfo) override {
        std::lock_guard<std::mutex> guard(lock);
        authorized.push_back(userInfo);
        authorizedOnMain.push_back(pf::Thread::isMainThread());
    }
    void setCurrentUserUnauthorized() override {
        // The flag is set before the count goes up, so a test that sees the new count also sees
        // the flag. One call off the main thread leaves it set for good.
        if (!pf::Thread::isMainThread()) unauthorizedOffMain = true;
        ++unauthorized;
    }
    std::size_t authorizedCount() {
        std::lock_guard<std::mutex> guard(lock);
        return authorized.size();
    }
};

struct RecordingMusic : ZRMusicManagerInterface {
    std::mutex lock;
    std::vector<std::shared_ptr<pf::Array>> lists;
    void setExternalMusicListInfo(const std::shared_ptr<pf::Array>& list) override {
        std::lock_guard<std::mutex> guard(lock);
        lists.push_back(list);
    }
};

struct RecordingAlert : ZRAlertInterface {
    std::mutex lock;
    std::vector<std::string> titles;
    void showAlert(const std::string& title, const std::string&, const std::string&) override {
        std::lock_guard<std::mutex> guard(lock);
        titles.push_back(title);
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return titles.size();
    }
};

// Registers the three fakes (the test program forgets every registration after each test).
struct RecordingServices {
    // Held here as well as registered, so a test can read the records through these members.
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>();
    std::shared_ptr<RecordingMusic> music = std::make_shared<RecordingMusic>();
    std::shared_ptr<RecordingAlert> alert = std::make_shared<RecordingAlert>();

    RecordingServices() {
        ZRCoreServices::setClientHub(hub);
        ZRCoreServices::setMusicManager(music);
        ZRCoreServices::setAlertPresenter(alert);
    }
};

#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

// What QQ answers the app; only the online states are sent here.
class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onReq(const pf::Id&) {}
    virtual void onResp(const pf::Id&) {}
    // QQ number -> "YES" or "NO".
    virtual void isOnlineResponse(const std::map<std::string, std::string>&) {}
};

// A small asynchronous job on the main thread; one runs at a time in the whole process.
class QQApiTask : public std::enable_shared_from_this<QQApiTask> {
public:
    virtual ~QQApiTask();
    // Runs internalMain on a later pass of the main run loop.
    void postOnMainThread();
    // Takes the process's slot and runs main; without the slot, runs whenSlotTaken.
    void internalMain();
    virtual void main() = 0;
    virtual void cancel() {}
    // The task that holds the slot, if any.
    static std::shared_ptr<QQApiTask> runningTask();

protected:
    // What a task posted while another holds the slot does; nothing by default.
    virtual void whenSlotTaken() {}
    // Frees the slot when this task holds it.
    void finish();
};

#include "sdk/qq/QQApi/QQApiTask.h"

#include <mutex>

#include "platform/foundation/RunLoop.h"
#include "sdk/qq/QQApi/QQApi.h"

namespace {

std::mutex gSlotLock;
std::weak_ptr<QQApiTask> gSlot;
const QQApiTask* gSlotOwner = nullptr;

} // namespace

QQApiTask::~QQApiTask() {
    std::lock_guard<std::mutex> guard(gSlotLock);
    if (gSlotOwner == this) {
        gSlotOwner = nullptr;
        gSlot.reset();
    }
}

std::shared_ptr<QQApiTask> QQApiTask::runningTask() {
    std::lock_guard<std::mutex> guard(gSlotLock);
    return gSlot.lock();
}

void QQApiTask::postOnMainThread() {
    auto self = shared_from_this();
    pf::RunLoop::main()->perform([self] { self->internalMain(); });
}

void QQApiTask::internalMain() {
    bool won = false;
    {
        std::lock_guard<std::mutex> guard(gSlotLock);
        if (!gSlotOwner) {
            gSlotOwner = this;
            gSlot = weak_from_this();
            won = true;
        }
    }
    if (won) {
        main();
    } else {
        whenSlotTaken();
    }
}

void QQApiTask::finish() {
    std::lock_guard<std::mutex> guard(gSlotLock);
    if (gSlotOwner == this) {
        gSlotOwner = nullptr;
        gSlot.reset();
    }
}

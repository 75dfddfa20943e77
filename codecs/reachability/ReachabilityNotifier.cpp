/*
 * Connects a target's change callback to a monitor held weakly, and ties delivery to the calling
 * thread's run loop.
 */
#include "codecs/reachability/ReachabilityNotifier.h"

#include "platform/base/RunLoop.h"
#include "platform/foundation/Object.h"
#include "platform/net/ReachabilitySource.h"

bool ReachabilityNotifier::start(pf::ReachabilityTarget& target, const std::weak_ptr<pf::Object>& context,
                                 Callback callback) {
    bool registered = target.setCallback([context, callback](pf::ReachabilityTarget& changed, std::uint32_t flags) {
        // The locked pointer keeps a living monitor from being destroyed until the callback
        // returns.
        auto info = context.lock();
        callback(changed, flags, info.get());
    });
    return registered && target.scheduleWithRunLoop(pf::RunLoop::current(), pf::kDefaultRunLoopMode);
}

// Call it on the thread that called start, since it names the current thread's run loop.
void ReachabilityNotifier::stop(pf::ReachabilityTarget& target) {
    target.unscheduleFromRunLoop(pf::RunLoop::current(), pf::kDefaultRunLoopMode);
}

#pragma once

#include <cstdint>
#include <memory>

namespace pf {
class Object;
class ReachabilityTarget;
} // namespace pf

// Notifier plumbing of the run-loop monitors: the callback gets the monitor as context without keeping it
// alive (null once it has gone), and the target is scheduled on the calling thread's run loop in the default mode.
class ReachabilityNotifier {
public:
    using Callback = void (*)(pf::ReachabilityTarget& target, std::uint32_t flags, pf::Object* info);

    // True only when both the callback and the scheduling were accepted.
    static bool start(pf::ReachabilityTarget& target, const std::weak_ptr<pf::Object>& context, Callback callback);
    static void stop(pf::ReachabilityTarget& target);
};

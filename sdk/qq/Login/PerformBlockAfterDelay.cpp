/*
 * Queues a block on the current run loop; an empty block queues nothing and answers 0.
 */
#include "sdk/qq/Login/PerformBlockAfterDelay.h"

#include "platform/base/RunLoop.h"

namespace PerformBlockAfterDelay {

std::uint64_t performBlock(std::function<void()> block, double delay) {
    if (!block) return 0;
    return pf::RunLoop::current()->performAfterDelay(std::move(block), delay);
}

} // namespace PerformBlockAfterDelay

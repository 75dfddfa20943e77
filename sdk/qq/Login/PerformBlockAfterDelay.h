#pragma once

#include <cstdint>
#include <functional>

// Runs a block once after a delay on the current run loop; a delay of 0 runs it on the next pass, never at once.
namespace PerformBlockAfterDelay {

// Answers the run loop's token of the delayed call.
std::uint64_t performBlock(std::function<void()> block, double delay);

} // namespace PerformBlockAfterDelay

#pragma once

#include <condition_variable>
#include <mutex>

namespace pf {

// The one lock behind every operation's dependencies and queue bookkeeping (never held while user code runs), and
// the condition signalled whenever an operation finishes.
std::mutex& operationMutex();
std::condition_variable& operationCondition();

} // namespace pf

#pragma once

#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace pf {

// Starts a thread and returns once it runs its body. The sanitizers set a new thread up with allocations under
// their allocator's locks; a test that forks (a death test) while a server's thread is still being set up leaves
// the child waiting for ever on a lock that nobody in the child holds.
inline std::thread startedThread(std::function<void()> body) {
    std::promise<void> started;
    std::future<void> running = started.get_future();
    std::thread thread([started = std::move(started), body = std::move(body)]() mutable {
        started.set_value();
        body();
    });
    running.wait();
    return thread;
}

} // namespace pf

/*
 * Compares pf::Thread objects to tell whether code runs on the thread it belongs to. A checker is
 * either unbound, and then takes the thread of its next check, or bound through a weak reference
 * that does not keep the thread alive. A mismatch goes to one reporting function, which builds the
 * message and hands it to the process-wide handler, or prints it and aborts when there is none.
 */
#include "platform/base/SequenceChecker.h"

#include "platform/base/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pf {

namespace {

std::atomic<SequenceChecker::FailureHandler> gFailureHandler{nullptr};

std::string describe(const std::shared_ptr<Thread>& thread) {
    if (!thread) return "a thread that has ended";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(thread.get()));
    const std::string name = thread->name();
    return "thread \"" + (name.empty() ? std::string("unnamed") : name) + "\" (" + address + ")";
}

void fail(const char* function, const char* file, int line, const std::shared_ptr<Thread>& current,
          const std::shared_ptr<Thread>& expected) {
    const std::string message = std::string("thread check failed: ") + function + " at " + file + ":" +
                                std::to_string(line) + " ran on " + describe(current) + ", but belongs on " +
                                describe(expected);
    // A handler that returns lets the checked method carry on.
    if (auto handler = gFailureHandler.load()) {
        handler(message.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

void SequenceChecker::bindTo(const std::shared_ptr<Thread>& thread) {
    mThread = thread;
    // A null thread leaves the checker unbound, so the next check binds it.
    mBound = thread != nullptr;
}

void SequenceChecker::bindToCurrentThread() {
    bindTo(Thread::current());
}

void SequenceChecker::detach() {
    mThread.reset();
    mBound = false;
}

bool SequenceChecker::calledOnValidThread() {
    auto current = Thread::current();
    if (!mBound) {
        bindTo(current);
        return true;
    }
    // Once the bound thread object is gone, lock() gives null, which never equals current, so the
    // check fails instead of binding again; mBound is what tells this case from an unbound
    // checker.
    return mThread.lock() == current;
}

void SequenceChecker::check(const char* function, const char* file, int line) {
    if (calledOnValidThread()) return;
    fail(function, file, line, Thread::current(), mThread.lock());
}

void SequenceChecker::checkMainThread(const char* function, const char* file, int line) {
    auto current = Thread::current();
    auto main = Thread::main();
    if (current != main) fail(function, file, line, current, main);
}

SequenceChecker::FailureHandler SequenceChecker::setFailureHandler(FailureHandler handler) {
    return gFailureHandler.exchange(handler);
}

} // namespace pf

#pragma once

#include <memory>

// Thread checks for objects that live on one thread.
//
// A SequenceChecker remembers the thread its object lives on: the thread given to bindTo(), or else the thread of the
// first check. PF_CHECK_SEQUENCE(checker) at the top of a method then fails loudly when the method runs on any other
// thread; PF_CHECK_MAIN_THREAD() does the same for code that must run on the main thread (Thread::main()). A failure
// prints the method, the file and line, the calling thread and the expected one to stderr and aborts, unless a
// failure handler is installed (tests record failures that way). detach() forgets the binding, for an object that is
// made on one thread and handed to another before it starts work there: the next check binds it again.
//
// A thread is a pf::Thread: every run loop of one thread counts as that thread (a run loop belongs to one thread).
//
// The checks are on where NDEBUG is not defined (the Debug builds the tests and sanitizers use) and compiled out
// otherwise (Release, RelWithDebInfo): the macros then expand to nothing and evaluate nothing. Defining
// PF_THREAD_CHECKS to 1 or 0 overrides that. The class itself is the same in every build (a weak reference and a
// flag), so code built either way links together.
//
// The checker takes no lock and uses no atomic: it adds no ordering between threads, so a race detector still sees
// every race of the object it guards. Binding happens on the object's own thread (or before the object is handed
// over, which the hand-over orders).
#ifndef PF_THREAD_CHECKS
#ifdef NDEBUG
#define PF_THREAD_CHECKS 0
#else
#define PF_THREAD_CHECKS 1
#endif
#endif

namespace pf {

class Thread;

class SequenceChecker {
public:
    // Called with the whole message instead of aborting; nullptr restores printing and aborting.
    using FailureHandler = void (*)(const char* message);

    static constexpr bool kEnabled = PF_THREAD_CHECKS != 0;

    SequenceChecker() = default;

    // Binds to the given thread (a thread that has not started yet included).
    void bindTo(const std::shared_ptr<Thread>& thread);
    // Binds to the calling thread.
    void bindToCurrentThread();
    // Forgets the binding: the next check binds to its thread.
    void detach();
    // Whether the calling thread is the bound one; binds to it when unbound.
    bool calledOnValidThread();

    // The check behind PF_CHECK_SEQUENCE: binds when unbound, reports a call from another thread.
    void check(const char* function, const char* file, int line);
    // The check behind PF_CHECK_MAIN_THREAD.
    static void checkMainThread(const char* function, const char* file, int line);

    // Installs a process-wide handler for failed checks; answers the previous one.
    static FailureHandler setFailureHandler(FailureHandler handler);

private:
    std::weak_ptr<Thread> mThread;
    bool mBound = false;
};

} // namespace pf

#if PF_THREAD_CHECKS
#define PF_CHECK_SEQUENCE(checker) (checker).check(__PRETTY_FUNCTION__, __FILE__, __LINE__)
#define PF_CHECK_MAIN_THREAD() ::pf::SequenceChecker::checkMainThread(__PRETTY_FUNCTION__, __FILE__, __LINE__)
#else
#define PF_CHECK_SEQUENCE(checker) static_cast<void>(sizeof(checker))
#define PF_CHECK_MAIN_THREAD() static_cast<void>(0)
#endif

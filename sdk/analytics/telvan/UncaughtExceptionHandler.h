#pragma once

#include <signal.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TVANException;

// Reports one crash and ends the process by it. The crash handlers make one for each crash once they have written
// the crash file (which they do with async-signal-safe calls only), so a report that cannot finish loses nothing:
// the next session start reads the crash file instead. The report runs on the crashing thread, since a signal
// handler can neither wait for the main thread nor run a run loop; a watchdog bounds it instead of a grace sleep.
class UncaughtExceptionHandler {
public:
    static constexpr const char* kSignalRaisedExceptionName = "TelvanSignalRaisedException";
    static constexpr const char* kAddressesKey = "UncaughtExceptionHandlerAddressesKey";
    // The signals that get the crash handler, in the order it is installed.
    static constexpr std::array<int, 6> kHandledSignals = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE};

    // Signal number to name for the six signals a report names (SIGPIPE is handled but has no name).
    static std::map<int, std::string> signals();
    // The name signals() gives the number, or nullptr. Async-signal-safe.
    static const char* signalName(int signal);
    // The exception's return addresses as symbol strings, one a frame.
    static std::vector<std::string> backtrace(const TVANException& exception);
    // Takes the crash handlers away: termination aborts, the handled signals take their default actions.
    // Async-signal-safe.
    static void removeHandlers();
    // Ends the process by the signal's default action. Async-signal-safe.
    [[noreturn]] static void endProcess(int signal);

    // Removes the handlers, reports the exception under a two-second watchdog (which ends the process by the
    // exception's signal when the report hangs), then raises the exception's signal again.
    [[noreturn]] void handleException(const std::shared_ptr<TVANException>& exception);
    // Posts "TVStatCrashCatch" with the exception; its observer writes the report at once, on this thread.
    void validateAndSaveCriticalApplicationData(const std::shared_ptr<TVANException>& exception);
};

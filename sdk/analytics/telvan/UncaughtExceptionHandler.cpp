/*
 * Turns a caught crash into a report and then lets the process die by the original signal.
 * handleException fixes the signal, takes the handlers away, arms an alarm and posts the
 * notification whose observer writes the report. Whichever ends first, the report or the alarm,
 * leads to endProcess.
 */
#include "sdk/analytics/telvan/UncaughtExceptionHandler.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/analytics/telvan/TVANException.h"
#include "sdk/analytics/telvan/TVStat.h"

namespace {

constexpr unsigned kWatchdogSeconds = 2;

struct SignalName {
    int signal;
    const char* name;
};
constexpr SignalName kSignalNames[] = {{SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                                       {SIGILL, "SIGILL"},   {SIGSEGV, "SIGSEGV"}, {SIGTRAP, "SIGTRAP"}};

// Volatile and of a signal-atomic type because the alarm handler reads it. It is set before the
// alarm is armed.
volatile sig_atomic_t gCrashSignal = SIGABRT;

void watchdogFired(int) {
    UncaughtExceptionHandler::endProcess(gCrashSignal);
}

void armWatchdog() {
    struct sigaction watchdog {};
    watchdog.sa_handler = watchdogFired;
    sigemptyset(&watchdog.sa_mask);
    watchdog.sa_flags = SA_ONSTACK;
    sigaction(SIGALRM, &watchdog, nullptr);
    alarm(kWatchdogSeconds);
}

} // namespace

std::map<int, std::string> UncaughtExceptionHandler::signals() {
    std::map<int, std::string> names;
    for (const auto& entry : kSignalNames)
        names.emplace(entry.signal, entry.name);
    return names;
}

const char* UncaughtExceptionHandler::signalName(int signal) {
    for (const auto& entry : kSignalNames)
        if (entry.signal == signal) return entry.name;
    return nullptr;
}

std::vector<std::string> UncaughtExceptionHandler::backtrace(const TVANException& exception) {
    const auto& addresses = exception.callStackReturnAddresses();
    std::vector<std::string> frames;
    if (addresses.empty()) return frames;
    char** symbols = backtrace_symbols(addresses.data(), static_cast<int>(addresses.size()));
    if (!symbols) return frames;
    // backtrace_symbols returns one allocated block holding all the strings, so they are copied
    // before the single free.
    for (std::size_t i = 0; i < addresses.size(); i++)
        frames.emplace_back(symbols[i]);
    std::free(symbols);
    return frames;
}

void UncaughtExceptionHandler::removeHandlers() {
    std::set_terminate(std::abort);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandledSignals)
        sigaction(signal, &action, nullptr);
}

void UncaughtExceptionHandler::endProcess(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // A signal is normally blocked while its own handler runs, and raise would leave it pending.
    // Unblocking it lets the default action strike at once.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if the signal did not end the process; SIGSEGV, 11 on Linux, would then give
    // exit code 139.
    _exit(128 + signal);
}

void UncaughtExceptionHandler::handleException(const std::shared_ptr<TVANException>& exception) {
    // An exception without a signal, or a null one, ends the process by SIGABRT.
    const int signal = exception && exception->signal() > 0 ? exception->signal() : SIGABRT;
    gCrashSignal = signal;
    // The handlers go first, so a second fault during the report kills the process instead of
    // starting another report.
    removeHandlers();
    armWatchdog();
    validateAndSaveCriticalApplicationData(exception);
    alarm(0);
    endProcess(signal);
}

void UncaughtExceptionHandler::validateAndSaveCriticalApplicationData(const std::shared_ptr<TVANException>& exception) {
    pf::NotificationCenter::defaultCenter().postNotification(TVStat::kCrashCatchNotification, exception);
}

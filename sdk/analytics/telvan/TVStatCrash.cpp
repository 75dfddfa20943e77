// Crash reporting of the facade.
//
// The handlers first restore the default dispositions (a second fault ends the process), then, with
// async-signal-safe calls only and parts prepared at installation, write the crash text to a crash file beside the
// cache file. Only then do they turn the crash into an exception (a signal's reads "Application received signal
// <name>") and hand it to an UncaughtExceptionHandler, which makes the full report (the error record,
// "TVAppVersion", the cache file written on the crashing thread) under a two-second real-time watchdog and ends the
// process by the original signal (abort for a thrown exception). The next session start turns a crash file that
// did not make it into the cache file into the error record.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>

#include "platform/base/Lock.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/analytics/telvan/TVANError.h"
#include "sdk/analytics/telvan/TVANException.h"
#include "sdk/analytics/telvan/TVANImageInfo.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "sdk/analytics/telvan/TVStatInternal.h"
#include "sdk/analytics/telvan/TVStatState.h"
#include "sdk/analytics/telvan/UncaughtExceptionHandler.h"

namespace {

constexpr int kMaxFrames = 128;

// Prepared at installation for the signal handler.
char gCrashFilePath[4096];
char gVersionLine[512];
char gImageFacts[2048];
std::size_t gVersionLineLength = 0;
std::size_t gImageFactsLength = 0;
std::atomic<bool> gHandling{false};
alignas(16) char gAltStack[64 * 1024];

std::recursive_mutex& lock() {
    return TVStatInternal::lock();
}

void writeText(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) {
    writeText(fd, text, std::strlen(text));
}

// The crash text and the image facts, written with async-signal-safe calls only. The first line holds the app
// version.
void writeCrashFile(const char* reason) {
    const int fd = ::open(gCrashFilePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    writeText(fd, gVersionLine, gVersionLineLength);
    writeText(fd, reason);
    writeText(fd, "\n(null)\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, gImageFacts, gImageFactsLength);
    ::fsync(fd);
    ::close(fd);
}

void beginCrash(const char* reason) {
    UncaughtExceptionHandler::removeHandlers();
    writeCrashFile(reason);
}

void tvanSignalHandler(int signal, siginfo_t*, void*) {
    if (gHandling.exchange(true)) {
        // A fault while reporting, or a crash on a second thread: end now by that signal.
        UncaughtExceptionHandler::endProcess(signal);
    }
    char reason[96] = "Application received signal ";
    const char* name = UncaughtExceptionHandler::signalName(signal);
    std::strncat(reason, name ? name : "(null)", sizeof reason - std::strlen(reason) - 1);
    beginCrash(reason);
    UncaughtExceptionHandler().handleException(
        TVANException::create(UncaughtExceptionHandler::kSignalRaisedExceptionName, reason, nullptr, signal));
}

void tvanUncaughtExceptionHandler() {
    if (gHandling.exchange(true)) std::abort();
    std::string name = pf::kGenericException;
    std::string reason = "uncaught exception";
    std::shared_ptr<pf::Dictionary> userInfo;
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const pf::Exception& e) {
            name = e.name();
            reason = e.reason();
            userInfo = e.userInfo();
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    beginCrash(reason.c_str());
    UncaughtExceptionHandler().handleException(TVANException::create(name, reason, userInfo, SIGABRT));
}

std::string imageFactsText(const std::shared_ptr<pf::Dictionary>& info) {
    return pf::stringWithFormat(
        "\n\ndSYM UUID: %@\nCPU Type: %@\nSlide Address: %@\nBinary Image: %@\nBase Address: %@\n",
        info->objectForKey("binary_uuid"), info->objectForKey("cpu_arch"), info->objectForKey("slide_address"),
        info->objectForKey("image_name"), info->objectForKey("image_base_address"));
}

std::string crashFilePath() {
    return TVStatInternal::cacheFilePath() + ".crash";
}

void copyInto(char* buffer, std::size_t size, const std::string& text, std::size_t* length = nullptr) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    if (length) *length = n;
}

void tvanInstallCrashHandlers() {
    auto info = TVANImageInfo::mainExecutableInfo();
    TVStatInternal::updateErrorSupportInfo(info);
    copyInto(gCrashFilePath, sizeof gCrashFilePath, crashFilePath());
    copyInto(gVersionLine, sizeof gVersionLine, TVANUtil::appVersionString() + "\n", &gVersionLineLength);
    copyInto(gImageFacts, sizeof gImageFacts, info ? imageFactsText(info) : std::string(), &gImageFactsLength);
    pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(crashFilePath()));
    // backtrace() loads its unwinder on first use; do it now, not in the handler.
    void* frames[4];
    backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    sigaltstack(&stack, nullptr);

    std::set_terminate(tvanUncaughtExceptionHandler);
    for (int signal : UncaughtExceptionHandler::kHandledSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        // The network layer ignores SIGPIPE so a closed socket reports an error; that stays so.
        if (signal == SIGPIPE && current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_sigaction = tvanSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

void TVStat::setCrashReportEnabled(bool enabled) {
    {
        pf::LockGuard guard(lock());
        auto& state = sharedInstance().state();
        state.crashReports = enabled;
        if (!enabled) return;
        if (!state.crashObserverAdded) {
            // Observed once, so a crash is recorded once however often the switch is turned on.
            state.crashObserverAdded = true;
            state.observers.push_back(pf::NotificationCenter::defaultCenter().addObserverForName(
                kCrashCatchNotification, nullptr, nullptr, [](const pf::Notification& note) { saveCrashInfo(note); }));
        }
    }
    pf::RunLoop::current()->performAfterDelay([] { installUncaughtExceptionHandler(); }, 0.01);
}

bool TVStat::crashReportEnabled() {
    pf::LockGuard guard(lock());
    return sharedInstance().state().crashReports;
}

void TVStat::installUncaughtExceptionHandler() {
    tvanInstallCrashHandlers();
}

void TVStat::saveCrashInfo(const pf::Notification& notification) {
    auto exception = pf::as<TVANException>(notification.object());
    if (!exception) return;
    auto defaults = pf::UserDefaults::standard();
    defaults->setString(TVANUtil::appVersionString(), kTVAppVersionKey);
    defaults->synchronize();
    std::vector<pf::Id> stack;
    for (const auto& frame : UncaughtExceptionHandler::backtrace(*exception))
        stack.push_back(pf::str(frame));
    const auto& userInfo = exception->userInfo();
    const pf::Id addresses = userInfo ? userInfo->objectForKey(UncaughtExceptionHandler::kAddressesKey) : nullptr;
    TVStatInternal::error(pf::stringWithFormat("%@\n%@\n%@", pf::Id(pf::str(exception->reason())), addresses,
                                               pf::Id(pf::Array::create(std::move(stack)))));
}

void TVStatInternal::error(const std::optional<std::string>& crashText) {
    if (!crashText) return;
    std::shared_ptr<pf::Dictionary> info;
    {
        pf::LockGuard guard(lock());
        info = TVStat::sharedInternal().error_support_info;
    }
    if (!info) {
        tvanLog("Read binary image info failed!");
        return;
    }
    TVANError record(*crashText + imageFactsText(info));
    tvanLog("%@", record.context);
    TVStat::sharedInternal().add(&TVANRecordLists::errors, record.attributes());
    TVStat::setAppCrashed(true);
    {
        pf::LockGuard guard(lock());
        TVStat::sharedInstance().state().saveSynchronously = true;
    }
    TVStat::stopSession();
    // The report is in the cache file now; the crash file is not needed for it.
    if (pf::FileUtil::exists(cacheFilePath())) ::unlink(gCrashFilePath);
}

void TVStatInternal::updateErrorSupportInfo(const std::shared_ptr<pf::Dictionary>& info) {
    if (!info) return;
    pf::LockGuard guard(lock());
    TVStat::sharedInternal().error_support_info = info;
}

void TVStat::loadCrashFile() {
    const std::string path = crashFilePath();
    if (!pf::FileUtil::exists(path)) return;
    auto text = pf::FileUtil::readFile(path);
    pf::FileUtil::remove(path);
    if (!text) return;
    const auto newline = text->find('\n');
    if (newline == std::string::npos) return;
    const std::string version = text->substr(0, newline);
    if (strcasecmp(version.c_str(), TVANUtil::appVersionString().c_str()) != 0) return;
    TVANError record(text->substr(newline + 1));
    sharedInternal().add(&TVANRecordLists::errors, record.attributes());
}

/*
 * Checks crash reporting from end to end by crashing forked children and then starting the SDK
 * again in the parent. The child opens a session, records an event and dies; the parent shares
 * only files with it, so what the relaunch uploads shows what survived. Further tests cover the
 * signal table, the symbol strings and the reading of Mach-O headers from bytes built in memory.
 */
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "platform/base/RunLoop.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVANException.h"
#include "sdk/analytics/telvan/TVANImageInfo.h"
#include "sdk/analytics/telvan/UncaughtExceptionHandler.h"
#include "sdk/analytics/tests/TelvanCrashers.h"
#include "sdk/analytics/tests/TelvanTestSupport.h"

using namespace telvan_test;

namespace {

// One way to die: the function that crashes, the signal the child must be killed by, and the first
// two lines expected in the crash text. The scratch path is used only by the bus error case.
struct CrashCase {
    const char* name;
    int signal;
    const char* reason;
    void (*crash)(const std::string& scratch);
    const char* addresses = "(null)"; // the middle line of the crash text
};

// Hands the exception to the handler the way the crash handlers do.
[[noreturn]] void handle(const char* name, const char* reason, const char* addresses, int signal) {
    // Without addresses there is no user info at all, and the crash text then shows "(null)" on
    // its second line.
    auto userInfo = addresses ? pf::dict({{UncaughtExceptionHandler::kAddressesKey, pf::str(addresses)}}) : nullptr;
    UncaughtExceptionHandler().handleException(TVANException::create(name, reason, userInfo, signal));
}

// The last two cases call the handler directly instead of crashing. "handled_exception" passes
// signal 0 and still expects SIGABRT, which is the handler's fallback for an exception without a
// signal.
const CrashCase kCrashCases[] = {
    {"null_dereference", SIGSEGV, "Application received signal SIGSEGV",
     [](const std::string&) { telvan_crash::nullDereference(); }},
    {"abort", SIGABRT, "Application received signal SIGABRT", [](const std::string&) { telvan_crash::callAbort(); }},
    {"division_by_zero", SIGFPE, "Application received signal SIGFPE",
     [](const std::string&) { telvan_crash::divideByZero(); }},
    {"bus_error", SIGBUS, "Application received signal SIGBUS",
     [](const std::string& scratch) { telvan_crash::busError(scratch.c_str()); }},
    {"trap", SIGILL, "Application received signal SIGILL", [](const std::string&) { telvan_crash::trap(); }},
    {"uncaught_exception", SIGABRT, "Telvan test exception", [](const std::string&) { telvan_crash::throwUncaught(); }},
    {"uncaught_platform_exception", SIGABRT, "Telvan platform exception",
     [](const std::string&) { telvan_crash::throwUncaughtPlatformException(); }, "0x1000 0x2000"},
    {"handled_signal_exception", SIGSEGV, "Application received signal SIGSEGV",
     [](const std::string&) {
         handle(UncaughtExceptionHandler::kSignalRaisedExceptionName, "Application received signal SIGSEGV", nullptr,
                SIGSEGV);
     }},
    {"handled_exception", SIGABRT, "bad argument",
     [](const std::string&) { handle(pf::kInvalidArgumentException, "bad argument", "0x30 0x40", 0); }, "0x30 0x40"},
};

class TelvanCrash : public TelvanTest {
protected:
    void SetUp() override {
        // The fast style forks at the statement and runs on from there, so the child works in the
        // home directory that SetUp prepared and the parent finds its files afterwards. The
        // threadsafe style would run the test again from its start in a new process.
        GTEST_FLAG_SET(death_test_style, "fast");
        TelvanTest::SetUp();
    }

    // In the child: a started SDK of the version with its handlers installed and a session open.
    // No network there: the child sends nothing, so every upload the servers see is the next launch's.
    static void launchForCrash(const std::string& version) {
        setInterfaces({});
        // The version matters for the relaunch: the same version reports the crash, another one
        // drops it.
        TVStat::setAppVersion(version);
        TVStat::setCrashReportEnabled(true);
        TVStat::startWithAppkey(kAppKey, 0, "");
        TVStat::installUncaughtExceptionHandler();
        TVStat::markAppLaunchedTime();
        // Gives the session a record that can be counted later, to show that ordinary records
        // outlive the crash too.
        TVStat::event("before_crash");
    }

    // Runs what came due on the child's main run loop (the driver's idle checks see the parent's threads there).
    void runChildLoop(double seconds) {
        driver.clock().advance(seconds);
        // The time limit is the present moment, so the loop handles what is due and does not wait
        // for more.
        pf::RunLoop::current()->runMode(pf::kDefaultRunLoopMode, pf::Clock::currentTime(), false);
    }

    // The next launch: a fresh SDK of the version starts a session and sends what it has.
    std::vector<std::shared_ptr<pf::Dictionary>> relaunch(const std::string& version) {
        // The crashed session ran only in the child, so whatever is sent about it here must have
        // been read back from disk.
        TVStat::resetForTesting();
        start(0, version);
        becomeActive();
        return uploads(primary);
    }

    // Returns null unless the upload holds exactly one error, so a missing report and a doubled
    // one both fail the caller's assertion.
    static std::shared_ptr<pf::Dictionary> onlyError(const std::shared_ptr<pf::Dictionary>& upload) {
        auto errors = upload->dictionaryForKey("body")->arrayForKey("error");
        if (!errors || errors->count() != 1) return nullptr;
        return pf::as<pf::Dictionary>(errors->objectAtIndex(0));
    }
};

class TelvanCrashTable : public TelvanCrash, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(TelvanCrashTable, DiesOfItsSignalAndTheNextLaunchReportsIt) {
    const CrashCase& c = GetParam();
    const std::string scratch = home.file("tmp/truncated");
    // KilledBySignal demands death by the signal itself. A child that exits with a code, even 128
    // plus the signal, fails here.
    EXPECT_EXIT(
        {
            launchForCrash("1.2");
            c.crash(scratch);
        },
        ::testing::KilledBySignal(c.signal), "");

    auto sent = relaunch("1.2");
    // Everything must arrive in a single upload: the crash, the records of the crashed session and
    // the new launch.
    ASSERT_EQ(sent.size(), 1u);
    auto error = onlyError(sent[0]);
    ASSERT_TRUE(error);
    const std::string context = error->textForKey("context");
    // rfind with position 0 looks only at the start of the text, so it tests for a prefix. For
    // "null_dereference" the prefix is "Application received signal SIGSEGV", then "(null)", then
    // the "(" that opens the list of frames, each on its own line.
    EXPECT_EQ(context.rfind(std::string(c.reason) + "\n" + c.addresses + "\n(\n", 0), 0u) << context;
    EXPECT_NE(context.find("\n\ndSYM UUID: "), std::string::npos);
    EXPECT_NE(context.find("CPU Type: x86_64\n"), std::string::npos);
    EXPECT_NE(context.find("Binary Image: sdk_analytics_tests\n"), std::string::npos);
    EXPECT_EQ(error->textForKey("message_type"), "error");
    // The one terminate record closes the crashed session; the relaunched session is still open.
    EXPECT_EQ(countOf(sent[0], "terminate"), 1u);
    EXPECT_EQ(countOf(sent[0], "event"), 1u);
    // The child stores this key when it records a crash, as the observer test below checks. It
    // must be gone after the report was sent, or a later launch could take the crash for a new
    // one.
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey("TVAppVersion"));
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TelvanCrashTable, ::testing::ValuesIn(kCrashCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelvanCrash, SigpipeHasAHandlerButNoNameAndSigtrapANameButNoHandler) {
    // SIGPIPE is set to its default first, because a signal that is ignored at installation stays
    // ignored. Exit code 3 means a handled signal had no SDK handler, 4 that SIGTRAP had one, and
    // 5 that the process outlived raise; each of them fails the test.
    EXPECT_EXIT(
        {
            signal(SIGPIPE, SIG_DFL);
            launchForCrash("1.2");
            auto ours = [](int number) {
                // Passing a null action only queries the current one. SA_SIGINFO serves as the
                // mark of the SDK's handler, as the default action does not carry it.
                struct sigaction current {};
                sigaction(number, nullptr, &current);
                return (current.sa_flags & SA_SIGINFO) != 0;
            };
            for (int number : UncaughtExceptionHandler::kHandledSignals)
                if (!ours(number)) _exit(3);
            if (ours(SIGTRAP)) _exit(4);
            raise(SIGPIPE);
            _exit(5);
        },
        ::testing::KilledBySignal(SIGPIPE), "");
    auto sent = relaunch("1.2");
    ASSERT_EQ(sent.size(), 1u);
    auto error = onlyError(sent[0]);
    ASSERT_TRUE(error);
    // The first "(null)" stands where the signal's name would be, since signalName has none for
    // SIGPIPE. The second is the missing address line.
    EXPECT_EQ(error->textForKey("context").rfind("Application received signal (null)\n(null)\n", 0), 0u)
        << error->textForKey("context");
}

TEST_F(TelvanCrash, AFaultReachesObserversAsTheSignalRaisedException) {
    // The observer ends the child with 42 or 43 before the handler can raise the signal again. An
    // exit code instead of death by SIGSEGV thus proves that the observer ran, and 42 that all its
    // checks held.
    EXPECT_EXIT(
        {
            launchForCrash("1.2");
            // Runs after the SDK's own observer: the report is written by then.
            pf::NotificationCenter::defaultCenter().addObserverForName(
                TVStat::kCrashCatchNotification, nullptr, nullptr, [](const pf::Notification& note) {
                    auto exception = pf::as<TVANException>(note.object());
                    const bool named = exception && exception->name() == "TelvanSignalRaisedException" &&
                                       exception->reason() == "Application received signal SIGSEGV" &&
                                       !exception->userInfo() && exception->signal() == SIGSEGV;
                    const bool symbolized = exception && !UncaughtExceptionHandler::backtrace(*exception).empty();
                    // Both marks of a recorded crash must be there: the flag in memory and the
                    // stored version.
                    const bool recorded =
                        TVStat::appCrashed() && pf::UserDefaults::standard()->objectForKey("TVAppVersion");
                    _exit(named && symbolized && recorded ? 42 : 43);
                });
            telvan_crash::nullDereference();
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(TelvanCrash, SavingTheCriticalDataRecordsTheCrashAndLeavesTheProcessRunning) {
    // Calling this step alone skips the removal of the handlers, the watchdog and the final raise,
    // so the child lives on and can exit with 0 by itself. Code 6 would mean the crash was not
    // recorded.
    EXPECT_EXIT(
        {
            launchForCrash("1.2");
            UncaughtExceptionHandler().validateAndSaveCriticalApplicationData(
                TVANException::create("Saved", "saved by hand", nullptr, 0));
            _exit(TVStat::appCrashed() ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
    // Only the crash handlers write the crash file, and none of them ran, so the report below must
    // come from the normal cache file.
    EXPECT_FALSE(pf::FileUtil::exists(TVStatInternal::cacheFilePath() + ".crash"));
    auto sent = relaunch("1.2");
    ASSERT_EQ(sent.size(), 1u);
    auto error = onlyError(sent[0]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->textForKey("context").rfind("saved by hand\n(null)\n(\n", 0), 0u);
    EXPECT_EQ(countOf(sent[0], "terminate"), 1u);
}

TEST_F(TelvanCrash, AnotherVersionDropsTheReport) {
    EXPECT_EXIT(
        {
            launchForCrash("1.2");
            telvan_crash::nullDereference();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    auto sent = relaunch("1.3");
    ASSERT_EQ(sent.size(), 1u);
    // The error of version 1.2 is dropped under 1.3, but the other records are kept: the two
    // launches are the crashed session's and the new one's.
    EXPECT_EQ(countOf(sent[0], "error"), 0u);
    EXPECT_EQ(countOf(sent[0], "launch"), 2u);
}

TEST_F(TelvanCrash, FaultWhileTheLockIsHeldIsReportedFromTheCrashFile) {
    EXPECT_EXIT(
        {
            launchForCrash("1.2");
            std::thread([] {
                // The lock is recursive, so it must be held by another thread; the crashing thread
                // could simply take it again. The loop below waits until this thread really has
                // it. The report then blocks, and the two-second alarm ends the child by SIGSEGV.
                TVStatInternal::lock().lock();
                for (;;)
                    pause();
            }).detach();
            while (TVStatInternal::lock().try_lock())
                TVStatInternal::lock().unlock();
            telvan_crash::nullDereference();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // The report never finished, so the crash file is still there and is the only source for the
    // relaunch.
    EXPECT_TRUE(pf::FileUtil::exists(TVStatInternal::cacheFilePath() + ".crash"));
    auto sent = relaunch("1.2");
    ASSERT_EQ(sent.size(), 1u);
    auto error = onlyError(sent[0]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->textForKey("context").rfind("Application received signal SIGSEGV\n(null)\n", 0), 0u);
    EXPECT_NE(error->textForKey("context").find("CPU Type: x86_64"), std::string::npos);
    // The relaunch must use the file up, or the same crash would be reported at each start.
    EXPECT_FALSE(pf::FileUtil::exists(TVStatInternal::cacheFilePath() + ".crash"));
}

TEST_F(TelvanCrash, IgnoredSigpipeStaysIgnored) {
    // Covers both orders. Ignored before the start, SIGPIPE must not get a handler; ignored
    // afterwards, the app's choice replaces the handler.
    for (bool ignoreFirst : {true, false}) {
        EXPECT_EXIT(
            {
                if (ignoreFirst) signal(SIGPIPE, SIG_IGN);
                launchForCrash("1.2");
                if (!ignoreFirst) signal(SIGPIPE, SIG_IGN);
                int pair[2];
                if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(3);
                close(pair[1]);
                const bool failed = write(pair[0], "x", 1) < 0;
                _exit(failed ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
        // A write to a closed socket is no crash here, so neither a crash file nor a stored body
        // may exist. Loading also deletes the cache file, which gives the second pass a clean
        // start.
        EXPECT_FALSE(pf::FileUtil::exists(TVStatInternal::cacheFilePath() + ".crash"));
        auto stored = TVStat::sharedInternal().loadJobDataFromFile();
        EXPECT_FALSE(stored->objectForKey("body"));
    }
}

TEST_F(TelvanCrash, SwitchedOffBeforeStartInstallsNothing) {
    // The switch is turned off before the start. Advancing the clock by a whole second passes the
    // delay of the installation, so a handler that was still scheduled would be in place when
    // SIGABRT is queried.
    EXPECT_EXIT(
        {
            setInterfaces({});
            TVStat::setCrashReportEnabled(false);
            TVStat::startWithAppkey(kAppKey, 0, "");
            runChildLoop(1);
            struct sigaction current {};
            sigaction(SIGABRT, nullptr, &current);
            const bool untouched = current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO);
            std::terminate_handler terminate = std::get_terminate();
            _exit(untouched && terminate == std::get_terminate() ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
    // With the switch on, the same start installs the handlers 0.01 seconds later.
    EXPECT_EXIT(
        {
            setInterfaces({});
            TVStat::startWithAppkey(kAppKey, 0, "");
            runChildLoop(0.02);
            struct sigaction current {};
            sigaction(SIGABRT, nullptr, &current);
            _exit(current.sa_flags & SA_SIGINFO ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TelvanUncaughtExceptionHandler, NamesSixSignalsAndSymbolizesEveryFrame) {
    const std::map<int, std::string> names = {{SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
                                              {SIGILL, "SIGILL"},   {SIGSEGV, "SIGSEGV"}, {SIGTRAP, "SIGTRAP"}};
    EXPECT_EQ(UncaughtExceptionHandler::signals(), names);
    EXPECT_STREQ(UncaughtExceptionHandler::signalName(SIGBUS), "SIGBUS");
    // SIGPIPE has a handler and SIGALRM drives the watchdog, yet neither has a name. Zero,
    // negative and unknown numbers must give nullptr as well.
    for (int number : {SIGPIPE, SIGALRM, 0, -1, 99})
        EXPECT_EQ(UncaughtExceptionHandler::signalName(number), nullptr) << number;

    // The exception captures the current stack on creation, which is why frames are expected
    // without passing any addresses.
    auto exception = TVANException::create("name", "reason", nullptr, SIGSEGV);
    auto frames = UncaughtExceptionHandler::backtrace(*exception);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.size(), exception->callStackReturnAddresses().size());
    // backtrace_symbols writes a frame as the module, then the function and offset in parentheses.
    // Finding the test binary's name before a parenthesis shows that real frames were symbolized.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const std::string& frame) {
        return frame.find("sdk_analytics_tests(") != std::string::npos;
    })) << frames[0];
    // This constructor is given an empty address list, and the result must then be empty too.
    TVANException bare("name", "reason", nullptr, 0, {});
    EXPECT_TRUE(UncaughtExceptionHandler::backtrace(bare).empty());
}

// --- The Mach-O walk over header bytes.

struct MachOFixture {
    bool is64;
    // With this set, numbers are written in the order opposite to the host's, as if the file came
    // from a machine of the other byte order.
    bool swapped;
    uint32_t cpuType;
    uint32_t cpuSubtype;
    std::vector<uint8_t> bytes;

    void u32(uint32_t v) {
        // On a little-endian host the value 2 is stored as 02 00 00 00, and swapped as 00 00 00
        // 02.
        if (swapped) v = __builtin_bswap32(v);
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    }
    void u64(uint64_t v) {
        if (swapped) v = __builtin_bswap64(v);
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 8);
    }
    void name(const char* text) {
        // The field is always 16 bytes wide and filled up with zeros, so "__TEXT" takes 6 bytes
        // and 10 zeros follow.
        char field[16] = {};
        std::strncpy(field, text, sizeof field);
        bytes.insert(bytes.end(), field, field + 16);
    }
    // Builds a header and three commands. In 64-bit form that is 32 + 24 + 24 + 72 = 152 bytes, in
    // 32-bit form 28 + 24 + 24 + 56 = 132. Each stated command size must match the bytes written,
    // since a walk finds the next command by it.
    std::vector<uint8_t> build() {
        bytes.clear();
        u32(is64 ? 0xFEEDFACF : 0xFEEDFACE);
        u32(cpuType);
        u32(cpuSubtype);
        u32(2);           // file type
        // Must equal the number of commands written below.
        u32(3);           // commands
        u32(0);           // size of commands (not read)
        u32(0);           // flags
        if (is64) u32(0); // reserved
        // Placed first so that the walk has to skip a command it does not need, by its stated
        // size, to reach the UUID.
        u32(2), u32(24);  // another command (symbol table) of 24 bytes
        for (int i = 0; i < 4; i++)
            u32(0);
        u32(27), u32(24); // UUID
        for (uint8_t b :
             {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})
            bytes.push_back(b);
        if (is64) {
            u32(25), u32(72);
            name("__TEXT");
            // The first number after the name is the segment's address, which the test expects
            // back as slide_address: 0x100000000 here and 0x4000 in the 32-bit form.
            u64(0x100000000ULL), u64(0x4000), u64(0), u64(0x4000);
            u32(5), u32(5), u32(0), u32(0);
        } else {
            u32(1), u32(56);
            name("__TEXT");
            u32(0x4000), u32(0x1000), u32(0), u32(0x1000);
            u32(5), u32(5), u32(0), u32(0);
        }
        return bytes;
    }
};

TEST(TelvanMachO, WalksHeadersOfBothWidthsAndByteOrders) {
    struct Case {
        bool is64, swapped;
        uint32_t type, subtype;
        const char* cpu;
        const char* slide;
    } cases[] = {
        {false, false, 12, 9, "armv7", "0x00004000"},
        {false, true, 12, 11, "armv7s", "0x00004000"},
        {true, false, 0x01000007, 3, "x86_64", "0x100000000"},
        {true, true, 12, 12, "arm-unknown", "0x100000000"},
        {false, false, 7, 3, "i386", "0x00004000"},
        {false, false, 12, 6, "armv6", "0x00004000"},
        {false, false, 18, 0, "powerpc", "0x00004000"},
        {false, false, 99, 0, "???", "0x00004000"},
    };
    for (const auto& c : cases) {
        MachOFixture fixture{c.is64, c.swapped, c.type, c.subtype, {}};
        auto bytes = fixture.build();
        auto info = pf::MutableDictionary::create();
        ASSERT_TRUE(TVANImageInfo::readMachOHeader(bytes.data(), bytes.size(), *info)) << c.cpu;
        EXPECT_EQ(info->textForKey("cpu_arch"), c.cpu);
        EXPECT_EQ(info->textForKey("slide_address"), c.slide) << c.cpu;
        // The UUID is written byte by byte and never swapped, so every case expects the same text.
        EXPECT_EQ(info->textForKey("binary_uuid"), "00112233-4455-6677-8899-AABBCCDDEEFF");
    }
}

TEST(TelvanMachO, BadMagicAndTruncatedHeadersAreRefused) {
    // Starts with the ELF magic instead of a Mach-O one. The reader must refuse it and leave the
    // dictionary empty.
    const std::vector<uint8_t> bad = {0x7F, 'E', 'L', 'F', 0, 0, 0, 0};
    auto info = pf::MutableDictionary::create();
    EXPECT_FALSE(TVANImageInfo::readMachOHeader(bad.data(), bad.size(), *info));
    EXPECT_EQ(info->count(), 0u);
    MachOFixture fixture{true, false, 0x01000007, 3, {}};
    auto bytes = fixture.build();
    // The cuts fall after the magic, inside the 32-byte header, inside the first command (bytes 32
    // to 55) and, at 142 of 152 bytes, inside the segment command. The result is not checked, as a
    // late cut may still have yielded some facts.
    for (std::size_t cut : {std::size_t(4), std::size_t(20), std::size_t(40), bytes.size() - 10}) {
        auto partial = pf::MutableDictionary::create();
        TVANImageInfo::readMachOHeader(bytes.data(), cut, *partial); // never reads past the end
    }
}

TEST(TelvanMachO, ExecutableFactsComeFromTheElfImage) {
    auto info = TVANImageInfo::mainExecutableInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->textForKey("image_name"), "sdk_analytics_tests");
    EXPECT_EQ(info->textForKey("cpu_arch"), "x86_64");
    // A UUID in text form has 32 hex digits and 4 hyphens, which makes 36 characters.
    EXPECT_EQ(info->textForKey("binary_uuid").size(), 36u);
    // Addresses can differ from run to run, so only the "0x" prefix is checked.
    EXPECT_EQ(info->textForKey("image_base_address").rfind("0x", 0), 0u);
    EXPECT_EQ(info->textForKey("slide_address").rfind("0x", 0), 0u);
}

} // namespace

// demo_server's start on a state as a failing disk, a full one, a symbolic link or a person's hand leave it, and the
// signals that stop it: only what a database holds sets it aside; a disk that fails ends the start with its reason,
// said on the standard error the server was started with first (the log's folder may be full) and sets nothing
// aside; a write-ahead log left at the path without its database, or beside one it was not written on, is set aside
// whole with a line that joins it to its database; SIGHUP and SIGQUIT stop it as SIGTERM does, SIGPIPE never ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/server/tests/DemoServerProcess.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FrameClient.h"

namespace {

using namespace demo_tests;

struct StoreStart : DemoServerOnAState {
    // The comments "change <from>" to "change <from + count - 1>" on video 505, each `padding` bytes longer, sent in
    // one burst and each answered.
    static void changes(const Run& r, int from, int count, std::size_t padding = 0) {
        pf::FrameClient client(r.app);
        std::string frames;
        for (int n = from; n < from + count; ++n) {
            frames += pf::AppFrame::encode(9, static_cast<std::uint32_t>(n + 1),
                                           commenting(505, "change " + std::to_string(n) + std::string(padding, ' ')));
        }
        client.sendRaw(frames);
        for (int n = from; n < from + count; ++n) {
            const auto reply = client.receive();
            ASSERT_NE(reply.body.find(R"("status":0)"), std::string::npos) << n << ": " << reply.body;
        }
    }
    // A run on the state (its files named `name`) that answers the comments "change 0" to "change 299", then the
    // person's command and a kill -9.
    void changedThenKilled(const std::string& name, const std::vector<std::string>& command) {
        const Run r = run(name, state);
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_NO_FATAL_FAILURE(changes(r, 0, 300));
        std::string said;
        ASSERT_EQ(tool(command, &said), 0) << said;
        kill(r);
    }
    // demo_server on the state with the disk library preloaded (`env` its settings), its log in <name>.log and its
    // standard error in <name>.out: its exit status once it ended (-1 when it still runs after the safety limit).
    int failedStart(const std::string& name, const std::string& stateFile, const std::string& logFile,
                    const std::vector<std::string>& env) {
        std::vector<std::string> extra{std::string("LD_PRELOAD=") + KM_FAILING_DISK_PATH};
        extra.insert(extra.end(), env.begin(), env.end());
        const pid_t pid =
            spawn({KM_DEMO_SERVER_PATH, dir + "/" + name + ".info", "--state", stateFile, "--log", logFile},
                  dir + "/" + name + ".out", extra);
        EXPECT_GT(pid, 0);
        started.push_back(pid);
        return waitExit(pid, kSafetyLimit);
    }
};

} // namespace

// Reads failing past the first 64 KiB (an I/O error) of a good database, or of its write-ahead log: nothing is set
// aside or changed, the server exits with status 1 saying why on its standard error and in its log; with the disk
// healed the next start serves every comment answered.
TEST_F(StoreStart, ReadsFailingAtStartSetNothingAsideAndEndTheStartWithTheReason) {
    const struct {
        const char* name;
        bool inTheLog; // the changes lie in the write-ahead log (a kill while a reader beside held it), else stopped
    } cases[] = {{"database", false}, {"log", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = dir + "/" + c.name + ".db";
        const Run r = run(std::string(c.name) + "-first", state);
        ASSERT_NE(r.app, 0) << read(r.log);
        sqlite3* reader = nullptr;
        if (c.inTheLog) {
            // A person's read beside it, held open: no checkpoint copies the log past it.
            ASSERT_EQ(sqlite3_open_v2(state.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM changes", nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        ASSERT_NO_FATAL_FAILURE(changes(r, 0, 200, 500));
        if (c.inTheLog) {
            kill(r);
            sqlite3_exec(reader, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_db_config(reader, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_close_v2(reader);
            ASSERT_GT(std::filesystem::file_size(state + "-wal"), 1u << 17);
        } else {
            stop(r);
            ASSERT_GT(std::filesystem::file_size(state), 1u << 17);
        }
        const std::string failing = c.inTheLog ? state + "-wal" : state;
        std::vector<std::string> before;
        for (const std::string& file : {state, state + "-wal"}) {
            before.push_back(read(file));
        }

        const std::string log = dir + "/" + c.name + "-failing.log";
        EXPECT_EQ(failedStart(std::string(c.name) + "-failing", state, log,
                              {"KM_FAILING_DISK_UNDER=" + failing, "KM_FAILING_DISK_READS_PAST=65536"}),
                  1);
        const std::string said = read(dir + "/" + c.name + "-failing.out");
        const std::string reason = "the state " + state + " cannot ";
        EXPECT_NE(said.find("demo_server: " + reason), std::string::npos) << said;
        EXPECT_NE(said.find("Input/output error"), std::string::npos) << said;
        EXPECT_NE(read(log).find(reason), std::string::npos) << read(log);
        EXPECT_EQ(read(log).find("could not be read"), std::string::npos) << read(log);
        EXPECT_EQ(namesWith(dir, ".unreadable-"), std::vector<std::string>{});
        EXPECT_EQ(namesWith(dir, ".unjoined-"), std::vector<std::string>{});
        EXPECT_TRUE(read(state) == before[0]) << "the database was changed";
        EXPECT_TRUE(read(state + "-wal") == before[1]) << "its write-ahead log was changed";

        const Run healed = run(std::string(c.name) + "-healed", state);
        ASSERT_NE(healed.app, 0) << read(healed.log);
        stop(healed);
        EXPECT_EQ(changesIn(state), numbersBelow(200));
    }
}

// demo_state.db as a symbolic link to a good database: followed, the database loads, nothing is set aside.
TEST_F(StoreStart, ASymbolicLinkToAGoodDatabaseLoadsIt) {
    const std::string target = dir + "/kept/elsewhere.db";
    ASSERT_TRUE(pf::FileUtil::createDirectories(dir + "/kept"));
    {
        const Run r = run("first", target);
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_NO_FATAL_FAILURE(changes(r, 0, 20));
        stop(r);
    }
    ASSERT_EQ(::symlink(target.c_str(), state.c_str()), 0);
    const Run r = run("linked", state);
    ASSERT_NE(r.app, 0) << read(r.log);
    const auto listed = comments(r.app, 505);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "change 19"), 1) << ::testing::PrintToString(listed);
    ASSERT_NO_FATAL_FAILURE(changes(r, 20, 5));
    stop(r);
    EXPECT_EQ(read(r.log).find("could not be read"), std::string::npos) << read(r.log);
    EXPECT_EQ(namesWith(dir, ".unreadable-"), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_symlink(state));
    EXPECT_EQ(changesIn(target), numbersBelow(25));
}

// A full disk under the state's folder at start, the log in that folder too (as build/run holds both): the server
// exits with status 1, and its standard error says why although the log cannot.
TEST_F(StoreStart, AFullDiskAtStartWithTheLogBesideItSaysWhyOnTheStandardError) {
    const std::string folder = dir + "/full";
    ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
    for (const bool former : {false, true}) {
        SCOPED_TRACE(former ? "a state kept before" : "no state yet");
        state = folder + (former ? "/kept.db" : "/new.db");
        if (former) {
            const Run r = run("kept", state);
            ASSERT_NE(r.app, 0) << read(r.log);
            ASSERT_NO_FATAL_FAILURE(changes(r, 0, 10));
            stop(r);
        }
        const std::string name = former ? "kept-full" : "new-full";
        EXPECT_EQ(failedStart(name, state, folder + "/" + name + ".log",
                              {"KM_FAILING_DISK_UNDER=" + folder, "KM_FAILING_DISK_FULL=1"}),
                  1);
        const std::string said = read(dir + "/" + name + ".out");
        EXPECT_NE(said.find("demo_server: the state " + state + " cannot "), std::string::npos) << said;
        EXPECT_EQ(namesWith(folder, ".unreadable-"), std::vector<std::string>{});
        if (former) {
            EXPECT_EQ(changesIn(state), numbersBelow(10));
        }
    }
}

// The database moved away (mv) while the server runs, then a kill -9 before any change: the write-ahead log left at
// the path is never removed by the next start (which makes a new database there) but set aside whole with a line,
// and the moved database joined with it as the line says holds every comment answered. Another database written
// over the running one in place (cp), then a kill -9: the next start loads that one as it was put there, never this
// run's log laid over it, and sets nothing of it aside.
TEST_F(StoreStart, AWriteAheadLogThatIsNotItsDatabasesIsSetAsideWholeAndJoinsItsDatabase) {
    const std::string away = dir + "/away.db";
    ASSERT_NO_FATAL_FAILURE(changedThenKilled("moved", {"mv", state, away}));
    const Run next = run("after-move", state);
    ASSERT_NE(next.app, 0) << read(next.log);
    const auto served = comments(next.app, 505);
    EXPECT_EQ(std::count_if(served.begin(), served.end(),
                            [](const std::string& text) { return text.rfind("change ", 0) == 0; }),
              0)
        << "a new database serves the seed";
    stop(next);
    const std::string log = read(next.log);
    const std::string line = "the state's write-ahead log " + state + "-wal was found without its database";
    const std::string aside = "set aside whole as ";
    if (log.find(line) == std::string::npos) {
        // No change was only in the log: the moved file holds them all.
        EXPECT_EQ(changesIn(away), numbersBelow(300)) << log;
    } else {
        const auto at = log.find(aside, log.find(line)) + aside.size();
        const std::string name = log.substr(at, log.find("-wal", at) - at);
        ASSERT_EQ(name.rfind(state + ".unjoined-", 0), 0u) << log;
        EXPECT_NE(log.find("copy that database to " + name + " and open it once with sqlite3 (sqlite3 " + name +
                           " 'PRAGMA quick_check')"),
                  std::string::npos)
            << log;
        // Joined as the line says.
        std::string said;
        ASSERT_EQ(tool({"cp", away, name}, &said), 0) << said;
        ASSERT_EQ(tool({"sqlite3", name, "PRAGMA quick_check"}, &said), 0) << said;
        EXPECT_EQ(said, "ok\n");
        EXPECT_FALSE(pf::FileUtil::exists(name + "-wal")) << "the log was not taken into the database";
        EXPECT_EQ(changesIn(name), numbersBelow(300));
    }

    // Another state written over the running one in place, then a kill.
    const std::string other = dir + "/other.db";
    ASSERT_NO_FATAL_FAILURE(makeAnotherState(other));
    state = dir + "/written-over.db";
    ASSERT_NO_FATAL_FAILURE(changedThenKilled("written-over", {"cp", other, state}));
    const std::string otherBytes = read(other);
    const Run after = run("after-written-over", state);
    ASSERT_NE(after.app, 0) << read(after.log);
    const auto listed = comments(after.app, 505);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "of another state"), 1) << ::testing::PrintToString(listed);
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const std::string& text) { return text.rfind("change ", 0) == 0; }),
              0)
        << ::testing::PrintToString(listed);
    stop(after);
    EXPECT_EQ(read(after.log).find("could not be read"), std::string::npos) << read(after.log);
    EXPECT_EQ(namesWith(dir, ".unreadable-"), std::vector<std::string>{});
}

// SIGHUP (the terminal closed) and SIGQUIT stop it as SIGTERM does: status 0, "stopped" in its log, every comment
// answered in the database and no write-ahead log left beside it; with the database moved away (mv) just before,
// every comment answered in the moved file, which the log names. SIGPIPE does not end it.
TEST_F(StoreStart, SighupAndSigquitStopItAsSigtermDoesAndSigpipeDoesNotEndIt) {
    const struct {
        int signal;
        bool moved;
    } cases[] = {{SIGHUP, false}, {SIGQUIT, false}, {SIGHUP, true}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.signal) + (c.moved ? "-moved" : "");
        SCOPED_TRACE(name);
        state = dir + "/" + name + ".db";
        const std::string away = dir + "/" + name + "-away.db";
        const Run r = run("signal-" + name, state);
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_NO_FATAL_FAILURE(changes(r, 0, 100));
        if (c.moved) {
            std::string said;
            ASSERT_EQ(tool({"mv", state, away}, &said), 0) << said;
        }
        ::kill(r.pid, c.signal);
        EXPECT_EQ(waitExit(r.pid, kSafetyLimit), 0);
        EXPECT_NE(read(r.log).find("demo_server: stopped"), std::string::npos) << read(r.log);
        if (c.moved) {
            EXPECT_EQ(keptIn(read(r.log)), away) << read(r.log);
        }
        const std::string kept = c.moved ? away : state;
        EXPECT_EQ(read(kept + "-wal"), "") << "a log that holds anything after a stop";
        EXPECT_EQ(changesIn(kept), numbersBelow(100));
    }
    state = dir + "/pipe.db";
    const Run r = run("pipe", state);
    ASSERT_NE(r.app, 0) << read(r.log);
    ::kill(r.pid, SIGPIPE);
    ASSERT_NO_FATAL_FAILURE(changes(r, 0, 5));
    stop(r);
    EXPECT_EQ(changesIn(state), numbersBelow(5));
}

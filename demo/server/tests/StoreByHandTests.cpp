// demo_server's state as a person's hand meets it while the demo runs, with the real tools: the sqlite3 shell reading
// and backing it up, touch, rm, mv and cp, then a kill -9 or a stop; and kills during an import of a former state
// file or a first start. Every change answered is in the state the next start loads or, where the database was
// replaced, in the file the log names; the file put in its place is left as it was put there.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "demo/server/tests/DemoServerProcess.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/RealTimeWait.h"

namespace {

using namespace demo_tests;

struct StoreByHand : DemoServerOnAState {
    // The comment's reply on the run: its status and the text it shows.
    static std::pair<int, std::string> comment(const Run& r, std::uint32_t videoId, const std::string& text) {
        auto reply = pf::FrameClient(r.app).ask(9, 1, commenting(videoId, text));
        auto header = reply ? reply->dictionaryForKey("response_header") : nullptr;
        return {status(reply), header ? header->textForKey("errorInfo") : std::string()};
    }
    // A start on the database, `check` looking at it while it runs, then stopped: its log said nothing of a state
    // it could not read.
    void loaded(const std::string& name, const std::string& database, const std::function<void(const Run&)>& check) {
        const Run r = run(name, database);
        ASSERT_NE(r.app, 0) << read(r.log);
        check(r);
        stop(r);
        EXPECT_EQ(read(r.log).find("could not be read"), std::string::npos) << read(r.log);
    }
    // The copy beside the state (<state>.kept-…) that a run's log names as holding the state as the run kept it, in
    // *kept: it holds the comments "change 0" to "change <answered - 1>".
    void keptBeside(const std::string& log, int answered, std::string* kept = nullptr) {
        const std::string named = keptIn(log);
        ASSERT_EQ(named.rfind(state + ".kept-", 0), 0u) << log;
        EXPECT_EQ(changesIn(named), numbersBelow(answered));
        if (kept) {
            *kept = named;
        }
    }
    static bool has(const std::vector<std::string>& texts, const std::string& text) {
        return std::count(texts.begin(), texts.end(), text) == 1;
    }
};

} // namespace

// The sqlite3 shell reading the database (read-write, as the shell opens it and docs/running.md says to) or backing
// it up beside the running server, or a touch of it, then two videos published and answered and a kill -9: the next
// start serves both videos and their uploads.
TEST_F(StoreByHand, AReadABackupOrATouchBesideTheRunningServerCostsNoChangeAfterAKill) {
    const struct {
        const char* name;
        std::vector<std::string> tool;
    } cases[] = {
        {"read", {"sqlite3", "STATE", "SELECT count(*) FROM changes"}},
        {"backup", {"sqlite3", "STATE", ".backup BACKUP"}},
        {"touch", {"touch", "STATE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = dir + "/" + c.name + ".db";
        const std::string backup = dir + "/" + c.name + "-backup.db";
        std::vector<std::pair<std::string, std::string>> uploads;
        const Run r = run(std::string(c.name) + "-first", state);
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_NO_FATAL_FAILURE(publish(r, "before", "/up/before.mp4", "/up/before.jpg", &uploads));
        std::vector<std::string> args = c.tool;
        std::replace(args.begin(), args.end(), std::string("STATE"), state);
        std::replace(args.begin(), args.end(), std::string(".backup BACKUP"), ".backup " + backup);
        std::string said;
        ASSERT_EQ(tool(args, &said), 0) << said;
        ASSERT_NO_FATAL_FAILURE(publish(r, "after one", "/up/one.mp4", "/up/one.jpg", &uploads));
        ASSERT_NO_FATAL_FAILURE(publish(r, "after two", "/up/two.mp4", "/up/two.jpg", &uploads));
        ASSERT_EQ(comment(r, 505, "after the tool").first, 0);
        kill(r);

        const Run next = run(std::string(c.name) + "-next", state);
        ASSERT_NE(next.app, 0) << read(next.log);
        for (const auto& [path, bytes] : uploads) {
            EXPECT_EQ(get(next.media, path), bytes) << path;
        }
        const auto listedTitles = titles(next.app);
        for (const char* title : {"after two", "after one", "before"}) {
            EXPECT_TRUE(has(listedTitles, title)) << title << " in " << ::testing::PrintToString(listedTitles);
        }
        EXPECT_TRUE(has(comments(next.app, 505), "after the tool"));
        EXPECT_EQ(read(next.log).find("could not be read"), std::string::npos) << read(next.log);
        stop(next);
        if (std::string(c.name) == "backup") {
            // The copy holds what was answered before it.
            loaded("backup-copy", backup, [&](const Run& copy) { EXPECT_TRUE(has(titles(copy.app), "before")); });
        }
    }
}

// The database removed, moved away, another state moved in, or another written over it in place while the server
// runs, then the server stopped: the log names, in one line, the file that holds every change answered, which loads;
// the file now at the path is left as it was put there, and the next start loads it (the seed, where none is).
TEST_F(StoreByHand, ReplacedWhileItRunsThenStoppedItKeepsEveryChangeInTheFileItNamesAndLeavesTheNewcomer) {
    // Another state, of a run of its own.
    const std::string other = dir + "/other.db";
    ASSERT_NO_FATAL_FAILURE(makeAnotherState(other));
    const std::string otherBytes = read(other);
    ASSERT_FALSE(otherBytes.empty());
    ASSERT_EQ(read(other + "-wal"), "") << "a log that holds anything after a stop";
    const struct {
        const char* name;
        // The person's command: STATE stands for the database's path, AWAY for where it is moved, OTHER for a copy
        // of the other state.
        std::vector<std::string> tool;
        bool newcomer; // another state is at the path after it
    } cases[] = {
        {"rm", {"rm", "STATE"}, false},
        {"mv", {"mv", "STATE", "AWAY"}, false},
        {"moved-in", {"mv", "OTHER", "STATE"}, true},
        {"written-over", {"cp", "OTHER", "STATE"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state = dir + "/" + c.name + ".db";
        const std::string away = dir + "/" + c.name + "-away.db", copy = dir + "/" + c.name + "-other.db";
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(copy, otherBytes));
        std::vector<std::pair<std::string, std::string>> uploads;
        const Run r = run(std::string(c.name) + "-first", state);
        ASSERT_NE(r.app, 0) << read(r.log);
        const std::string video = std::string("a video before ") + c.name;
        ASSERT_NO_FATAL_FAILURE(
            publish(r, video, "/up/" + std::string(c.name) + ".mp4", "/up/" + std::string(c.name) + ".jpg", &uploads));
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(comment(r, 505, c.name + std::string(" kept ") + std::to_string(i)).first, 0);
        }
        std::vector<std::string> args = c.tool;
        for (auto& arg : args) {
            arg = arg == "STATE" ? state : arg == "AWAY" ? away : arg == "OTHER" ? copy : arg;
        }
        std::string said;
        ASSERT_EQ(tool(args, &said), 0) << said;
        stop(r);

        const std::string log = read(r.log);
        EXPECT_EQ(occurrences(log, "the state was moved, removed or replaced while the demo ran: " + state + ": "), 1u)
            << log;
        EXPECT_EQ(pf::FileUtil::exists(state), c.newcomer);
        if (c.newcomer) {
            EXPECT_TRUE(read(state) == otherBytes) << "the file put there was changed";
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            EXPECT_FALSE(pf::FileUtil::exists(state + suffix)) << suffix << " of the run left beside the newcomer";
        }
        loaded(std::string(c.name) + "-next", state, [&](const Run& next) {
            const auto listed = comments(next.app, 505);
            EXPECT_EQ(has(listed, "of another state"), c.newcomer) << ::testing::PrintToString(listed);
            EXPECT_FALSE(has(listed, c.name + std::string(" kept 1"))) << ::testing::PrintToString(listed);
            EXPECT_FALSE(has(titles(next.app), video));
            for (const auto& [path, bytes] : uploads) {
                EXPECT_EQ(get(next.media, path), "") << path << " is no upload of the state loaded";
            }
        });
        EXPECT_EQ(namesWith(dir, ".unreadable-"), std::vector<std::string>{});

        const std::string kept = keptIn(log);
        EXPECT_FALSE(kept.empty()) << log;
        if (kept.empty()) {
            continue;
        }
        if (std::string(c.name) == "mv") {
            EXPECT_EQ(kept, away) << "the file moved on the same file system is named where it lies";
        } else {
            EXPECT_EQ(kept.rfind(state + ".kept-", 0), 0u) << kept;
        }
        loaded(std::string(c.name) + "-kept", kept, [&](const Run& k) {
            const auto listed = comments(k.app, 505);
            for (int i = 1; i <= 3; ++i) {
                EXPECT_TRUE(has(listed, c.name + std::string(" kept ") + std::to_string(i)))
                    << ::testing::PrintToString(listed);
            }
            EXPECT_FALSE(has(listed, "of another state"));
            EXPECT_TRUE(has(titles(k.app), video)) << ::testing::PrintToString(titles(k.app));
        });
    }
}

// A copy of the database taken with cp while the server runs, put back in place (cp) once the store has checkpointed
// since: the changes that follow are refused; every change answered before is in the file the log names, the copy is
// left as it was put back, and the next start loads it.
TEST_F(StoreByHand, AnEarlierCopyOfTheSameRunPutBackInPlaceIsRefusedAndEveryChangeAnsweredIsKept) {
    const std::string copy = dir + "/copy.db";
    const Run r = run("first");
    ASSERT_NE(r.app, 0) << read(r.log);
    pf::FrameClient client(r.app);
    int answered = 0;
    // Changes sent in bursts, each answered.
    auto changes = [&](int count) {
        std::string frames;
        for (int n = answered; n < answered + count; ++n) {
            frames += pf::AppFrame::encode(9, static_cast<std::uint32_t>(n + 1),
                                           commenting(505, "change " + std::to_string(n)));
        }
        client.sendRaw(frames);
        for (int i = 0; i < count; ++i, ++answered) {
            const auto reply = client.receive();
            ASSERT_NE(reply.body.find(R"("status":0)"), std::string::npos) << answered << ": " << reply.body;
        }
    };
    ASSERT_NO_FATAL_FAILURE(changes(20));
    std::string said;
    ASSERT_EQ(tool({"cp", state, copy}, &said), 0) << said;
    const std::string copied = read(copy);
    // Changes until the store has written its log's pages into the database file (a checkpoint), and 20 more.
    while (read(state) == copied) {
        ASSERT_LT(answered, 20000) << "no checkpoint within 20,000 changes";
        ASSERT_NO_FATAL_FAILURE(changes(100));
    }
    ASSERT_NO_FATAL_FAILURE(changes(20));
    ASSERT_EQ(tool({"cp", copy, state}, &said), 0) << said;
    for (int i = 0; i < 20; ++i) {
        const auto [status, text] = comment(r, 505, "refused " + std::to_string(i));
        EXPECT_NE(status, 0) << i;
        EXPECT_EQ(text, kReplacedText) << i;
    }
    kill(r);

    const std::string log = read(r.log);
    EXPECT_EQ(occurrences(log, "the state was moved, removed or replaced while the demo ran: " + state + ": "), 1u)
        << log;
    std::string kept;
    ASSERT_NO_FATAL_FAILURE(keptBeside(log, answered, &kept));
    EXPECT_TRUE(read(state) == copied) << "the copy put back was changed";
    EXPECT_FALSE(pf::FileUtil::exists(state + "-wal")) << "the run's log left beside the copy put back";
    loaded("kept", kept, [&](const Run& k) {
        auto first = pf::FrameClient(k.app).ask(7, 1, R"({"videoId":505,"currentPage":1,"pageSize":10})");
        auto response = first ? first->dictionaryForKey("response") : nullptr;
        auto list = response ? response->arrayForKey("replyList") : nullptr;
        ASSERT_TRUE(list && list->count() > 0) << jsonOf(first);
        EXPECT_EQ(pf::as<pf::Dictionary>(list->objectAtIndex(0))->textForKey("content"),
                  "change " + std::to_string(answered - 1));
    });
    // The copy put back loads as it was taken: the changes answered before it, in order.
    loaded("next", state, [&](const Run& next) {
        std::vector<std::string> listed = comments(next.app, 505);
        std::erase_if(listed, [](const std::string& text) { return text.rfind("change ", 0) != 0; });
        ASSERT_LE(listed.size(), 20u);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i], "change " + std::to_string(listed.size() - 1 - i));
        }
    });
    EXPECT_EQ(namesWith(dir, ".unreadable-"), std::vector<std::string>{});
}

// Killed (SIGKILL) at random moments of a start that takes in a state file of an earlier version, or of a first start,
// once or twice over: the next start takes it in (or starts) as if nothing had happened, with no line on a state it
// could not read and nothing set aside, and keeps every comment of the former file once.
TEST_F(StoreByHand, KilledDuringAnImportOrAFirstStartTheNextStartIsClean) {
    // A former state of many comments, so that its import takes a while.
    constexpr int kFormer = 300;
    std::string comments;
    for (int i = 0; i < kFormer; ++i) {
        comments += std::string(i ? "," : "") + R"({"userId":7,"petName":"Demo","content":"former )" +
                    std::to_string(i) + "\"}";
    }
    const std::string former =
        R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":1,"followed":[25],"liked":[],"blocked":[],)"
        R"("charmed":[],"deletedVideos":[],"deletedNotices":[],"comments":[{"videoId":505,"comments":[)" +
        comments + R"(]}],"account":{},"profileVideo":{},"published":[]}})";
    std::mt19937 random(20261217u);
    for (const bool import : {true, false}) {
        SCOPED_TRACE(import ? "import" : "first start");
        // How long a start takes here from the moment its log is made (just before it opens the state) to its Info
        // keys: the kills fall within it.
        double window = 0;
        for (int round = 0; round <= 6; ++round) {
            SCOPED_TRACE(round);
            const std::string folder = dir + "/" + (import ? "import-" : "first-") + std::to_string(round);
            ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
            state = folder + "/demo_state.db";
            if (import) {
                ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder + "/demo_state.json", former));
            }
            // A start in the folder, named: its process, once its log is made.
            auto startIn = [&](const std::string& name) {
                const std::string log = folder + "/" + name + ".log";
                const pid_t pid =
                    spawn({KM_DEMO_SERVER_PATH, folder + "/" + name + ".info", "--state", state, "--log", log},
                          folder + "/" + name + ".out");
                EXPECT_GT(pid, 0);
                started.push_back(pid);
                EXPECT_TRUE(pf::waitForEntries(
                    folder, [&] { return pf::FileUtil::exists(log); }, kSafetyLimit));
                return pid;
            };
            // Round 0 measures the window; each later one is killed once or twice at a random moment of it before
            // a start runs to its end.
            const int kills = round == 0 ? 0 : 1 + static_cast<int>(random() % 2);
            for (int k = 0; k < kills; ++k) {
                const pid_t pid = startIn("killed-" + std::to_string(k));
                std::this_thread::sleep_for(
                    std::chrono::duration<double>(std::uniform_real_distribution<double>(0, window)(random)));
                ::kill(pid, SIGKILL);
                EXPECT_EQ(waitExit(pid, kSafetyLimit), 128 + SIGKILL);
            }
            const pid_t pid = startIn("last");
            const auto logMade = std::chrono::steady_clock::now();
            const std::uint16_t app = appPort(folder + "/last.info");
            ASSERT_NE(app, 0) << read(folder + "/last.log");
            if (round == 0) {
                window = std::chrono::duration<double>(std::chrono::steady_clock::now() - logMade).count();
            }
            const std::vector<std::string> listed = DemoServerProcess::comments(app, 505);
            EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                    [](const std::string& text) { return text.rfind("former ", 0) == 0; }),
                      import ? kFormer : 0);
            ::kill(pid, SIGTERM);
            EXPECT_EQ(waitExit(pid, kSafetyLimit), 0);
            std::string logs;
            for (const std::string& name : namesWith(folder, ".log")) {
                logs += read(folder + "/" + name);
            }
            EXPECT_EQ(logs.find("could not be read"), std::string::npos) << logs;
            EXPECT_EQ(namesWith(folder, ".unreadable-"), std::vector<std::string>{});
            // The former file renamed aside once it is taken in (a kill between the two may leave it in place).
            EXPECT_EQ(namesWith(folder, "demo_state.json.imported-").size() +
                          pf::FileUtil::exists(folder + "/demo_state.json"),
                      import ? 1u : 0u);
            if (round == 0) {
                EXPECT_FALSE(pf::FileUtil::exists(folder + "/demo_state.json"));
            }
        }
    }
}

// Reads of the database's write-ahead log failing (an I/O error, from a library preloaded into the server) while the
// server runs: the change whose checkpoint meets them is kept, the next is refused with the reason, every request
// after it is answered, the log names the file that holds every change answered, and SIGTERM ends the server.
TEST_F(StoreByHand, AReadThatFailsWhileItRunsIsAnsweredAndTheServerStops) {
    const std::string trigger = dir + "/reads-fail";
    const std::string log = std::filesystem::canonical(dir).string() + "/demo_state.db-wal";
    const Run r = run("failing", state,
                      {"LD_PRELOAD=" KM_FAILING_DISK_PATH, "KM_FAILING_DISK_UNDER=" + log,
                       "KM_FAILING_DISK_READS_PAST=32", "KM_FAILING_DISK_TRIGGER=" + trigger});
    ASSERT_NE(r.app, 0) << read(r.log);
    int answered = 0;
    for (; answered < 5; ++answered) {
        ASSERT_EQ(comment(r, 505, "change " + std::to_string(answered)).first, 0);
    }
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(trigger, ""));
    // Long comments until one meets the failing reads (at the latest at a fold, past a megabyte of them).
    std::pair<int, std::string> reply;
    while (answered < 600 &&
           (reply = comment(r, 505, "change " + std::to_string(answered) + " " + std::string(3000, 'p'))).first == 0) {
        ++answered;
    }
    ASSERT_LT(answered, 600) << "no change met the failing reads";
    EXPECT_EQ(reply.second, "The change could not be saved: the demo cannot write its state");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(comment(r, 505, "refused").second, reply.second);
    }
    EXPECT_FALSE(titles(r.app).empty()) << "reads are answered";
    stop(r);
    ASSERT_EQ(::unlink(trigger.c_str()), 0);

    const std::string said = read(r.log);
    // (SQLite may call a page it could not read damaged.)
    EXPECT_EQ(occurrences(said, "the state's database cannot be read: " + state) +
                  occurrences(said, "the state's database is damaged: " + state),
              1u)
        << said;
    ASSERT_NO_FATAL_FAILURE(keptBeside(said, answered));
}

// Another writer beside the running server through SQLite (the shell's `.restore` of a backup taken earlier), found
// at the next change (refused with the reason) or at the stop: the log names the file that holds every change
// answered; the person's restore is copied into the database itself as the run ends, and the next start loads it,
// nothing set aside.
TEST_F(StoreByHand, ARestoreBesideItIsFoundAndEveryChangeAnsweredIsKept) {
    for (const bool changesAfter : {true, false}) {
        SCOPED_TRACE(changesAfter ? "changes after the restore" : "a stop right after the restore");
        state = dir + (changesAfter ? "/changes.db" : "/stop.db");
        const std::string backup = state + ".b";
        const Run r = run(changesAfter ? "changes-first" : "stop-first", state);
        ASSERT_NE(r.app, 0) << read(r.log);
        int answered = 0;
        for (; answered < 20; ++answered) {
            ASSERT_EQ(comment(r, 505, "change " + std::to_string(answered)).first, 0);
        }
        std::string said;
        ASSERT_EQ(tool({"sqlite3", state, ".backup " + backup}, &said), 0) << said;
        for (; answered < 50; ++answered) {
            ASSERT_EQ(comment(r, 505, "change " + std::to_string(answered)).first, 0);
        }
        ASSERT_EQ(tool({"sqlite3", state, ".restore " + backup}, &said), 0) << said;
        for (int i = 0; changesAfter && i < 5; ++i) {
            EXPECT_EQ(comment(r, 505, "refused " + std::to_string(i)).second, kReplacedText) << i;
        }
        stop(r);
        const std::string log = read(r.log);
        EXPECT_EQ(occurrences(log, "the state was written by another program while the demo ran: " + state + ": "),
                  1u)
            << log;
        ASSERT_NO_FATAL_FAILURE(keptBeside(log, 50));
        EXPECT_EQ(read(state + "-wal").size(), 0u) << "the person's restore left in the log alone";
        EXPECT_EQ(changesIn(state), numbersBelow(20)) << "the database as the person restored it";
        loaded(changesAfter ? "changes-next" : "stop-next", state, [&](const Run& next) {
            const auto texts = comments(next.app, 505);
            EXPECT_TRUE(has(texts, "change 19") && !has(texts, "change 20")) << ::testing::PrintToString(texts);
            EXPECT_EQ(read(next.log).find("set aside"), std::string::npos) << read(next.log);
        });
    }
    EXPECT_EQ(namesWith(dir, ".unjoined"), std::vector<std::string>{});
}

// A person's checkpoint beside the running server (`PRAGMA wal_checkpoint`, which commits nothing) is no other
// writer: every change after it is taken, and the next start loads them all.
TEST_F(StoreByHand, APersonsCheckpointBesideItChangesNothing) {
    const Run r = run("first", state);
    ASSERT_NE(r.app, 0) << read(r.log);
    int answered = 0;
    for (const char* checkpoint : {"PRAGMA wal_checkpoint", "PRAGMA wal_checkpoint(TRUNCATE)"}) {
        for (const int last = answered + 10; answered < last; ++answered) {
            ASSERT_EQ(comment(r, 505, "change " + std::to_string(answered)).first, 0);
        }
        std::string said;
        ASSERT_EQ(tool({"sqlite3", state, checkpoint}, &said), 0) << said;
    }
    for (const int last = answered + 10; answered < last; ++answered) {
        ASSERT_EQ(comment(r, 505, "change " + std::to_string(answered)).first, 0) << answered;
    }
    stop(r);
    const std::string log = read(r.log);
    EXPECT_EQ(log.find("while the demo ran"), std::string::npos) << log;
    EXPECT_EQ(changesIn(state), numbersBelow(answered));
}

// A hand on the files right before a kill -9 (or the hang-up of a closed terminal), with no change between for the
// server to find it: the database moved away (every change answered is in the moved file), or another state copied
// over it in place (the next start loads that state whole, nothing laid over it); or the write-ahead log removed, then
// changes (refused from the first, the database at the path holding every change answered).
TEST_F(StoreByHand, AHandOnTheFilesThenAKillLosesNoChangeAnswered) {
    const std::string other = dir + "/other.db";
    ASSERT_NO_FATAL_FAILURE(makeAnotherState(other));
    const std::string otherBytes = read(other);
    for (const char* hand : {"mv", "mv then SIGHUP", "cp", "rm -wal"}) {
        SCOPED_TRACE(hand);
        const std::string name = std::string(hand) == "rm -wal"           ? "rm"
                                 : std::string(hand) == "mv then SIGHUP" ? "mv-hup"
                                                                          : hand;
        state = dir + "/" + name + ".db";
        const std::string away = dir + "/" + name + "-away.db", copy = dir + "/" + name + "-other.db";
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(copy, otherBytes));
        const Run r = run(name + "-first", state);
        ASSERT_NE(r.app, 0) << read(r.log);
        int answered = 0;
        for (; answered < 30; ++answered) {
            ASSERT_EQ(comment(r, 505, "change " + std::to_string(answered)).first, 0);
        }
        std::string said;
        if (name == "mv" || name == "mv-hup") {
            ASSERT_EQ(tool({"mv", state, away}, &said), 0) << said;
        } else if (name == "cp") {
            ASSERT_EQ(tool({"cp", copy, state}, &said), 0) << said;
        } else {
            ASSERT_EQ(tool({"rm", state + "-wal"}, &said), 0) << said;
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(comment(r, 505, "refused " + std::to_string(i)).second, kReplacedText) << i;
            }
        }
        if (name == "mv-hup") {
            ::kill(r.pid, SIGHUP);
            EXPECT_GE(waitExit(r.pid, kSafetyLimit), 0) << "it ends";
        } else {
            kill(r);
        }
        if (name == "mv" || name == "mv-hup") {
            EXPECT_EQ(changesIn(away), numbersBelow(answered));
        } else if (name == "cp") {
            loaded(name + "-next", state, [&](const Run& next) {
                const auto listed = comments(next.app, 505);
                EXPECT_TRUE(has(listed, "of another state")) << ::testing::PrintToString(listed);
                EXPECT_FALSE(has(listed, "change 0")) << ::testing::PrintToString(listed);
            });
            EXPECT_EQ(namesWith(dir, ".unreadable-"), std::vector<std::string>{});
        } else {
            const std::string log = read(r.log);
            EXPECT_EQ(occurrences(log, "the state's write-ahead log was removed or replaced while the demo ran: "),
                      1u)
                << log;
            EXPECT_EQ(keptIn(log), state) << log;
            EXPECT_EQ(changesIn(state), numbersBelow(answered));
        }
    }
}

// demo_server as a process a test starts on a state of its own, in a temporary folder: its runs (stopped as an
// operator stops it, or killed), their logs, and what a client sends and gets on its app and media servers.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/server/tests/ChildProcess.h"
#include "demo/tests/LoopbackHttp.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/RealTimeWait.h"

namespace demo_tests {

// The app's text for a change refused once the database was replaced under the run.
inline constexpr const char* kReplacedText =
    "The change could not be saved: the demo's state was replaced while it ran; restart the app to load it";

inline std::string read(const std::string& path) {
    return pf::FileUtil::readFile(path).value_or("");
}

// The object as JSON text.
inline std::string jsonOf(const pf::Id& object) {
    return pf::PlatformJson::stringWithJSONObject(object).value_or("");
}

// How many times the part is in the text.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Real time an outside process may take for what a test waits for: a safety limit that only a fault reaches, not a
// timing assumption. Read where it is used: what is left of the program's own limit (pf::realTimeSafetyLimit), at
// least a second; in a program run by hand twice the tests' own (a sanitized server on a busy machine may take long
// over a flood of frames).
struct SafetyLimit {
    operator int() const {
        return std::max(1, static_cast<int>(pf::realTimeSafetyLimit(2 * pf::kRealTimeSafetyLimit)));
    }
};
inline constexpr SafetyLimit kSafetyLimit{};

// Waits in real time for an outside process, under the safety limit.
inline bool waitFor(const std::function<bool()>& condition, double seconds = kSafetyLimit) {
    return pf::waitInRealTime(condition, seconds);
}

// The process, its standard output and error going to `output`, the environment with `extraEnv` added; it leads a
// process group of its own that ends with the test (ChildProcess.h). -1 when it could not be started.
inline pid_t spawn(const std::vector<std::string>& args, const std::string& output,
                   const std::vector<std::string>& extraEnv = {}) {
    return demo_tests::startChild(args, extraEnv, output);
}

// The numbers N of the comments "change N" a database of the demo's state holds, oldest first: its snapshot's (newest
// first there), then its changes', read with SQLite as a person's sqlite3 would.
inline std::vector<int> changesIn(const std::string& database) {
    std::vector<int> numbers;
    sqlite3* db = nullptr;
    const std::string mark = R"("content":"change )";
    auto take = [&](const std::string& text, bool newestFirst) {
        std::vector<int> found;
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            found.push_back(std::atoi(text.c_str() + at + mark.size()));
        }
        if (newestFirst) {
            std::reverse(found.begin(), found.end());
        }
        numbers.insert(numbers.end(), found.begin(), found.end());
    };
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << database;
    for (const char* sql : {"SELECT text FROM snapshot", "SELECT change FROM changes ORDER BY id"}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                take(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                     std::string(sql).find("snapshot") != std::string::npos);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return numbers;
}

// The names in the folder that hold the part.
inline std::vector<std::string> namesWith(const std::string& folder, const std::string& part) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().find(part) != std::string::npos) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// 0, 1, ..., count - 1.
inline std::vector<int> numbersBelow(int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        numbers[static_cast<std::size_t>(n)] = n;
    }
    return numbers;
}

// A temporary folder of the test's own, removed when it passes; every process the test started ends with it.
struct Folder : ::testing::Test {
    std::string dir;
    std::vector<pid_t> started;

    void SetUp() override {
        // In the folder the test scripts give the tests' files (TMPDIR), else /tmp.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/km_demo_process_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Each started process's group ends, what it started in turn with it (a reaped leader's group may still
        // hold those).
        for (pid_t pid : started) {
            demo_tests::endGroup(pid);
        }
        if (!HasFailure()) {
            pf::FileUtil::remove(dir);
        }
    }
};

// demo_server on a state, its Info keys in `info` and its log in `log`.
struct DemoServerProcess : Folder {
    // With `logFile`, the server writes its own log there (--log) and `log` gets what goes to its standard output.
    pid_t start(const std::string& info, const std::string& log, bool withState = true,
                const std::string& logFile = {}) {
        std::vector<std::string> args{KM_DEMO_SERVER_PATH, info};
        if (withState) {
            args.insert(args.end(), {"--state", dir + "/demo_state.db"});
        }
        if (!logFile.empty()) {
            args.insert(args.end(), {"--log", logFile});
        }
        const pid_t pid = spawn(args, log);
        if (pid > 0) {
            started.push_back(pid);
        }
        return pid;
    }
    // The app server's port the Info keys name once written; 0 when none came.
    std::uint16_t appPort(const std::string& info) {
        std::uint16_t port = 0;
        waitFor([&] {
            const std::string keys = read(info);
            const auto at = keys.find("KM_INFO_ZRServerPort=");
            if (at == std::string::npos || keys.back() != '\n') {
                return false;
            }
            port = static_cast<std::uint16_t>(std::atoi(keys.c_str() + at + 21));
            return true;
        });
        return port;
    }
    // A server without a state, its log in `log`: its app server's port (0 when it did not start).
    std::uint16_t startPlain(const std::string& log) {
        start(dir + "/info", log, false);
        return appPort(dir + "/info");
    }
    bool logHas(const std::string& log, const std::string& text) {
        return waitFor([&] { return read(log).find(text) != std::string::npos; });
    }
    // The same for a line the server reaches only after much work of its own (a sanitized server on two cores that
    // a full load shares gets a small part of one): the safety limit counts only the time in which the server's
    // processor time did not grow, so a stalled server fails the test, a slow one does not; a server that works on
    // without the line fails it once it took kSafetyLimit seconds of processor time.
    bool logHasOnceWorkedFor(pid_t server, const std::string& log, const std::string& text) {
        const long first = processorTicks(server);
        const long most = first + kSafetyLimit * ::sysconf(_SC_CLK_TCK);
        for (long ticks = first; ticks >= 0 && ticks <= most;) {
            const bool moved =
                waitFor([&] { return read(log).find(text) != std::string::npos || processorTicks(server) != ticks; });
            if (read(log).find(text) != std::string::npos) {
                return true;
            }
            if (!moved) {
                return false;
            }
            ticks = processorTicks(server);
        }
        return false;
    }
    // The processor time a process took so far, in clock ticks; -1 once it is gone.
    static long processorTicks(pid_t pid) {
        const std::string stat = read("/proc/" + std::to_string(pid) + "/stat");
        const auto end = stat.rfind(')'); // the name may hold spaces
        if (end == std::string::npos) {
            return -1;
        }
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        long user = -1, system = -1;
        for (int i = 3; fields >> field && i <= 15; ++i) {
            if (i == 14) user = std::atol(field.c_str());
            if (i == 15) system = std::atol(field.c_str());
        }
        return user < 0 || system < 0 ? -1 : user + system;
    }

    // A run of demo_server on a state (by default the test's), its own log in <name>.log: its app server's port and
    // its media server's.
    struct Run {
        pid_t pid = -1;
        std::uint16_t app = 0;
        int media = 0;
        std::string log;
    };
    Run run(const std::string& name, const std::string& state = {}, const std::vector<std::string>& extraEnv = {}) {
        Run r;
        r.log = dir + "/" + name + ".log";
        std::vector<std::string> args{KM_DEMO_SERVER_PATH, dir + "/" + name + ".info", "--state",
                                      state.empty() ? dir + "/demo_state.db" : state, "--log", r.log};
        r.pid = spawn(args, dir + "/" + name + ".out", extraEnv);
        if (r.pid > 0) {
            started.push_back(r.pid);
        }
        r.app = appPort(dir + "/" + name + ".info");
        EXPECT_TRUE(logHas(r.log, "media on http://127.0.0.1:")) << read(r.log);
        const std::string text = read(r.log);
        const auto at = text.find("media on http://127.0.0.1:");
        r.media = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 26);
        return r;
    }
    // Stops it as an operator does (SIGTERM): it ends with status 0.
    static void stop(const Run& r) {
        ::kill(r.pid, SIGTERM);
        EXPECT_EQ(waitExit(r.pid, kSafetyLimit), 0);
    }
    // Kills it (SIGKILL), as a crash ends it: nothing of its own runs at the end.
    static void kill(const Run& r) {
        ::kill(r.pid, SIGKILL);
        EXPECT_EQ(waitExit(r.pid, kSafetyLimit), 128 + SIGKILL);
    }
    // The reply to an upload of the bytes to the path on the media server.
    static std::string put(int media, const std::string& path, const std::string& bytes) {
        return demotest::exchange(media, "PUT " + path +
                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                                             std::to_string(bytes.size()) + "\r\n\r\n" + bytes);
    }
    // The bytes the media server serves at the path; empty when it answers anything but 200.
    static std::string get(int media, const std::string& path) {
        const std::string reply =
            demotest::exchange(media, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const auto end = reply.find("\r\n\r\n");
        return reply.rfind("HTTP/1.1 200", 0) == 0 && end != std::string::npos ? reply.substr(end + 4) : std::string();
    }
    // The status an app server's reply gives; -1 for none.
    static int status(const std::shared_ptr<pf::Dictionary>& reply) {
        auto header = reply ? reply->dictionaryForKey("response_header") : nullptr;
        return header ? header->intForKey("status") : -1;
    }
    // Uploads a clip and its cover under the paths given and publishes them with the title, as the app does: the
    // uploads made, path and bytes, appended to *uploads.
    void publish(const Run& r, const std::string& title, const std::string& clip, const std::string& cover,
                 std::vector<std::pair<std::string, std::string>>* uploads) {
        for (const std::string& path : {clip, cover}) {
            const std::string bytes = "the bytes of " + path;
            ASSERT_EQ(put(r.media, path, bytes).rfind("HTTP/1.1 200", 0), 0u) << path;
            uploads->emplace_back(path, bytes);
        }
        ASSERT_EQ(status(pf::FrameClient(r.app).ask(24, 1, publishing(r, title, clip, cover))), 0) << title;
    }
    // The frame that publishes the clip and cover uploaded under the paths given, with the title, as the app sends it.
    static std::string publishing(const Run& r, const std::string& title, const std::string& clip,
                                  const std::string& cover) {
        const std::string media = "http://127.0.0.1:" + std::to_string(r.media);
        auto request = pf::MutableDictionary::create();
        request->setObject(pf::String::create(title), "title");
        request->setObject(pf::String::create(media + clip), "url");
        request->setObject(pf::String::create(media + cover), "pic");
        request->setObject(pf::Number::numberWithInt(1), "frame");
        return jsonOf(request);
    }
    // The frame of a comment with the text on the video.
    static std::string commenting(std::uint32_t videoId, const std::string& text) {
        auto request = pf::MutableDictionary::create();
        request->setObject(pf::Number::numberWithInt(static_cast<int>(videoId)), "videoId");
        request->setObject(pf::String::create(text), "content");
        return jsonOf(request);
    }

    // The rows of a list a server gives, read through its app server as the app reads it: every page of the list
    // (under `rows` in the reply) that the command gives for the id under `idKey`.
    static std::vector<std::shared_ptr<pf::Dictionary>> rowsOf(std::uint16_t app, std::uint32_t command,
                                                               const std::string& idKey, std::uint32_t id,
                                                               const char* rows, int pageSize = 20) {
        std::vector<std::shared_ptr<pf::Dictionary>> all;
        pf::FrameClient client(app);
        for (int page = 1;; ++page) {
            auto reply = client.ask(command, static_cast<std::uint32_t>(page),
                                    "{\"" + idKey + "\":" + std::to_string(id) + ",\"currentPage\":" +
                                        std::to_string(page) + ",\"pageSize\":" + std::to_string(pageSize) + "}");
            auto response = reply ? reply->dictionaryForKey("response") : nullptr;
            auto list = response ? response->arrayForKey(rows) : nullptr;
            EXPECT_NE(list, nullptr) << "command " << command << " " << id << ": " << jsonOf(reply);
            if (!list) {
                return all;
            }
            for (const pf::Id& item : *list) {
                if (auto row = pf::as<pf::Dictionary>(item)) {
                    all.push_back(row);
                }
            }
            if (list->count() < static_cast<std::size_t>(pageSize)) {
                return all;
            }
        }
    }
    // The texts of a video's comments and the titles of the account's videos a server lists, newest first.
    static std::vector<std::string> comments(std::uint16_t app, std::uint32_t videoId) {
        std::vector<std::string> texts;
        for (const auto& row : rowsOf(app, 7, "videoId", videoId, "replyList", 50)) {
            texts.push_back(row->textForKey("content"));
        }
        return texts;
    }
    static std::vector<std::string> titles(std::uint16_t app) {
        std::vector<std::string> texts;
        for (const auto& row : rowsOf(app, 6, "userId", kAccount, "videoList", 18)) {
            texts.push_back(row->textForKey("title"));
        }
        return texts;
    }
    // The demo's account: the user the seed signs in.
    static constexpr std::uint32_t kAccount = 7;

    // Runs a tool as a person does at a terminal (the sqlite3 shell, cp, mv, rm, touch) to its end: its exit status,
    // what it wrote in *output.
    static int tool(const std::vector<std::string>& args, std::string* output = nullptr) {
        return demo_tests::runChild(args, kSafetyLimit, output);
    }
    // The file a run's log names as holding the state as the run kept it, the database having been moved, removed or
    // replaced while it ran; empty when the log names none.
    static std::string keptIn(const std::string& log) {
        const std::string said = "the state as this run kept it is in ";
        const auto at = log.find(said);
        if (at == std::string::npos) {
            return {};
        }
        const auto end = log.find('\n', at);
        return log.substr(at + said.size(), (end == std::string::npos ? log.size() : end) - at - said.size());
    }
};

// The same on a state whose path a test sets (`state`: by default the folder's demo_state.db).
struct DemoServerOnAState : DemoServerProcess {
    std::string state;
    void SetUp() override {
        DemoServerProcess::SetUp();
        state = dir + "/demo_state.db";
    }
    // Another state at the path: a run of its own on it, which commented "of another state" on video 505, stopped.
    void makeAnotherState(const std::string& path) {
        const Run r = run("other", path);
        ASSERT_NE(r.app, 0) << read(r.log);
        ASSERT_EQ(status(pf::FrameClient(r.app).ask(9, 1, commenting(505, "of another state"))), 0);
        stop(r);
    }
};

} // namespace demo_tests

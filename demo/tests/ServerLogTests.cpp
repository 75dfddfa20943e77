// demo_server's log, on a real file in a temporary folder and the virtual clock: lines of one kind are limited per
// minute and the rest counted in one line when the minute ends; the file stays under its bound, the older half going;
// the logs of the launches before are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/servers/ServerLog.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/TempHome.h"

namespace {

struct RestoreClock {
    ~RestoreClock() { pf::Clock::setShared(nullptr); }
};

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = pf::FileUtil::readFile(path).value_or("");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "a line cut off at the file's end";
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::size_t countWith(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t count = 0;
    for (const auto& line : lines) {
        count += line.find(text) != std::string::npos;
    }
    return count;
}

// A log bounded at 2000 bytes: the lines written always, then 500 lines of requests, each write leaving the file
// under the bound; the lines the file holds then.
std::vector<std::string> linesAfterTrims(const std::string& path, const std::vector<std::string>& always = {}) {
    demo::ServerLogLimits limits;
    limits.perKind = 1000000;
    limits.maxBytes = 2000;
    {
        demo::ServerLog log(path, limits);
        for (const auto& line : always) {
            log.write(line, true);
        }
        for (int i = 0; i < 500; ++i) {
            log.write("request " + std::to_string(i) + " unanswered " + std::string(i % 37, 'x'));
            EXPECT_LE(pf::FileUtil::readFile(path).value_or("").size(), limits.maxBytes) << i;
        }
        EXPECT_GT(log.bytesRemoved(), 10000u);
    }
    return linesOf(path);
}

} // namespace

TEST(ServerLog, LinesOfOneKindAreLimitedPerMinuteAndTheRestCountedWhenItEnds) {
    RestoreClock restore;
    auto clock = pf::FakeClock::install();
    pf::TempHome home;
    const std::string path = home.file("demo_server.log");
    demo::ServerLog log(path);
    ASSERT_TRUE(log.isOpen()) << log.error();
    int wakes = 0;
    log.onPending([&] { ++wakes; });
    const double start = pf::Clock::monotonicTime();

    EXPECT_FALSE(log.nextDue().has_value()) << "nothing pending, nothing to wake for";
    for (int i = 0; i < 8; ++i) {
        log.write("unanswered frame: command " + std::to_string(990 + i) + ", 12 bytes: ");
    }
    log.write("connection 7 closed: 4194400 bytes of replies unread (the bound is 4194304)");
    for (int i = 0; i < 7; ++i) {
        log.write("the state file /s.json: a comment left out: " + std::to_string(i), true);
    }
    EXPECT_EQ(countWith(linesOf(path), "unanswered frame: command"), 5u);
    EXPECT_EQ(countWith(linesOf(path), "connection 7 closed"), 1u);
    EXPECT_EQ(countWith(linesOf(path), "a comment left out"), 7u) << "lines written always are not limited";
    EXPECT_EQ(wakes, 1) << "one wake when a count becomes pending";
    ASSERT_TRUE(log.nextDue().has_value());
    EXPECT_DOUBLE_EQ(*log.nextDue(), start + 60);

    clock->advance(59);
    log.writeDue();
    EXPECT_EQ(countWith(linesOf(path), "more like it"), 0u);
    clock->advance(1);
    log.writeDue();
    auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines.back().rfind("demo_server: unanswered frame: ... and 3 more like it", 0), 0u) << lines.back();
    EXPECT_FALSE(log.nextDue().has_value());

    // A new minute: the kind is written again.
    log.write("unanswered frame: command 5, 12 bytes: ");
    EXPECT_EQ(linesOf(path).back(), "demo_server: unanswered frame: command 5, 12 bytes: ");
}

TEST(ServerLog, TheFileStaysUnderItsBoundTheOlderHalfGoingAtAWholeLine) {
    pf::TempHome home;
    const std::string path = home.file("demo_server.log");
    const auto lines = linesAfterTrims(path);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("demo_server: the log passed 2000 bytes: its older ", 0), 0u) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("demo_server: request ", 0), 0u) << lines[i];
    }
    EXPECT_EQ(lines.back(), "demo_server: request 499 unanswered " + std::string(499 % 37, 'x'));
    EXPECT_GT(lines.size(), 20u) << "the newer half is kept, not emptied";
}

// The lines of the start, written always (a state file set aside, a file removed, the start itself), outlive every
// trim: they follow the line that says what went, in order, and the file stays under its bound.
TEST(ServerLog, TheLinesOfTheStartAreKeptPastEveryTrim) {
    pf::TempHome home;
    const std::string path = home.file("demo_server.log");
    const std::vector<std::string> start = {
        "the state file /s.json could not be read (it holds no JSON object); set aside as /s.json.unreadable-1",
        "the state file /s.json: the file upload-7.mp4 in /s.uploads is named by no upload: removed",
        "app server on 127.0.0.1:1, media on http://127.0.0.1:2; Info keys in /info",
    };
    const auto lines = linesAfterTrims(path, start);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("demo_server: the log passed 2000 bytes: its older ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("but for the 3 lines on the start that follow"), std::string::npos) << lines[0];
    for (std::size_t i = 0; i < start.size(); ++i) {
        EXPECT_EQ(lines[i + 1], "demo_server: " + start[i]);
    }
    EXPECT_EQ(lines[start.size() + 1].rfind("demo_server: request ", 0), 0u) << lines[start.size() + 1];
    EXPECT_EQ(lines.back(), "demo_server: request 499 unanswered " + std::string(499 % 37, 'x'));
}

// Each launch makes the log anew and keeps the former ones, the last launch's as "<log>.1": a start's log (one that
// set the state aside) is still there five launches later, and gone at the sixth; nothing else beside it is touched.
TEST(ServerLog, TheLogsOfTheFiveLaunchesBeforeAreKept) {
    pf::TempHome home;
    const std::string path = home.file("demo_server.log");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.file("demo_server.log.x"), "another file"));
    for (int launch = 1; launch <= 7; ++launch) {
        demo::ServerLog log(path);
        ASSERT_TRUE(log.isOpen()) << log.error();
        log.write("launch " + std::to_string(launch), true);
    }
    EXPECT_EQ(linesOf(path), std::vector<std::string>{"demo_server: launch 7"});
    for (int n = 1; n <= demo::ServerLog::kFormerLogs; ++n) {
        EXPECT_EQ(linesOf(path + "." + std::to_string(n)),
                  std::vector<std::string>{"demo_server: launch " + std::to_string(7 - n)})
            << n;
    }
    EXPECT_FALSE(pf::FileUtil::exists(path + "." + std::to_string(demo::ServerLog::kFormerLogs + 1)));
    EXPECT_EQ(pf::FileUtil::readFile(home.file("demo_server.log.x")), "another file");
}

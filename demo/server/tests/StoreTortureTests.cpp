// demo_server's state under a seeded random sequence of what happens to a running demo: changes (comments, likes,
// follows, publishes with their uploads; long comments that bring the changes to a fold into the snapshot), a
// person's hand (the sqlite3 shell reading, backing up, writing into and checkpointing the database; touch, a copy
// put back with the app closed; the database moved away, removed, another moved in or written over it while the demo
// runs), SIGKILL at any moment (right after a replacement, and inside folds), SIGTERM and restarts. After each start
// the state it loads is read through the app's protocol and its media server: every change answered is there, none
// twice, no change refused; where the database was replaced, the file the log names holds every change answered,
// and the file put at the path is left as it was put there.
// KM_TORTURE_SEEDS (seeds, comma-separated) and KM_TORTURE_STEPS (steps a seed) make a longer run (scripts/torture).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/server/tests/DemoServerProcess.h"
#include "platform/appserving/AppFrame.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/LoopbackConnection.h"

namespace {

using namespace demo_tests;

// The seed's videos commented on, those liked and unliked, and the people followed and unfollowed.
constexpr std::uint32_t kCommented[] = {501, 505, 511};
constexpr std::uint32_t kLiked[] = {501, 503, 505, 507, 511};
constexpr std::uint32_t kFollowed[] = {21, 22, 23, 24, 25, 26};

// What begins the texts and titles of the torture's changes, and those of the other state moved in.
constexpr const char* kMark = "torture-";
constexpr const char* kOtherMark = "other-";

// The numbers in a comma-separated list in the environment variable; `otherwise` when it is not set.
std::vector<unsigned> numbersIn(const char* name, std::vector<unsigned> otherwise) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        return otherwise;
    }
    std::vector<unsigned> numbers;
    std::istringstream list(value);
    for (std::string item; std::getline(list, item, ',');) {
        numbers.push_back(static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 10)));
    }
    return numbers;
}

// What the torture changes, as a state shows it: the torture's comments on each video (and those of another state),
// newest first; who is followed and what liked; the titles of the videos published, newest first; the bytes served
// at each upload path (those the state names).
struct Seen {
    std::map<std::uint32_t, std::vector<std::string>> comments;
    std::set<std::uint32_t> follows;
    std::set<std::uint32_t> likes;
    std::vector<std::string> titles;
    std::map<std::string, std::string> uploads;
    bool operator==(const Seen&) const = default;
};

std::string describe(const Seen& seen) {
    std::ostringstream text;
    for (const auto& [video, texts] : seen.comments) {
        // A long comment by its number and length.
        std::vector<std::string> shown;
        for (const std::string& t : texts) {
            shown.push_back(t.size() > 40 ? t.substr(0, t.find(' ')) + " (" + std::to_string(t.size()) + " bytes)" : t);
        }
        text << "comments on " << video << ": " << ::testing::PrintToString(shown) << "\n";
    }
    text << "follows " << ::testing::PrintToString(seen.follows) << ", likes " << ::testing::PrintToString(seen.likes)
         << "\ntitles " << ::testing::PrintToString(seen.titles) << "\nuploads";
    for (const auto& [path, bytes] : seen.uploads) {
        text << " " << path;
    }
    return text.str();
}

// A change the app sends, and what it makes of the state once answered.
struct Change {
    std::uint32_t command = 0;
    std::string body;
    std::function<void(Seen&)> make;
    std::string text; // the comment's text or the video's title: never seen when the change is refused
    // The body as a failure shows it: a long comment's cut short.
    std::string shown() const { return body.size() > 120 ? body.substr(0, 120) + "..." : body; }
};

// The counts a seed's run closes with.
struct Counts {
    int steps = 0, answered = 0, refused = 0, kills = 0, killsInUploads = 0, folds = 0, killsInFolds = 0, stops = 0,
        starts = 0, replacements = 0, takenAsItsOwn = 0, copiesChecked = 0, reads = 0, backups = 0, touches = 0,
        putBack = 0, checkpoints = 0, joined = 0;
    std::map<std::string, int> replacedBy;       // the replacements of each kind
    std::map<std::string, int> killedRightAfter; // those killed before a change found them
};

struct StoreTorture : DemoServerProcess {
    std::mt19937 random;
    std::string folder, state, other;
    Counts counts;
    int serial = 0; // numbers the texts, paths and runs

    // The state as the model keeps it, the fresh seed's, and the other state's.
    Seen model, seed, otherSeen;
    // The texts and upload paths of changes refused, or cut off by a kill after the state was replaced: never seen.
    std::set<std::string> never;
    std::set<std::string> neverPaths;
    // Every upload path tried, and those cut off by a kill, served whole or not at all.
    std::vector<std::string> paths;
    std::map<std::string, std::string> maybeUploads;
    // Changes under way when a kill came, in the order sent: the state holds the first n of them, for one n.
    std::vector<Change> underWay;
    // What the next start may load instead of the model (and the changes under way): a copy the person put there.
    std::optional<Seen> orElse;
    // A person's `.restore` left in the write-ahead log at the path (a kill before the run copied it in): the state it
    // restored and every change answered, which the database holds. The next start loads the database and sets the
    // log aside, its line saying how to join it (the restore being of a backup taken before changes answered since);
    // joined to a copy of the database as the line says, it gives the restore.
    struct RestoreInTheLog {
        Seen restored, answered;
    };
    std::optional<RestoreInTheLog> restoreInTheLog;

    // The running server, its client and run count.
    std::optional<Run> server;
    std::unique_ptr<pf::FrameClient> client;
    std::uint32_t rid = 0;
    int runs = 0;
    int answeredThisRun = 0;
    bool finished = false; // the seed's steps all taken and its last state checked

    // Backups made with the sqlite3 shell: file, the state it holds, the run and answered count it was made at.
    struct Backup {
        std::string file;
        Seen seen;
        int run = 0;
        int answered = 0;
    };
    std::vector<Backup> backups;

    // A replacement made while the server runs: the file at the path after it (none for rm, mv and a person's
    // writes through SQLite), the state that file holds, where the database was moved, and whether a change has
    // found it yet. A backup of this run's own put back may be the file page for page with the log over it (taken
    // since the last checkpoint): nothing is lost, and the store may take it as its own, without a line; the file
    // at the path then holds every change answered, which the next start checks.
    struct Replacement {
        std::string kind;
        std::optional<std::string> bytes;
        Seen seen;
        std::string movedTo;
        bool found = false;
        bool mayBeItsOwn = false;
    };
    std::optional<Replacement> replaced;

    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); }
    template <typename T, std::size_t N> T pickOf(const T (&values)[N]) { return values[pick(static_cast<int>(N))]; }

    // ---- reading what a server shows
    // What the server shows of what the torture changes (the uploads' files where `withFiles`).
    Seen seenOn(const Run& r, bool withFiles) {
        Seen seen;
        for (std::uint32_t video : kCommented) {
            auto& texts = seen.comments[video];
            for (const auto& row : rowsOf(r.app, 7, "videoId", video, "replyList", 10)) {
                const std::string text = row->textForKey("content");
                if (text.rfind(kMark, 0) == 0 || text.rfind(kOtherMark, 0) == 0) {
                    texts.push_back(text);
                }
            }
        }
        for (const auto& row : rowsOf(r.app, 19, "userId", kAccount, "userList")) {
            const auto user = static_cast<std::uint32_t>(row->longLongForKey("userId"));
            if (std::find(std::begin(kFollowed), std::end(kFollowed), user) != std::end(kFollowed)) {
                seen.follows.insert(user);
            }
        }
        pf::FrameClient reader(r.app);
        for (std::uint32_t video : kLiked) {
            auto reply = reader.ask(60, video, "{\"videoId\":" + std::to_string(video) + "}");
            auto response = reply ? reply->dictionaryForKey("response") : nullptr;
            auto info = response ? response->dictionaryForKey("videoInfo") : nullptr;
            EXPECT_NE(info, nullptr) << jsonOf(reply);
            if (info && info->intForKey("flower_state") == 1) {
                seen.likes.insert(video);
            }
        }
        for (const auto& row : rowsOf(r.app, 6, "userId", kAccount, "videoList")) {
            const std::string title = row->textForKey("title");
            if (title.rfind(kMark, 0) == 0) {
                seen.titles.push_back(title);
            }
        }
        for (const std::string& path : withFiles ? paths : std::vector<std::string>{}) {
            const std::string bytes = get(r.media, path);
            if (!bytes.empty()) {
                seen.uploads[path] = bytes;
            }
        }
        return seen;
    }
    static Seen withoutUploads(Seen seen) {
        seen.uploads.clear();
        return seen;
    }

    // ---- the changes
    std::string next(const char* kind) { return std::string(kMark) + kind + std::to_string(++serial); }
    // A follow or a like of the id made when it is not, undone when it is.
    static Change toggle(const std::set<std::uint32_t>& now, std::uint32_t id, std::set<std::uint32_t> Seen::*in,
                         std::uint32_t make, std::uint32_t undo, const char* key) {
        const bool on = now.count(id) > 0;
        return {on ? undo : make, "{\"" + std::string(key) + "\":" + std::to_string(id) + "}",
                [id, on, in](Seen& s) { on ? (void)(s.*in).erase(id) : (void)(s.*in).insert(id); }, ""};
    }
    // A comment on one of the videos, its text `length` bytes at least (a long one brings the changes to a fold).
    Change comment(std::size_t length = 0) {
        const std::uint32_t video = pickOf(kCommented);
        Change change;
        change.command = 9;
        change.text = next("c");
        if (change.text.size() < length) {
            change.text += " " + std::string(length - change.text.size() - 1, static_cast<char>('a' + pick(26)));
        }
        change.body = commenting(video, change.text);
        change.make = [video, text = change.text](Seen& s) {
            auto& texts = s.comments[video];
            texts.insert(texts.begin(), text);
        };
        return change;
    }
    // A random change on the state `as` (which it makes, so that the next one follows it).
    Change randomChange(Seen& as) {
        Change change;
        switch (pick(3)) {
        case 0:
            change = comment();
            break;
        case 1:
            change = toggle(as.follows, pickOf(kFollowed), &Seen::follows, 12, 13, "friendId");
            break;
        default:
            change = toggle(as.likes, pickOf(kLiked), &Seen::likes, 10, 88, "videoId");
            break;
        }
        change.make(as);
        return change;
    }
    // Whether a reply answers the change as kept; a change refused must be refused because the state was replaced.
    bool kept(const pf::FrameClient::Reply& reply, const Change& change) {
        auto body = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(reply.body));
        auto header = body ? body->dictionaryForKey("response_header") : nullptr;
        const int status = header ? header->intForKey("status") : -1;
        if (status == 0) {
            takenAsItsOwn();
        }
        if (replaced) {
            EXPECT_NE(status, 0) << "a change answered after the state was replaced: " << change.shown();
            EXPECT_EQ(header ? header->textForKey("errorInfo") : "", kReplacedText) << reply.body;
        } else {
            EXPECT_EQ(status, 0) << change.shown() << ": " << reply.body;
        }
        return status == 0;
    }
    // A change answered as kept after a backup of this run's own was put back: the store took the file as its own.
    void takenAsItsOwn() {
        if (replaced && replaced->mayBeItsOwn) {
            replaced.reset();
            ++counts.takenAsItsOwn;
        }
    }
    void answered(const Change& change, bool wasKept) {
        if (wasKept) {
            change.make(model);
            ++counts.answered;
            ++answeredThisRun;
        } else {
            ++counts.refused;
            if (!change.text.empty()) {
                never.insert(change.text);
            }
        }
    }
    std::string frames(const std::vector<Change>& changes) {
        std::string bytes;
        for (const Change& change : changes) {
            bytes += pf::AppFrame::encode(change.command, ++rid, change.body);
        }
        return bytes;
    }
    std::vector<Change> randomChanges(int count) {
        Seen as = model;
        std::vector<Change> changes;
        for (int i = 0; i < count; ++i) {
            changes.push_back(randomChange(as));
        }
        return changes;
    }
    // Changes sent at once, each answered.
    void sendAll(const std::vector<Change>& sent) {
        client->sendRaw(frames(sent));
        for (const Change& change : sent) {
            const auto reply = client->receive();
            ASSERT_NE(reply.command, 0u) << "no reply to " << change.shown();
            answered(change, kept(reply, change));
        }
        if (replaced) {
            replaced->found = true;
        }
    }
    // A few changes sent at once, each answered.
    void changes() { ASSERT_NO_FATAL_FAILURE(sendAll(randomChanges(1 + pick(6)))); }
    // An upload of new bytes, refused once the state was replaced; whether it was kept.
    bool upload(const std::string& path) {
        paths.push_back(path);
        const std::string bytes = "the bytes of " + path;
        const std::string reply = put(server->media, path, bytes);
        const bool kept = reply.rfind("HTTP/1.1 200", 0) == 0;
        if (kept) {
            takenAsItsOwn();
        }
        if (replaced) {
            EXPECT_EQ(reply.rfind("HTTP/1.1 507", 0), 0u)
                << "an upload answered after the state was replaced: " << reply;
            replaced->found = true;
        } else {
            EXPECT_TRUE(kept) << path << ": " << reply;
        }
        answered(Change{0, "", [path, bytes](Seen& s) { s.uploads[path] = bytes; }, ""}, kept);
        if (!kept) {
            neverPaths.insert(path);
        }
        return kept;
    }
    // A clip and its cover uploaded, then published as the app does.
    void publish() {
        const std::string title = next("v");
        const std::string clip = "/up/" + title + ".mp4", cover = "/up/" + title + ".jpg";
        upload(clip);
        upload(cover);
        Change change{24, publishing(*server, title, clip, cover),
                      [title](Seen& s) { s.titles.insert(s.titles.begin(), title); }, title};
        client->send(change.command, ++rid, change.body);
        const auto reply = client->receive();
        ASSERT_NE(reply.command, 0u) << "no reply to the publish of " << title;
        answered(change, kept(reply, change));
    }
    // Changes sent at once, killed (SIGKILL) once a random number of them are answered.
    void killDuringChanges() {
        const std::vector<Change> sent = randomChanges(2 + pick(8));
        const int waitFor = pick(static_cast<int>(sent.size()));
        client->sendRaw(frames(sent));
        for (int i = 0; i < waitFor; ++i) {
            const auto reply = client->receive();
            ASSERT_NE(reply.command, 0u);
            answered(sent[static_cast<std::size_t>(i)], kept(reply, sent[static_cast<std::size_t>(i)]));
        }
        const bool wasReplaced = replaced.has_value();
        end(SIGKILL);
        for (std::size_t i = static_cast<std::size_t>(waitFor); i < sent.size(); ++i) {
            if (wasReplaced) {
                if (!sent[i].text.empty()) {
                    never.insert(sent[i].text);
                }
            } else {
                underWay.push_back(sent[i]);
            }
        }
    }
    // An upload's request sent whole, the server killed without its reply read.
    void killDuringUpload() {
        const std::string path = "/up/" + next("u") + ".mp4";
        paths.push_back(path);
        const std::string bytes = "the bytes of " + path + std::string(static_cast<std::size_t>(pick(200000)), 'x');
        pf::UniqueFd connection = pf::connectLoopback(static_cast<std::uint16_t>(server->media));
        ASSERT_TRUE(connection);
        ASSERT_TRUE(pf::FileUtil::writeAll(connection.get(), "PUT " + path +
                                                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                                                 std::to_string(bytes.size()) + "\r\n\r\n" + bytes));
        const bool wasReplaced = replaced.has_value();
        end(SIGKILL);
        ++counts.killsInUploads;
        if (wasReplaced) {
            neverPaths.insert(path);
        } else {
            maybeUploads[path] = bytes;
        }
    }

    // ---- folds
    // The store folds its changes into the snapshot once they would hold more than it, and at least 1 MB: long
    // comments bring them there. The state is kept below kMostStateBytes, far from the bound of 16 MB (each fold about
    // doubles the snapshot, so a few folds come before it, and more once the state is replaced or a backup put back).
    static constexpr long long kFoldFloor = 1 << 20, kMostStateBytes = 6 << 20, kLongComment = 4000;
    // What the database at the path holds, read with the sqlite3 shell beside the running demo: its snapshot's bytes,
    // its changes and their bytes.
    struct Sizes {
        long long snapshot = 0, changes = 0, changeBytes = 0;
        // The bytes of changes that still come before a fold.
        long long room() const { return std::max(snapshot, kFoldFloor) - changeBytes; }
        long long state() const { return snapshot + changeBytes; }
    };
    Sizes sizesWithTheShell() {
        std::string said;
        EXPECT_EQ(tool({"sqlite3", "-cmd", ".timeout 5000", state,
                        "SELECT ifnull((SELECT length(CAST(text AS BLOB)) FROM snapshot), 0), count(*), "
                        "ifnull(sum(length(CAST(change AS BLOB))), 0) FROM changes"},
                       &said),
                  0)
            << said;
        Sizes sizes;
        EXPECT_EQ(std::sscanf(said.c_str(), "%lld|%lld|%lld", &sizes.snapshot, &sizes.changes, &sizes.changeBytes), 3)
            << said;
        return sizes;
    }
    // Long comments (3,000 to 4,000 bytes, under the comment's bound of 4,096) sent in batches, each answered; a fold
    // they brought (the changes fewer than before and those answered) counted.
    void longComments(int count) {
        const Sizes before = sizesWithTheShell();
        for (int sent = 0; sent < count;) {
            std::vector<Change> batch;
            for (; sent < count && batch.size() < 20; ++sent) {
                batch.push_back(comment(static_cast<std::size_t>(kLongComment - pick(1000))));
            }
            ASSERT_NO_FATAL_FAILURE(sendAll(batch));
        }
        if (sizesWithTheShell().changes < before.changes + count) {
            ++counts.folds;
        }
    }
    void someLongComments() {
        const int count = 10 + pick(60);
        if (sizesWithTheShell().state() + count * kLongComment > kMostStateBytes) {
            ASSERT_NO_FATAL_FAILURE(changes());
        } else {
            ASSERT_NO_FATAL_FAILURE(longComments(count));
        }
    }
    // The bytes the process wrote so far (its write and pwrite calls).
    static long long writtenBy(pid_t pid) {
        const std::string io = read("/proc/" + std::to_string(pid) + "/io");
        const auto at = io.find("wchar: ");
        return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
    }
    // A reply frame read whole from the connection; command 0 when none came.
    static pf::FrameClient::Reply replyOn(int fd) {
        std::string bytes;
        auto fill = [&](std::size_t count) {
            char buffer[4096];
            while (bytes.size() < count) {
                const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
                if (n <= 0) {
                    return false;
                }
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
            return true;
        };
        auto word = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
            }
            return value;
        };
        pf::FrameClient::Reply reply;
        if (!fill(12) || word(0) < 12 || !fill(word(0))) {
            return reply;
        }
        reply.command = word(4);
        reply.rid = word(8);
        reply.body = bytes.substr(12);
        return reply;
    }
    // Long comments up to the brink of a fold, then the change that folds, the server killed once it wrote a chosen
    // number of bytes since it was sent: anywhere in the fold's write of the snapshot into the log and in the
    // checkpoint that copies it into the database, or after the fold when it ended first.
    void killInAFold() {
        Sizes sizes = sizesWithTheShell();
        if (sizes.state() + sizes.room() + 2 * kLongComment > kMostStateBytes) {
            ASSERT_NO_FATAL_FAILURE(changes());
            return;
        }
        while (sizes.room() > 3 * kLongComment) {
            const auto count = static_cast<int>((sizes.room() - 2 * kLongComment) / (kLongComment + 1000));
            ASSERT_NO_FATAL_FAILURE(longComments(std::max(1, count)));
            const Sizes now = sizesWithTheShell();
            if (now.changes < sizes.changes + count) {
                return; // folded before the brink (counted)
            }
            sizes = now;
        }
        // The change that folds: a comment longer than the room left (another when its record fell short).
        for (int tries = 0; tries < 4; ++tries) {
            const Change change = comment(static_cast<std::size_t>(kLongComment));
            const long long target = 1 + static_cast<long long>(pick(static_cast<int>(2 * sizes.state())));
            pf::UniqueFd connection = pf::connectLoopback(server->app);
            ASSERT_TRUE(connection);
            pf::limitReads(connection.get());
            const long long before = writtenBy(server->pid);
            ASSERT_TRUE(
                pf::FileUtil::writeAll(connection.get(), pf::AppFrame::encode(change.command, ++rid, change.body)));
            bool replied = false;
            long long wrote = 0;
            ASSERT_TRUE(pf::waitInRealTime(
                [&] {
                    pollfd ready{connection.get(), POLLIN, 0};
                    replied = ::poll(&ready, 1, 0) > 0;
                    wrote = writtenBy(server->pid) - before;
                    return replied || wrote >= target;
                },
                kSafetyLimit, 0));
            if (!replied) {
                end(SIGKILL);
                underWay.push_back(change);
                // Past what any change but a fold writes (a page or two, and their checkpoint).
                if (wrote >= 128 * 1024) {
                    ++counts.folds;
                    ++counts.killsInFolds;
                }
                return;
            }
            const auto reply = replyOn(connection.get());
            ASSERT_NE(reply.command, 0u) << "no reply to " << change.shown();
            answered(change, kept(reply, change));
            const Sizes now = sizesWithTheShell();
            if (now.changes < sizes.changes + 1) {
                ++counts.folds; // the fold ended first: a kill right after it
                end(SIGKILL);
                return;
            }
            sizes = now;
        }
    }

    // ---- the runs
    void start() {
        ++runs;
        ++counts.starts;
        // The database a person's restore in the log was written on, as the start finds it.
        auto restore = std::exchange(restoreInTheLog, std::nullopt);
        const std::string writtenOn = folder + "/written-on-" + std::to_string(++serial) + ".db";
        if (restore && !read(state + "-wal").empty()) {
            hand({"cp", state, writtenOn});
        } else {
            restore.reset(); // no log left (a stop copied it in, or the person removed it)
        }
        const Run r = run("run-" + std::to_string(runs), state);
        ASSERT_NE(r.app, 0) << read(r.log);
        server = r;
        client = std::make_unique<pf::FrameClient>(r.app);
        answeredThisRun = 0;
        if (restore) {
            ASSERT_NO_FATAL_FAILURE(restoreSetAside(r, *restore, writtenOn));
        }
        ASSERT_NO_FATAL_FAILURE(check(r));
    }
    // The start after a kill that left a person's restore in the log: the database loads with every change answered,
    // and one line names the log set aside, which joined to a copy of the database as the line says gives the
    // restore. A restore SQLite may take up as it is (of a backup taken since the last change) loses nothing.
    void restoreSetAside(const Run& r, const RestoreInTheLog& restore, const std::string& writtenOn) {
        const std::string log = read(r.log);
        const std::string mark = "set aside whole as " + state + ".unjoined-";
        const std::size_t lines = occurrences(log, mark);
        if (lines == 0) {
            EXPECT_TRUE(restore.restored == restore.answered)
                << "a restore in the log taken up over changes answered since it was taken: it holds\n"
                << describe(restore.restored) << "\nthe changes answered:\n"
                << describe(restore.answered) << "\nthe log:\n"
                << log;
            return;
        }
        ASSERT_EQ(lines, 1u) << log;
        model = restore.answered;
        const std::size_t at = log.find(mark) + std::string("set aside whole as ").size();
        const std::string name = log.substr(at, log.find("-wal", at) - at);
        ASSERT_TRUE(pf::FileUtil::exists(name + "-wal")) << log;
        // As the line says: the database copied to the name, opened once with sqlite3.
        hand({"cp", writtenOn, name});
        hand({"sqlite3", name, "PRAGMA quick_check"});
        const Run joined = run("joined-" + std::to_string(++serial), name);
        ASSERT_NE(joined.app, 0) << read(joined.log);
        const Seen seen = seenOn(joined, false);
        EXPECT_TRUE(seen == withoutUploads(restore.restored)) << "the log joined to its database holds:\n"
                                                              << describe(seen) << "\nthe restore:\n"
                                                              << describe(restore.restored);
        stop(joined);
        ++counts.joined;
    }
    // The state the start loaded against the model: the changes under way at a kill, the first few of them; an
    // upload cut off, whole or not at all.
    void check(const Run& r) {
        const std::string log = read(r.log);
        EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot"), std::string::npos) << log;
        Seen seen = seenOn(r, true);
        for (const auto& [path, bytes] : maybeUploads) {
            auto served = seen.uploads.find(path);
            if (served != seen.uploads.end()) {
                EXPECT_EQ(served->second, bytes) << path << " served cut off";
                model.uploads[path] = bytes;
            } else {
                neverPaths.insert(path);
            }
        }
        maybeUploads.clear();
        std::vector<Seen> candidates{model};
        for (const Change& change : underWay) {
            candidates.push_back(candidates.back());
            change.make(candidates.back());
        }
        if (orElse) {
            candidates.push_back(*orElse);
            orElse.reset();
        }
        const auto match = std::find(candidates.begin(), candidates.end(), seen);
        ASSERT_NE(match, candidates.end()) << "the state loaded:\n"
                                           << describe(seen) << "\nthe changes answered:\n"
                                           << describe(model) << "\nand " << underWay.size() << " under way";
        const auto taken = static_cast<std::size_t>(match - candidates.begin());
        for (std::size_t i = 0; i < underWay.size(); ++i) {
            if (i >= taken && !underWay[i].text.empty()) {
                never.insert(underWay[i].text);
            }
        }
        underWay.clear();
        model = *match;
        checkNever(seen);
    }
    // Nothing refused is seen.
    void checkNever(const Seen& seen) {
        for (const auto& [video, texts] : seen.comments) {
            for (const std::string& text : texts) {
                EXPECT_EQ(never.count(text), 0u) << "a comment refused is kept: " << text;
            }
        }
        for (const std::string& title : seen.titles) {
            EXPECT_EQ(never.count(title), 0u) << "a video refused is kept: " << title;
        }
        for (const auto& [path, bytes] : seen.uploads) {
            EXPECT_EQ(neverPaths.count(path), 0u) << "an upload refused is served: " << path;
        }
    }
    // Ends the running server with the signal (SIGTERM: a stop; SIGKILL: a kill).
    void end(int signal) {
        const Run r = *server;
        client.reset();
        server.reset();
        if (signal == SIGKILL) {
            ++counts.kills;
            if (replaced && !replaced->found) {
                ++counts.killedRightAfter[replaced->kind.substr(0, replaced->kind.find(' '))];
            }
            kill(r);
        } else {
            ++counts.stops;
            stop(r);
        }
        if (replaced) {
            ASSERT_NO_FATAL_FAILURE(afterReplacement(r, signal == SIGKILL));
        }
    }

    // ---- a person's hand
    void hand(const std::vector<std::string>& args) {
        std::string said;
        EXPECT_EQ(tool(args, &said), 0) << ::testing::PrintToString(args) << ": " << said;
    }
    void readWithTheShell() {
        std::string said;
        EXPECT_EQ(tool({"sqlite3", state, "SELECT count(*) FROM changes"}, &said), 0) << said;
        EXPECT_FALSE(said.empty() || !std::isdigit(static_cast<unsigned char>(said[0]))) << said;
        ++counts.reads;
    }
    void backUpWithTheShell() {
        const std::string file = folder + "/backup-" + std::to_string(++serial) + ".db";
        hand({"sqlite3", state, ".backup " + file});
        backups.push_back({file, model, runs, answeredThisRun});
        ++counts.backups;
    }
    void touch() {
        hand({"touch", state});
        ++counts.touches;
    }
    // The database replaced while the server runs, in one of the ways a person's hand does it.
    void replace() {
        std::vector<std::string> kinds{"rm", "mv", "moved-in"};
        std::vector<const Backup*> earlier;
        for (const Backup& backup : backups) {
            // A copy that differs from the database now: of another run, or with changes answered since.
            if (answeredThisRun > 0 && (backup.run != runs || backup.answered < answeredThisRun)) {
                earlier.push_back(&backup);
            }
        }
        if (answeredThisRun > 0) {
            kinds.push_back("written-over");
        }
        if (!earlier.empty()) {
            kinds.push_back("copy-written-over");
        }
        Replacement r;
        r.kind = kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))];
        ++counts.replacedBy[r.kind];
        const std::string incoming = folder + "/incoming.db";
        if (r.kind == "rm") {
            hand({"rm", state});
            r.seen = seed;
        } else if (r.kind == "mv") {
            r.movedTo = folder + "/moved-" + std::to_string(++serial) + ".db";
            hand({"mv", state, r.movedTo});
            r.seen = seed;
        } else if (r.kind == "moved-in") {
            hand({"cp", other, incoming});
            hand({"mv", incoming, state});
            r.bytes = read(other);
            r.seen = otherSeen;
        } else if (r.kind == "written-over") {
            hand({"cp", other, state});
            r.bytes = read(other);
            r.seen = otherSeen;
        } else {
            const Backup& backup = *earlier[static_cast<std::size_t>(pick(static_cast<int>(earlier.size())))];
            hand({"cp", backup.file, state});
            r.bytes = read(backup.file);
            r.seen = backup.seen;
            r.mayBeItsOwn = backup.run == runs;
            r.kind +=
                " (a backup of " +
                (backup.run == runs ? "this run's at " + std::to_string(backup.answered) + " of its " +
                                          std::to_string(answeredThisRun) + " changes answered"
                                    : "run " + std::to_string(backup.run) + ", this one " + std::to_string(runs)) +
                ")";
        }
        replaced = r;
        ++counts.replacements;
    }
    // A person's write through SQLite beside the running demo (the shell, as a database browser would): an earlier
    // backup restored over it with .restore, or a row inserted; the store finds another connection's commit as it
    // finds a replacement. The file at the path then holds the person's writes, which the next start loads.
    void writeWithTheShell() {
        Replacement r;
        if (!backups.empty() && pick(2) == 0) {
            const Backup& backup = backups[static_cast<std::size_t>(pick(static_cast<int>(backups.size())))];
            hand({"sqlite3", "-cmd", ".timeout 5000", state, ".restore " + backup.file});
            r.kind = ".restore";
            r.seen = backup.seen;
        } else {
            hand({"sqlite3", "-cmd", ".timeout 5000", state,
                  "INSERT INTO meta(key, value) VALUES ('by hand " + std::to_string(++serial) + "', 'a note')"});
            r.kind = "INSERT";
            r.seen = model;
        }
        ++counts.replacedBy[r.kind];
        replaced = r;
        ++counts.replacements;
    }
    // A person's checkpoint in the shell beside the running demo: it commits nothing, and changes are still taken.
    void checkpointWithTheShell() {
        hand({"sqlite3", "-cmd", ".timeout 5000", state, "PRAGMA wal_checkpoint(TRUNCATE)"});
        ++counts.checkpoints;
    }
    // The run that found its database replaced has ended: the log names the file that holds every change answered,
    // which loads; the file put at the path is as it was put there. The run goes on from one of the two. A kill
    // before any change found it leaves no line: the file put at the path is as it was put there, and the next start
    // loads it (what the run answered is in the file moved away, or was in the file the person removed or wrote
    // over). A backup of this run's own put back that the store took as its own, nothing lost, needs no line: the
    // next start loads every change answered.
    void afterReplacement(const Run& r, bool killed) {
        const Replacement was = *replaced;
        replaced.reset();
        SCOPED_TRACE("replaced: " + was.kind);
        const std::string log = read(r.log);
        const std::string kept = keptIn(log);
        const bool written = !was.movedTo.empty() || was.bytes || was.kind == "rm";
        if (kept.empty() && !was.found && (killed || was.mayBeItsOwn)) {
            EXPECT_EQ(occurrences(log, "while the demo ran"), 0u) << log;
            if (was.bytes) {
                EXPECT_TRUE(read(state) == *was.bytes) << "the file put at the path was changed";
            }
            if (!was.movedTo.empty()) {
                ASSERT_NO_FATAL_FAILURE(checkCopy(was.movedTo));
            }
            if (killed && was.kind == ".restore") {
                restoreInTheLog = RestoreInTheLog{was.seen, model};
            }
            if (killed && was.mayBeItsOwn) {
                orElse = was.seen; // nothing lost (the model), or the person's copy
            } else if (killed) {
                model = was.seen;
            }
            return;
        }
        // A file written over in place may be found as the write of another program, as a person's writes are.
        const std::size_t lines =
            occurrences(log, "the state was moved, removed or replaced while the demo ran: " + state + ": ") +
            occurrences(log, "the state was written by another program while the demo ran: " + state + ": ");
        if ((written && lines != 1) || kept.empty()) {
            // Not found: the run kept its changes where it had them, which the next start checks.
            ADD_FAILURE() << "the database " << was.kind << " while the server ran was not found: no line names "
                          << "the file that holds the changes answered; the log:\n"
                          << log;
            return;
        }
        if (!was.movedTo.empty()) {
            EXPECT_EQ(kept, was.movedTo);
        } else {
            EXPECT_EQ(kept.rfind(state + ".kept-", 0), 0u) << kept;
        }
        if (written) {
            EXPECT_EQ(pf::FileUtil::exists(state), was.bytes.has_value());
            if (was.bytes) {
                EXPECT_TRUE(read(state) == *was.bytes) << "the file put at the path was changed";
            }
            for (const char* suffix : {"-wal", "-shm"}) {
                EXPECT_FALSE(pf::FileUtil::exists(state + suffix)) << suffix << " of the run left at the path";
            }
        }
        ASSERT_NO_FATAL_FAILURE(checkCopy(kept));
        if (pick(2) == 0) {
            // The person puts the file named back in place with the app closed.
            hand({"rm", "-f", state, state + "-wal", state + "-shm"});
            hand({"mv", kept, state});
            ++counts.putBack;
        } else {
            // The next start loads what was put there (or, a kill having come before the run copied a person's
            // restore into the database, every change answered, the restore set aside).
            if (was.kind == ".restore") {
                restoreInTheLog = RestoreInTheLog{was.seen, model};
            }
            model = was.seen;
        }
    }
    // The file named, loaded as it is: every change answered (its uploads' files are in the state's folder).
    void checkCopy(const std::string& file) {
        const Run copy = run("kept-" + std::to_string(++serial), file);
        ASSERT_NE(copy.app, 0) << read(copy.log);
        const Seen seen = seenOn(copy, false);
        EXPECT_EQ(read(copy.log).find("could not be read"), std::string::npos) << read(copy.log);
        EXPECT_TRUE(seen == withoutUploads(model)) << "the file named holds:\n"
                                                   << describe(seen) << "\nthe changes answered:\n"
                                                   << describe(model);
        checkNever(seen);
        stop(copy);
        ++counts.copiesChecked;
    }
    // With the app closed: an earlier backup put back (its log and index removed first, as docs/running.md says).
    void putBackABackup() {
        const Backup& backup = backups[static_cast<std::size_t>(pick(static_cast<int>(backups.size())))];
        hand({"rm", "-f", state + "-wal", state + "-shm"});
        hand({"cp", backup.file, state});
        model = backup.seen;
        ++counts.putBack;
    }

    // Another state, made by a run of its own: the copies moved in and written over the database.
    void makeOther() {
        other = folder + "/other.db";
        const Run r = run("other-" + std::to_string(++serial), other);
        ASSERT_NE(r.app, 0) << read(r.log);
        seed = seenOn(r, true);
        otherSeen = seed;
        pf::FrameClient writer(r.app);
        for (const std::string& text : {std::string(kOtherMark) + "1", std::string(kOtherMark) + "2"}) {
            ASSERT_EQ(status(writer.ask(9, 1, commenting(505, text))), 0);
            otherSeen.comments[505].insert(otherSeen.comments[505].begin(), text);
        }
        ASSERT_EQ(status(writer.ask(12, 2, "{\"friendId\":" + std::to_string(kFollowed[0]) + "}")), 0);
        otherSeen.follows.insert(kFollowed[0]);
        stop(r);
    }

    // What may happen at a step, each with its weight: while the database is the run's, and once it was replaced
    // (changes refused until the run ends).
    using Step = void (StoreTorture::*)();
    struct Weighted {
        int weight;
        Step step;
    };
    void stopServer() { end(SIGTERM); }
    // SIGKILL right after the person's hand, before any change finds it: the file at the path held every change
    // answered between changes.
    void killRightAfter() { end(SIGKILL); }
    static constexpr Weighted kRunning[] = {
        {45, &StoreTorture::changes},
        {10, &StoreTorture::publish},
        {7, &StoreTorture::readWithTheShell},
        {6, &StoreTorture::backUpWithTheShell},
        {3, &StoreTorture::touch},
        {7, &StoreTorture::replace},
        {9, &StoreTorture::killDuringChanges},
        {3, &StoreTorture::killDuringUpload},
        {3, &StoreTorture::writeWithTheShell},
        {3, &StoreTorture::checkpointWithTheShell},
        {6, &StoreTorture::someLongComments},
        {3, &StoreTorture::killInAFold},
        {10, &StoreTorture::stopServer},
    };
    static constexpr Weighted kReplaced[] = {
        {40, &StoreTorture::changes},
        {10, &StoreTorture::publish},
        {15, &StoreTorture::killDuringChanges},
        {15, &StoreTorture::killRightAfter},
        {35, &StoreTorture::stopServer},
    };
    Step pickStep(std::span<const Weighted> steps) {
        int total = 0;
        for (const Weighted& w : steps) {
            total += w.weight;
        }
        int roll = pick(total);
        for (const Weighted& w : steps) {
            if ((roll -= w.weight) < 0) {
                return w.step;
            }
        }
        return steps.back().step;
    }

    // One seed's sequence of `steps`.
    void torture(unsigned seedNumber, int steps) {
        random.seed(seedNumber);
        folder = dir + "/seed-" + std::to_string(seedNumber);
        ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
        state = folder + "/demo_state.db";
        ASSERT_NO_FATAL_FAILURE(makeOther());
        model = seed;
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            ++counts.steps;
            if (!server) {
                if (pick(4) == 0 && !backups.empty()) {
                    putBackABackup();
                } else if (pick(8) == 0 && pf::FileUtil::exists(state)) {
                    touch();
                }
                ASSERT_NO_FATAL_FAILURE(start());
            }
            const Step chosen =
                pickStep(replaced ? std::span<const Weighted>(kReplaced) : std::span<const Weighted>(kRunning));
            ASSERT_NO_FATAL_FAILURE((this->*chosen)());
        }
        // The last state loaded once more.
        if (server) {
            ASSERT_NO_FATAL_FAILURE(end(SIGTERM));
        }
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(end(SIGTERM));
        std::vector<std::string> asides;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
                asides.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(asides, std::vector<std::string>{});
        finished = true;
    }
};

} // namespace

// Seeded random sequences of changes, a person's hand, kills, stops and restarts: every change answered is in the
// state the next start loads or, where the database was replaced, in the file the log names; none twice; none
// refused. The seeds and steps come from KM_TORTURE_SEEDS and KM_TORTURE_STEPS: by default two seeds of 35 steps, whose
// sequences remove the database, move it away and move another in while the server runs (a kill right after two of
// them), write into it with the shell's INSERT and .restore and checkpoint it, and kill the server inside a fold.
TEST_F(StoreTorture, ChangesAPersonsHandKillsAndRestartsLoseAndDoubleNoChangeAnswered) {
    const std::vector<unsigned> seeds = numbersIn("KM_TORTURE_SEEDS", {8u, 14u});
    const auto steps = static_cast<int>(numbersIn("KM_TORTURE_STEPS", {35u}).at(0));
    for (unsigned seedNumber : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seedNumber));
        counts = Counts();
        backups.clear();
        never.clear();
        neverPaths.clear();
        paths.clear();
        maybeUploads.clear();
        underWay.clear();
        orElse.reset();
        restoreInTheLog.reset();
        replaced.reset();
        finished = false;
        torture(seedNumber, steps);
        std::string kinds, killed;
        for (const auto& [kind, times] : counts.replacedBy) {
            kinds += (kinds.empty() ? " (" : ", ") + kind + " " + std::to_string(times);
        }
        kinds += kinds.empty() ? "" : ")";
        for (const auto& [kind, times] : counts.killedRightAfter) {
            killed += (killed.empty() ? "" : ", ") + kind + " " + std::to_string(times);
        }
        std::printf("torture seed %u%s: %d steps, %d changes answered, %d refused, %d kills (%d during uploads), "
                    "%d folds, %d kills inside folds, %d stops, %d starts, %d replacements%s (killed before a change "
                    "found it: %s; %d taken as its own, nothing lost), %d copies checked, %d reads, %d backups, "
                    "%d checkpoints, %d touches, %d copies put back, %d restores set aside and joined\n",
                    seedNumber, finished ? "" : " (FAILED)", counts.steps, counts.answered, counts.refused,
                    counts.kills, counts.killsInUploads, counts.folds, counts.killsInFolds, counts.stops, counts.starts,
                    counts.replacements, kinds.c_str(), killed.empty() ? "none" : killed.c_str(), counts.takenAsItsOwn,
                    counts.copiesChecked, counts.reads, counts.backups, counts.checkpoints, counts.touches,
                    counts.putBack, counts.joined);
        std::fflush(stdout);
        if (!finished && server) {
            // Stopped by a failure: the next seed goes on without its server.
            client.reset();
            kill(*server);
            server.reset();
        }
    }
}

// The demo's state file, over real frames and HTTP on loopback and a real file in a temporary folder: what a person
// did (a follow, a like, a comment, a published video and its uploaded file) is there after the servers stop and
// start again on the same file; the seed's dates keep the shift of the state's first start; a file that cannot be
// read is set aside with one line and the seed is used; a writer killed in the middle of its saves leaves a whole
// state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/state/JournalRecord.h"
#include "demo/state/PageBounds.h"
#include "demo/servers/ServerLog.h"
#include "demo/tests/FaultyDisk.h"
#include "demo/tests/FrameReplies.h"
#include "demo/tests/LoopbackHttp.h"
#include "demo/tests/StateDatabase.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/TempHome.h"

namespace {

using demo::DemoState;
using pf::FrameClient;

constexpr std::uint32_t kEli = 25;
constexpr std::uint32_t kSunrise = 511; // Ann's video, not liked in the seed
constexpr const char* kSignIn = R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})";

using demotest::responseOf;
using demotest::statusOf;

std::string errorInfoOf(const std::shared_ptr<pf::Dictionary>& reply) {
    auto header = reply ? reply->dictionaryForKey("response_header") : nullptr;
    return header ? header->textForKey("errorInfo") : std::string();
}

std::string get(int port, const std::string& path) {
    const std::string reply = demotest::exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (reply.rfind("HTTP/1.1 200", 0) != 0) {
        return {};
    }
    auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

// The cloud store's form upload of the bytes under the key.
std::string upload(int port, const std::string& key, const std::string& bytes) {
    const std::string boundary = "XyZ";
    const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + key +
                             "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" + bytes +
                             "\r\n--" + boundary + "--\r\n";
    return demotest::exchange(port, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
                          "multipart/form-data; boundary=" +
                              boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The video ids of the list under "videoList" in the reply's response, in order.
std::vector<long long> videoIds(const std::shared_ptr<pf::Dictionary>& reply) {
    std::vector<long long> ids;
    auto response = responseOf(reply);
    auto list = response ? response->arrayForKey("videoList") : nullptr;
    for (std::size_t i = 0; list && i < list->count(); ++i) {
        ids.push_back(pf::as<pf::Dictionary>(list->objectAtIndex(i))->longLongForKey("videoId"));
    }
    return ids;
}

// The newest date a reply holds.
std::string newestDate(const pf::Id& value) {
    std::string newest;
    std::function<void(const pf::Id&)> walk = [&](const pf::Id& v) {
        if (auto array = pf::as<pf::Array>(v)) {
            for (const pf::Id& item : *array) walk(item);
        } else if (auto d = pf::as<pf::Dictionary>(v)) {
            newest = std::max(newest, d->textForKey("update_time"));
            for (const auto& [key, child] : d->keyObjectPairs()) walk(child);
        }
    };
    walk(value);
    return newest;
}

// An upload's file in the folder beside the state file, as a former run left it.
void putUploadFile(const std::string& statePath, const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(pf::FileUtil::createDirectories(demo::StateStore::uploadsFolder(statePath)));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(demo::StateStore::uploadsFolder(statePath) + "/" + name, bytes));
}

// How many lines of the log hold the text.
long linesWith(const std::vector<std::string>& log, const std::string& text) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

struct RestoreClock {
    ~RestoreClock() { pf::Clock::setShared(nullptr); }
};

} // namespace

TEST(DemoStateFile, WhatAPersonDidIsThereAfterARestartAndTheDatesKeepTheirShift) {
    RestoreClock restore;
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 5 * 86400);
    const std::string clip = "the published clip's bytes";
    std::string newestBefore;
    double shift = 0;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_EQ(servers.loadError(), "");
        EXPECT_TRUE(servers.stateLog().empty());
        shift = servers.seedShift();
        FrameClient client(servers.appServer.port());
        newestBefore = newestDate(client.ask(60, 1, R"({"videoId":511})"));
        ASSERT_FALSE(newestBefore.empty());
        ASSERT_NE(responseOf(client.ask(12, 2, R"({"friendId":25})")), nullptr);
        ASSERT_NE(responseOf(client.ask(10, 3, R"({"videoId":511})")), nullptr);
        ASSERT_NE(responseOf(client.ask(9, 4, R"({"videoId":505,"content":"Lovely roofs"})")), nullptr);
        ASSERT_NE(upload(servers.mediaServer.port(), "up/clip.mp4", clip).find("200"), std::string::npos);
        auto published = client.ask(24, 5,
                                    R"({"title":"Morning sea","url":")" + servers.mediaURL() +
                                        R"(/up/clip.mp4","frame":3,"pic":"p"})");
        EXPECT_EQ(responseOf(published)->longLongForKey("videoId"), 601);
    }
    // An hour later, on other ports: everything is there, the upload served at the new address.
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 5 * 86400 + 3600);
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_EQ(again.loadError(), "");
    EXPECT_TRUE(again.stateLog().empty());
    EXPECT_EQ(again.seedShift(), shift);
    EXPECT_TRUE(again.state()->follows(kEli));
    EXPECT_TRUE(again.state()->likes(kSunrise));
    EXPECT_EQ(again.publishedVideoIds(), std::vector<std::uint32_t>{601});
    FrameClient client(again.appServer.port());
    EXPECT_EQ(newestDate(client.ask(60, 1, R"({"videoId":511})")), newestBefore)
        << "the seed's dates are where the first start put them";
    auto comments = responseOf(client.ask(7, 2, R"({"videoId":505,"currentPage":1})"))->arrayForKey("replyList");
    ASSERT_TRUE(comments && comments->count() >= 1);
    EXPECT_EQ(pf::as<pf::Dictionary>(comments->objectAtIndex(0))->textForKey("content"), "Lovely roofs");
    auto own = client.ask(6, 3, R"({"userId":7,"currentPage":1,"pageSize":18})");
    ASSERT_FALSE(videoIds(own).empty());
    EXPECT_EQ(videoIds(own).front(), 601);
    auto video = pf::as<pf::Dictionary>(responseOf(own)->arrayForKey("videoList")->objectAtIndex(0));
    EXPECT_EQ(video->textForKey("url"), again.mediaURL() + "/up/clip.mp4");
    EXPECT_EQ(get(again.mediaServer.port(), "/up/clip.mp4"), clip);
    // The next publish takes the next id.
    EXPECT_EQ(responseOf(client.ask(24, 4, R"({"title":"Evening sea","url":"u","frame":0,"pic":"p"})"))
                  ->longLongForKey("videoId"),
              602);
}

// A whole state file that follows Eli, as a run writes it.
std::string wholeStateFollowingEli(const std::string& path) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    FrameClient client(servers.appServer.port());
    if (!responseOf(client.ask(12, 1, R"({"friendId":25})"))) {
        return {};
    }
    return demotest::snapshotIn(path).value_or("");
}

// A state file of an earlier version that cannot be parsed is set aside with one line, and the run starts from the
// seed.
TEST(DemoStateFile, AFileThatCannotBeParsedIsSetAsideWithOneLineAndTheSeedIsUsed) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string whole = wholeStateFollowingEli(path);
    ASSERT_NE(whole.find("\"followed\""), std::string::npos);
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"cut off in the middle", whole.substr(0, whole.size() / 2)},
        {"cut off before its last brace", whole.substr(0, whole.rfind('}'))},
        {"empty", ""},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"a list", "[1,2,3]"},
        {"a later format", R"({"format":2,"seedShift":0,"uploads":[],"state":{"format":1}})"},
        {"no state", R"({"format":1,"seedShift":0,"uploads":[],"state":[]})"},
        {"a state of a later format", R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":2}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(demotest::putFormerState(path, c.contents));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_EQ(servers.loadError(), "");
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(demo::StateStore::formerStatePath(path)), std::string::npos) << log[0];
        ASSERT_NE(servers.setAsidePath(), "");
        EXPECT_NE(log[0].find(servers.setAsidePath()), std::string::npos) << log[0];
        EXPECT_EQ(pf::FileUtil::readFile(servers.setAsidePath()), c.contents);
        // The seed's state, written anew: the next start reads it without a word.
        EXPECT_FALSE(servers.state()->follows(kEli));
        FrameClient client(servers.appServer.port());
        EXPECT_NE(client.ask(1, 1, kSignIn), nullptr);
        demo::DemoServers next(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(next.stateLog().empty());
    }
}

// In a state file of an earlier version that parses, each entry that breaks the state's rules is left out with a line
// of its own (the start's lines of one kind held to the rule of the log: the first few, then their count); everything
// else is taken into the database.
TEST(DemoStateFile, BadEntriesInAFileThatParsesAreLeftOutOneLineEachAndTheRestIsKept) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 86400);
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string bad = R"({"format":1,"seedShift":1e300,"uploads":[{"path":"/a","file":"../x"},)"
                            R"({"path":"/b","file":"upload-0.mp4"}],"state":{"format":1,)"
                            R"("followed":[25,0,"x",-5,4294967296,29],"liked":{"511":1},"blocked":[22],)"
                            R"("charmed":[],"deletedVideos":[],"deletedNotices":[801],)"
                            R"("comments":[{"comments":[{"content":"lost"}]},)"
                            R"({"videoId":505,"comments":[{"content":"Lovely roofs"},7]}],)"
                            R"("account":{"petName":[[["deep"]]],"signature":"Hello","age":"old"},)"
                            R"("profileVideo":{"url":"${MEDIA}/p.mp4","frame":2},)"
                            R"("published":[{"videoId":601,"title":"Sea","url":"u"},{"title":"no id"},)"
                            R"({"videoId":603,"title":"Hills","url":"v","frame":-1}]}})";
    ASSERT_TRUE(demotest::putFormerState(path, bad));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_EQ(servers.loadError(), "");
    EXPECT_EQ(servers.setAsidePath(), "") << "nothing set aside";
    EXPECT_EQ(servers.seedShift(), 86400) << "the first start's shift in place of one out of range";
    const DemoState& state = *servers.state();
    EXPECT_TRUE(state.follows(kEli));
    EXPECT_TRUE(state.follows(29));
    EXPECT_TRUE(state.blocks(22));
    EXPECT_FALSE(state.likes(kSunrise));
    EXPECT_EQ(servers.publishedVideoIds(), (std::vector<std::uint32_t>{601, 603}));
    const std::string kept = state.snapshot();
    for (const char* part : {R"("Lovely roofs")", R"("signature":"Hello")", R"("deletedNotices":[801])",
                             R"("frame":2)", R"("title":"Hills")"}) {
        EXPECT_NE(kept.find(part), std::string::npos) << part << " in " << kept;
    }
    for (const char* part : {"lost", "deep", "old", R"("frame":-1)"}) {
        EXPECT_EQ(kept.find(part), std::string::npos) << part << " in " << kept;
    }
    // One line each: the shift, an upload outside its folder, four ids, the likes, a comment entry, a comment, two
    // account values, a published video, a published video's frame; the first five said, the rest counted. An upload
    // whose file is missing is taken (its file may come back).
    const auto log = servers.stateLog();
    ASSERT_EQ(log.size(), 1u + demo::ServerLogLimits().perKind + 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(linesWith(log, "the state of an earlier version is taken into the database: "), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("left out") != std::string::npos &&
                                       line.find("more like it") == std::string::npos;
                            }),
              static_cast<long>(demo::ServerLogLimits().perKind));
    EXPECT_EQ(linesWith(log, ": ... and 8 more like it"), 1) << ::testing::PrintToString(log);
    for (const std::string& line : log) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    EXPECT_EQ(servers.uploadedPaths(), std::vector<std::string>{"/b"});
}

// Every database set aside keeps its own name: two unreadable starts in one second leave two copies.
TEST(DemoStateFile, EachFileSetAsideKeepsItsOwnTimeStampedName) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 0.25);
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    std::vector<std::string> asides;
    for (const char* contents : {"the first unreadable state", "the second", "the third"}) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, contents));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        asides.push_back(servers.setAsidePath());
        ASSERT_EQ(servers.stateLog().size(), 1u);
        EXPECT_NE(servers.stateLog()[0].find(asides.back()), std::string::npos);
    }
    EXPECT_EQ(asides[0], path + ".unreadable-20140101T000000Z");
    EXPECT_EQ(asides[1], path + ".unreadable-20140101T000000Z-2");
    EXPECT_EQ(asides[2], path + ".unreadable-20140101T000000Z-3");
    EXPECT_EQ(pf::FileUtil::readFile(asides[0]), "the first unreadable state");
    EXPECT_EQ(pf::FileUtil::readFile(asides[1]), "the second");
    EXPECT_EQ(pf::FileUtil::readFile(asides[2]), "the third");
}

// A state file of an earlier version larger than a state can grow (a whole state padded past the bound) is set aside
// unread; so is a database path that is not a regular file (a pipe would block the read for ever).
TEST(DemoStateFile, AFileTooLargeOrNotARegularFileIsSetAsideUnread) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string whole = wholeStateFollowingEli(path);
    ASSERT_FALSE(whole.empty());
    std::string large = whole;
    large.insert(0, demo::kMaxStateFileBytes + 1 - whole.size(), ' ');
    ASSERT_TRUE(demotest::putFormerState(path, large));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_FALSE(servers.state()->follows(kEli));
        ASSERT_EQ(servers.stateLog().size(), 1u);
        EXPECT_NE(servers.stateLog()[0].find("16777217 bytes"), std::string::npos) << servers.stateLog()[0];
        EXPECT_NE(servers.stateLog()[0].find(servers.setAsidePath()), std::string::npos);
        EXPECT_EQ(pf::FileUtil::readFile(servers.setAsidePath()).value_or("").size(), large.size());
    }
    ASSERT_TRUE(pf::FileUtil::remove(path));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_EQ(servers.stateLog().size(), 1u);
    EXPECT_NE(servers.stateLog()[0].find("not a regular file"), std::string::npos) << servers.stateLog()[0];
    EXPECT_NE(servers.setAsidePath(), "");
}



// The state's snapshot with the media server's address as the file writes it, to compare runs on other ports.
std::string portless(const demo::DemoServers& servers) {
    std::string text = servers.state()->snapshot();
    const std::string url = servers.mediaURL();
    for (auto at = text.find(url); at != std::string::npos; at = text.find(url, at)) {
        text.replace(at, url.size(), "${MEDIA}");
    }
    return text;
}

// A petName nested `depth` deep in lists.
std::string nestedName(std::size_t depth) {
    return R"({"userId":7,"petName":)" + std::string(depth - 1, '[') + "\"x\"" + std::string(depth - 1, ']') + "}";
}

// Requests that would change the state, bad and good: a bad one is refused with its reason and changes nothing;
// after every one, the file the server saved loads back equal to the state in memory, nothing left out.
TEST(DemoStateFile, BadRequestsAreRefusedAndEverySavedStateLoadsBackEqual) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string copy = home.file("copy.db");
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    struct Case {
        std::uint32_t command;
        std::string body;
        const char* refusal; // nullptr: taken
    };
    const std::string longText(demo::PageBounds::kComment + 1, 'a');
    // The words of a refusal of a text past its bound.
    auto tooLong = [](const char* key, std::size_t bytes, std::size_t bound) {
        return std::string("This text is too long: ") + key + " takes " + std::to_string(bytes) +
               " bytes as a reply writes it, at most " + std::to_string(bound) +
               ", so that a full page of the lists showing it fits in one reply";
    };
    const std::string contentTooLong = tooLong("content", longText.size(), demo::PageBounds::kComment);
    const std::string petNameTooLong = tooLong("petName", 204, demo::PageBounds::kName);
    // Escapes: "\udc00" a lone surrogate (no character), "\ud83d\ude00" a pair (one character, four bytes).
    auto repeated = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string lone = "\\udc00", pair = "\\ud83d\\ude00";
    const Case cases[] = {
        {12, R"({"friendId":25})", nullptr},
        {10, "{}", "The request names no video"},
        {10, R"({"videoId":"511"})", "The request names no video"},
        {10, R"({"videoId":0})", "The request names no video"},
        {10, R"({"videoId":511.5})", "The request names no video"},
        {10, R"({"videoId":99999})", "The video is gone"},
        {10, R"({"videoId":511})", nullptr},
        {14, R"({"friendId":0})", "The request names no user"},
        {14, R"({"friendId":7})", "That is your own account"},
        {14, R"({"friendId":29})", nullptr},
        {70, R"({"receiverId":-5})", "The request names no user"},
        {70, R"({"receiverId":424242})", "Nobody has the number 424242"},
        {70, R"({"receiverId":26})", nullptr},
        {25, R"({"videoId":1099511627776})", "The request names no video"},
        {25, R"({"videoId":511})", "Only your own videos can be deleted"},
        {25, R"({"videoId":703})", nullptr},
        {9, R"({"content":"no video"})", "The request names no video"},
        {9, R"({"videoId":505})", "A value is missing: content"},
        {9, R"({"videoId":505,"content":")" + longText + "\"}", contentTooLong.c_str()},
        {9, R"({"videoId":505,"content":"Lovely roofs \u00e9 ${MEDIA} \\ \"q\""})", nullptr},
        {26, nestedName(510), "The request is nested too deep"},
        {26, nestedName(511), "The request is nested too deep"},
        {26, R"({"userId":7,"petName":["x"]})", "This value is not allowed: petName"},
        {26, R"({"userId":7,"age":1e300})", "This value is not allowed: age"},
        {26, R"({"userId":7,"sex":"2"})", "This value is not allowed: sex"},
        {26, R"({"userId":7,"sex":true})", "This value is not allowed: sex"},
        {26, R"({"userId":7,"age":false})", "This value is not allowed: age"},
        {26, R"({"userId":7,"petName":""})", "This value is not allowed: petName"},
        {26, R"({"userId":7,"petName":")" + repeated(lone, 66) + "ab\"}",
         "This text holds a lone surrogate, which is no character: petName"},
        {26, R"({"userId":7,"signature":")" + repeated(lone, 1333) + "\"}",
         "This text holds a lone surrogate, which is no character: signature"},
        {26, R"({"userId":7,"signature":"a\ud800b"})",
         "This text holds a lone surrogate, which is no character: signature"},
        {9, R"({"videoId":505,"content":")" + repeated(lone, 1333) + "\"}",
         "This text holds a lone surrogate, which is no character: content"},
        {24, R"({"title":"x\udfff","url":"u","frame":3,"pic":"p"})",
         "This text holds a lone surrogate, which is no character: title"},
        {26, R"({"userId":7,"petName":")" + repeated(pair, 51) + "\"}", petNameTooLong.c_str()},
        {26, R"({"userId":7,"petName":")" + repeated(pair, 50) + "\"}", nullptr},
        {26, R"({"userId":7,"signature":"\u0000\u001f\u2028\"\\\/\ud83d\ude00"})", nullptr},
        {9, R"({"videoId":505,"content":"\u00e9\t\n)" + repeated(pair, 999) + "\"}", nullptr},
        {26, R"({"userId":7,"age":31,"sex":2,"petName":"Kay","signature":"Hi","backgroundUrl":"x"})", nullptr},
        {34, R"({"invisible":2,"video_invisible":0})", "This value is not allowed: invisible"},
        {34, R"({"invisible":1,"video_invisible":true})", "This value is not allowed: video_invisible"},
        {34, R"({"invisible":1,"video_invisible":0})", nullptr},
        {81, R"({"msg_invisible":1})", nullptr},
        {81, R"({"msg_invisible":false})", nullptr},
        {49, R"({"key":12345})", "The notice is gone"},
        {49, R"({"key":801})", nullptr},
        {66, R"({"url":5,"frame":0})", "This value is not allowed: url"},
        {66, R"({"url":"http://127.0.0.1/p.mp4","frame":true})", "This value is not allowed: frame"},
        {66, R"({"url":"http://127.0.0.1/p.mp4","frame":2})", nullptr},
        {24, R"({"title":"No address","frame":0,"pic":"p"})", "A value is missing: url"},
        {24, R"({"title":"T","url":"u","frame":-1,"pic":"p"})", "This value is not allowed: frame"},
        {24, R"({"title":"Sea","url":"u","frame":3,"pic":"p"})", nullptr},
        {25, R"({"videoId":601})", nullptr},
        {88, R"({"videoId":511})", nullptr},
        {13, R"({"friendId":25})", nullptr},
        {29, R"({"friendId":29})", nullptr},
        {71, R"({"receiverId":26})", nullptr},
        {68, "{}", nullptr},
        {12, "not json", "The request cannot be read"},
        {12, "[25]", "The request cannot be read"},
    };
    std::uint32_t rid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.body.substr(0, 80));
        const std::string before = servers.state()->snapshot();
        auto reply = client.ask(c.command, ++rid, c.body);
        ASSERT_NE(reply, nullptr);
        if (c.refusal) {
            EXPECT_EQ(statusOf(reply), 1);
            EXPECT_EQ(errorInfoOf(reply), c.refusal);
            EXPECT_EQ(servers.state()->snapshot(), before) << "a refused request changes nothing";
        } else {
            EXPECT_EQ(statusOf(reply), 0) << errorInfoOf(reply);
        }
        // Read from a copy made while the servers run, as sqlite3's .backup makes one.
        ASSERT_TRUE(demotest::backUp(path, copy));
        demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, copy);
        EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
        EXPECT_EQ(portless(again), portless(servers));
    }
    // What the good ones did is there.
    EXPECT_FALSE(servers.state()->follows(kEli));
    EXPECT_TRUE(servers.state()->likes(kSunrise) == false);
    EXPECT_NE(portless(servers).find(R"("petName":"Kay")"), std::string::npos);
    EXPECT_NE(portless(servers).find("Lovely roofs"), std::string::npos);
}

// A child process that runs `work`, which writes a byte to the descriptor it is given after each step it ends.
struct Writer {
    pid_t child = -1;
    int told = -1; // the end of the pipe the bytes come from
};
Writer startWriter(const std::function<void(int tell)>& work) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        work(ready[1]);
        ::_exit(1);
    }
    ::close(ready[1]);
    return Writer{child, ready[0]};
}

// Kills the writer (SIGKILL) once `steps` bytes came (with none, awaits it until a kill of its own ends it). The steps
// it told of, those that came after the last one awaited included.
int stepsBeforeAKill(const Writer& writer, int steps) {
    const pid_t child = writer.child;
    int told = 0;
    char byte = 0;
    while ((steps == 0 || told < steps) && ::read(writer.told, &byte, 1) == 1) {
        ++told;
    }
    if (steps > 0) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(writer.told, &byte, 1) == 1) {
        ++told;
    }
    ::close(writer.told);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_GE(told, steps);
    return told;
}

// Runs `work` in a writer and kills it once `steps` bytes came (stepsBeforeAKill).
int stepsBeforeAKill(const std::function<void(int tell)>& work, int steps) {
    return stepsBeforeAKill(startWriter(work), steps);
}

// A writer killed (SIGKILL) in the middle of its saves leaves a state file that reads whole.
TEST(DemoStateFile, AWriterKilledDuringItsSavesLeavesAWholeState) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        stepsBeforeAKill(
            [&](int tell) {
                // A follow of Eli in the state, or none, then nothing but saves, telling the parent after each.
                demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                FrameClient client(servers.appServer.port());
                client.ask(round % 2 ? 12 : 13, 1, R"({"friendId":25})");
                for (;;) {
                    servers.saveState();
                    if (::write(tell, "x", 1) != 1) {
                        return;
                    }
                }
            },
            3 + round);

        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.stateLog().empty());
        EXPECT_EQ(servers.setAsidePath(), "");
        EXPECT_EQ(servers.state()->follows(kEli), round % 2 == 1);
    }
}

// The media server serves regular files inside its folders only: a symbolic link in the uploads folder or the media
// folder that points outside it is not followed.
TEST(DemoStateFile, ALinkOutOfItsFolderIsNotServed) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.file("secret"), "a file outside the folders"));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_NE(upload(servers.mediaServer.port(), "up/a.mp4", "first").find("200"), std::string::npos);
        ASSERT_NE(upload(servers.mediaServer.port(), "up/b.mp4", "second").find("200"), std::string::npos);
    }
    const std::string uploads = demo::StateStore::uploadsFolder(path);
    ASSERT_TRUE(pf::FileUtil::remove(uploads + "/upload-0.mp4"));
    ASSERT_EQ(::symlink(home.file("secret").c_str(), (uploads + "/upload-0.mp4").c_str()), 0);

    const std::string media = home.file("media");
    ASSERT_TRUE(pf::FileUtil::createDirectories(media + "/v"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(media + "/v/own.mp4", "a seed clip"));
    ASSERT_EQ(::symlink(home.file("secret").c_str(), (media + "/v/out.mp4").c_str()), 0);
    ASSERT_EQ(::symlink((media + "/v/own.mp4").c_str(), (media + "/v/alias.mp4").c_str()), 0);

    demo::DemoServers again(KM_DEMO_SEED, media, {}, path);
    const int port = again.mediaServer.port();
    EXPECT_EQ(get(port, "/up/a.mp4"), "");
    EXPECT_EQ(get(port, "/up/b.mp4"), "second");
    EXPECT_EQ(get(port, "/v/own.mp4"), "a seed clip");
    EXPECT_EQ(get(port, "/v/alias.mp4"), "a seed clip"); // a link that stays inside is followed
    EXPECT_EQ(get(port, "/v/out.mp4"), "");
    EXPECT_EQ(get(port, "/v"), ""); // a folder is no file
}

// ---- changes, each a transaction

namespace {

// The numbers N of the comments "change N" the state holds, in the order of its snapshot.
std::vector<int> changesIn(const std::string& snapshot) {
    std::vector<int> numbers;
    const std::string mark = R"("content":"change )";
    for (auto at = snapshot.find(mark); at != std::string::npos; at = snapshot.find(mark, at + 1)) {
        numbers.push_back(std::atoi(snapshot.c_str() + at + mark.size()));
    }
    return numbers;
}

} // namespace






// A writer killed (SIGKILL) while it makes changes, each answered once its record is kept, leaves the changes
// answered and at most the one under way, whole: the comments "change 0" to "change N" without a gap, none twice.
TEST(DemoStateStore, AWriterKilledWhileItMakesChangesLeavesEveryChangeAnswered) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    int answered = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        answered += stepsBeforeAKill(
            [&](int tell) {
                demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                FrameClient client(servers.appServer.port());
                for (int n = answered;; ++n) {
                    const std::string body = R"({"videoId":505,"content":"change )" + std::to_string(n) + "\"}";
                    if (statusOf(client.ask(9, static_cast<std::uint32_t>(n + 1), body)) != 0 ||
                        ::write(tell, "x", 1) != 1) {
                        return;
                    }
                }
            },
            5 + 3 * round);

        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
        EXPECT_EQ(servers.setAsidePath(), "");
        std::vector<int> changes = changesIn(servers.state()->snapshot());
        std::reverse(changes.begin(), changes.end()); // oldest first
        ASSERT_GE(changes.size(), static_cast<std::size_t>(answered));
        ASSERT_LE(changes.size(), static_cast<std::size_t>(answered) + 1);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ASSERT_EQ(changes[i], static_cast<int>(i));
        }
        answered = static_cast<int>(changes.size());
    }
}

// A state file of comments, `bytes` long (give or take a few).
std::string stateOfSize(std::size_t bytes) {
    const std::string comment = R"({"content":")" + std::string(3900, 'c') + R"(","update_time":"2014-01-01 00:00:00"})";
    auto stateFile = [](const std::string& comments) {
        demo::StateFile file;
        file.shift = 0;
        file.snapshot = R"({"format":1,"followed":[],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
                        R"("deletedNotices":[],"comments":[{"videoId":505,"comments":[)" +
                        comments + R"(]}],"account":{},"profileVideo":{},"published":[]})";
        return demo::stateFileText(file, "http://127.0.0.1:9");
    };
    const std::size_t frame = stateFile("").size();
    std::string comments = comment;
    // The last comment takes the rest: a few dozen bytes up to a whole one, in the bound of a comment's text.
    while (frame + comments.size() + 1 + comment.size() + 80 < bytes) {
        comments += "," + comment;
    }
    const std::size_t rest = bytes - frame - comments.size();
    comments += R"(,{"content":")" + std::string(rest - 52, 'c') + R"(","update_time":"2014-01-01 00:00:00"})";
    return stateFile(comments);
}

// A state file of comments `room` bytes (give or take a few) short of the bound.
std::string stateNearTheBound(std::size_t room) {
    return stateOfSize(demo::kMaxStateFileBytes - room);
}

// A state file near its bound: a change that would take it past is refused with the reason and a line in the log,
// and changes nothing; one that fits is kept.
TEST(DemoStateStore, AChangeThatWouldPassTheBoundIsRefusedWithALine) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    // 1,000 bytes short of the bound: room for a like, none for a comment.
    constexpr std::size_t kRoom = 1000;
    ASSERT_NEAR(static_cast<double>(stateNearTheBound(kRoom).size()),
                static_cast<double>(demo::kMaxStateFileBytes - kRoom), 8);
    ASSERT_TRUE(demotest::putFormerState(path, stateNearTheBound(kRoom)));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_EQ(servers.stateLog().size(), 1u) << ::testing::PrintToString(servers.stateLog()); // taken in
        FrameClient client(servers.appServer.port());
        auto refused = client.ask(9, 1, R"({"videoId":505,"content":")" + std::string(3000, 'n') + "\"}");
        EXPECT_EQ(statusOf(refused), 1);
        EXPECT_EQ(errorInfoOf(refused), "The change could not be saved: the demo's state is full");
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
        EXPECT_NE(log[1].find("the state is full: " + path), std::string::npos) << log[1];
        EXPECT_EQ(servers.state()->snapshot().find("nnnn"), std::string::npos);
        EXPECT_EQ(statusOf(client.ask(10, 2, R"({"videoId":511})")), 0);
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
    EXPECT_TRUE(again.state()->likes(kSunrise));
    EXPECT_EQ(again.state()->snapshot().find("nnnn"), std::string::npos);
}


// A state file of an earlier version near the bound whose journal's records take it past: every record is taken in,
// and the line on the import says the state is past the bound.
TEST(DemoStateStore, AnImportPastTheBoundSaysSoInItsLine) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(demotest::putFormerState(path, stateNearTheBound(1000)));
    demo::JournalRecord comment{0, R"({"comments":[{"videoId":505,"comments":[{"userId":7,"content":")" +
                                       std::string(3000, 'j') + R"(","update_time":"2014-01-01 00:00:00"}]}]})",
                                {}, std::nullopt, {}};
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(demo::StateStore::formerJournalPath(path),
                                                  demo::journalLine(comment, "http://127.0.0.1:9")));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    const auto log = servers.stateLog();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_NE(log[0].find("1 record(s) of its journal; the state it makes holds "), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(" bytes, past the 16777216 a state can: changes that grow it are refused"),
              std::string::npos)
        << log[0];
    EXPECT_NE(servers.state()->snapshot().find("jjjj"), std::string::npos);
}


// ---- the store's bounds and log

namespace {

constexpr const char* kReplacedText =
    "The change could not be saved: the demo's state was replaced while it ran; restart the app to load it";


// The body of the comment "change N", `padding` bytes long past its words.
std::string changeBody(int n, std::size_t padding = 0) {
    return R"({"videoId":505,"content":"change )" + std::to_string(n) + " " + std::string(padding, 'p') + "\"}";
}

// The comments "change 0" to "change N-1", oldest first, are what the state holds of them, with at most `extra`
// more after them (changes under way when a writer was killed, never answered).
void expectChanges(const demo::DemoState* state, int answered, int extra = 0) {
    std::vector<int> changes = changesIn(state->snapshot());
    std::reverse(changes.begin(), changes.end());
    ASSERT_GE(changes.size(), static_cast<std::size_t>(answered));
    ASSERT_LE(changes.size(), static_cast<std::size_t>(answered + extra));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i], static_cast<int>(i));
    }
}


} // namespace








// A client making changes on a full state has each refused with the reason; the log the store keeps in memory holds
// lines of one kind as the log's file does (a few a minute, the others counted), and never more than a bounded number.
TEST(DemoStateStore, ChangesRefusedWithoutEndKeepTheStoresLogBounded) {
    RestoreClock restore;
    auto clock = pf::FakeClock::install(demo::DemoServers::kSeedTime);
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(demotest::putFormerState(path, stateNearTheBound(1000)));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    FrameClient client(servers.appServer.port());
    std::uint32_t rid = 0;
    auto refuse = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_EQ(errorInfoOf(client.ask(9, ++rid, changeBody(0, 3000))),
                      "The change could not be saved: the demo's state is full");
        }
    };
    ASSERT_EQ(servers.stateLog().size(), 1u) << ::testing::PrintToString(servers.stateLog()); // taken in
    const std::string full = "the state is full: " + path;
    refuse(100);
    auto log = servers.stateLog();
    EXPECT_EQ(log.size(), 1 + demo::ServerLogLimits().perKind) << ::testing::PrintToString(log);
    EXPECT_EQ(linesWith(log, full), static_cast<long>(demo::ServerLogLimits().perKind));
    // The minute over, the next says how many were left out.
    clock->advance(61);
    refuse(1);
    log = servers.stateLog();
    ASSERT_EQ(log.size(), 1 + demo::ServerLogLimits().perKind + 2) << ::testing::PrintToString(log);
    EXPECT_EQ(log[1 + demo::ServerLogLimits().perKind],
              "the state is full: ... and 95 more like it (left out: the log keeps 5 lines of a kind a minute)");
    // Hours of it: the older lines go, and one line says so.
    for (int minute = 0; minute < 50; ++minute) {
        clock->advance(61);
        refuse(6);
    }
    log = servers.stateLog();
    EXPECT_LE(log.size(), 258u);
    EXPECT_EQ(log[1].rfind("the state's log in memory let go of its ", 0), 0u) << log[1];
    EXPECT_EQ(log.back().rfind(full, 0), 0u) << log.back();
}

// An entry left out at load (an upload entry, an id of nobody, a comment and a name with a lone surrogate, a published
// video's value out of range) stays in the file as it was written across every fold, with its line at every start,
// and the upload file it names stays; mended in the file, it is taken.
TEST(DemoStateFile, AnEntryLeftOutStaysInTheFileAcrossFoldsUntilItIsMended) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    putUploadFile(path, "upload-0.mp4", "a clip");
    ASSERT_TRUE(demotest::putState(
        path, R"({"format":1,"mediaURL":"http://127.0.0.1:9","seedShift":0,)"
              R"("uploads":[{"path":"up/a.mp4","file":"upload-0.mp4"}],"state":{"format":1,"followed":[25,424242],)"
              R"("liked":[],"blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],)"
              R"("comments":[{"videoId":505,"comments":[{"content":"hi \ud800"},{"content":"fine"}]}],)"
              R"("account":{"petName":"Demo\ud800","signature":"kept"},"profileVideo":{},)"
              R"("published":[{"videoId":601,"title":"Sea","url":"u","frame":-1}]}})"));
    const char* written[] = {R"({"path":"up/a.mp4","file":"upload-0.mp4"})", "424242", R"("content":"hi \ud800")",
                             R"("petName":"Demo\ud800")", R"("frame":-1)"};
    std::vector<std::string> firstLines;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        firstLines = servers.stateLog();
        EXPECT_EQ(firstLines.size(), 5u) << ::testing::PrintToString(firstLines);
        const std::string idLine =
            "the state " + path + R"(: an id of "followed" (nobody has that number) left out: 424242)";
        EXPECT_NE(std::find(firstLines.begin(), firstLines.end(), idLine), firstLines.end())
            << ::testing::PrintToString(firstLines);
        EXPECT_TRUE(servers.state()->follows(kEli));
        FrameClient client(servers.appServer.port());
        ASSERT_EQ(statusOf(client.ask(12, 1, R"({"friendId":29})")), 0);
        ASSERT_TRUE(servers.saveState());
    }
    std::sort(firstLines.begin(), firstLines.end());
    for (int fold = 1; fold <= 2; ++fold) {
        SCOPED_TRACE("after fold " + std::to_string(fold));
        const std::string text = demotest::snapshotIn(path).value_or("");
        for (const char* entry : written) {
            EXPECT_NE(text.find(entry), std::string::npos) << entry << " in " << text;
        }
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        auto lines = servers.stateLog();
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, firstLines);
        EXPECT_TRUE(servers.state()->follows(29));
        EXPECT_EQ(pf::FileUtil::readFile(demo::StateStore::uploadsFolder(path) + "/upload-0.mp4"), "a clip");
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/a.mp4"), "");
        ASSERT_TRUE(servers.saveState());
    }
    // The upload's path mended where the file keeps it: the next start serves it.
    std::string text = demotest::snapshotIn(path).value_or("");
    const std::string bad = R"("path":"up/a.mp4")";
    ASSERT_NE(text.find(bad), std::string::npos) << text;
    text.replace(text.find(bad), bad.size(), R"("path":"/up/a.mp4")");
    ASSERT_TRUE(demotest::putState(path, text));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_EQ(servers.stateLog().size(), 4u) << ::testing::PrintToString(servers.stateLog());
    EXPECT_EQ(get(servers.mediaServer.port(), "/up/a.mp4"), "a clip");
}

// A lone surrogate, high or low, anywhere in a text leaves out only the entry that holds it, with its line; the rest of
// the file is taken (a pair is a character like any other).
TEST(DemoStateFile, ALoneSurrogateLeavesOutOnlyTheEntryThatHoldsIt) {
    struct Case {
        const char* name;
        std::string account;
        std::string comment;
    };
    const Case cases[] = {
        {"a high one in the account's name", R"("petName":"Demo\ud800")", R"({"content":"hi"})"},
        {"a high one in a comment", R"("petName":"Demo")", R"({"content":"hi \ud800"})"},
        {"a high one before another escape", R"("petName":"Demo")", R"({"content":"hi \ud800\u0041"})"},
        {"a low one in a comment writer's name", R"("petName":"Demo")", R"({"content":"hi","petName":"A\udc00"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        ASSERT_TRUE(demotest::putState(
            path, R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":1,"followed":[25],"liked":[],)"
                  R"("blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],)"
                  R"("comments":[{"videoId":505,"comments":[)" +
                      c.comment + R"(,{"content":"a smile \ud83d\ude00"}]}],"account":{)" + c.account +
                      R"(,"signature":"kept"},"profileVideo":{},"published":[]}})"));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_EQ(servers.setAsidePath(), "");
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_NE(log[0].find("left out"), std::string::npos) << log[0];
        EXPECT_NE(log[0].find("\\ud"), std::string::npos) << log[0];
        EXPECT_TRUE(servers.state()->follows(kEli));
        const std::string kept = servers.state()->snapshot();
        EXPECT_NE(kept.find("a smile \xF0\x9F\x98\x80"), std::string::npos) << kept;
        EXPECT_NE(kept.find(R"("signature":"kept")"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("\xEF\xBF\xBD"), std::string::npos) << kept;
    }
}


// An upload entry the loader leaves out (a path without its leading '/') keeps its file, and the line says so.
TEST(DemoStateFile, AnUploadLeftOutAtLoadKeepsItsFile) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    { demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path); }
    std::string text = demotest::snapshotIn(path).value_or("");
    const std::string none = R"("uploads":[])";
    ASSERT_NE(text.find(none), std::string::npos) << text;
    text.replace(text.find(none), none.size(), R"("uploads":[{"path":"up/a.mp4","file":"upload-0.mp4"}])");
    ASSERT_TRUE(demotest::putState(path, text));
    const std::string file = demo::StateStore::uploadsFolder(path) + "/upload-0.mp4";
    ASSERT_TRUE(pf::FileUtil::createDirectories(demo::StateStore::uploadsFolder(path)));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, "a clip"));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    const auto log = servers.stateLog();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_NE(log[0].find("an upload (any file of the folder it names is kept) left out"), std::string::npos) << log[0];
    EXPECT_EQ(pf::FileUtil::readFile(file), "a clip");
}

// Only the values that hold the demo's own media addresses follow the media server to another port: an upload whose
// path holds the placeholder's text is served after the restart, and a comment holding the media address, or that
// text, comes back as written.
TEST(DemoStateFile, WhatAPersonWroteComesBackAsWrittenOnAnotherPort) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    auto first = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, demo::DemoPorts{}, path);
    const std::string url = first->mediaURL();
    const std::string comment = "link " + url + "1/x, " + url + "/up/y.mp4 and ${MEDIA}/z";
    ASSERT_NE(upload(first->mediaServer.port(), "up/a${MEDIA}b.mp4", "a clip").find("200"), std::string::npos);
    FrameClient client(first->appServer.port());
    ASSERT_EQ(statusOf(client.ask(9, 1, R"({"videoId":505,"content":")" + comment + "\"}")), 0);
    ASSERT_EQ(statusOf(client.ask(24, 2, R"({"title":")" + url + R"(/t","url":")" + url +
                                            R"(/up/a${MEDIA}b.mp4","frame":1,"pic":")" + url + "/up/c.jpg\"}")),
              0);
    // Made while the first holds its port: on another one.
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    first.reset();
    ASSERT_NE(again.mediaURL(), url);
    EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
    EXPECT_EQ(get(again.mediaServer.port(), "/up/a${MEDIA}b.mp4"), "a clip");
    FrameClient next(again.appServer.port());
    auto comments = responseOf(next.ask(7, 1, R"({"videoId":505,"currentPage":1})"))->arrayForKey("replyList");
    ASSERT_TRUE(comments && comments->count() >= 1);
    EXPECT_EQ(pf::as<pf::Dictionary>(comments->objectAtIndex(0))->textForKey("content"), comment);
    auto own = responseOf(next.ask(6, 2, R"({"userId":7,"currentPage":1,"pageSize":18})"))->arrayForKey("videoList");
    ASSERT_TRUE(own && own->count() >= 1);
    auto video = pf::as<pf::Dictionary>(own->objectAtIndex(0));
    EXPECT_EQ(video->textForKey("title"), url + "/t");
    EXPECT_EQ(video->textForKey("url"), again.mediaURL() + "/up/a${MEDIA}b.mp4");
    EXPECT_EQ(video->textForKey("videoPic"), again.mediaURL() + "/up/c.jpg");
}

// A hand-edited state is held to the rules its requests keep: each entry that breaks one is left out with its line,
// the rest kept.
TEST(DemoStateFile, AHandEditedStateIsHeldToTheRequestsRules) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(demotest::putState(
        path, R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":1,"followed":[7,22,25],"liked":[99999,511],)"
              R"("blocked":[7,22],"charmed":[424242,26],"deletedVideos":[511,703],"deletedNotices":[12345,801],)"
              R"("comments":[{"videoId":505,"comments":[{"content":"x\udc00y"},{"content":"fine"}]}],)"
              R"("account":{"petName":"bad\udc00name","signature":"kept"},"profileVideo":{},"published":[]}})"));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    const DemoState& state = *servers.state();
    EXPECT_TRUE(state.follows(kEli));
    EXPECT_FALSE(state.follows(7));
    EXPECT_FALSE(state.follows(22));
    EXPECT_TRUE(state.blocks(22));
    EXPECT_FALSE(state.blocks(7));
    EXPECT_TRUE(state.likes(kSunrise));
    const std::string kept = state.snapshot();
    for (const char* part : {R"("liked":[511])", R"("charmed":[26])", R"("deletedVideos":[703])",
                             R"("deletedNotices":[801])", R"("signature":"kept")", R"("fine")"}) {
        EXPECT_NE(kept.find(part), std::string::npos) << part << " in " << kept;
    }
    EXPECT_EQ(kept.find("petName"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("x\\ufffd"), std::string::npos) << kept;
    // One line each: the account and a black-listed user followed, the account black-listed, an unknown video liked,
    // an unknown user charmed, another's video deleted, an unknown notice, a comment and a name with a lone surrogate;
    // the first five said, the rest counted.
    const auto log = servers.stateLog();
    ASSERT_EQ(log.size(), demo::ServerLogLimits().perKind + 1) << ::testing::PrintToString(log);
    for (std::size_t i = 0; i < demo::ServerLogLimits().perKind; ++i) {
        EXPECT_NE(log[i].find("left out"), std::string::npos) << log[i];
    }
    EXPECT_NE(log.back().find("... and 4 more like it"), std::string::npos) << log.back();
}

// A file of a former run (no media address of its own: the address written as a placeholder wherever it stood, a
// "$" of a person's text as an escape) loads as it was meant: the addresses on this run's port, the texts as written.
TEST(DemoStateFile, AFileOfAFormerRunLoadsAsItWasMeant) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    putUploadFile(path, "upload-0.mp4", "a clip");
    ASSERT_TRUE(demotest::putFormerState(
        path, R"({"format":1,"seedShift":0,"uploads":[{"path":"/up/clip.mp4","file":"upload-0.mp4"}],)"
              R"("state":{"format":1,"followed":[25],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
              R"("deletedNotices":[],"account":{},"profileVideo":{},"published":[{"videoId":601,"title":"Sea \u0024{MEDIA}",)"
              R"("url":"${MEDIA}/up/clip.mp4","frame":1,"videoPic":"${MEDIA}/up/c.jpg"}],)"
              R"("comments":[{"videoId":505,"comments":[{"content":"see ${MEDIA}/x and \u0024{MEDIA}"}]}]}})"));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_EQ(servers.stateLog().size(), 1u) << ::testing::PrintToString(servers.stateLog());
    EXPECT_EQ(servers.stateLog()[0].rfind("the state of an earlier version is taken into the database: ", 0), 0u);
    EXPECT_TRUE(servers.state()->follows(kEli));
    EXPECT_EQ(get(servers.mediaServer.port(), "/up/clip.mp4"), "a clip");
    FrameClient client(servers.appServer.port());
    auto own = responseOf(client.ask(6, 1, R"({"userId":7,"currentPage":1,"pageSize":18})"))->arrayForKey("videoList");
    ASSERT_TRUE(own && own->count() >= 1);
    auto video = pf::as<pf::Dictionary>(own->objectAtIndex(0));
    EXPECT_EQ(video->textForKey("title"), "Sea ${MEDIA}");
    EXPECT_EQ(video->textForKey("url"), servers.mediaURL() + "/up/clip.mp4");
    auto comments = responseOf(client.ask(7, 2, R"({"videoId":505,"currentPage":1})"))->arrayForKey("replyList");
    ASSERT_TRUE(comments && comments->count() >= 1);
    EXPECT_EQ(pf::as<pf::Dictionary>(comments->objectAtIndex(0))->textForKey("content"),
              "see " + servers.mediaURL() + "/x and ${MEDIA}");
}

// ---- a person's hand beside the database, a power cut, a failing disk

namespace {

// A start on the database says nothing and loads the changes "change 0" onwards, `answered` of them.
void expectACleanStart(const std::string& path, int answered) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
    expectChanges(servers.state(), answered);
}

// The comments "change first" to "change last-1", each answered as kept.
void makeChanges(demo::DemoServers& servers, int first, int last) {
    FrameClient client(servers.appServer.port());
    for (int n = first; n < last; ++n) {
        ASSERT_EQ(statusOf(client.ask(9, static_cast<std::uint32_t>(n + 1), changeBody(n))), 0) << n;
    }
}

} // namespace

// Reading the database, a `touch` of it and a copy made while the servers run (as sqlite3's .backup makes one) change
// nothing the demo keeps: every change after them is kept, and the copy loads what was kept when it was made.
TEST(DemoStateStore, ATouchOrACopyOfTheDatabaseChangesNothingKept) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 3);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
        ASSERT_TRUE(demotest::snapshotIn(path));
        ASSERT_TRUE(demotest::backUp(path, home.file("copy.db")));
        makeChanges(servers, 3, 5);
        EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
    expectChanges(again.state(), 5);
    demo::DemoServers copy(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, home.file("copy.db"));
    expectChanges(copy.state(), 3);
}

// Copies a file over another in place, as a person's `cp` does (in a process of its own: a descriptor of the database
// opened and closed in this one would let go of the store's locks on it).
void copyInPlace(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::system(("cp '" + from + "' '" + to + "'").c_str()), 0);
}

// The file a line of the state's log names as holding the state as this run kept it; empty where it names none.
std::string keptFileOf(const std::string& line) {
    const std::string marker = "the state as this run kept it is in ";
    const auto at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

// The store's lines as they come, also those said as its connection ends (after the servers stop).
struct LiveLog {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    void follow(demo::DemoServers& servers) {
        servers.serveBounded([lines = lines, mutex = mutex](const std::string& line) {
            std::lock_guard<std::mutex> lock(*mutex);
            lines->push_back(line);
        });
    }
    std::vector<std::string> stateLines() const {
        std::lock_guard<std::mutex> lock(*mutex);
        std::vector<std::string> state;
        for (const std::string& line : *lines) {
            if (line.rfind("the state", 0) == 0 || line.rfind("whether", 0) == 0) {
                state.push_back(line);
            }
        }
        return state;
    }
};

// A database moved, removed or replaced while the servers run, found at the next change or at the stop when no change
// comes, is left as it is: changes are refused from then on with the reason, one line says so, and every change
// answered is kept in the file it names: the run's own file where it was moved to, else a copy beside it under a
// name of its own. The next start loads what was put at the path, never laying the run's log over it.
TEST(DemoStateStore, ADatabaseReplacedWhileItRunsIsLeftAsItIsAndWhatWasKeptIsWrittenBeside) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& older)> hand;
        int loadsNext;      // the changes the next start finds at the path; -1: no database there
        const char* keptIn; // where the line names what was kept: the moved file, or a copy beside
    };
    const Case cases[] = {
        {"moved away", [](const std::string& path, const std::string&) { ASSERT_EQ(::rename(path.c_str(), (path + ".moved").c_str()), 0); }, -1, ".moved"},
        {"removed", [](const std::string& path, const std::string&) { ASSERT_EQ(::unlink(path.c_str()), 0); }, -1, ".kept-"},
        {"an older copy moved into its place",
         [](const std::string& path, const std::string& older) { ASSERT_EQ(::rename(older.c_str(), path.c_str()), 0); }, 2, ".kept-"},
        {"an older copy written over it in place",
         [](const std::string& path, const std::string& older) { copyInPlace(older, path); }, 2, ".kept-"},
    };
    for (const Case& c : cases) {
        for (const bool atTheStop : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (atTheStop ? ", then the stop" : ", then a change"));
            pf::TempHome home;
            const std::string path = home.file("demo_state.db");
            const std::string older = home.file("older.db");
            {
                demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                makeChanges(servers, 0, 2);
            }
            ASSERT_TRUE(demotest::backUp(path, older));
            LiveLog log;
            {
                demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                log.follow(servers);
                makeChanges(servers, 2, 4);
                c.hand(path, older);
                if (!atTheStop) {
                    FrameClient client(servers.appServer.port());
                    EXPECT_EQ(errorInfoOf(client.ask(9, 10, changeBody(4))), kReplacedText);
                    EXPECT_EQ(errorInfoOf(client.ask(9, 11, changeBody(4))), kReplacedText);
                    EXPECT_NE(upload(servers.mediaServer.port(), "up/late.mp4", "late").find("507"), std::string::npos);
                }
            }
            const auto lines = log.stateLines();
            ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_EQ(lines[0].rfind("the state was moved, removed or replaced while the demo ran: " + path, 0), 0u)
                << lines[0];
            const std::string kept = keptFileOf(lines[0]);
            ASSERT_FALSE(kept.empty()) << lines[0];
            EXPECT_EQ(kept.rfind(path + c.keptIn, 0), 0u) << lines[0];
            // Whole on its own: no log of the run's beside it, nor beside the path.
            for (const char* suffix : {"-wal", "-shm"}) {
                EXPECT_FALSE(pf::FileUtil::exists(path + suffix)) << suffix;
                EXPECT_FALSE(pf::FileUtil::exists(kept + suffix)) << suffix;
            }
            {
                expectACleanStart(kept, 4);
            }
            EXPECT_EQ(pf::FileUtil::exists(path), c.loadsNext >= 0);
            if (c.loadsNext >= 0) {
                demo::DemoServers next(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                EXPECT_TRUE(next.stateLog().empty()) << ::testing::PrintToString(next.stateLog());
                expectChanges(next.state(), c.loadsNext);
            }
        }
    }
}

// An earlier copy of the run's own database put back in place once the store has copied its log into the file (a
// checkpoint) is told apart from the file it replaced: the next change is refused, and every change answered is in
// the copy the line names; nothing is laid over the copy put back.
TEST(DemoStateStore, AnEarlierCopyOfTheSameRunPutBackAfterACheckpointIsFound) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string copy = home.file("copy.db");
    LiveLog log;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        log.follow(servers);
        makeChanges(servers, 0, 3);
        ASSERT_TRUE(servers.saveState()); // a fold, then the checkpoint: the file holds this run's stamp
        copyInPlace(path, copy);
        makeChanges(servers, 3, 30);
        ASSERT_TRUE(servers.saveState()); // the file moves on past the copy
        makeChanges(servers, 30, 32);
        copyInPlace(copy, path);
        FrameClient client(servers.appServer.port());
        EXPECT_EQ(errorInfoOf(client.ask(9, 99, changeBody(32))), kReplacedText);
    }
    const auto lines = log.stateLines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    const std::string kept = keptFileOf(lines[0]);
    ASSERT_FALSE(kept.empty()) << lines[0];
    {
        demo::DemoServers fromKept(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, kept);
        expectChanges(fromKept.state(), 32);
    }
    expectACleanStart(path, 3);
}

// A copy of another run's database put back in place over the running one after as many transactions since the
// database they share (an earlier copy put back between the two runs): its stamp counts as far, under the other
// run's tag, and it is told apart from the run's own file: the next change is refused, every change answered is in
// the copy the line names, and nothing is laid over the copy put back.
TEST(DemoStateStore, ACopyOfAnotherRunAsFarFromTheirSharedDatabaseIsFound) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string shared = home.file("shared.db"), other = home.file("other.db");
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 2);
    }
    copyInPlace(path, shared);
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 2, 5);
    }
    copyInPlace(path, other);
    copyInPlace(shared, path); // put back with the app closed (the stop leaves an empty log)
    LiveLog log;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        log.follow(servers);
        makeChanges(servers, 2, 5); // as many transactions as the other run's
        copyInPlace(other, path);
        FrameClient client(servers.appServer.port());
        EXPECT_EQ(errorInfoOf(client.ask(9, 99, changeBody(5))), kReplacedText);
    }
    const auto lines = log.stateLines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    const std::string kept = keptFileOf(lines[0]);
    ASSERT_FALSE(kept.empty()) << lines[0];
    EXPECT_EQ(pf::FileUtil::readFile(path), pf::FileUtil::readFile(other)) << "the copy put back was changed";
    demo::DemoServers fromKept(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, kept);
    expectChanges(fromKept.state(), 5);
}

// A database that cannot be opened or fails its integrity check is set aside whole, with its write-ahead log, and
// the run starts from the seed.
TEST(DemoStateStore, ADatabaseThatFailsItsCheckIsSetAsideWhole) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 40);
    }
    std::string bytes = pf::FileUtil::readFile(path).value_or("");
    ASSERT_GT(bytes.size(), 3u * 4096);
    // A page of the table's tree overwritten: the file opens, its check fails.
    for (std::size_t at = 4096 + 100; at < 3 * 4096; at += 7) {
        bytes[at] = static_cast<char>(0xA5);
    }
    ASSERT_TRUE(demotest::writeInPlace(path, bytes));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    const auto log = servers.stateLog();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0].rfind("the state could not be read: " + path, 0), 0u) << log[0];
    ASSERT_NE(servers.setAsidePath(), "");
    EXPECT_NE(log[0].find("set aside whole as " + servers.setAsidePath()), std::string::npos) << log[0];
    EXPECT_EQ(pf::FileUtil::readFile(servers.setAsidePath()), bytes);
    expectChanges(servers.state(), 0);
}

namespace {

// Where a power cut comes: at a flush of the database or its log in a start (of a new database, or of one that holds
// changes), in the changes asked of a running store (the first three), or in an end (two changes made before it,
// whose copy into the database a reader beside put off to the end).
enum class CutIn { NewStart, Start, Changes, End };

} // namespace

// A power cut at each flush of the database or its log in a start, in changes and in an end, whatever it leaves of the
// writes and directory entries not yet flushed (each write gone, whole or torn; entries undone), loses no change
// answered as kept, doubles none and brings back none refused: the next start sets nothing aside and its state holds
// every change answered while the power was on, once, in order, and at most the one under way when it went (answered
// after it, as no one would see); none refused with the power on (one in three asked, its flush failing, its bytes on
// the disk all the same). The cuts are counted by the flushes the disk sees, so a change in the order of the store's
// writes moves none of them past what they cut.
TEST(DemoStateStore, APowerCutLosesNoChangeAnswered) {
    std::size_t answered = 0;
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        demotest::FaultyDisk disk(seed);
        std::optional<demo::DemoServers> servers;
        std::vector<int> kept; // the changes the state holds, oldest first
        int next = 0;          // the change asked next
        for (const CutIn in : {CutIn::NewStart, CutIn::Start, CutIn::Changes, CutIn::End}) {
            int cuts = 0;
            // The n-th flush, for each n up to the last the start, the changes or the end makes.
            for (int flush = 1;; ++flush) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", cut in part " + std::to_string(static_cast<int>(in)) +
                             " at flush " + std::to_string(flush));
                ASSERT_LT(flush, 100) << "a part that never ends its flushes";
                if (in == CutIn::NewStart || in == CutIn::Start) {
                    servers.reset();
                    if (in == CutIn::NewStart) {
                        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
                            std::filesystem::remove(path + suffix);
                        }
                        kept.clear();
                    }
                    disk.cutAtFlush(flush);
                    servers.emplace(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, demo::DemoServers::Ports{}, path);
                    if (!disk.isCut()) {
                        disk.cutAtFlush(0);
                        break; // each flush of the start was cut at
                    }
                }
                std::optional<int> underWay;
                FrameClient client(servers->appServer.port());
                auto ask = [&](bool flushFails) {
                    const int n = next++;
                    if (flushFails) {
                        disk.failLogFlushes(1);
                    }
                    const bool taken = statusOf(client.ask(9, static_cast<std::uint32_t>(n + 1), changeBody(n))) == 0;
                    if (disk.isCut()) {
                        underWay = n;
                    } else if (taken) {
                        kept.push_back(n);
                        ++answered;
                    }
                    EXPECT_TRUE(taken || flushFails || underWay) << n;
                };
                if (in == CutIn::End) {
                    // A reader beside puts the copy of the two changes into the database off to the end (each
                    // change's own copy would leave the end nothing to write).
                    sqlite3* reader = nullptr;
                    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
                    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM changes;", nullptr, nullptr, nullptr),
                              SQLITE_OK);
                    ask(false);
                    ask(false);
                    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
                    sqlite3_close_v2(reader);
                    disk.cutAtFlush(flush);
                    servers.reset();
                    if (!disk.isCut()) {
                        disk.cutAtFlush(0);
                        break; // each flush of the end was cut at
                    }
                } else if (in == CutIn::Changes) {
                    disk.cutAtFlush(flush);
                    for (int asked = 0; asked < 3 && !disk.isCut(); ++asked) {
                        ask(asked % 3 == 1);
                    }
                    disk.failNoMore();
                    if (!disk.isCut()) {
                        disk.cutAtFlush(0);
                        break; // each flush of the first three changes was cut at
                    }
                }
                ASSERT_TRUE(disk.isCut());
                ++cuts;
                servers.reset();
                disk.failNoMore();
                disk.restore();
                servers.emplace(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, demo::DemoServers::Ports{}, path);
                EXPECT_EQ(servers->setAsidePath(), "") << ::testing::PrintToString(servers->stateLog());
                std::vector<int> after = changesIn(servers->state()->snapshot());
                std::reverse(after.begin(), after.end());
                std::vector<int> withUnderWay = kept;
                if (underWay) {
                    withUnderWay.push_back(*underWay);
                }
                ASSERT_TRUE(after == kept || after == withUnderWay)
                    << "answered: " << ::testing::PrintToString(kept) << ", under way: " << underWay.value_or(-1)
                    << ", after the cut: " << ::testing::PrintToString(after);
                kept = after;
            }
            EXPECT_GE(cuts, 2) << "seed " << seed << ", part " << static_cast<int>(in) << ": too few flushes cut at";
        }
    }
    EXPECT_GE(answered, 6u);
}

// A change whose commit fails (its flush said to fail, its bytes on the disk all the same) is refused and stays
// refused: a power cut right after it, the next start does not find it; the changes before and after it are kept.
TEST(DemoStateStore, AChangeWhoseCommitFailsStaysRefused) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    demotest::FaultyDisk disk;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 2);
        disk.failLogFlushes(1);
        FrameClient client(servers.appServer.port());
        const auto refused = client.ask(12, 1, R"({"friendId":25})");
        EXPECT_EQ(errorInfoOf(refused), "The change could not be saved: the demo cannot write its state");
        EXPECT_FALSE(servers.state()->follows(kEli));
        ASSERT_EQ(servers.stateLog().size(), 1u) << ::testing::PrintToString(servers.stateLog());
        EXPECT_NE(servers.stateLog()[0].find("cannot be written"), std::string::npos) << servers.stateLog()[0];
        disk.cutAfter(0);
    }
    disk.restore();
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_FALSE(servers.state()->follows(kEli)) << "the refused change stays refused";
        expectChanges(servers.state(), 2);
        makeChanges(servers, 2, 3);
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_FALSE(again.state()->follows(kEli));
    expectChanges(again.state(), 3);
}

// An upload is in its folder under its own name before the transaction that names it commits, and a re-upload to
// the same path takes a new name: the former file stays, served again once a copy of the state that names it is put
// back. A name taken in the folder (by a file a copy of the state names) is passed over, never written over.
TEST(DemoStateStore, AReUploadTakesANewNameAndTheFormerFileStays) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string folder = demo::StateStore::uploadsFolder(path);
    const std::string older = home.file("older.db");
    demotest::FaultyDisk disk;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        const int port = servers.mediaServer.port();
        std::vector<std::string> atCommit;
        disk.onLogFlush([&] {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                atCommit.push_back(entry.path().filename().string());
            }
        });
        ASSERT_NE(upload(port, "up/clip.mp4", "first").find("200"), std::string::npos);
        disk.onLogFlush(nullptr);
        EXPECT_NE(std::find(atCommit.begin(), atCommit.end(), "upload-0.mp4"), atCommit.end())
            << "in place before its commit: " << ::testing::PrintToString(atCommit);
        ASSERT_TRUE(demotest::backUp(path, older));
        // A file of the next name, as another copy of the state may name it.
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder + "/upload-1.mp4", "another copy's"));
        ASSERT_NE(upload(port, "up/clip.mp4", "second").find("200"), std::string::npos);
        EXPECT_EQ(get(port, "/up/clip.mp4"), "second");
    }
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-0.mp4"), "first");
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-1.mp4"), "another copy's");
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-2.mp4"), "second");
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/clip.mp4"), "second");
    }
    ASSERT_EQ(::rename(older.c_str(), path.c_str()), 0);
    demo::DemoServers back(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_EQ(get(back.mediaServer.port(), "/up/clip.mp4"), "first");
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-2.mp4"), "second");
}

// Near the bound a change that fits is kept, one at a time until the room is gone, and one that shrinks the state (an
// unfollow, a cancelled like) is never refused as full; one that does not fit is refused at once with a line.
TEST(DemoStateStore, NearTheBoundAChangeThatFitsOrShrinksTheStateIsKept) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    ASSERT_TRUE(demotest::putFormerState(path, stateNearTheBound(4000)));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    FrameClient client(servers.appServer.port());
    std::uint32_t rid = 0;
    // A long signature and profile video while there is room, for the end.
    ASSERT_EQ(statusOf(client.ask(26, ++rid, R"({"signature":")" + std::string(60, 's') + "\"}")), 0);
    ASSERT_EQ(statusOf(client.ask(66, ++rid, R"({"url":"http://127.0.0.1:9/v/)" + std::string(200, 'v') +
                                                 R"(.mp4","frame":0})")),
              0);
    ASSERT_EQ(statusOf(client.ask(12, ++rid, R"({"friendId":25})")), 0);
    ASSERT_EQ(statusOf(client.ask(10, ++rid, R"({"videoId":511})")), 0);
    ASSERT_EQ(statusOf(client.ask(10, ++rid, R"({"videoId":505})")), 0);
    auto comment = [&](std::size_t bytes) {
        return client.ask(9, ++rid, R"({"videoId":505,"content":")" + std::string(bytes, 'n') + "\"}");
    };
    EXPECT_EQ(errorInfoOf(comment(3990)), "The change could not be saved: the demo's state is full");
    int small = 0;
    while (statusOf(comment(1)) == 0) {
        ++small;
    }
    EXPECT_GE(small, 8) << "small comments are kept while they fit";
    EXPECT_EQ(errorInfoOf(comment(1)), "The change could not be saved: the demo's state is full");
    EXPECT_EQ(statusOf(client.ask(88, ++rid, R"({"videoId":511})")), 0) << "a cancelled like";
    EXPECT_EQ(statusOf(client.ask(13, ++rid, R"({"friendId":25})")), 0) << "an unfollow";
    EXPECT_EQ(statusOf(client.ask(88, ++rid, R"({"videoId":505})")), 0);
    EXPECT_FALSE(servers.state()->follows(kEli));
    EXPECT_FALSE(servers.state()->likes(kSunrise));
    EXPECT_EQ(linesWith(servers.stateLog(), "the state is full: " + path), 3);
    // A profile value made shorter, or a profile video put in place of a longer one, shrinks the state: never refused
    // as full; one made longer is.
    while (statusOf(comment(1)) == 0) {
    }
    // The last few bytes taken by likes (a few bytes each), until one is refused as full.
    for (const std::uint32_t video : {501, 502, 503, 504, 506, 507, 508, 509, 512, 513, 514, 521, 522, 523}) {
        if (errorInfoOf(client.ask(10, ++rid, R"({"videoId":)" + std::to_string(video) + "}")) ==
            "The change could not be saved: the demo's state is full") {
            break;
        }
    }
    EXPECT_EQ(statusOf(client.ask(26, ++rid, R"({"signature":"short"})")), 0) << "a signature made shorter";
    EXPECT_EQ(statusOf(client.ask(66, ++rid, R"({"url":"http://127.0.0.1:9/v/s.mp4","frame":0})")), 0)
        << "a shorter profile video in place of the former";
    while (statusOf(comment(1)) == 0) {
    }
    // A signature as long as it can be grows the state by more than a comment (which holds the short one) takes.
    EXPECT_EQ(errorInfoOf(client.ask(26, ++rid, R"({"signature":")" + std::string(demo::PageBounds::kSignature, 'l') +
                                                    "\"}")),
              "The change could not be saved: the demo's state is full");
}

// A state file of an earlier version and its journal are taken into the database at the first start, whole (the
// entries left out kept, the journal's records past the file made again), and renamed aside with a line.
TEST(DemoStateStore, AFormerStateFileAndItsJournalAreTakenInWholeAndKeptAside) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime);
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string former = demo::StateStore::formerStatePath(path);
    const std::string journal = demo::StateStore::formerJournalPath(path);
    putUploadFile(path, "upload-3.mp4", "a clip");
    const std::string file = R"({"format":1,"mediaURL":"http://127.0.0.1:9","seedShift":0,"uploads":[],)"
                             R"("nextUpload":4,"nextRecord":7,"state":{"format":1,"followed":[25,424242],"liked":[],)"
                             R"("blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],"comments":[],)"
                             R"("account":{},"profileVideo":{},"published":[]}})";
    demo::JournalRecord folded{6, R"({"add":{"followed":[26]}})", {}, std::nullopt, {}};
    demo::JournalRecord follow{7, R"({"add":{"followed":[29]}})", {}, std::nullopt, {}};
    demo::JournalRecord named{8, "", {{"/up/clip.mp4", "upload-3.mp4"}}, 4, {}};
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(former, file));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
        journal, demo::journalLine(folded, "http://127.0.0.1:9") + demo::journalLine(follow, "http://127.0.0.1:9") +
                     demo::journalLine(named, "http://127.0.0.1:9")));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
        EXPECT_NE(log[0].find("424242"), std::string::npos) << log[0];
        EXPECT_EQ(log[1], "the state of an earlier version is taken into the database: " + former +
                              ", 2 record(s) of its journal; the former files are kept as " + former +
                              ".imported-20140101T000000Z and " + journal + ".imported-20140101T000000Z");
        EXPECT_TRUE(servers.state()->follows(kEli));
        EXPECT_TRUE(servers.state()->follows(29));
        EXPECT_FALSE(servers.state()->follows(26)) << "a record the file held already";
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/clip.mp4"), "a clip");
        ASSERT_NE(upload(servers.mediaServer.port(), "up/next.mp4", "next").find("200"), std::string::npos);
    }
    EXPECT_FALSE(pf::FileUtil::exists(former));
    EXPECT_EQ(pf::FileUtil::readFile(former + ".imported-20140101T000000Z"), file);
    EXPECT_TRUE(pf::FileUtil::exists(journal + ".imported-20140101T000000Z"));
    EXPECT_EQ(pf::FileUtil::readFile(demo::StateStore::uploadsFolder(path) + "/upload-4.mp4"), "next");
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    const auto log = again.stateLog();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_NE(log[0].find("424242"), std::string::npos) << log[0];
    EXPECT_TRUE(again.state()->follows(29));
    EXPECT_NE(demotest::snapshotIn(path).value_or("").find("424242"), std::string::npos);
}

// A part of a change no rule names (as a later version may write one) is kept whole in the snapshot, with its line
// at each start, and the rest of the change is made.
TEST(DemoStateStore, AChangesPartNoRuleNamesIsKeptWhole) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    { demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path); }
    const std::string later = R"({"kind":[1,null,{"x":"y"}]})";
    ASSERT_TRUE(demotest::runSql(path, R"(INSERT INTO changes(change) VALUES ('{"add":{"followed":[29],"later":[5]},"later":)" +
                                 later + "}')"));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.state()->follows(29));
        EXPECT_EQ(linesWith(servers.stateLog(), "later"), 2) << ::testing::PrintToString(servers.stateLog());
        const std::string text = demotest::snapshotIn(path).value_or("");
        EXPECT_NE(text.find(R"("change":[{"add":{"later":[5]}},{"later":{"kind":[1,null,)"), std::string::npos) << text;
    }
}

namespace {

// The bytes of the database and its write-ahead log, as a start must leave them when it cannot go on.
std::string filesOf(const std::string& path) {
    // (SQLite makes an empty log and its index beside a database in write-ahead mode as it opens it.)
    return pf::FileUtil::readFile(path).value_or("<none>") + "|" + pf::FileUtil::readFile(path + "-wal").value_or("");
}

// The files beside the database whose names start with `prefix`.
std::vector<std::string> besides(const std::string& path, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// A connection that leaves its write-ahead log behind when it closes, as a run killed after its commits does.
void closeLeavingTheLog(sqlite3* db) {
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db);
}

} // namespace

// A database a start or an import left empty when it was killed before its first commit (a file of no bytes, or one
// in write-ahead mode holding nothing) is taken as new: the former state file beside it is taken in, and nothing is
// said to be unreadable or set aside.
TEST(DemoStateStore, ADatabaseLeftEmptyByAStartKilledBeforeItsFirstCommitIsTakenAsNew) {
    for (const bool walMode : {false, true}) {
        SCOPED_TRACE(walMode ? "in write-ahead mode, nothing in it" : "a file of no bytes");
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        ASSERT_TRUE(demotest::putFormerState(path, R"({"format":1,"mediaURL":"http://127.0.0.1:9","seedShift":0,)"
                                                   R"("uploads":[],"state":{"format":1,"followed":[25],"liked":[],)"
                                                   R"("blocked":[],"charmed":[],"deletedVideos":[],)"
                                                   R"("deletedNotices":[],"comments":[],"account":{},)"
                                                   R"("profileVideo":{},"published":[]}})"));
        if (walMode) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
            closeLeavingTheLog(db);
        } else {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, ""));
        }
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_EQ(servers.loadError(), "");
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[0].rfind("the state of an earlier version is taken into the database", 0), 0u) << log[0];
        EXPECT_TRUE(servers.state()->follows(kEli));
        EXPECT_TRUE(besides(path, "demo_state.db.unreadable").empty());
    }
}

// A setting aside cut off by a kill between its steps (the database under its new name as well, its log still at
// the path or moved already) is finished by the next start: the set-aside name holds the database with its log, the
// path is free, one line says so, and the run starts from the seed.
TEST(DemoStateStore, ASettingAsideCutOffByAKillIsFinishedAtTheNextStart) {
    for (const bool logMoved : {false, true}) {
        SCOPED_TRACE(logMoved ? "its log moved already" : "its log still at the path");
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        const std::string aside = path + ".unreadable-20261217T000000Z";
        // Another program's database, with what it wrote last in its log.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t(x); "
                                   "INSERT INTO t VALUES ('in the log');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        closeLeavingTheLog(db);
        ASSERT_TRUE(pf::FileUtil::exists(path + "-wal"));
        ASSERT_EQ(::link(path.c_str(), aside.c_str()), 0);
        if (logMoved) {
            ASSERT_EQ(::rename((path + "-wal").c_str(), (aside + "-wal").c_str()), 0);
        }
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            ASSERT_EQ(servers.loadError(), "");
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_EQ(log[0], "the state's setting aside, cut off by the end of a former run, is finished: " + path +
                                  " is set aside whole as " + aside + ", starting from the seed");
            EXPECT_EQ(servers.setAsidePath(), aside);
            expectChanges(servers.state(), 0);
        }
        ASSERT_TRUE(pf::FileUtil::exists(aside + "-wal"));
        sqlite3_stmt* row = nullptr;
        ASSERT_EQ(sqlite3_open_v2(aside.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &row, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)), "in the log");
        sqlite3_finalize(row);
        sqlite3_close_v2(db);
    }
}

// A start that meets an error that is not the database's content (another connection's lock past the wait, a disk
// whose writes fail) sets nothing aside and folds nothing: it says why, serves nothing, and leaves the files as they
// were, so that the next start once the fault is gone loads every change.
TEST(DemoStateStore, AStartThatCannotReadOrWriteTheDatabaseSetsNothingAsideAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<std::function<void()>(const std::string& path)> fault; // makes the fault, gives its end
    };
    const Case cases[] = {
        {"another connection holds the database's lock",
         [](const std::string& path) -> std::function<void()> {
             auto* db = new sqlite3*(nullptr);
             EXPECT_EQ(sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(*db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
             return [db] {
                 sqlite3_exec(*db, "ROLLBACK", nullptr, nullptr, nullptr);
                 sqlite3_close_v2(*db);
                 delete db;
             };
         }},
        {"every write fails",
         [](const std::string&) -> std::function<void()> {
             auto disk = std::make_shared<demotest::FaultyDisk>();
             disk->cutAfter(0);
             return [disk]() mutable { disk.reset(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            makeChanges(servers, 0, 5);
        }
        // Changes in the log as well as in the snapshot: written by a run that ended without a close.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            makeChanges(servers, 5, 8);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(pf::FileUtil::exists(path + "-wal"));
        const std::string before = filesOf(path);
        auto end = c.fault(path);
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            EXPECT_NE(servers.stateError(), "");
            EXPECT_EQ(servers.loadError(), servers.stateError());
            EXPECT_EQ(servers.state(), nullptr);
            EXPECT_EQ(servers.setAsidePath(), "");
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_EQ(log[0].rfind("the state " + path + " cannot be", 0), 0u) << log[0];
            EXPECT_NE(log[0].find("nothing was"), std::string::npos) << log[0];
        }
        EXPECT_TRUE(filesOf(path) == before) << "the files changed";
        end();
        EXPECT_TRUE(besides(path, "demo_state.db.unreadable").empty());
        expectACleanStart(path, 8);
    }
}

// A start killed after its import was committed but before the former files were renamed aside: the next start
// renames them with a line and takes nothing of them in again (a comment of theirs is there once).
TEST(DemoStateStore, AnImportCutOffBeforeItsRenamesIsFinishedWithoutTakingItInTwice) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime);
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string former = demo::StateStore::formerStatePath(path);
    const std::string journal = demo::StateStore::formerJournalPath(path);
    const std::string file = R"({"format":1,"mediaURL":"http://127.0.0.1:9","seedShift":0,"uploads":[],)"
                             R"("nextRecord":0,"state":{"format":1,"followed":[25],"liked":[],)"
                             R"("blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],"comments":[],)"
                             R"("account":{},"profileVideo":{},"published":[]}})";
    demo::JournalRecord comment{0, R"({"comments":[{"videoId":505,"comments":[{"userId":7,"content":"change 0",)"
                                   R"("update_time":"2014-01-01 00:00:00"}]}]})",
                                {}, std::nullopt, {}};
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(former, file));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(journal, demo::journalLine(comment, "http://127.0.0.1:9")));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        expectChanges(servers.state(), 1);
    }
    // As the kill left them: the database committed, the former files still under their names.
    ASSERT_EQ(::rename((former + ".imported-20140101T000000Z").c_str(), former.c_str()), 0);
    ASSERT_EQ(::rename((journal + ".imported-20140101T000000Z").c_str(), journal.c_str()), 0);
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    const auto log = again.stateLog();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_EQ(log[0], "the state of an earlier version was taken into the database by a former start: " + former +
                          "; the former files are kept as " + former + ".imported-20140101T000000Z and " + journal +
                          ".imported-20140101T000000Z");
    expectChanges(again.state(), 1);
    EXPECT_FALSE(pf::FileUtil::exists(former));
    EXPECT_FALSE(pf::FileUtil::exists(journal));
}

// A start whose disk fails (full, or a read that fails at any point of the start, the changes' scan included) sets
// nothing aside and folds nothing: it says why and serves nothing, and the next start on a working disk loads every
// change.
TEST(DemoStateStore, AStartOnAFailingDiskSetsNothingAsideAndLosesNothing) {
    using Op = demotest::FaultyDisk::Op;
    struct Case {
        const char* name;
        demotest::FaultyDisk::Fault fault;
    };
    const Case cases[] = {
        {"a full disk", {Op::Write, SQLITE_FULL}},
        {"an I/O error on every read", {Op::Read, SQLITE_IOERR_READ}},
        {"the 3rd read failing", {Op::Read, SQLITE_IOERR_READ, 2, 1}},
        {"the 5th read failing", {Op::Read, SQLITE_IOERR_READ, 4, 1}},
        {"the 7th read failing", {Op::Read, SQLITE_IOERR_READ, 6, 1}},
        {"the 9th read failing", {Op::Read, SQLITE_IOERR_READ, 8, 1}},
        {"the 11th read failing", {Op::Read, SQLITE_IOERR_READ, 10, 1}},
        {"the 13th read failing", {Op::Read, SQLITE_IOERR_READ, 12, 1}},
        {"a lock refused", {Op::Lock, SQLITE_BUSY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            makeChanges(servers, 0, 40);
        }
        const std::string before = filesOf(path);
        {
            demotest::FaultyDisk disk;
            disk.fail(c.fault);
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            EXPECT_NE(servers.stateError(), "");
            EXPECT_EQ(servers.state(), nullptr);
            EXPECT_EQ(servers.setAsidePath(), "");
            EXPECT_EQ(linesWith(servers.stateLog(), "nothing was"), 1) << ::testing::PrintToString(servers.stateLog());
        }
        EXPECT_TRUE(filesOf(path) == before) << "the files changed";
        EXPECT_TRUE(besides(path, "demo_state.db.unreadable").empty());
        expectACleanStart(path, 40);
    }
}

// When the header cannot be read to tell whether the database is still the run's, nothing is called replaced: the
// change is kept (in the run's own log), one line says it could not be told, and the next start loads every change.
TEST(DemoStateStore, AHeaderThatCannotBeReadIsNoReplacement) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    {
        demotest::FaultyDisk disk;
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 3);
        disk.fail({demotest::FaultyDisk::Op::Read, SQLITE_IOERR_READ, 0, 1, SQLITE_OPEN_MAIN_DB});
        makeChanges(servers, 3, 6);
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[0].rfind("whether " + path + " is still the state this run opened cannot be told now", 0), 0u)
            << log[0];
        EXPECT_EQ(servers.setAsidePath(), "");
    }
    expectACleanStart(path, 6);
}

// A database moved away whose run cannot write a thing more (a full disk: neither the checkpoint into the moved file
// nor a copy beside it) still loses nothing, its changes still in its write-ahead log (a reader beside kept them from
// being copied into the file): the log goes beside the moved file, where SQLite takes it up, and the line names it;
// nothing is laid over what is at the path.
TEST(DemoStateStore, WhenNoCopyCanBeWrittenTheLogGoesWithTheMovedFile) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    const std::string moved = home.file("moved.db");
    LiveLog log;
    {
        demotest::FaultyDisk disk;
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        log.follow(servers);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM changes;", nullptr, nullptr, nullptr), SQLITE_OK);
        makeChanges(servers, 0, 4);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(reader);
        ASSERT_GT(pf::FileUtil::readFile(path + "-wal").value_or("").size(), 0u) << "the changes are in the log";
        ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
        disk.fail({demotest::FaultyDisk::Op::Write, SQLITE_FULL, 0, -1, SQLITE_OPEN_MAIN_DB});
        FrameClient client(servers.appServer.port());
        EXPECT_EQ(errorInfoOf(client.ask(9, 10, changeBody(4))), kReplacedText);
    }
    const auto lines = log.stateLines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("its write-ahead log is kept as " + moved + "-wal"), std::string::npos) << lines[0];
    EXPECT_FALSE(pf::FileUtil::exists(path + "-wal"));
    EXPECT_TRUE(besides(path, "demo_state.db.kept").empty());
    demo::DemoServers fromMoved(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, moved);
    expectChanges(fromMoved.state(), 4);
}

// A read that fails (an I/O error) or a damaged page met while the servers run, at a change's checkpoint or at a fold
// asked for: the change that meets it is kept (committed before the checkpoint that read its log), the next is
// refused with the reason and ends the connection, what was answered is kept in a file the log names, every request
// after it is answered, and the end returns. Nothing waits on a lock its own thread holds.
TEST(DemoStateStore, AReadThatFailsWhileItRunsIsAnsweredAndKeepsEveryChangeAnswered) {
    using Op = demotest::FaultyDisk::Op;
    struct Case {
        const char* name;
        int code;
        bool atAFoldAskedFor; // else at a change
        const char* line;
    };
    const Case cases[] = {
        {"an I/O error at a fold asked for", SQLITE_IOERR_READ, true, "the state's database cannot be read: "},
        {"a damaged page at a fold asked for", SQLITE_CORRUPT, true, "the state's database is damaged: "},
        {"an I/O error at a change", SQLITE_IOERR_READ, false, "the state's database cannot be read: "},
        {"a damaged page at a change", SQLITE_CORRUPT, false, "the state's database is damaged: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        demotest::FaultyDisk disk;
        LiveLog log;
        int answered = 0;
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            log.follow(servers);
            FrameClient client(servers.appServer.port());
            makeChanges(servers, 0, 3);
            answered = 3;
            // Reads of the write-ahead log fail from now on: the next checkpoint meets them.
            disk.fail({Op::Read, c.code, 0, -1, SQLITE_OPEN_WAL});
            if (c.atAFoldAskedFor) {
                servers.saveState();
            } else {
                // Comments until one meets the failing read: the copy of its log into the database, at the latest a
                // fold's (past 1 MB of changes).
                while (answered < 1000 &&
                       statusOf(client.ask(9, static_cast<std::uint32_t>(answered + 1),
                                           changeBody(answered, 3900))) == 0) {
                    ++answered;
                }
                ASSERT_LT(answered, 1000) << "no fold met the failing read";
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(errorInfoOf(client.ask(9, static_cast<std::uint32_t>(2000 + i), changeBody(5000))),
                          "The change could not be saved: the demo cannot write its state");
            }
            EXPECT_EQ(statusOf(client.ask(10, 3000, R"({"videoId":511})")), 1) << "a like refused too";
            EXPECT_FALSE(servers.state()->likes(kSunrise));
            EXPECT_EQ(statusOf(client.ask(7, 3001, R"({"videoId":505,"currentPage":1})")), 0) << "reads are answered";
        }
        disk.failNoMore();
        const auto lines = log.stateLines();
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind(c.line + path, 0), 0u) << lines[0];
        const std::string kept = keptFileOf(lines[0]);
        ASSERT_FALSE(kept.empty()) << lines[0];
        EXPECT_EQ(kept.rfind(path + ".kept-", 0), 0u) << kept;
        demo::DemoServers fromKept(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, kept);
        expectChanges(fromKept.state(), answered);
    }
}

// A reader beside the running servers puts the copy of the log into the database off (it is never waited for); a
// person's checkpoint once it is gone copies the run's own transactions into the file, which stays the run's: every
// change is taken, and the next start loads them all. Another connection's commit is found at the next change.
TEST(DemoStateStore, AReadersOrAPersonsCheckpointBesideItIsNoOtherWriterAndACommitIs) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    LiveLog log;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        log.follow(servers);
        makeChanges(servers, 0, 2);
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM changes;", nullptr, nullptr, nullptr), SQLITE_OK);
        makeChanges(servers, 2, 6);
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(reader);
        ASSERT_GT(pf::FileUtil::readFile(path + "-wal").value_or("").size(), 0u) << "the copy was put off";
        ASSERT_TRUE(demotest::runSql(path, "PRAGMA wal_checkpoint"));
        makeChanges(servers, 6, 8);
        EXPECT_TRUE(log.stateLines().empty()) << ::testing::PrintToString(log.stateLines());
        EXPECT_EQ(pf::FileUtil::readFile(path + "-wal").value_or("x"), "") << "the log emptied after a change";
        // A person's commit.
        ASSERT_TRUE(demotest::runSql(path, "INSERT INTO meta(key, value) VALUES ('person', 1)"));
        FrameClient client(servers.appServer.port());
        EXPECT_EQ(errorInfoOf(client.ask(9, 99, changeBody(8))), kReplacedText);
    }
    const auto lines = log.stateLines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("the state was written by another program while the demo ran: " + path + ": ", 0), 0u)
        << lines[0];
    const std::string kept = keptFileOf(lines[0]);
    ASSERT_FALSE(kept.empty()) << lines[0];
    {
        demo::DemoServers fromKept(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, kept);
        expectChanges(fromKept.state(), 8);
    }
    expectACleanStart(path, 8);
}

// A person's write lock beside the running servers (BEGIN IMMEDIATE in the shell): a change waits for it only briefly
// and is refused as one that cannot be written, with nothing written after it (no transaction to void: none began);
// once the lock goes, changes are taken again, and the next start loads every change answered.
TEST(DemoStateStore, APersonsWriteLockBesideRefusesAChangeBrieflyAndVoidsNothing) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 2);
        sqlite3* person = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &person, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(person, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        FrameClient client(servers.appServer.port());
        EXPECT_EQ(errorInfoOf(client.ask(9, 50, changeBody(2))),
                  "The change could not be saved: the demo cannot write its state");
        EXPECT_EQ(statusOf(client.ask(7, 51, R"({"videoId":505,"currentPage":1})")), 0) << "reads are answered";
        sqlite3_exec(person, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(person);
        makeChanges(servers, 2, 4);
        EXPECT_EQ(linesWith(servers.stateLog(), "the state cannot be written"), 1)
            << ::testing::PrintToString(servers.stateLog());
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* voided = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM meta WHERE key = 'voided'", -1, &voided, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(voided), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(voided, 0), 0) << "a transaction written to void one that never began";
    sqlite3_finalize(voided);
    sqlite3_close_v2(db);
    expectACleanStart(path, 4);
}

// The stamps a run commits follow one another, from the database's last on (a change refused by a failing write
// gives its stamp back): a write-ahead log that a reader beside kept from being copied in, left by a kill, is taken up
// as its database's at the next start, with nothing set aside, every change answered loaded and the refused one not.
TEST(DemoStateStore, AKillWhileAReaderPutsTheCheckpointOffLosesNothing) {
    struct Case {
        const char* name;
        bool readerBeforeTheStart; // else after two changes, and a change refused before the last
    };
    const Case cases[] = {{"a change refused, then one kept", false}, {"the run's first changes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.db");
        if (c.readerBeforeTheStart) {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            makeChanges(servers, 0, 2);
        }
        stepsBeforeAKill(
            [&](int tell) {
                // A reader beside (a person's sqlite3 in a read transaction) keeps the log from being copied in.
                sqlite3* reader = nullptr;
                auto read = [&] {
                    return sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                           sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_schema;", nullptr, nullptr,
                                        nullptr) == SQLITE_OK;
                };
                if (c.readerBeforeTheStart && !read()) {
                    return;
                }
                demotest::FaultyDisk disk;
                demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                FrameClient client(servers.appServer.port());
                if (!c.readerBeforeTheStart) {
                    for (int n = 0; n < 2; ++n) {
                        if (statusOf(client.ask(9, static_cast<std::uint32_t>(n + 1), changeBody(n))) != 0) {
                            return;
                        }
                    }
                    disk.fail({demotest::FaultyDisk::Op::Write, SQLITE_FULL, 0, 1, SQLITE_OPEN_WAL});
                    if (!read() || statusOf(client.ask(10, 3, R"({"videoId":511})")) == 0) {
                        return;
                    }
                }
                if (statusOf(client.ask(9, 4, changeBody(2))) != 0 ||
                    pf::FileUtil::readFile(path + "-wal").value_or("").empty() || ::write(tell, "x", 1) != 1) {
                    return;
                }
                for (;;) {
                    ::pause();
                }
            },
            1);
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
        EXPECT_TRUE(besides(path, "demo_state.db.unjoined").empty());
        expectChanges(servers.state(), 3);
        EXPECT_FALSE(servers.state()->likes(kSunrise));
    }
}

// A clean stop copies the run's write-ahead log into the database and empties it through SQLite's own handles, never
// removing it by its path: the log at the path after it is the run's own file, empty, with its index beside it, and
// the next start takes them as nothing to join and loads every change answered.
TEST(DemoStateStore, ACleanStopEmptiesTheRunsOwnLogWhereItLies) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.db");
    struct stat during {};
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        makeChanges(servers, 0, 3);
        ASSERT_EQ(::stat((path + "-wal").c_str(), &during), 0);
    }
    struct stat after {};
    ASSERT_EQ(::stat((path + "-wal").c_str(), &after), 0) << "the log was removed";
    EXPECT_EQ(after.st_ino, during.st_ino);
    EXPECT_EQ(after.st_size, 0);
    EXPECT_TRUE(pf::FileUtil::exists(path + "-shm"));
    expectACleanStart(path, 3);
    EXPECT_TRUE(besides(path, "demo_state.db.").empty());
}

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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demo/fixture/DemoServers.h"
#include "demo/fixture/ServerLog.h"
#include "demo/tests/LoopbackHttp.h"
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

std::shared_ptr<pf::Dictionary> responseOf(const std::shared_ptr<pf::Dictionary>& reply) {
    return reply ? reply->dictionaryForKey("response") : nullptr;
}

int statusOf(const std::shared_ptr<pf::Dictionary>& reply) {
    auto header = reply ? reply->dictionaryForKey("response_header") : nullptr;
    return header ? header->intForKey("status") : -1;
}

std::string errorInfoOf(const std::shared_ptr<pf::Dictionary>& reply) {
    auto header = reply ? reply->dictionaryForKey("response_header") : nullptr;
    return header ? header->textForKey("errorInfo") : std::string();
}

// The follow relations the reply gives the user, one per place it names the user.
std::vector<int> relationsOf(const std::shared_ptr<pf::Dictionary>& reply, std::uint32_t userId) {
    std::vector<int> relations;
    std::function<void(const pf::Id&)> walk = [&](const pf::Id& v) {
        if (auto array = pf::as<pf::Array>(v)) {
            for (const pf::Id& item : *array) walk(item);
        } else if (auto d = pf::as<pf::Dictionary>(v)) {
            if (d->objectForKey("petName") && d->longLongForKey("userId") == userId) {
                relations.push_back(d->intForKey("relation"));
            }
            for (const auto& [key, child] : d->keyObjectPairs()) walk(child);
        }
    };
    walk(reply);
    return relations;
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

struct RestoreClock {
    ~RestoreClock() { pf::Clock::setShared(nullptr); }
};

} // namespace

TEST(DemoStateFile, WhatAPersonDidIsThereAfterARestartAndTheDatesKeepTheirShift) {
    RestoreClock restore;
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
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
    return pf::FileUtil::readFile(path).value_or("");
}

TEST(DemoStateFile, AFileThatCannotBeParsedIsSetAsideWithOneLineAndTheSeedIsUsed) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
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
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, c.contents));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_EQ(servers.loadError(), "");
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find(path), std::string::npos) << log[0];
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

// In a file that parses, each entry that breaks the state's rules is left out with a line of its own; everything
// else is kept.
TEST(DemoStateFile, BadEntriesInAFileThatParsesAreLeftOutOneLineEachAndTheRestIsKept) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 86400);
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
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
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, bad));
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
    // One line each: the shift, two uploads (one outside its folder, one without its file), four ids, the likes,
    // a comment entry, a comment, two account values, a published video, a published video's frame.
    const auto log = servers.stateLog();
    EXPECT_EQ(log.size(), 14u);
    for (const std::string& line : log) {
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_NE(line.find("left out"), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
    std::string all;
    for (const std::string& line : log) {
        all += line + "\n";
    }
    for (const char* entry : {"4294967296", "\"x\"", "-5", "../x", "upload-0.mp4", "\"lost\"", "\"no id\"", "1e+300",
                              "\"old\""}) {
        EXPECT_NE(all.find(entry), std::string::npos) << entry << " in\n" << all;
    }
}

// Every copy set aside keeps its own name: two unreadable starts in one second leave two copies.
TEST(DemoStateFile, EachFileSetAsideKeepsItsOwnTimeStampedName) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 0.25);
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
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

// A file larger than a state can grow (a whole state padded past the bound) is set aside unread; so is a path that
// is not a regular file (a pipe would block the read for ever).
TEST(DemoStateFile, AFileTooLargeOrNotARegularFileIsSetAsideUnread) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string whole = wholeStateFollowingEli(path);
    ASSERT_FALSE(whole.empty());
    std::string large = whole;
    large.insert(0, demo::kMaxStateFileBytes + 1 - whole.size(), ' ');
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, large));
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

// A change the server cannot write (its folder gone, a file in its place) is refused and taken back; the log says
// once that writes fail and once that they work again, and the next change is kept.
TEST(DemoStateFile, AChangeThatCannotBeWrittenIsRefusedAndTakenBack) {
    pf::TempHome home;
    const std::string folder = home.file("state");
    ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
    const std::string path = folder + "/demo_state.json";
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        FrameClient client(servers.appServer.port());
        ASSERT_EQ(statusOf(client.ask(12, 1, R"({"friendId":25})")), 0);
        // The folder moved away and a regular file in its place: no file can be made there, even by root.
        ASSERT_TRUE(pf::FileUtil::move(folder, folder + ".away"));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder, "not a folder"));
        for (const auto& [command, body] : {std::pair<std::uint32_t, const char*>{10, R"({"videoId":511})"},
                                            {12, R"({"friendId":29})"}, {13, R"({"friendId":25})"}}) {
            SCOPED_TRACE(body);
            auto reply = client.ask(command, 2, body);
            EXPECT_EQ(statusOf(reply), 1);
            EXPECT_NE(errorInfoOf(reply).find("could not be saved"), std::string::npos) << errorInfoOf(reply);
        }
        EXPECT_FALSE(servers.state()->likes(kSunrise));
        EXPECT_FALSE(servers.state()->follows(29));
        EXPECT_TRUE(servers.state()->follows(kEli));
        // The lists show the state as it was.
        EXPECT_EQ(relationsOf(client.ask(19, 3, R"({"userId":7,"currentPage":1})"), kEli), std::vector<int>{1});
        ASSERT_EQ(servers.stateLog().size(), 1u);
        EXPECT_NE(servers.stateLog()[0].find("cannot be written"), std::string::npos) << servers.stateLog()[0];
        // The folder back: the next change is kept, and the log says so once.
        ASSERT_TRUE(pf::FileUtil::remove(folder));
        ASSERT_TRUE(pf::FileUtil::move(folder + ".away", folder));
        EXPECT_EQ(statusOf(client.ask(10, 4, R"({"videoId":511})")), 0);
        EXPECT_EQ(statusOf(client.ask(12, 5, R"({"friendId":29})")), 0);
        ASSERT_EQ(servers.stateLog().size(), 2u);
        EXPECT_NE(servers.stateLog()[1].find("written again"), std::string::npos) << servers.stateLog()[1];
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.stateLog().empty());
    EXPECT_TRUE(again.state()->likes(kSunrise));
    EXPECT_TRUE(again.state()->follows(29));
    EXPECT_TRUE(again.state()->follows(kEli));
}

// The log's lines on the state file are of a kind its path does not change (a folder's name with a digit in it):
// under a log that writes one line of a kind a minute, writes failing and working again twice give one line of each
// and a count of each.
TEST(DemoStateFile, TheStateFilesLogLinesAreOfTheirOwnKindWhateverThePath) {
    RestoreClock restore;
    pf::FakeClock::install(demo::DemoServers::kSeedTime + 86400); // the minute of the log's counts does not end
    pf::TempHome home;
    const std::string folder = home.file("run2");
    ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
    const std::string path = folder + "/demo_state.json";
    const std::string logPath = home.file("demo_server.log");
    {
        demo::ServerLogLimits limits;
        limits.perKind = 1;
        demo::ServerLog log(logPath, limits);
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        servers.serveBounded([&log](const std::string& line) { log.write(line); });
        FrameClient client(servers.appServer.port());
        std::uint32_t rid = 0;
        for (const char* friendId : {"25", "29"}) {
            ASSERT_TRUE(pf::FileUtil::move(folder, folder + ".away"));
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder, "not a folder"));
            EXPECT_EQ(statusOf(client.ask(12, ++rid, std::string(R"({"friendId":)") + friendId + "}")), 1);
            ASSERT_TRUE(pf::FileUtil::remove(folder));
            ASSERT_TRUE(pf::FileUtil::move(folder + ".away", folder));
            EXPECT_EQ(statusOf(client.ask(12, ++rid, std::string(R"({"friendId":)") + friendId + "}")), 0);
        }
        ASSERT_EQ(servers.stateLog().size(), 4u) << ::testing::PrintToString(servers.stateLog());
    }
    const std::string text = pf::FileUtil::readFile(logPath).value_or("");
    const std::string left = " more like it (left out: the log keeps 1 lines of a kind a minute)\n";
    const std::string wanted = "demo_server: the state file cannot be written: " + path + " (";
    ASSERT_EQ(text.rfind(wanted, 0), 0u) << text;
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "demo_server: the state file is written again: " + path + ": changes are kept\n" +
                  "demo_server: the state file cannot be written: ... and 1" + left +
                  "demo_server: the state file is written again: ... and 1" + left)
        << text;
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
    const std::string path = home.file("demo_state.json");
    const std::string copy = home.file("copy.json");
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_EQ(servers.loadError(), "");
    FrameClient client(servers.appServer.port());
    struct Case {
        std::uint32_t command;
        std::string body;
        const char* refusal; // nullptr: taken
    };
    const std::string longText(4001, 'a');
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
        {9, R"({"videoId":505,"content":")" + longText + "\"}", "This value is not allowed: content"},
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
        {26, R"({"userId":7,"petName":")" + repeated(pair, 51) + "\"}", "This value is not allowed: petName"},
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
        // Read from a copy: a start on the file itself would fold its journal under the running servers.
        for (const auto& [from, to] : {std::pair(path, copy), std::pair(demo::StateStore::journalPath(path),
                                                                       demo::StateStore::journalPath(copy))}) {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(to, pf::FileUtil::readFile(from).value_or("")));
        }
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
    const std::string path = home.file("demo_state.json");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        stepsBeforeAKill(
            [&](int tell) {
                // A follow of Eli in the state, or none, then nothing but saves, telling the parent every few.
                demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
                FrameClient client(servers.appServer.port());
                client.ask(round % 2 ? 12 : 13, 1, R"({"friendId":25})");
                for (int saves = 1;; ++saves) {
                    servers.saveState();
                    if (saves % 4 == 0 && ::write(tell, "x", 1) != 1) {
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
    const std::string path = home.file("demo_state.json");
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

// ---- the journal of changes beside the state file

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

std::string fileText(const std::string& path) {
    return pf::FileUtil::readFile(path).value_or("");
}

// The state file and its journal as a run that made the changes (command, body) left them before it stopped.
struct Written {
    std::string file, journal;
};
Written writtenAfter(const std::string& path, const std::vector<std::pair<std::uint32_t, std::string>>& changes) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    FrameClient client(servers.appServer.port());
    std::uint32_t rid = 0;
    for (const auto& [command, body] : changes) {
        EXPECT_EQ(statusOf(client.ask(command, ++rid, body)), 0) << body;
    }
    return {fileText(path), fileText(demo::StateStore::journalPath(path))};
}

} // namespace

// A change is one record appended to the journal, the state file left as it is, until the journal would grow past
// the file: then the file is written anew and the journal starts again. At start the journal is folded into the file.
TEST(DemoStateJournal, EachChangeIsARecordAppendedAndTheJournalIsFoldedWhenItGrowsPastTheFileAndAtStart) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    EXPECT_EQ(journal, home.file("demo_state.journal"));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        FrameClient client(servers.appServer.port());
        const std::string file = fileText(path);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(fileText(journal), "");
        ASSERT_EQ(statusOf(client.ask(10, 1, R"({"videoId":511})")), 0);
        EXPECT_EQ(fileText(path), file) << "the state file is not written for a change";
        const std::string one = fileText(journal);
        EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1) << one;
        EXPECT_NE(one.find(R"({"add":{"liked":[511]}})"), std::string::npos) << one;
        // Likes and their cancels until the journal would pass the file: it is folded, and only then.
        std::uint32_t rid = 2;
        while (fileText(path) == file && rid < 200) {
            const std::size_t before = fileText(journal).size();
            ASSERT_EQ(statusOf(client.ask(rid % 2 ? 10 : 88, rid, R"({"videoId":511})")), 0);
            ++rid;
            if (fileText(path) == file) {
                EXPECT_GT(fileText(journal).size(), before);
                EXPECT_LE(fileText(journal).size(), file.size());
            }
        }
        ASSERT_NE(fileText(path), file) << "never folded";
        const std::string restarted = fileText(journal);
        EXPECT_EQ(std::count(restarted.begin(), restarted.end(), '\n'), 1)
            << "the journal starts again with the change that passed it";
        ASSERT_EQ(statusOf(client.ask(9, rid, R"({"videoId":505,"content":"change 0"})")), 0);
        ASSERT_EQ(statusOf(client.ask(12, rid + 1, R"({"friendId":25})")), 0);
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
    EXPECT_TRUE(again.state()->follows(kEli));
    EXPECT_EQ(changesIn(again.state()->snapshot()), std::vector<int>{0});
    // Folded at start: the file holds it all, the journal is empty.
    EXPECT_EQ(fileText(journal), "");
    EXPECT_NE(fileText(path).find("change 0"), std::string::npos);
    EXPECT_NE(fileText(path).find(R"(,25],"liked")"), std::string::npos) << fileText(path);
}

// A write of a record cut off at any byte (a kill in the middle of it) reads as the records before it, the rest said
// to be cut off; a whole journal reads whole. A start on such a journal keeps the records before the cut, says so in
// one line, and the next start is silent.
TEST(DemoStateJournal, ARecordCutOffAnywhereLeavesTheRecordsBeforeItAndIsSaid) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    const auto [file, whole] = writtenAfter(path, {{10, R"({"videoId":511})"}, {12, R"({"friendId":25})"}});
    ASSERT_EQ(std::count(whole.begin(), whole.end(), '\n'), 2) << whole;
    const std::size_t last = whole.find('\n') + 1; // where the second record starts
    const std::string media = "http://127.0.0.1:9";
    for (std::size_t cut = last; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const auto read = demo::readJournal(whole.substr(0, cut), media);
        const bool complete = cut == whole.size();
        ASSERT_EQ(read.records.size(), complete ? 2u : 1u);
        EXPECT_EQ(read.torn, !complete && cut != last);
        EXPECT_EQ(read.problem.empty(), complete || cut == last);
        EXPECT_EQ(read.readBytes, complete ? whole.size() : last);
    }
    const auto read = demo::readJournal(whole, media);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].number + 1, read.records[1].number);
    EXPECT_EQ(read.records[1].change, R"({"add":{"followed":[25]}})");

    for (const std::size_t cut : {last + 1, (last + whole.size()) / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, file));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(journal, whole.substr(0, cut)));
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            EXPECT_FALSE(servers.state()->follows(kEli));
            EXPECT_TRUE(servers.state()->likes(kSunrise));
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_NE(log[0].find(journal + " ends in a record cut off"), std::string::npos) << log[0];
            EXPECT_NE(log[0].find("the 1 record(s) before it are kept"), std::string::npos) << log[0];
            EXPECT_EQ(servers.setAsidePath(), "");
        }
        demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
        EXPECT_FALSE(again.state()->follows(kEli));
        EXPECT_TRUE(again.state()->likes(kSunrise));
    }
}

// A journal that cannot be read whole for any reason but a last record cut off (a damaged record, garbage, a record
// missing, no file of records, no state file to extend) is set aside as it is, with one line: nothing written is
// lost, and the records before the damage are kept.
TEST(DemoStateJournal, ADamagedJournalIsSetAsideWithOneLineAndTheRecordsBeforeTheDamageAreKept) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    const auto [file, whole] =
        writtenAfter(path, {{12, R"({"friendId":25})"}, {10, R"({"videoId":511})"}, {12, R"({"friendId":29})"}});
    const std::size_t second = whole.find('\n') + 1;
    const std::size_t third = whole.find('\n', second) + 1;
    std::string flipped = whole;
    flipped[second + 30] ^= 0x01;
    struct Case {
        const char* name;
        std::string journal; // "/": a folder in its place
        bool stateFile;
        int kept; // how many of the three changes
        const char* said;
    };
    const Case cases[] = {
        {"a byte changed in the second record", flipped, true, 1, "cannot be read past byte"},
        {"garbage after the records", whole + "\x89PNG\r\n\x1a\n", true, 3, "is damaged"},
        {"garbage alone", std::string("\0\0\0\0garbage\n", 12), true, 0, "is damaged"},
        {"the second record missing", whole.substr(0, second) + whole.substr(third), true, 1, "was due"},
        {"a record the file does not lead to", whole.substr(second), true, 0, "past the state file"},
        {"a folder in its place", "/", true, 0, "not a regular file"},
        {"no state file", whole, false, 0, "extends a state file that was not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        std::filesystem::remove_all(journal, error);
        ASSERT_TRUE(c.stateFile ? pf::FileUtil::writeFileAtomically(path, file) : pf::FileUtil::remove(path));
        ASSERT_TRUE(c.journal == "/" ? pf::FileUtil::createDirectories(journal)
                                     : pf::FileUtil::writeFileAtomically(journal, c.journal));
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            ASSERT_EQ(servers.loadError(), "");
            EXPECT_EQ(servers.state()->follows(kEli), c.kept >= 1);
            EXPECT_EQ(servers.state()->likes(kSunrise), c.kept >= 2);
            EXPECT_EQ(servers.state()->follows(29), c.kept >= 3);
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_NE(log[0].find(c.said), std::string::npos) << log[0];
            const std::string aside = " set aside as ";
            const auto named = log[0].find(aside);
            ASSERT_NE(named, std::string::npos) << log[0];
            const std::string asidePath = log[0].substr(named + aside.size());
            EXPECT_EQ(asidePath.rfind(journal + ".unreadable-", 0), 0u) << log[0];
            if (c.journal != "/") {
                EXPECT_EQ(fileText(asidePath), c.journal) << "set aside as it was";
            } else {
                EXPECT_TRUE(pf::FileUtil::isDirectory(asidePath));
            }
            std::filesystem::remove_all(asidePath, error);
            // Changes are kept again from here on.
            FrameClient client(servers.appServer.port());
            EXPECT_EQ(statusOf(client.ask(70, 1, R"({"receiverId":26})")), 0);
        }
        demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
        EXPECT_EQ(again.state()->follows(kEli), c.kept >= 1);
        EXPECT_NE(again.state()->snapshot().find(R"("charmed":[26])"), std::string::npos);
    }
}

// An entry of a record that the state cannot take (an id of nobody added, a comment with a lone surrogate) is left out
// with its line, the rest of the record made, and the file the start folds the journal into keeps it as written.
TEST(DemoStateJournal, AnEntryLeftOutOfARecordIsKeptInTheFile) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    { demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path); }
    ASSERT_NE(fileText(path).find(R"("nextRecord":0)"), std::string::npos) << fileText(path);
    demo::JournalRecord record;
    record.change = R"({"add":{"followed":[25,424242]},"comments":[{"videoId":505,"comments":[{"content":"hi \ud800"}]}]})";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(demo::StateStore::journalPath(path),
                                                  demo::journalLine(record, "http://127.0.0.1:9")));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.state()->follows(kEli));
        EXPECT_EQ(servers.stateLog().size(), 2u) << ::testing::PrintToString(servers.stateLog());
    }
    const std::string text = fileText(path);
    for (const char* entry : {"424242", R"("content":"hi \ud800")"}) {
        EXPECT_NE(text.find(entry), std::string::npos) << entry << " in " << text;
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.state()->follows(kEli));
    const auto log = again.stateLog();
    EXPECT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
    for (const char* entry : {"424242", "hi \\ud800"}) {
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& line) { return line.find(entry) != std::string::npos; }),
                  1)
            << entry << " in " << ::testing::PrintToString(log);
    }
}

// A kill between the writing of the file and the journal's new start leaves records the file holds already: they
// are not taken twice.
TEST(DemoStateJournal, RecordsTheFileHoldsAlreadyAreNotTakenTwice) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    std::string records;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        FrameClient client(servers.appServer.port());
        ASSERT_EQ(statusOf(client.ask(9, 1, R"({"videoId":505,"content":"change 0"})")), 0);
        records = fileText(journal);
        ASSERT_TRUE(servers.saveState());
        EXPECT_EQ(fileText(journal), "");
        ASSERT_EQ(statusOf(client.ask(9, 2, R"({"videoId":505,"content":"change 1"})")), 0);
    }
    // A stop folds the journal too: its records put back, as a kill before the journal started anew leaves them.
    EXPECT_EQ(fileText(journal), "");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(journal, records));
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
    EXPECT_EQ(changesIn(again.state()->snapshot()), (std::vector<int>{1, 0}));
}

// A writer killed (SIGKILL) while it makes changes, each answered once its record is kept, leaves the changes
// answered and at most the one under way, whole: the comments "change 0" to "change N" without a gap, none twice.
TEST(DemoStateJournal, AWriterKilledWhileItMakesChangesLeavesEveryChangeAnswered) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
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
        for (const std::string& line : servers.stateLog()) {
            EXPECT_NE(line.find("ends in a record cut off"), std::string::npos) << line;
        }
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
TEST(DemoStateJournal, AChangeThatWouldPassTheBoundIsRefusedWithALine) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    // 1,000 bytes short of the bound: room for a like, none for a comment.
    constexpr std::size_t kRoom = 1000;
    ASSERT_NEAR(static_cast<double>(stateNearTheBound(kRoom).size()),
                static_cast<double>(demo::kMaxStateFileBytes - kRoom), 8);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, stateNearTheBound(kRoom)));
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
        FrameClient client(servers.appServer.port());
        auto refused = client.ask(9, 1, R"({"videoId":505,"content":")" + std::string(3000, 'n') + "\"}");
        EXPECT_EQ(statusOf(refused), 1);
        EXPECT_EQ(errorInfoOf(refused), "The change could not be saved: the demo's state is full");
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_NE(log[0].find("the state file is full: " + path), std::string::npos) << log[0];
        EXPECT_EQ(servers.state()->snapshot().find("nnnn"), std::string::npos);
        EXPECT_EQ(statusOf(client.ask(10, 2, R"({"videoId":511})")), 0);
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(again.stateLog().empty()) << ::testing::PrintToString(again.stateLog());
    EXPECT_TRUE(again.state()->likes(kSunrise));
    EXPECT_EQ(again.state()->snapshot().find("nnnn"), std::string::npos);
}

// Near the bound a change the room left does not hold is refused at once, the file not rewritten for it and the
// journal kept; likes and their cancels (records larger than what they change) fill the room, and a fold beside them
// frees it again.
TEST(DemoStateJournal, NearTheBoundAChangeIsRefusedWithoutARewriteThatFreesNoRoom) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, stateNearTheBound(1000)));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
    FrameClient client(servers.appServer.port());
    std::uint32_t rid = 0;
    ASSERT_EQ(statusOf(client.ask(10, ++rid, R"({"videoId":511})")), 0);
    struct stat before {}, journalBefore {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(::stat(journal.c_str(), &journalBefore), 0);
    const std::string file = fileText(path), records = fileText(journal);
    for (int i = 0; i < 3; ++i) {
        auto refused = client.ask(9, ++rid, R"({"videoId":505,"content":")" + std::string(900, 'n') + "\"}");
        EXPECT_EQ(errorInfoOf(refused), "The change could not be saved: the demo's state is full");
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file is not written anew";
    EXPECT_TRUE(fileText(path) == file);
    EXPECT_EQ(fileText(journal), records);
    EXPECT_EQ(servers.stateLog().size(), 3u) << ::testing::PrintToString(servers.stateLog());
    // The file written anew, then the journal.
    auto folded = [&] {
        struct stat file {}, records {};
        return ::stat(path.c_str(), &file) == 0 && file.st_ino != before.st_ino &&
               ::stat(journal.c_str(), &records) == 0 && records.st_ino != journalBefore.st_ino;
    };
    // Those the room does not hold are refused while the fold beside them is under way, none once it is done.
    for (int i = 0; i < 12; ++i) {
        const bool wasFolded = folded();
        auto reply = client.ask(i % 2 ? 10 : 88, ++rid, R"({"videoId":511})");
        if (statusOf(reply) != 0) {
            EXPECT_EQ(errorInfoOf(reply), "The change could not be saved: the demo's state is full");
            EXPECT_FALSE(wasFolded) << i;
        }
    }
    ASSERT_TRUE(pf::waitInRealTime(folded));
    EXPECT_LT(fileText(journal).size(), records.size() + 12 * 100) << "started anew with the records past the fold";
    ASSERT_EQ(statusOf(client.ask(12, ++rid, R"({"friendId":25})")), 0);
    EXPECT_TRUE(servers.state()->follows(kEli));
}

// A large state is folded beside the changes: the file it writes keeps the entries left out at load, as a fold under
// way writes them, so that the next start reads them again.
TEST(DemoStateJournal, AFoldBesideTheChangesKeepsTheEntriesLeftOut) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    std::string text = stateNearTheBound(1000);
    const std::string none = R"("followed":[])";
    ASSERT_NE(text.find(none), std::string::npos);
    text.replace(text.find(none), none.size(), R"("followed":[987654])");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, text));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::vector<std::string> firstLines;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        firstLines = servers.stateLog();
        ASSERT_EQ(firstLines.size(), 1u) << ::testing::PrintToString(firstLines);
        FrameClient client(servers.appServer.port());
        std::uint32_t rid = 0;
        for (int i = 0; i < 12; ++i) {
            client.ask(i % 2 ? 88 : 10, ++rid, R"({"videoId":511})");
        }
        ASSERT_TRUE(pf::waitInRealTime([&] {
            struct stat file {};
            return ::stat(path.c_str(), &file) == 0 && file.st_ino != before.st_ino;
        })) << "the file is written anew beside the changes";
        EXPECT_NE(fileText(path).find("987654"), std::string::npos);
    }
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_EQ(again.stateLog(), firstLines);
}

// ---- the store's writes: never over a file it did not write, trusted once flushed, whole after a kill

namespace {

using Step = demo::StateStore::Step;

constexpr const char* kReplacedText =
    "The change could not be saved: the demo's state file was replaced while it ran; restart the app to load it";

// A seam in the store for the test's length.
struct StoreSeam {
    explicit StoreSeam(demo::StateStore::Seam seam) { demo::StateStore::setSeam(std::move(seam)); }
    ~StoreSeam() { demo::StateStore::setSeam(nullptr); }
};

// A state past a megabyte, folded beside the changes once the journal passes it: some 270 comments of kPadding.
constexpr std::size_t kLargeState = (1u << 20) + 50000;
constexpr std::size_t kPadding = 3900;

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

// How many lines of the log hold the text.
long linesWith(const std::vector<std::string>& log, const std::string& text) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

// A person's copy moved back over the state file between a fold's write of the file and its rename is put back as it
// was, byte for byte: the change is refused with the reason, the log says so once, and the next start loads the copy.
// The fold on the spot and the fold beside the changes alike, and on a file system that cannot exchange two files.
TEST(DemoStateStore, AFilePutInPlaceDuringAFoldIsLeftAsItWasAndLoadsAtTheNextStart) {
    struct Case {
        const char* name;
        bool beside;
        bool exchange;
    };
    const Case cases[] = {{"a fold on the spot", false, true},
                          {"a fold on the spot, without exchange", false, false},
                          {"a fold beside the changes", true, true},
                          {"a fold beside the changes, without exchange", true, false}};
    const std::string large = stateOfSize(kLargeState);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.json");
        const std::string copy = home.file("copy.json");
        writtenAfter(path, {{12, R"({"friendId":25})"}}); // the copy follows Eli
        ASSERT_TRUE(pf::FileUtil::move(path, copy));
        ASSERT_TRUE(pf::FileUtil::remove(demo::StateStore::journalPath(path)));
        const std::string put = fileText(copy);
        if (c.beside) {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, large));
        }
        std::atomic<bool> armed = false, moved = false;
        // Between the last look at the file and its rename.
        StoreSeam seam([&](Step step, const std::string& at) {
            if (step == Step::Exchange && at == path && armed && !moved) {
                moved = pf::FileUtil::move(copy, path);
            }
            return step != Step::Exchange || c.exchange;
        });
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            FrameClient client(servers.appServer.port());
            std::uint32_t rid = 0;
            armed = true;
            if (!c.beside) {
                ASSERT_EQ(statusOf(client.ask(10, ++rid, R"({"videoId":511})")), 0);
                EXPECT_FALSE(servers.saveState());
            } else {
                // Comments until the fold beside them meets the copy.
                std::string refused;
                for (int n = 0; refused.empty() && n < 1000; ++n) {
                    refused = errorInfoOf(client.ask(9, ++rid, changeBody(n, kPadding)));
                }
                EXPECT_EQ(refused, kReplacedText);
            }
            EXPECT_TRUE(moved);
            EXPECT_EQ(errorInfoOf(client.ask(13, ++rid, R"({"friendId":25})")), kReplacedText);
            EXPECT_EQ(linesWith(servers.stateLog(), "the state file was replaced or removed while the demo ran"), 1)
                << ::testing::PrintToString(servers.stateLog());
            EXPECT_TRUE(fileText(path) == put);
        }
        EXPECT_TRUE(fileText(path) == put) << "left as it was put";
        demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(again.state()->follows(kEli));
        EXPECT_FALSE(again.state()->likes(kSunrise)) << "the changes of the run it replaced are not its";
    }
}

// A file put in the journal's place is never emptied nor appended to: not by the fold that would start the journal
// anew, nor once an append to the journal failed (this run's journal then taken up again only if it is still there).
// The change is refused with the reason, and the file stays as it was put.
TEST(DemoStateStore, AJournalPutInItsPlaceIsNeverEmptiedNorAppendedTo) {
    enum When { kBeforeTheJournalStartsAnew, kAfterAFailedAppend };
    const std::pair<const char*, When> cases[] = {{"before the journal starts anew", kBeforeTheJournalStartsAnew},
                                                  {"after an append that failed", kAfterAFailedAppend}};
    for (const auto& [name, when] : cases) {
        SCOPED_TRACE(name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.json");
        const std::string journal = demo::StateStore::journalPath(path);
        const std::string other = "a journal of another run\n";
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(home.file("other"), other));
        std::atomic<bool> armed = false;
        StoreSeam seam([&](Step step, const std::string& at) {
            if (step == Step::Placed && at == path && armed.exchange(false)) {
                EXPECT_TRUE(pf::FileUtil::move(home.file("other"), journal));
            }
            return true;
        });
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        FrameClient client(servers.appServer.port());
        ASSERT_EQ(statusOf(client.ask(10, 1, R"({"videoId":511})")), 0);
        if (when == kBeforeTheJournalStartsAnew) {
            armed = true;
            EXPECT_FALSE(servers.saveState());
        } else {
            // The journal's writes end at its size and a few bytes: the next record is cut off.
            const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
            rlimit before{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
            const rlimit bound{static_cast<rlim_t>(fileText(journal).size() + 8), before.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &bound), 0);
            auto refused = client.ask(12, 2, R"({"friendId":25})");
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
            std::signal(SIGXFSZ, ignored);
            EXPECT_EQ(errorInfoOf(refused), "The change could not be saved: the demo cannot write its state");
            EXPECT_TRUE(pf::FileUtil::move(home.file("other"), journal));
        }
        EXPECT_EQ(errorInfoOf(client.ask(12, 3, R"({"friendId":25})")), kReplacedText);
        EXPECT_EQ(fileText(journal), other);
        EXPECT_EQ(linesWith(servers.stateLog(), "the state's journal was replaced or removed while the demo ran"), 1)
            << ::testing::PrintToString(servers.stateLog());
    }
}

// While a fold beside the changes is under way, the records its file holds already are counted once: near the bound,
// a change that fits once the file holds them is kept, and none is refused as full while the room holds them.
TEST(DemoStateStore, AChangeThatFitsIsKeptWhileAFoldBesideTheChangesIsUnderWay) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    constexpr std::size_t kRoom = 120000;
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, stateNearTheBound(kRoom)));
    std::atomic<int> answered = 0;
    std::atomic<bool> folding = false, placed = false, loopOver = false;
    std::shared_ptr<pf::Dictionary> reply;
    std::unique_ptr<FrameClient> during;
    StoreSeam seam([&](Step step, const std::string& at) {
        if (step == Step::Written && at == path) {
            folding = true;
        } else if (step == Step::Placed && at == path && !placed) {
            // The file holds the journal's records up to the fold; the journal still holds them too. The change is the
            // one after the last the test's loop had answered: its count is taken once that loop is over.
            EXPECT_TRUE(pf::waitInRealTime([&] { return loopOver.load(); }));
            reply = during->ask(9, 1000, changeBody(answered, 3000));
            placed = true;
        }
        return true;
    });
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    FrameClient client(servers.appServer.port());
    during = std::make_unique<FrameClient>(servers.appServer.port());
    // Comments of 3 KB until the fold starts, past half the room.
    for (std::uint32_t rid = 1; !folding && rid < 40; ++rid) {
        ASSERT_EQ(statusOf(client.ask(9, rid, changeBody(answered, 3000))), 0) << answered;
        ++answered;
    }
    loopOver = true;
    ASSERT_TRUE(pf::waitInRealTime([&] { return placed.load(); }));
    EXPECT_EQ(statusOf(reply), 0) << errorInfoOf(reply);
    EXPECT_EQ(linesWith(servers.stateLog(), "the state file is full"), 0);
    expectChanges(servers.state(), answered + 1);
}

// A fold whose folder cannot be flushed is not trusted: the journal keeps every record (a start passes over those the
// file holds), and nothing is appended to a journal whose name may not last. A crash then, which brings back the
// files as the last flush of their folder left them, loses no change answered.
TEST(DemoStateStore, AFoldWhoseFolderCannotBeFlushedLosesNoChangeAfterACrash) {
    struct Case {
        const char* name;
        bool beside;     // a large state, folded beside the changes
        bool ofJournal;  // the flush after the journal's rename fails, not the one after the file's
    };
    const Case cases[] = {{"a fold on the spot", false, false},
                          {"a fold beside the changes, after the file", true, false},
                          {"a fold beside the changes, after the journal", true, true}};
    const std::string large = stateOfSize(kLargeState);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.json");
        const std::string journal = demo::StateStore::journalPath(path);
        if (c.beside) {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, large));
        }
        // The files as a crash would leave them: those the path and the journal named at the last flush.
        std::mutex mutex;
        pf::UniqueFd lastingFile, lastingJournal;
        auto keepLasting = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            lastingFile = pf::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            lastingJournal = pf::UniqueFd(::open(journal.c_str(), O_RDONLY | O_CLOEXEC));
        };
        std::atomic<bool> armed = false, failed = false, folding = false;
        StoreSeam seam([&](Step step, const std::string& at) {
            if (step == Step::Written && at == path && armed) {
                folding = true;
            }
            if (step != Step::FolderFlush) {
                return true;
            }
            if (armed && !failed && at == (c.ofJournal ? journal : path)) {
                failed = true;
                return false;
            }
            keepLasting();
            return true;
        });
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        keepLasting();
        FrameClient client(servers.appServer.port());
        int answered = 0;
        std::uint32_t rid = 0;
        const std::size_t padding = c.beside ? kPadding : 10;
        auto change = [&] {
            if (statusOf(client.ask(9, ++rid, changeBody(answered, padding))) == 0) {
                ++answered;
            }
        };
        if (!c.beside) {
            change();
            change();
            armed = true;
            EXPECT_FALSE(servers.saveState());
        } else {
            armed = true;
            while (!folding && rid < 1000) {
                change();
            }
            ASSERT_TRUE(pf::waitInRealTime([&] { return failed.load(); }));
        }
        EXPECT_TRUE(failed);
        for (int i = 0; i < 3; ++i) {
            change();
        }
        EXPECT_GE(answered, 3);
        std::string file, records;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Through the descriptors: a file renamed over since is read as it stands.
            file = fileText("/proc/self/fd/" + std::to_string(lastingFile.get()));
            records = fileText("/proc/self/fd/" + std::to_string(lastingJournal.get()));
        }
        ASSERT_TRUE(pf::FileUtil::createDirectories(home.file("crashed")));
        const std::string crashed = home.file("crashed/demo_state.json");
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(crashed, file));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(demo::StateStore::journalPath(crashed), records));
        demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, crashed);
        expectChanges(again.state(), answered);
    }
}

// A writer killed (SIGKILL) at each step of a fold beside the changes (a state past a megabyte) leaves the former
// state or the new one, every change answered kept.
TEST(DemoStateStore, AWriterKilledAtEachStepOfAFoldBesideTheChangesKeepsEveryChangeAnswered) {
    const std::string large = stateOfSize(kLargeState);
    // The file written, placed and its folder flushed; the same of the journal; the new journal in use.
    constexpr int kSteps = 7;
    pf::TempHome home;
    std::vector<std::pair<std::string, Writer>> writers; // one at each step, at once
    for (int step = 1; step <= kSteps; ++step) {
        const std::string folder = home.file("step-" + std::to_string(step));
        const std::string path = folder + "/demo_state.json";
        ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, large));
        writers.emplace_back(path, startWriter([&](int tell) {
            int steps = 0;
            std::atomic<bool> armed = false;
            StoreSeam seam([&](Step at, const std::string&) {
                if (armed && at != Step::Exchange && ++steps == step) {
                    ::kill(::getpid(), SIGKILL);
                }
                return true;
            });
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            FrameClient client(servers.appServer.port());
            armed = true;
            for (int n = 0;; ++n) {
                if (statusOf(client.ask(9, static_cast<std::uint32_t>(n + 1), changeBody(n, kPadding))) != 0 ||
                    ::write(tell, "x", 1) != 1) {
                    return;
                }
            }
        }));
    }
    for (int step = 1; step <= kSteps; ++step) {
        SCOPED_TRACE(step);
        const auto& [path, writer] = writers[static_cast<std::size_t>(step - 1)];
        const int answered = stepsBeforeAKill(writer, 0);
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        for (const std::string& line : servers.stateLog()) {
            EXPECT_NE(line.find("ends in a record cut off"), std::string::npos) << line;
        }
        EXPECT_EQ(servers.setAsidePath(), "");
        expectChanges(servers.state(), answered, 1);
    }
}

// A damaged journal that the start could not set aside (the state file's write was not trusted: its folder could not
// be flushed) is set aside as it was once a fold writes the file, never emptied.
TEST(DemoStateStore, ADamagedJournalLeftAtStartIsSetAsideOnceTheFileIsWritten) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    const auto [file, whole] = writtenAfter(path, {{10, R"({"videoId":511})"}});
    const std::string damaged = whole + "not a record\n" + whole;
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, file));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(journal, damaged));
    std::atomic<bool> failed = false;
    StoreSeam seam([&](Step step, const std::string&) { return step != Step::FolderFlush || failed.exchange(true); });
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(servers.state()->likes(kSunrise));
    EXPECT_EQ(linesWith(servers.stateLog(), "left as it is until the state file can be written"), 1)
        << ::testing::PrintToString(servers.stateLog());
    EXPECT_EQ(fileText(journal), damaged);
    FrameClient client(servers.appServer.port());
    ASSERT_EQ(statusOf(client.ask(12, 1, R"({"friendId":25})")), 0);
    const auto log = servers.stateLog();
    const std::string aside = " is set aside as ";
    ASSERT_EQ(linesWith(log, aside), 1) << ::testing::PrintToString(log);
    const std::string& line = *std::find_if(log.begin(), log.end(), [&](const std::string& l) {
        return l.find(aside) != std::string::npos;
    });
    const std::size_t at = line.find(aside) + aside.size();
    EXPECT_EQ(fileText(line.substr(at, line.find(' ', at) - at)), damaged);
    const std::string records = fileText(journal);
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 1) << records;
}

// At a stop the app server stops answering before the last fold: a change sent after it is never answered, and the
// state file holds every change answered by itself.
TEST(DemoStateStore, AChangeSentDuringTheStopIsNeverAnsweredAndLost) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    const std::string journal = demo::StateStore::journalPath(path);
    const auto ignored = std::signal(SIGPIPE, SIG_IGN); // the connection may be closed under the late change
    FrameClient::Reply late;
    {
        auto servers = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, demo::DemoPorts{}, path);
        FrameClient client(servers->appServer.port());
        ASSERT_EQ(statusOf(client.ask(9, 1, changeBody(0))), 0);
        StoreSeam seam([&](Step step, const std::string&) {
            if (step == Step::Stopped) {
                client.send(9, 2, changeBody(1));
                late = client.receive();
            }
            return true;
        });
        servers.reset();
    }
    std::signal(SIGPIPE, ignored);
    const bool answered = late.body.find(R"("status":0)") != std::string::npos;
    EXPECT_EQ(late.command, 0u) << "never answered: " << late.body;
    // The state file by itself.
    ASSERT_TRUE(pf::FileUtil::remove(journal));
    demo::DemoServers again(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    expectChanges(again.state(), answered ? 2 : 1);
}

// A client making changes on a full state has each refused with the reason; the log the store keeps in memory holds
// lines of one kind as the log's file does (a few a minute, the others counted), and never more than a bounded number.
TEST(DemoStateStore, ChangesRefusedWithoutEndKeepTheStoresLogBounded) {
    RestoreClock restore;
    auto clock = pf::FakeClock::install(demo::DemoServers::kSeedTime);
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, stateNearTheBound(1000)));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    FrameClient client(servers.appServer.port());
    std::uint32_t rid = 0;
    auto refuse = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_EQ(errorInfoOf(client.ask(9, ++rid, changeBody(0, 3000))),
                      "The change could not be saved: the demo's state is full");
        }
    };
    ASSERT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
    const std::string full = "the state file is full: " + path;
    refuse(100);
    auto log = servers.stateLog();
    EXPECT_EQ(log.size(), demo::ServerLogLimits().perKind) << ::testing::PrintToString(log);
    EXPECT_EQ(linesWith(log, full), static_cast<long>(demo::ServerLogLimits().perKind));
    // The minute over, the next says how many were left out.
    clock->advance(61);
    refuse(1);
    log = servers.stateLog();
    ASSERT_EQ(log.size(), demo::ServerLogLimits().perKind + 2) << ::testing::PrintToString(log);
    EXPECT_EQ(log[demo::ServerLogLimits().perKind],
              "the state file is full: ... and 95 more like it (left out: the log keeps 5 lines of a kind a minute)");
    // Hours of it: the older lines go, and one line says so.
    for (int minute = 0; minute < 50; ++minute) {
        clock->advance(61);
        refuse(6);
    }
    log = servers.stateLog();
    EXPECT_LE(log.size(), 257u);
    EXPECT_EQ(log.front().rfind("the state's log in memory let go of its ", 0), 0u) << log.front();
    EXPECT_EQ(log.back().rfind(full, 0), 0u) << log.back();
}

// A run on the state file that uploads a clip and its cover and publishes them: video 601.
void publishOn(const std::string& path, const std::string& clip, const std::string& cover) {
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    ASSERT_NE(upload(servers.mediaServer.port(), "up/clip.mp4", clip).find("200"), std::string::npos);
    ASSERT_NE(upload(servers.mediaServer.port(), "up/cover.jpg", cover).find("200"), std::string::npos);
    FrameClient client(servers.appServer.port());
    auto published = client.ask(24, 1,
                                R"({"title":"Sea","url":")" + servers.mediaURL() + R"(/up/clip.mp4","frame":1,)"
                                R"("pic":")" + servers.mediaURL() + R"(/up/cover.jpg"})");
    ASSERT_EQ(responseOf(published)->longLongForKey("videoId"), 601);
}

// What a person published survives its state file being set aside: no start removes its uploads, and the copy, mended
// and put back, loads whole and serves every one of them; the upload of the seed's state meanwhile stays too.
TEST(DemoStateFile, AStateSetAsideKeepsItsUploadsUntilItIsPutBack) {
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
    };
    const Case cases[] = {
        {"cut off before its last brace", [](std::string text) { return text.substr(0, text.rfind('}')); }},
        {"a trailing comma", [](std::string text) { return text.insert(text.rfind('}'), ","); }},
        {"another format version",
         [](std::string text) { return text.replace(text.find(R"("format":1)"), 10, R"("format":7)"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.json");
        const std::string clip = "the clip's bytes", cover = "the cover's bytes";
        ASSERT_NO_FATAL_FAILURE(publishOn(path, clip, cover));
        const std::string whole = pf::FileUtil::readFile(path).value_or("");
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, c.damage(whole)));
        std::string aside;
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            aside = servers.setAsidePath();
            ASSERT_NE(aside, "");
            EXPECT_TRUE(servers.publishedVideoIds().empty());
            EXPECT_EQ(get(servers.mediaServer.port(), "/up/clip.mp4"), "");
        }
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_NE(log[0].find("2 file(s)"), std::string::npos) << log[0];
            // An upload of the seed's state meanwhile takes a name none of the copy's has.
            ASSERT_NE(upload(servers.mediaServer.port(), "up/clip.mp4", "another clip").find("200"),
                      std::string::npos);
        }
        // The copy, mended, put back in place of the seed's state.
        ASSERT_TRUE(pf::FileUtil::move(aside, path));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, whole));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        const auto log = servers.stateLog();
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_NE(log[0].find("1 file(s)"), std::string::npos) << log[0]; // the seed state's upload, kept
        EXPECT_EQ(servers.publishedVideoIds(), std::vector<std::uint32_t>{601});
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/clip.mp4"), clip);
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/cover.jpg"), cover);
    }
}

// A copy set aside cannot say which upload files it named (one cut off before their names, one emptied): while it is
// there no upload file goes at start, one line saying how many stay; put back whole, it loads with its uploads served.
TEST(DemoStateFile, WhileACopyIsSetAsideNoUploadFileGoes) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damage;
    };
    const Case cases[] = {
        {"cut off inside its first upload's path",
         [](const std::string& text) { return text.substr(0, text.find("/up/first.") + 10); }},
        {"emptied", [](const std::string&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.json");
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            ASSERT_NE(upload(servers.mediaServer.port(), "up/first.mp4", "the clip").find("200"), std::string::npos);
            ASSERT_NE(upload(servers.mediaServer.port(), "up/cover.jpg", "the cover").find("200"), std::string::npos);
            FrameClient client(servers.appServer.port());
            ASSERT_EQ(statusOf(client.ask(24, 1, R"({"title":"Sea","url":")" + servers.mediaURL() +
                                                     R"(/up/first.mp4","frame":1,"pic":")" + servers.mediaURL() +
                                                     R"(/up/cover.jpg"})")),
                      0);
        }
        const std::string whole = pf::FileUtil::readFile(path).value_or("");
        ASSERT_NE(whole.find("/up/first."), std::string::npos) << whole;
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, c.damage(whole)));
        std::string aside;
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            aside = servers.setAsidePath();
            ASSERT_NE(aside, "");
        }
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_NE(log[0].find("2 file(s)"), std::string::npos) << log[0];
            EXPECT_NE(log[0].find("kept"), std::string::npos) << log[0];
        }
        // The whole file, a copy the person kept, put back.
        ASSERT_TRUE(pf::FileUtil::move(aside, path));
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, whole));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
        EXPECT_EQ(servers.publishedVideoIds(), std::vector<std::uint32_t>{601});
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/first.mp4"), "the clip");
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/cover.jpg"), "the cover");
    }
}

// An entry left out at load (an upload entry, an id of nobody, a comment and a name with a lone surrogate, a published
// video's value out of range) stays in the file as it was written across every fold, with its line at every start,
// and the upload file it names stays; mended in the file, it is taken.
TEST(DemoStateFile, AnEntryLeftOutStaysInTheFileAcrossFoldsUntilItIsMended) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    putUploadFile(path, "upload-0.mp4", "a clip");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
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
            "the state file " + path + R"(: an id of "followed" (nobody has that number) left out: 424242)";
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
        const std::string text = pf::FileUtil::readFile(path).value_or("");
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
    std::string text = pf::FileUtil::readFile(path).value_or("");
    const std::string bad = R"("path":"up/a.mp4")";
    ASSERT_NE(text.find(bad), std::string::npos) << text;
    text.replace(text.find(bad), bad.size(), R"("path":"/up/a.mp4")");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, text));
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
        const std::string path = home.file("demo_state.json");
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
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

// A state put in place of the file (or of its journal) while the servers run is never written over nor appended to:
// every change after it is refused with the reason, an upload too (its file not kept, no other removed), the log
// says it once, and the next start loads the state put there whole, every upload it names served.
TEST(DemoStateFile, AStatePutInPlaceWhileTheServersRunIsLeftAsItIsAndLoadsAtTheNextStart) {
    enum What { kMovedOver, kCopiedOver, kRemoved, kJournalMovedOver };
    struct Case {
        const char* name;
        What what;
    };
    const Case cases[] = {{"moved over the file", kMovedOver},
                          {"copied over the file in place", kCopiedOver},
                          {"the file removed", kRemoved},
                          {"a journal moved over the journal", kJournalMovedOver}};
    const std::string replaced =
        "The change could not be saved: the demo's state file was replaced while it ran; restart the app to load it";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::TempHome home;
        const std::string path = home.file("demo_state.json");
        const std::string journal = demo::StateStore::journalPath(path);
        const std::string copy = home.file("copy.json");
        const std::string clip = "the clip's bytes", cover = "the cover's bytes";
        ASSERT_NO_FATAL_FAILURE(publishOn(path, clip, cover));
        // The state put aside; the next run starts from the seed.
        ASSERT_TRUE(pf::FileUtil::move(path, copy));
        const std::string put = pf::FileUtil::readFile(copy).value_or("");
        const std::string otherJournal = "a journal of another run\n";
        {
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            FrameClient client(servers.appServer.port());
            ASSERT_EQ(statusOf(client.ask(12, 1, R"({"friendId":25})")), 0);
            switch (c.what) {
            case kMovedOver:
                ASSERT_TRUE(pf::FileUtil::move(copy, path));
                break;
            case kCopiedOver: {
                FILE* file = std::fopen(path.c_str(), "w"); // the same file, its bytes written anew
                ASSERT_NE(file, nullptr);
                EXPECT_EQ(std::fwrite(put.data(), 1, put.size(), file), put.size());
                std::fclose(file);
                break;
            }
            case kRemoved:
                ASSERT_TRUE(pf::FileUtil::remove(path));
                break;
            case kJournalMovedOver:
                ASSERT_TRUE(pf::FileUtil::writeFileAtomically(journal, otherJournal));
                break;
            }
            const std::string file = pf::FileUtil::readFile(path).value_or("");
            auto refused = client.ask(10, 2, R"({"videoId":511})");
            EXPECT_EQ(statusOf(refused), 1);
            EXPECT_EQ(errorInfoOf(refused), replaced);
            EXPECT_FALSE(servers.state()->likes(kSunrise));
            const std::string reply = upload(servers.mediaServer.port(), "up/other.mp4", "another clip");
            EXPECT_EQ(reply.rfind("HTTP/1.1 507", 0), 0u) << reply;
            EXPECT_NE(reply.find(R"({"error":"The demo's state file was replaced while it ran; restart the app to load it."})"),
                      std::string::npos)
                << reply;
            EXPECT_EQ(statusOf(client.ask(13, 3, R"({"friendId":25})")), 1);
            const auto log = servers.stateLog();
            ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
            EXPECT_NE(log[0].find("was replaced or removed while the demo ran"), std::string::npos) << log[0];
            EXPECT_EQ(pf::FileUtil::readFile(path).value_or(""), file);
        }
        EXPECT_EQ(pf::FileUtil::exists(path), c.what != kRemoved) << "never made anew";
        if (c.what == kJournalMovedOver) {
            EXPECT_EQ(pf::FileUtil::readFile(journal), otherJournal);
            continue;
        }
        if (c.what != kRemoved) {
            EXPECT_EQ(pf::FileUtil::readFile(path), put) << "left as it was put";
        }
        if (c.what == kRemoved) {
            ASSERT_TRUE(pf::FileUtil::move(copy, path));
        }
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
        EXPECT_EQ(servers.publishedVideoIds(), std::vector<std::uint32_t>{601});
        EXPECT_FALSE(servers.state()->follows(kEli)) << "the change made before the file was put back is not its";
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/clip.mp4"), clip);
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/cover.jpg"), cover);
        EXPECT_EQ(get(servers.mediaServer.port(), "/up/other.mp4"), "");
    }
}

// An upload entry the loader leaves out (a path without its leading '/') keeps its file, and the line says so.
TEST(DemoStateFile, AnUploadLeftOutAtLoadKeepsItsFile) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    { demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path); }
    std::string text = pf::FileUtil::readFile(path).value_or("");
    const std::string none = R"("uploads":[])";
    ASSERT_NE(text.find(none), std::string::npos) << text;
    text.replace(text.find(none), none.size(), R"("uploads":[{"path":"up/a.mp4","file":"upload-0.mp4"}])");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, text));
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
    const std::string path = home.file("demo_state.json");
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
    const std::string path = home.file("demo_state.json");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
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
    // an unknown user charmed, another's video deleted, an unknown notice, a comment and a name with a lone surrogate.
    const auto log = servers.stateLog();
    EXPECT_EQ(log.size(), 9u) << ::testing::PrintToString(log);
    for (const std::string& line : log) {
        EXPECT_NE(line.find("left out"), std::string::npos) << line;
    }
}

// A file of a former run (no media address of its own: the address written as a placeholder wherever it stood, a
// "$" of a person's text as an escape) loads as it was meant: the addresses on this run's port, the texts as written.
TEST(DemoStateFile, AFileOfAFormerRunLoadsAsItWasMeant) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    putUploadFile(path, "upload-0.mp4", "a clip");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
        path, R"({"format":1,"seedShift":0,"uploads":[{"path":"/up/clip.mp4","file":"upload-0.mp4"}],)"
              R"("state":{"format":1,"followed":[25],"liked":[],"blocked":[],"charmed":[],"deletedVideos":[],)"
              R"("deletedNotices":[],"account":{},"profileVideo":{},"published":[{"videoId":601,"title":"Sea \u0024{MEDIA}",)"
              R"("url":"${MEDIA}/up/clip.mp4","frame":1,"videoPic":"${MEDIA}/up/c.jpg"}],)"
              R"("comments":[{"videoId":505,"comments":[{"content":"see ${MEDIA}/x and \u0024{MEDIA}"}]}]}})"));
    demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
    EXPECT_TRUE(servers.stateLog().empty()) << ::testing::PrintToString(servers.stateLog());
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

// The demo's state file, over real frames and HTTP on loopback and a real file in a temporary folder: what a person
// did (a follow, a like, a comment, a published video and its uploaded file) is there after the servers stop and
// start again on the same file; the seed's dates keep the shift of the state's first start; a file that cannot be
// read is set aside with one line and the seed is used; a writer killed in the middle of its saves leaves a whole
// state.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "demo/fixture/DemoServers.h"
#include "demo/tests/LoopbackHttp.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FrameClient.h"
#include "platform/testing/TempHome.h"

namespace {

using pf::FrameClient;

constexpr std::uint32_t kEli = 25;
constexpr std::uint32_t kSunrise = 511; // Ann's video, not liked in the seed
constexpr const char* kSignIn = R"({"userName":"13800000000","pwd":"E10ADC3949BA59ABBE56E057F20F883E"})";

std::shared_ptr<pf::Dictionary> responseOf(const std::shared_ptr<pf::Dictionary>& reply) {
    return reply ? reply->dictionaryForKey("response") : nullptr;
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
        EXPECT_EQ(servers.stateNote(), "");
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
    EXPECT_EQ(again.stateNote(), "");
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

TEST(DemoStateFile, AFileThatCannotBeReadIsSetAsideWithOneLineAndTheSeedIsUsed) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    // A whole state that follows Eli, as a former run wrote it.
    std::string whole;
    {
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        FrameClient client(servers.appServer.port());
        ASSERT_NE(responseOf(client.ask(12, 1, R"({"friendId":25})")), nullptr);
        whole = pf::FileUtil::readFile(path).value_or("");
        ASSERT_NE(whole.find("\"followed\""), std::string::npos);
    }
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"cut off in the middle", whole.substr(0, whole.size() / 2)},
        {"cut off before its last brace", whole.substr(0, whole.rfind('}'))},
        {"empty", ""},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
        {"another shape", R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":1}})"},
        {"a bad id", R"({"format":1,"seedShift":0,"uploads":[],"state":{"format":1,"followed":["x"],"liked":[],)"
                     R"("blocked":[],"charmed":[],"deletedVideos":[],"deletedNotices":[],"comments":[],)"
                     R"("account":{},"profileVideo":{},"published":[]}})"},
        {"a date shift beyond reason", R"({"format":1,"seedShift":1e300,"uploads":[],"state":{}})"},
        {"an upload outside its folder", R"({"format":1,"seedShift":0,"uploads":[{"path":"/a","file":"../x"}],)"
                                         R"("state":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(path, c.contents));
        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        ASSERT_EQ(servers.loadError(), "");
        const std::string note = servers.stateNote();
        EXPECT_NE(note.find(path), std::string::npos) << note;
        EXPECT_NE(note.find(demo::DemoServers::setAsidePath(path)), std::string::npos) << note;
        EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(pf::FileUtil::readFile(demo::DemoServers::setAsidePath(path)), c.contents);
        // The seed's state, written anew: the next start reads it without a word.
        EXPECT_FALSE(servers.state()->follows(kEli));
        FrameClient client(servers.appServer.port());
        EXPECT_NE(client.ask(1, 1, kSignIn), nullptr);
        demo::DemoServers next(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_EQ(next.stateNote(), "");
    }
}

// A writer killed (SIGKILL) in the middle of its saves leaves a state file that reads whole.
TEST(DemoStateFile, AWriterKilledDuringItsSavesLeavesAWholeState) {
    pf::TempHome home;
    const std::string path = home.file("demo_state.json");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // A follow of Eli in the state, or none, then nothing but saves, telling the parent every few.
            demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
            FrameClient client(servers.appServer.port());
            client.ask(round % 2 ? 12 : 13, 1, R"({"friendId":25})");
            for (int saves = 1;; ++saves) {
                servers.saveState();
                if (saves % 4 == 0 && ::write(ready[1], "x", 1) != 1) {
                    ::_exit(1);
                }
            }
        }
        ::close(ready[1]);
        char byte = 0;
        for (int told = 0; told < 3 + round; ++told) {
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        EXPECT_TRUE(WIFSIGNALED(status));

        demo::DemoServers servers(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, {}, path);
        EXPECT_EQ(servers.stateNote(), "");
        EXPECT_FALSE(pf::FileUtil::exists(demo::DemoServers::setAsidePath(path)));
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
    const std::string uploads = demo::DemoServers::stateFolder(path);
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

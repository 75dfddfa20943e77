// The demo's media server holds as a small real server does: connections end when their client asks or idles and
// give back their descriptors and threads, those past the bound wait, running out of descriptors costs no spinning
// and no false "not found"; uploads are bounded, streamed to files of their own under the upload path, and named
// once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo/servers/DemoHttpServer.h"
#include "demo/servers/DemoServers.h"
#include "demo/uploads/FormDataParser.h"
#include "demo/tests/KeptLines.h"
#include "demo/tests/LoopbackHttp.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/ProcessResources.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/TempHome.h"

namespace {

using demotest::HttpClient;

const std::string kPicture = "/a/avatar21.jpg";

std::string pictureBytes() {
    return pf::FileUtil::readFile(std::string(KM_DEMO_MEDIA_DIR) + kPicture).value_or("");
}

// The servers serving as demo_server runs them, their log kept.
struct MediaServer : ::testing::Test, KeptLines {
    pf::TempHome home;
    std::unique_ptr<demo::DemoServers> servers;

    void SetUp() override { launch(); }
    void launch(const std::string& statePath = {}) {
        servers.reset();
        servers = std::make_unique<demo::DemoServers>(KM_DEMO_SEED, KM_DEMO_MEDIA_DIR, demo::DemoPorts{}, statePath);
        ASSERT_EQ(servers->loadError(), "");
        servers->serveBounded(keep());
    }
    int port() const { return servers->mediaServer.port(); }
    // A PUT of the bytes; the reply (putReply) or its status.
    HttpClient::Reply putReply(const std::string& path, const std::string& bytes) {
        HttpClient client(port());
        client.send("PUT " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(bytes.size()) +
                    "\r\n\r\n" + bytes);
        return client.read();
    }
    int put(const std::string& path, const std::string& bytes) { return putReply(path, bytes).status; }
    // The cloud store's form upload of the bytes under the key; the reply (formReply) or its status.
    HttpClient::Reply formReply(const std::string& key, const std::string& bytes) {
        const std::string form = "--XB\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\n" + key +
                                 "\r\n--XB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" +
                                 bytes + "\r\n--XB--\r\n";
        HttpClient client(port());
        client.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=XB\r\n"
                    "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
        return client.read();
    }
    int postForm(const std::string& key, const std::string& bytes) { return formReply(key, bytes).status; }
    std::string get(const std::string& path) {
        HttpClient client(port());
        const auto reply = client.get(path);
        return reply.status == 200 ? reply.body : "(" + std::to_string(reply.status) + ")";
    }
};

// What is counted is what the connections hold (their sockets, the file they answer with, no thread left behind):
// a descriptor and a thread of the process's own that end meanwhile are none of theirs.
TEST_F(MediaServer, ConnectionsEndWhenTheClientAsksAndGiveBackTheirDescriptorsAndThreads) {
    pf::UniqueFd beside(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    std::promise<void> ending;
    std::thread besideThread([ended = ending.get_future()] { ended.wait(); });
    const int threads = pf::threadCount();
    const std::string picture = pictureBytes();
    ASSERT_FALSE(picture.empty());
    {
        std::vector<std::unique_ptr<HttpClient>> clients;
        for (int i = 0; i < 100; ++i) {
            clients.push_back(std::make_unique<HttpClient>(port()));
            EXPECT_EQ(clients.back()->get(kPicture).body, picture);
        }
        EXPECT_GE(pf::connectionSocketsOn(port()), 100);
        // Asking to close, the client gets the end of the connection after its answer.
        HttpClient closing(port());
        EXPECT_EQ(closing.get(kPicture, "Connection: close\r\n").status, 200);
        EXPECT_TRUE(closing.ended());
    }
    beside.reset();
    ending.set_value();
    besideThread.join();
    // The server counts a connection open until the library has let it go, which may come after its socket is gone.
    const auto givenBack = [&] {
        return pf::connectionSocketsOn(port()) == 0 && pf::descriptorsOpenOn(KM_DEMO_MEDIA_DIR + kPicture) == 0 &&
               pf::threadCount() <= threads && servers->mediaServer.openConnectionCount() == 0;
    };
    EXPECT_TRUE(pf::waitInRealTime(givenBack))
        << pf::connectionSocketsOn(port()) << " sockets of connections, "
        << pf::descriptorsOpenOn(KM_DEMO_MEDIA_DIR + kPicture) << " descriptors on the picture, " << pf::threadCount()
        << " threads (" << threads << " before), " << servers->mediaServer.openConnectionCount()
        << " connections counted open";
}

// Without a descriptor to spare the server waits (no spinning, a line or two said once) and answers once descriptors
// are free; a picture it cannot open meanwhile is no missing one: 503, not 404 and "unanswered".
TEST_F(MediaServer, OutOfDescriptorsItWaitsWithoutSpinningAndAPictureItCannotOpenIsNoMissingOne) {
    HttpClient served(port());
    ASSERT_EQ(served.get(kPicture).status, 200);
    // The server lets go of the file it answered with after the last byte left: a descriptor given back once they are
    // used up would be one to spare.
    ASSERT_TRUE(pf::waitInRealTime([] { return pf::descriptorsOpenOn(KM_DEMO_MEDIA_DIR + kPicture) == 0; }));
    HttpClient waiting(port(), false);
    const std::string request = "GET " + kPicture + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Checked once descriptors are back (a failure's report needs some).
    HttpClient::Reply busy, again;
    bool connected = false;
    bool rested = false;
    const auto before = servers->mediaServer.listenerCounts();
    demo::DemoHttpServer::ListenerCounts after;
    {
        pf::DescriptorsUsedUp usedUp;
        busy = served.get(kPicture);
        again = served.get(kPicture);
        connected = waiting.connect() && waiting.send(request);
        // The listener rests after each accept that fails: a loop spinning on it would try again and again meanwhile
        // (and is seen as soon as it does).
        rested = connected && pf::waitInRealTime([&] {
                     after = servers->mediaServer.listenerCounts();
                     return after.rests - before.rests >= 3 ||
                            after.acceptAttempts - before.acceptAttempts > after.rests - before.rests + 1;
                 });
    }
    EXPECT_EQ(busy.status, 503);
    EXPECT_NE(busy.head.find("Retry-After: 1"), std::string::npos) << busy.head;
    EXPECT_EQ(again.status, 503);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(rested) << after.rests - before.rests << " rests";
    EXPECT_GE(after.rests - before.rests, 3);
    EXPECT_LE(after.acceptAttempts - before.acceptAttempts, after.rests - before.rests + 1)
        << after.acceptAttempts - before.acceptAttempts << " accepts tried in " << after.rests - before.rests
        << " rests";
    EXPECT_EQ(waiting.read().body, pictureBytes());
    EXPECT_EQ(served.get(kPicture).status, 200);
    EXPECT_EQ(with("a media file cannot be opened: " + kPicture), 1) << all();
    EXPECT_EQ(with("unanswered request"), 0) << all();
    EXPECT_LE(with("accept"), 2) << all();
}

// A server of its own answering "hi", a PUT's body taken and counted.
struct SmallServer : KeptLines {
    demo::DemoHttpServer server;
    std::atomic<int> heads{0};
    std::atomic<std::uint64_t> bodyBytes{0};

    explicit SmallServer(demo::DemoHttpServer::Options options) : server(options) {
        struct Sink : demo::DemoHttpServer::Body {
            std::atomic<std::uint64_t>& count;
            explicit Sink(std::atomic<std::uint64_t>& c) : count(c) {}
            bool take(std::string_view piece) override {
                count += piece.size();
                return true;
            }
            demo::DemoHttpServer::Response finish() override { return demo::DemoHttpServer::Response::text(200, "kept"); }
        };
        EXPECT_TRUE(server.start(
            [this](const demo::DemoHttpServer::Head& head) {
                ++heads;
                if (head.method == "PUT") {
                    return demo::DemoHttpServer::Reply{{}, std::make_unique<Sink>(bodyBytes)};
                }
                return demo::DemoHttpServer::Reply{demo::DemoHttpServer::Response::text(200, "hi"), nullptr};
            },
            keep()));
    }
    // A client the server has taken in (so its time starts now).
    std::unique_ptr<HttpClient> accepted() {
        const int open = server.openConnectionCount();
        auto client = std::make_unique<HttpClient>(server.port());
        EXPECT_TRUE(pf::waitInRealTime([&] { return server.openConnectionCount() > open; }));
        return client;
    }
    static std::string put(std::size_t length) {
        return "PUT /u HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    }
};

// Past its bound a new connection waits while every open one has a request under way, until one is closed (here
// after the idle time).
TEST(DemoHttpServer, PastTheBoundANewConnectionWaitsUntilAnIdleOneIsClosed) {
    SmallServer small({0, 2, 1, 1});
    demo::DemoHttpServer& server = small.server;
    HttpClient first(server.port());
    HttpClient second(server.port());
    ASSERT_TRUE(first.send(SmallServer::put(100) + "0123456789"));
    ASSERT_TRUE(second.send(SmallServer::put(100) + "0123456789"));
    ASSERT_TRUE(pf::waitInRealTime([&] { return small.heads == 2; }));
    HttpClient third(server.port());
    ASSERT_TRUE(third.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // The listener finds the third connection waiting while two are open and leaves it in the queue.
    demo::DemoHttpServer::ListenerCounts counts;
    ASSERT_TRUE(pf::waitInRealTime([&] {
        counts = server.listenerCounts();
        return counts.leftWaiting >= 1;
    }));
    EXPECT_EQ(counts.leftWaiting, 1);
    EXPECT_EQ(counts.acceptAttempts, 2);
    char byte;
    EXPECT_LT(::recv(third.fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK), 0);
    EXPECT_EQ(server.openConnectionCount(), 2);
    // The idle two are closed after a second; the third is answered.
    EXPECT_TRUE(first.ended());
    EXPECT_TRUE(second.ended());
    EXPECT_EQ(third.read().body, "hi");
}

// Nobody holds the server shut: a head must be whole in time and a body come at its pace (however the bytes trickle
// in), on the shared clock (a virtual one here, moved by the test); each kind of closing is said once.
TEST(DemoHttpServer, AHeadNotWholeInTimeOrABodyComingTooSlowlyClosesItsConnection) {
    struct RestoreClock {
        ~RestoreClock() { pf::Clock::setShared(nullptr); }
    } restore;
    auto clock = pf::FakeClock::install();
    demo::DemoHttpServer::Options options{0, 8, 300, 1};
    options.headSeconds = 10;
    options.bodySeconds = 10;
    options.bodyBytesPerSecond = 1000;
    SmallServer small(options);
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    auto silent = small.accepted();
    auto trickling = small.accepted();
    auto slowBody = small.accepted();
    auto steady = small.accepted();
    auto timely = small.accepted();
    ASSERT_TRUE(slowBody->send(SmallServer::put(20000) + std::string(500, 'b')));
    ASSERT_TRUE(steady->send(SmallServer::put(15000)));
    const auto pass = [&](double seconds) {
        clock->advance(seconds);
        small.server.lookAtTheClock();
    };
    std::uint64_t sent = 500;
    for (std::size_t second = 0; second < 9; ++second) {
        ASSERT_TRUE(trickling->send(head.substr(second, 1)));
        ASSERT_TRUE(steady->send(std::string(1000, 's')));
        sent += 1000;
        ASSERT_TRUE(pf::waitInRealTime([&] { return small.bodyBytes == sent; }));
        pass(1);
    }
    EXPECT_EQ(timely->get("/").body, "hi"); // whole after 9 s
    pass(1);                                // 10 s: the heads' time is out
    EXPECT_TRUE(silent->ended());
    EXPECT_TRUE(trickling->ended());
    ASSERT_TRUE(steady->send(std::string(1000, 's')));
    sent += 1000;
    ASSERT_TRUE(pf::waitInRealTime([&] { return small.bodyBytes == sent; }));
    pass(1); // 11 s: 500 bytes gave the slow body half a second past its 10
    EXPECT_TRUE(slowBody->ended());
    ASSERT_TRUE(steady->send(std::string(5000, 's')));
    EXPECT_EQ(steady->read().body, "kept");
    EXPECT_EQ(timely->get("/").body, "hi");
    // A connection is shut before its line is written: the lines are waited for.
    EXPECT_TRUE(pf::waitInRealTime([&] { return small.with(": closed ") >= 2; })) << small.all();
    EXPECT_EQ(small.with("closed a connection that sent no whole request head in time (10 s after it opened, "
                              "or 310 s after an answer): 1 so far"),
              1);
    EXPECT_EQ(small.with("closed a connection whose request body came too slowly (under 1000 bytes a second "
                              "after 10 s): 1 so far"),
              1);
    EXPECT_EQ(small.with(": closed "), 2) << small.all();
}

// Past the bound, the connection that has waited longest without a request makes room for a new one at once; one
// with a request under way is left alone.
TEST(DemoHttpServer, PastTheBoundTheConnectionWaitingLongestWithoutARequestMakesRoom) {
    struct RestoreClock {
        ~RestoreClock() { pf::Clock::setShared(nullptr); }
    } restore;
    auto clock = pf::FakeClock::install();
    SmallServer small({0, 3, 300, 4});
    auto upload = small.accepted();
    ASSERT_TRUE(upload->send(SmallServer::put(20) + "0123456789"));
    ASSERT_TRUE(pf::waitInRealTime([&] { return small.heads == 1; }));
    clock->advance(1);
    auto longest = small.accepted();
    clock->advance(1);
    auto later = small.accepted();
    ASSERT_TRUE(later->send("GET / HT"));
    clock->advance(1);
    HttpClient picture(small.server.port());
    EXPECT_EQ(picture.get("/").body, "hi");
    EXPECT_TRUE(longest->ended());
    EXPECT_EQ(small.with("closed the connection that waited longest without a request, making room past the "
                              "bound of 3 connections: 1 so far"),
              1);
    ASSERT_TRUE(upload->send("0123456789"));
    EXPECT_EQ(upload->read().body, "kept");
    ASSERT_TRUE(later->send("TP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    EXPECT_EQ(later->read().body, "hi");

    // Many waiting at once (more than are closed at a time): each makes room in turn, and the last is answered.
    std::vector<std::unique_ptr<HttpClient>> crowd;
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(std::make_unique<HttpClient>(small.server.port()));
    }
    HttpClient last(small.server.port());
    EXPECT_EQ(last.get("/").body, "hi");
    EXPECT_EQ(small.with("making room"), 1);
    // Stopped within the minute, the server says the final count the line above left at 1: the first, then one for
    // each of the 41 newcomers.
    small.server.stop();
    EXPECT_EQ(small.with("making room past the bound of 3 connections: 42 in all"), 1) << small.all();
    EXPECT_EQ(small.with("making room"), 2) << small.all();
}

// The connections taken in are answered before a new one is taken: past the bound, neither a request whose handler is
// under way nor one waiting unread in its socket (the library's only worker held up meanwhile) is closed to make room
// for a newcomer, which waits until the first is answered.
TEST(DemoHttpServer, RequestsTakenInAreAnsweredBeforeANewConnectionMakesRoom) {
    demo::DemoHttpServer server({0, 2, 300, 1});
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> heads{0};
    ASSERT_TRUE(server.start(
        [&](const demo::DemoHttpServer::Head& head) {
            ++heads;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release || head.path != "/held"; });
            return demo::DemoHttpServer::Reply{demo::DemoHttpServer::Response::text(200, head.path), nullptr};
        },
        nullptr));
    // Whatever happens, the handler lets go before the server stops.
    const auto letGo = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        released.notify_all();
    };
    struct LetGo {
        std::function<void()> go;
        ~LetGo() { go(); }
    } guard{letGo};
    const auto request = [](const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; };
    HttpClient held(server.port());
    ASSERT_TRUE(held.send(request("/held")));
    ASSERT_TRUE(pf::waitInRealTime([&] { return heads == 1; }));
    HttpClient unread(server.port());
    ASSERT_TRUE(unread.send(request("/unread")));
    ASSERT_TRUE(pf::waitInRealTime([&] { return server.openConnectionCount() == 2; }));
    HttpClient newcomer(server.port());
    ASSERT_TRUE(newcomer.send(request("/newcomer")));
    // The listener finds the newcomer waiting and either leaves it queued or (wrongly) takes it in.
    ASSERT_TRUE(pf::waitInRealTime([&] {
        const auto counts = server.listenerCounts();
        return counts.leftWaiting >= 1 || counts.acceptAttempts >= 3;
    }));
    letGo();
    EXPECT_EQ(held.read().body, "/held");
    EXPECT_EQ(unread.read().body, "/unread");
    EXPECT_EQ(newcomer.read().body, "/newcomer");
    EXPECT_GE(server.listenerCounts().leftWaiting, 1);
}

// ---- uploads

TEST_F(MediaServer, UploadsGoUnderTheUploadPathOnlyAndNeverReplaceASeedMediumOrAPage) {
    const struct {
        const char* what;
        std::function<int(MediaServer&)> upload;
        int status;
    } cases[] = {
        {"a PUT over a seed picture", [](MediaServer& m) { return m.put(kPicture, "x"); }, 403},
        {"a PUT over a page", [](MediaServer& m) { return m.put("/playVideo.html", "x"); }, 403},
        {"a PUT beside the upload path", [](MediaServer& m) { return m.put("/upload.mp4", "x"); }, 403},
        {"a PUT with a hidden name", [](MediaServer& m) { return m.put("/up/.x.mp4", "x"); }, 403},
        {"a form over a seed picture", [](MediaServer& m) { return m.postForm("a/avatar21.jpg", "x"); }, 403},
        {"a form over a page", [](MediaServer& m) { return m.postForm("playVideo.html", "x"); }, 403},
        {"a PUT under the upload path", [](MediaServer& m) { return m.put("/up/x.mp4", "put"); }, 200},
        {"a form under a plain name", [](MediaServer& m) { return m.postForm("k-ZnJhbWU9MA.jpg", "form"); }, 200},
        {"a form under the upload path", [](MediaServer& m) { return m.postForm("up/y.png", "up"); }, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.upload(*this), c.status) << c.what;
    }
    EXPECT_EQ(get(kPicture), pictureBytes());
    EXPECT_NE(get("/playVideo.html").find("<html>"), std::string::npos);
    EXPECT_EQ(get("/up/x.mp4"), "put");
    EXPECT_EQ(get("/k-ZnJhbWU9MA.jpg"), "form");
    EXPECT_EQ(get("/up/y.png"), "up");
    EXPECT_EQ(with(": uploads go under /up/"), 6) << all();
}

TEST_F(MediaServer, AnUploadPastTheBoundIsRefusedAndOneUnderWayHoldsNoOtherRequest) {
    // Refused from its head, before any of its body.
    HttpClient huge(port());
    huge.send("PUT /up/huge.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300000000\r\n\r\n");
    EXPECT_EQ(huge.read().status, 413);
    // A chunked body past the bound: the rest is read and dropped, and the answer is 413.
    HttpClient chunked(port());
    chunked.send("PUT /up/chunked.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'c') + "\r\n";
    bool cut = false;
    for (std::uint64_t sent = 0; sent <= demo::DemoServers::kMaxUploadBytes + 0x100000 && !cut; sent += 0x100000) {
        cut = ::send(chunked.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0;
    }
    chunked.send("0\r\n\r\n");
    EXPECT_EQ(chunked.read().status, 413);
    EXPECT_EQ(servers->uploaded("/up/chunked.mp4"), "");

    // Half of an upload sent: a picture is answered meanwhile; the whole upload is served again from its file.
    const std::string video(8 << 20, 'v');
    HttpClient uploading(port());
    uploading.send("PUT /up/video.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(video.size()) +
                   "\r\n\r\n" + video.substr(0, video.size() / 2));
    EXPECT_EQ(get(kPicture), pictureBytes());
    uploading.send(video.substr(video.size() / 2));
    EXPECT_EQ(uploading.read().status, 200);
    EXPECT_EQ(get("/up/video.mp4"), video);
    EXPECT_EQ(pf::FileUtil::readFile(servers->uploadFolder() + "/upload-0.mp4"), video);
    EXPECT_EQ(with("an upload refused: /up/huge.mp4 has 300000000 bytes"), 1) << all();
    EXPECT_EQ(with("an upload refused: the body to /up/chunked.mp4 passed"), 1) << all();
}

// A form's key past its bound is refused with the reason in the cloud store's "error" text, and nothing is kept: cut
// to its bound, it would name another upload.
TEST_F(MediaServer, AFormsKeyPastItsBoundIsRefusedAndNothingIsKept) {
    const std::string longest = "up/" + std::string(demo::FormDataParser::kMaxKeyBytes - 3, 'k');
    ASSERT_EQ(postForm(longest, "kept"), 200);
    const auto reply = formReply(longest + "k", "not kept");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, R"({"error":"The name to keep the upload under is longer than 1024 bytes."})");
    EXPECT_EQ(get("/" + longest), "kept");
    EXPECT_EQ(servers->uploadedPaths(), (std::vector<std::string>{"/" + longest}));
    EXPECT_EQ(with("an upload refused: the form to / names a key longer than 1024 bytes: nothing is kept"), 1)
        << all();
    // Only the kept upload's file is left.
    EXPECT_TRUE(pf::waitInRealTime([&] {
        return std::distance(std::filesystem::directory_iterator(servers->uploadFolder()),
                             std::filesystem::directory_iterator()) == 1;
    }));
}

// An upload whose client goes before its body is whole is said in a line of its own, naming its path, and leaves
// nothing behind.
TEST_F(MediaServer, AnUploadCutOffIsLoggedWithItsPathAndLeavesNothing) {
    {
        HttpClient client(port());
        client.send("PUT /up/cut.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n0123456789");
        // Its file under way: the upload has begun.
        ASSERT_TRUE(pf::waitInRealTime([&] { return !std::filesystem::is_empty(servers->uploadFolder()); }));
    }
    EXPECT_TRUE(pf::waitInRealTime([&] { return with("an upload cut off: /up/cut.mp4 after ") == 1; })) << all();
    EXPECT_NE(all().find("its connection gone before the body was whole: nothing is kept"), std::string::npos) << all();
    EXPECT_EQ(servers->uploaded("/up/cut.mp4"), "");
    EXPECT_TRUE(pf::waitInRealTime([&] { return std::filesystem::is_empty(servers->uploadFolder()); }));
}

// An upload that cannot be kept leaves no name behind, and its reply says why in the cloud store's "error" text (what
// the app shows); a relaunch finds every upload in a file of its own.
TEST_F(MediaServer, AFailedUploadLeavesNothingAndNoTwoUploadsShareAFile) {
    const std::string state = home.file("demo_state.db");
    launch(state);
    const std::string folder = demo::StateStore::uploadsFolder(state);
    ASSERT_EQ(put("/up/A.mp4", "a"), 200);
    // The folder cannot be written: a file stands in its place.
    std::filesystem::rename(folder, folder + ".away");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder, "in the way"));
    for (const auto& reply : {putReply("/up/C.mp4", "c"), formReply("C.mp4", "c")}) {
        EXPECT_EQ(reply.status, 507);
        EXPECT_EQ(reply.body, R"({"error":"The server cannot keep the upload now. Try again later."})");
    }
    EXPECT_EQ(with("an upload failed: /up/C.mp4"), 1) << all();
    EXPECT_EQ(with("an upload failed: "), 2) << all();
    ASSERT_TRUE(pf::FileUtil::remove(folder));
    std::filesystem::rename(folder + ".away", folder);
    ASSERT_EQ(put("/up/B.mp4", "b"), 200);
    EXPECT_EQ(servers->uploadedPaths(), (std::vector<std::string>{"/up/A.mp4", "/up/B.mp4"}));

    launch(state);
    for (const auto& line : servers->stateLog()) {
        ADD_FAILURE() << line;
    }
    ASSERT_EQ(put("/up/D.mp4", "d"), 200);
    ASSERT_EQ(put("/up/A.mp4", "a again"), 200); // a new file, the former one kept
    EXPECT_EQ(get("/up/A.mp4"), "a again");
    EXPECT_EQ(get("/up/B.mp4"), "b");
    EXPECT_EQ(get("/up/D.mp4"), "d");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"upload-0.mp4", "upload-1.mp4", "upload-2.mp4", "upload-3.mp4"}));
}

// A start removes what an upload cut off by a kill left (its temporary file) and no whole upload; a new upload's name
// passes over every file there (one another copy of the state names), and the next after it is past it.
TEST_F(MediaServer, AStartRemovesOnlyCutOffUploadsAndANewNamePassesOverEveryFileThere) {
    const std::string state = home.file("demo_state.db");
    const std::string folder = demo::StateStore::uploadsFolder(state);
    ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder + "/upload-0.mp4", "named by another state"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder + "/upload-1.mp4", "named by another state too"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(folder + "/.incoming-Ab12Cd", "cut off"));
    launch(state);
    const auto stateLog = servers->stateLog();
    ASSERT_EQ(stateLog.size(), 1u) << ::testing::PrintToString(stateLog);
    EXPECT_EQ(stateLog[0], "uploads cut off by the end of a former run removed: 1 in " + folder);
    EXPECT_FALSE(pf::FileUtil::exists(folder + "/.incoming-Ab12Cd"));
    ASSERT_EQ(put("/up/N.mp4", "new"), 200);
    ASSERT_EQ(put("/up/M.mp4", "next"), 200);
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-0.mp4"), "named by another state");
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-1.mp4"), "named by another state too");
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-2.mp4"), "new");
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-3.mp4"), "next");
    launch(state);
    EXPECT_TRUE(servers->stateLog().empty()) << ::testing::PrintToString(servers->stateLog());
    EXPECT_EQ(get("/up/N.mp4"), "new");
    ASSERT_EQ(put("/up/O.mp4", "after"), 200);
    EXPECT_EQ(pf::FileUtil::readFile(folder + "/upload-4.mp4"), "after");
}

} // namespace

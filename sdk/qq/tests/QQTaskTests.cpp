/*
 * Checks the network tasks around a share: preview download, preview upload and the online query.
 * A share with a preview address but no bytes answers 7, a task tries to fetch the bytes, and the
 * share is then resent with or without them. A waiting task fills the single slot seen as
 * QQApiTask::runningTask(). A local server plays the remote side on its own threads, and the tests
 * hold some replies back and move the driver's clock to fix the order of events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/testing/FakeHttpServer.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/qq/tests/QQShareFixture.h"

namespace {

class QQTaskTest : public QQShareTest {
public:
    pf::FakeHttpServer server;
    std::atomic<int> requests{0};
    std::mutex lock;
    std::condition_variable released;
    // Guarded by lock. Nothing sets it back to false, so after the first release later waiting
    // routes in the same test answer at once.
    bool release = false;

    void TearDown() override {
        {
            // Waiting handlers are let go before the server is stopped; one still blocked on the
            // condition could otherwise hold up the stop.
            std::lock_guard<std::mutex> guard(lock);
            release = true;
        }
        released.notify_all();
        server.stop();
        QQShareTest::TearDown();
    }
    // The preview address answers with the body once the test releases it.
    void answerWhenReleased(const std::string& path, std::string body) {
        server.route("GET", path, [this, body](const pf::FakeHttpServer::Request&) {
            // Counted before the wait, so a test that sees the count rise knows the request has
            // arrived and its reply is still held back.
            ++requests;
            std::unique_lock<std::mutex> guard(lock);
            released.wait(guard, [this] { return release; });
            return pf::FakeHttpServer::Response::text(200, body);
        });
    }
    void answerAtOnce(const std::string& path, std::string body) {
        server.route("GET", path, [this, body](const pf::FakeHttpServer::Request&) {
            ++requests;
            return pf::FakeHttpServer::Response::text(200, body);
        });
    }
    void releaseReplies() {
        {
            std::lock_guard<std::mutex> guard(lock);
            release = true;
        }
        released.notify_all();
    }
    bool waitForOpened(std::size_t count) {
        return driver.runMainUntil([&] { return qq->opened.size() >= count; });
    }
};

TEST_F(QQTaskTest, DownloadedPreviewOrItsAbsenceResendsTheShareOnce) {
    struct Case {
        const char* name;
        std::string body;
        bool keepsPreview;
    };
    const Case cases[] = {{"image reply", png(30, 20), true}, {"reply that is no image", "<html>gone</html>", false}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::string path = std::string("/preview-") + (entry.keepsPreview ? "image" : "text");
        answerAtOnce(path, entry.body);
        auto link = news(std::nullopt, server.url(path));
        auto message = QQApiMessage::messageWithObject(link);
        std::size_t before = qq->opened.size();
        EXPECT_EQ(bridge->shareMessageToQQ(message), "7") << "the share waits for its preview";
        ASSERT_TRUE(waitForOpened(before + 1));
        EXPECT_TRUE(message->isAssociatedWithTask());
        // The bytes are looked at, not just the status: both replies are 200, but only the one
        // that is an image becomes the preview.
        EXPECT_EQ(link->previewImageData().has_value(), entry.keepsPreview);
        ASSERT_TRUE(qq->largeData);
        EXPECT_EQ(qq->largeData->dataForKey("previewimagedata") != nullptr, entry.keepsPreview);
        // The message is never given a second download.
        setPending(message);
        // Even the second case, which still has no preview, is not fetched again, because the
        // message is already tied to a task.
        EXPECT_EQ(eval("nativeApi.resendUrlObjectSyncShare()"), "123");
        driver.drainMain();
        EXPECT_EQ(qq->opened.size(), before + 1);
        EXPECT_EQ(QQApiTask::runningTask(), nullptr);
    }
    EXPECT_EQ(requests.load(), 2);
}

TEST_F(QQTaskTest, AReplyAfterFiveSecondsChangesNothing) {
    answerWhenReleased("/slow.png", png(10, 10));
    auto link = news(std::nullopt, server.url("/slow.png"));
    auto message = QQApiMessage::messageWithObject(link);
    EXPECT_EQ(bridge->shareMessageToQQ(message), "7");
    // The clock is moved only once the request is at the server, so the task is known to be under
    // way.
    ASSERT_TRUE(driver.runMainUntil([&] { return requests.load() == 1; }));
    driver.advance(4.9);
    EXPECT_TRUE(qq->opened.empty());
    // 4.9 + 0.2 = 5.1 seconds, just past the limit of five; the check before this shows that
    // nothing is sent earlier.
    driver.advance(0.2);
    driver.drainMain();
    ASSERT_EQ(qq->opened.size(), 1u) << "the timeout resends without the preview";
    EXPECT_FALSE(link->previewImageData());
    // The image arrives only now, after the share has gone out; it must neither be stored in the
    // link nor cause a second resend.
    releaseReplies();
    driver.advance(10);
    driver.drainMain();
    EXPECT_EQ(qq->opened.size(), 1u);
    EXPECT_FALSE(link->previewImageData());
}

TEST_F(QQTaskTest, ATaskPostedWhileAnotherWaitsSendsItsMessageOnAtOnce) {
    answerWhenReleased("/first.png", png(10, 10));
    auto first = QQApiMessage::messageWithObject(news(std::nullopt, server.url("/first.png")));
    EXPECT_EQ(bridge->shareMessageToQQ(first), "7");
    ASSERT_TRUE(driver.runMainUntil([&] { return requests.load() == 1; }));

    // The first task still holds the slot, so the second gets no download: its message is marked
    // as handled and resent without a preview.
    auto secondLink = news(std::nullopt, server.url("/second.png"));
    auto second = QQApiMessage::messageWithObject(secondLink);
    EXPECT_EQ(bridge->shareMessageToQQ(second), "7") << "the native has already promised a resend";
    driver.drainMain();
    ASSERT_EQ(qq->opened.size(), 1u) << "the second share goes on at once";
    EXPECT_TRUE(second->isAssociatedWithTask());
    EXPECT_FALSE(secondLink->previewImageData());
    setPending(second);
    EXPECT_EQ(eval("nativeApi.resendUrlObjectSyncShare()"), "123");

    driver.advance(5);
    driver.drainMain();
    EXPECT_EQ(qq->opened.size(), 2u) << "the first share resends after its timeout";
    EXPECT_TRUE(first->isAssociatedWithTask());
    EXPECT_EQ(requests.load(), 1) << "no request for the second";
}

class OnlineRecorder : public QQApiInterfaceDelegate {
public:
    void isOnlineResponse(const std::map<std::string, std::string>& states) override { answers.push_back(states); }
    std::vector<std::map<std::string, std::string>> answers;
};

TEST_F(QQTaskTest, OnlineQuery) {
    std::string target;
    server.route("GET", "/getonline", [&target](const pf::FakeHttpServer::Request& request) {
        target = request.target;
        return pf::FakeHttpServer::Response::text(200, "online[0]=1;online[1]=0;");
    });
    setInfo("<key>ZozirovQQPresenceHost</key><string>127.0.0.1:" + std::to_string(server.port()) + "</string>");
    auto recorder = std::make_shared<OnlineRecorder>();
    QQApi::getQQUinOnlineStatues({"10001", "10002"}, recorder);
    ASSERT_TRUE(driver.runMainUntil([&] { return !recorder->answers.empty(); }));
    EXPECT_EQ(target, "/getonline?Type=1&10001:10002:");
    // The reply counts by position: online[0] belongs to the first number asked for, 10001, and
    // online[1] to 10002.
    EXPECT_EQ(recorder->answers[0], (std::map<std::string, std::string>{{"10001", "YES"}, {"10002", "NO"}}));
    EXPECT_EQ(QQApiTask::runningTask(), nullptr);

    // A failed query tells the delegate nothing and frees the slot. The reset waits for the test's go, so the
    // query is seen holding the slot however fast its request goes out (on the connection the first query left).
    server.route("GET", "/getonline", [this](const pf::FakeHttpServer::Request&) {
        // The first route did not count, so a count of 1 means the second query has arrived.
        ++requests;
        std::unique_lock<std::mutex> guard(lock);
        released.wait(guard, [this] { return release; });
        pf::FakeHttpServer::Response reset;
        reset.action = pf::FakeHttpServer::Action::Reset;
        return reset;
    });
    QQApi::getQQUinOnlineStatues({"1"}, recorder);
    ASSERT_TRUE(driver.runMainUntil([&] { return requests.load() == 1; }));
    driver.drainMain();
    EXPECT_NE(QQApiTask::runningTask(), nullptr);
    releaseReplies();
    ASSERT_TRUE(driver.runMainUntil([&] { return QQApiTask::runningTask() == nullptr; }));
    EXPECT_EQ(requests.load(), 1) << "a reset is the answer, not a reason to send the query again";
    driver.drainMain();
    EXPECT_EQ(recorder->answers.size(), 1u);
}

TEST_F(QQTaskTest, UploadKeepsTheServicesAddress) {
    std::string uploaded;
    server.route("POST", "/qqconnectopen/upload_share_image", [&uploaded](const pf::FakeHttpServer::Request& request) {
        uploaded = request.body;
        return pf::FakeHttpServer::Response::text(200, "{\"result\":{\"url\":\"https://img.e.x/1.jpg\"}}");
    });
    setInfo("<key>ZozirovQQUploadHost</key><string>127.0.0.1:" + std::to_string(server.port()) + "</string>");
    auto link = news(png(280, 420));
    auto message = QQApiMessage::messageWithObject(link);
    // The task is posted directly, without a share through the bridge. The pointer made here dies
    // with the statement, so the task has to be kept alive elsewhere until it is done.
    std::make_shared<QQApiTaskUploadURLObjectPreviewData>(message)->postOnMainThread();
    ASSERT_TRUE(waitForOpened(1));
    // The address in the service's reply, under result and url, becomes the link's preview
    // address.
    EXPECT_EQ(link->previewImageURL(), "https://img.e.x/1.jpg");
    EXPECT_NE(uploaded.find("name=\"share_image\""), std::string::npos);

    // Bytes that are no image: the preview is dropped and the share goes on.
    auto broken = news(std::string("not an image"));
    std::make_shared<QQApiTaskUploadURLObjectPreviewData>(QQApiMessage::messageWithObject(broken))->postOnMainThread();
    // Two opens in all: the first upload's share and this one, which goes out although its bytes
    // were no image.
    ASSERT_TRUE(waitForOpened(2));
    EXPECT_FALSE(broken->previewImageData());
}

} // namespace

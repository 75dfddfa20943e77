/*
 * Exercises the Zta dispatcher over real HTTP against a local fake server. The fixture points the
 * SDK at that server, and each send then waits for the callback and for the reply to be applied
 * before anything is checked. Request bodies are decoded by an external script, so the wire format
 * is judged by code other than the SDK's own. The tests cover headers, the compression threshold,
 * replies that carry configuration, time-outs, refused connections and a send without a key.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/foundation/Dictionary.h"
#include "platform/testing/FakeHttpServer.h"
#include "sdk/analytics/tests/ZtaTestSupport.h"
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"
#include "sdk/analytics/zta/ZTA4QCDataConfig.h"

namespace {

using namespace zta_test;

// The server answers every POST with the current reply, which a test may replace between sends.
// The handler and setReply share mLock because the server may be answering while the test changes
// the reply.
class ZtaWire : public ZtaTest {
protected:
    void SetUp() override {
        ZtaTest::SetUp();
        ZTA4QCHttpTransport::setShared(nullptr); // the platform's HTTP stack
        ::setenv("KM_INFO_ZTA4QCServiceHost", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        // The host is placed in the environment before the main bundle is reset, so that the
        // bundle made next picks it up.
        pf::Bundle::resetMain();
        server.route("POST", "/qqconnectutil/sdk", [this](const pf::FakeHttpServer::Request&) {
            std::lock_guard<std::mutex> guard(mLock);
            return reply;
        });
        ZTA4QCDataConfigHolder::initSingleton({});
    }

    std::string python(const std::string& mode, const std::vector<std::pair<std::string, std::string>>& items) {
        return runZtaService(home.tmp(), mode, items);
    }
    // The bytes enciphered by the service's own RC4.
    std::vector<std::string> encipher(const std::vector<std::string>& plains) {
        std::vector<std::pair<std::string, std::string>> items;
        for (const auto& plain : plains)
            items.push_back({"", plain});
        std::vector<std::string> out;
        std::istringstream lines(python("encipher", items));
        // The script prints one line of hex per input, in input order; each pair of digits becomes
        // one byte, so "0a" gives the byte 10.
        for (std::string hex; std::getline(lines, hex);) {
            std::string bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            out.push_back(bytes);
        }
        return out;
    }
    // What the service reads from every request so far: "<prefix> <plain length>\n<canonical JSON>\n" each.
    std::string decodeAll() { return decodeZtaRequests(home.tmp(), server.requests()); }
    void setReply(pf::FakeHttpServer::Response response) {
        std::lock_guard<std::mutex> guard(mLock);
        reply = std::move(response);
    }
    // Sends the batch and waits for its callback (virtual time does not move).
    std::optional<bool> sendAndWait(std::vector<std::string> texts) {
        // The value is -1 until the callback stores 0 or 1. It is shared with the callback so that
        // one arriving after the wait has given up still writes to live memory.
        auto result = std::make_shared<std::atomic<int>>(-1);
        ZTA4QCDispatcher::getInstance()->send(std::move(texts), [result](bool ok) { *result = ok ? 1 : 0; });
        const bool answered = driver.runMainUntil([&] { return *result >= 0; });
        // The reply is applied after the callback, on the same queue.
        ZTA4QCDispatcher::getInstance()->taskQueue()->sync([] {});
        if (!answered) return std::nullopt;
        return *result == 1;
    }

    pf::FakeHttpServer server;
    std::mutex mLock;
    pf::FakeHttpServer::Response reply = pf::FakeHttpServer::Response::text(200, "");
};

// The length is that of the whole batch, brackets included, so the returned object is two bytes
// shorter. It must be at least 10, or the unsigned subtraction wraps around.
std::string objectOfLength(std::size_t batchLength) {
    // [{"k":"xx..."}]: 10 bytes besides the x's.
    return "{\"k\":\"" + std::string(batchLength - 10, 'x') + "\"}";
}

TEST_F(ZtaWire, PostsOneArrayWithTheFixedHeaders) {
    ASSERT_EQ(sendAndWait({"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}), true);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/qqconnectutil/sdk");
    EXPECT_EQ(requests[0].headers.get("Content-Type"), "json");
    EXPECT_EQ(requests[0].headers.get("Connection"), "keep-alive");
    EXPECT_EQ(requests[0].headers.get("Content-Encoding"), "rc4");

    auto event = std::make_shared<ZTA4QCCustomEvent>();
    event->setEventID("requireApi");
    auto result = std::make_shared<std::atomic<int>>(-1);
    ZTA4QCDispatcher::getInstance()->sendEvent(event, [result](bool ok) { *result = ok; });
    ASSERT_TRUE(driver.runMainUntil([&] { return *result >= 0; }));
    const std::string decoded = decodeAll();
    // Three objects of 7 bytes, two commas and two brackets make 25.
    const std::string first = "none 25\n[{\"n\":1},{\"n\":2},{\"n\":3}]\n";
    ASSERT_EQ(decoded.substr(0, first.size()), first);
    EXPECT_EQ(decoded.substr(first.size(), 6), "none 1") << decoded; // a batch of one is still an array
    EXPECT_NE(decoded.find("[{\"ei\":\"requireApi\""), std::string::npos) << decoded;
}

TEST_F(ZtaWire, From256BytesTheBodyIsCompressedBehindItsLength) {
    ASSERT_EQ(sendAndWait({objectOfLength(255)}), true);
    EXPECT_EQ(server.requests().back().headers.get("Content-Encoding"), "rc4");
    // RC4 keeps the length, so 255 plain bytes are 255 on the wire, with no length in front.
    EXPECT_EQ(server.requests().back().body.size(), 255u);

    ASSERT_EQ(sendAndWait({objectOfLength(256)}), true);
    EXPECT_EQ(server.requests().back().headers.get("Content-Encoding"), "rc4,gzip");
    // The second record's prefix is the uncompressed length in hexadecimal: 00000100 is 256.
    EXPECT_EQ(decodeAll(), "none 255\n[" + objectOfLength(255) + "]\n00000100 256\n[" + objectOfLength(256) + "]\n");
}

TEST_F(ZtaWire, RepliesAndTheirConfiguration) {
    // Section "1" changes the SDK's own settings, here the report strategy from 3 to 2, while
    // section "2" supplies custom properties.
    const std::string cfg = "{\"cfg\":{\"1\":{\"c\":{\"rs\":2},\"v\":1,\"m\":\"m\"}}}";
    const std::string app = "{\"cfg\":{\"2\":{\"c\":{\"color\":\"red\"},\"v\":1,\"m\":\"m\"}}}";
    const auto enciphered = encipher({cfg, app, "\x01\x02garbage"});
    ASSERT_EQ(enciphered.size(), 3u);
    auto response = [](int status, const std::string& body, const std::string& encoding) {
        auto r = pf::FakeHttpServer::Response::text(status, body);
        if (!encoding.empty()) r.headers.set("Content-Encoding", encoding);
        return r;
    };
    // Success follows the status alone: 200 succeeds even when the body cannot be used, whereas
    // 204 and 500 fail. The 500 carries a valid configuration and still must leave the strategy at
    // 3.
    struct Case {
        const char* name;
        pf::FakeHttpServer::Response reply;
        bool ok;
        int strategy;
        const char* color;
    } cases[] = {
        {"200 empty", response(200, "", ""), true, 3, "none"},
        {"204", response(204, "", ""), false, 3, "none"},
        {"500 with a body", response(500, cfg, ""), false, 3, "none"},
        {"enciphered, RC4", response(200, enciphered[0], "RC4"), true, 2, "none"},
        {"enciphered, rc4", response(200, enciphered[1], "rc4"), true, 3, "red"},
        {"plain without the header", response(200, cfg, ""), true, 2, "none"},
        {"deciphers to garbage", response(200, enciphered[2], "rc4"), true, 3, "none"},
        {"garbage under rc4", response(200, "{\"cfg\":{}}", "rc4"), true, 3, "none"},
        {"not an object", response(200, "[1,2]", ""), true, 3, "none"},
        {"a text", response(200, "\"cfg\"", ""), true, 3, "none"},
        {"cfg of another type", response(200, "{\"cfg\":[{\"1\":{}}]}", ""), true, 3, "none"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZTA4QCConfig::getInstance().resetToDefaults();
        // The empty block drains the store's queue, so that work left from the previous case is
        // done before the rows are deleted. The holder is then rebuilt and starts without the
        // earlier configuration.
        ZTA4QCStore::getInstance()->taskQueue()->sync([] {});
        ZTA4QCStore::getInstance()->updateDatabase("delete from config");
        ZTA4QCDataConfigHolder::resetForTesting();
        ZTA4QCDataConfigHolder::initSingleton({});
        setReply(c.reply);
        EXPECT_EQ(sendAndWait({"{}"}), c.ok);
        EXPECT_EQ(ZTA4QCConfig::getInstance().reportStrategy(), c.strategy);
        EXPECT_EQ(pf::stringValue(ZTA4QCConfig::getInstance().getCustomProperty("color", pf::String::create("none"))),
                  c.color);
    }
}

TEST_F(ZtaWire, ARefusedConnectionFailsAndASilentServerFailsAtTenSeconds) {
    pf::FakeHttpServer::Response stall;
    stall.action = pf::FakeHttpServer::Action::Stall;
    setReply(stall);
    auto result = std::make_shared<std::atomic<int>>(-1);
    ZTA4QCDispatcher::getInstance()->send({"{}"}, [result](bool ok) { *result = ok; });
    // The request must have reached the server before virtual time moves. The clock then stands at
    // 9.5 seconds with no answer, and at 10.5 the limit has passed.
    ASSERT_TRUE(server.waitForRequests(1));
    driver.advance(9.5);
    EXPECT_EQ(*result, -1);
    driver.advance(1);
    ASSERT_TRUE(driver.runMainUntil([&] { return *result >= 0; }));
    EXPECT_EQ(*result, 0);

    server.stop();
    EXPECT_EQ(sendAndWait({"{}"}), false);
}

} // namespace

namespace {

TEST_F(ZtaWire, WithoutAKeyNothingGoesOutInTheClear) {
    ::setenv("KM_INFO_ZTA4QCRC4Key", "", 1);
    pf::Bundle::resetMain();
    // The result must be false rather than an empty optional: the callback still runs although no
    // request is made.
    EXPECT_EQ(sendAndWait({"{\"secret\":1}"}), false);
    EXPECT_EQ(server.requestCount(), 0u);
}

} // namespace

#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/analytics/zta/ZTA4QC.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCDataConfigHolder.h"
#include "sdk/analytics/zta/ZTA4QCDispatcher.h"
#include "sdk/analytics/zta/ZTA4QCHelper.h"
#include "sdk/analytics/zta/ZTA4QCHttpTransport.h"
#include "sdk/analytics/zta/ZTA4QCStore.h"

namespace zta_test {

// The tests' own RC4 key: 32 lower-case hexadecimal characters, as the deployment's is.
inline constexpr const char* kTestKey = "0123456789abcdef0123456789abcdef";

inline constexpr pf::ReachabilityFlags kOffline = 0;
inline constexpr pf::ReachabilityFlags kCellular = pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsWWAN;
inline constexpr pf::ReachabilityFlags kWiFi = pf::kReachabilityFlagsReachable;

// Every singleton of the SDK forgotten, as at the start of a new process (the database file stays).
inline void newProcess() {
    ZTA4QC::resetForTesting();
    ZTA4QCDispatcher::resetForTesting();
    ZTA4QCStore::resetForTesting();
    ZTA4QCDataConfigHolder::resetForTesting();
    ZTA4QCHelper::resetForTesting();
    ZTA4QCConfig::getInstance().resetToDefaults();
}

// A transport that records every request and answers from a script (200 with an empty body by default).
class RecordingTransport : public ZTA4QCHttpTransport {
public:
    struct Request {
        std::string url;
        Headers headers;
        std::string body;
    };

    Reply post(const std::string& url, const Headers& headers, const std::string& body, double) override {
        std::lock_guard<std::mutex> guard(mLock);
        mRequests.push_back({url, headers, body});
        Reply reply;
        if (!mReplies.empty()) {
            reply = mReplies.front();
            mReplies.pop_front();
        } else {
            reply = mDefault;
        }
        return reply;
    }

    static Reply status(int code, std::string body = {}, std::string encoding = {}) {
        Reply reply;
        reply.transportError = false;
        reply.status = code;
        reply.body = std::move(body);
        reply.contentEncoding = std::move(encoding);
        return reply;
    }

    void queueReply(Reply reply) {
        std::lock_guard<std::mutex> guard(mLock);
        mReplies.push_back(std::move(reply));
    }
    void setDefault(Reply reply) {
        std::lock_guard<std::mutex> guard(mLock);
        mDefault = std::move(reply);
    }
    std::vector<Request> requests() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mRequests;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mLock);
        mRequests.clear();
    }

private:
    mutable std::mutex mLock;
    std::vector<Request> mRequests;
    std::deque<Reply> mReplies;
    Reply mDefault = status(200);
};

// A fresh home, virtual time (2014-01-01 00:00:00 GMT, in GMT), injected reachability, the test key and a
// recording transport.
class ZtaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KM_INFO_ZTA4QCRC4Key", kTestKey, 1);
        ::setenv("KM_INFO_ZTA4QCServiceHost", "127.0.0.1:9", 1);
        pf::Bundle::resetMain();
        pf::TimeZone::setDefault("GMT");
        pf::ReachabilitySource::setShared(reachability);
        reachability->setFlags(kOffline);
        ZTA4QCHttpTransport::setShared(transport);
        newProcess();
    }
    void TearDown() override {
        newProcess();
        ZTA4QCHttpTransport::setShared(nullptr);
        pf::ReachabilitySource::setShared(nullptr);
        pf::TimeZone::resetDefault();
        ::unsetenv("KM_INFO_ZTA4QCRC4Key");
        ::unsetenv("KM_INFO_ZTA4QCServiceHost");
        pf::Bundle::resetMain();
    }

    // Runs the queues until nothing is left to do (virtual time does not move).
    void settle() { driver.waitUntilIdle(); }

    pf::TempHome home;
    pf::RunLoopDriver driver;
    std::shared_ptr<pf::InjectedReachabilitySource> reachability = std::make_shared<pf::InjectedReachabilitySource>();
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

// Runs a command and answers its standard output.
inline std::string runCommand(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The ZTA service's side, written apart from the SDK: its own RC4 (checked on RFC 6229's vector before use), the
// length prefix, gzip and JSON.
inline constexpr const char* kServiceScript = R"PY(
import gzip, json, struct, sys

def rc4(key, data):
    s = list(range(256)); j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256; s[i], s[j] = s[j], s[i]
    i = j = 0; out = bytearray()
    for b in data:
        i = (i + 1) % 256; j = (j + s[i]) % 256; s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)

assert rc4(bytes(range(1, 33)), bytes(16)).hex() == "eaa6bd25880bf93d3f5d1e4ca2611d91", "rc4 self-check"

mode, key = sys.argv[1], sys.argv[2].encode()
for item in sys.argv[3:]:
    encoding, path = item.split(":", 1)
    data = open(path, "rb").read()
    if mode == "encipher":
        print(rc4(key, data).hex())
        continue
    plain = rc4(key, data)
    if encoding == "rc4":
        prefix = "none"
    elif encoding == "rc4,gzip":
        (length,) = struct.unpack(">I", plain[:4])
        prefix = plain[:4].hex()
        plain = gzip.decompress(plain[4:])
        assert len(plain) == length, "length prefix"
    else:
        raise SystemExit("encoding " + encoding)
    print(prefix, len(plain))
    print(json.dumps(json.loads(plain.decode()), sort_keys=True, separators=(",", ":")))
)PY";

// One run of the service's script over several (Content-Encoding, body) pairs, in `dir` (python starts slowly on
// a busy machine, so bodies go in one run). `mode` is "decode" or "encipher".
inline std::string runZtaService(const std::string& dir, const std::string& mode,
                                 const std::vector<std::pair<std::string, std::string>>& items) {
    const std::string script = dir + "/zta_service.py";
    std::ofstream(script) << kServiceScript;
    std::string command = "python3 '" + script + "' " + mode + " " + kTestKey;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string file = dir + "/body" + std::to_string(i) + ".bin";
        std::ofstream(file, std::ios::binary) << items[i].second;
        command += " '" + items[i].first + ":" + file + "'";
    }
    return runCommand(command + " 2>&1");
}

// What the service reads from every request the server saw: "<prefix> <plain length>\n<canonical JSON>\n" each.
inline std::string decodeZtaRequests(const std::string& dir, const std::vector<pf::FakeHttpServer::Request>& requests) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& request : requests)
        items.push_back({request.headers.get("Content-Encoding"), request.body});
    return runZtaService(dir, "decode", items);
}

// Debian's sqlite3 shell on the file: the output of the statement, rows as lines, columns joined by "|".
inline std::string sqliteShell(const std::string& database, const std::string& statement) {
    return runCommand("sqlite3 '" + database + "' \"" + statement + "\" 2>&1");
}

} // namespace zta_test

#pragma once

#include "app/globals/ZRGlobals.h"
#include "core/services/ZRCoreServices.h"
#include "http/HTRequest.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/base/OperationQueue.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/ServerGate.h"
#include "platform/testing/TempHome.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace transfertest {

constexpr std::uint32_t kUserId = 7;

// What a python3 script prints, given its arguments (the script is written to a file first, so it may hold any
// quotes). Python is an independent reader of what the uploads and the queue wrote.
inline std::string python3(const std::string& directory, const std::string& script,
                           const std::vector<std::string>& arguments) {
    const std::string file = directory + "/check.py";
    if (!pf::FileUtil::writeFileAtomically(file, script)) return "cannot write the script";
    std::string command = "python3 '" + file + "'";
    for (const auto& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The signed-in user's id, as the client hub would give it.
struct FixedUserId : ZRSignedInUserIdInterface {
    explicit FixedUserId(std::uint32_t id) : id(id) {}
    std::uint32_t signedInUserId() const override { return id; }
    std::uint32_t id;
};

// One part of a multipart form.
struct FormPart {
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;
    std::string body;
};

// A small reader of the multipart bodies the uploads send (the fake storage service's side).
inline std::vector<FormPart> parseMultipart(const std::string& contentType, const std::string& body) {
    std::vector<FormPart> parts;
    const auto at = contentType.find("boundary=");
    if (at == std::string::npos) return parts;
    const std::string delimiter = "--" + contentType.substr(at + 9);
    std::size_t position = body.find(delimiter);
    while (position != std::string::npos) {
        position += delimiter.size();
        if (body.compare(position, 2, "--") == 0) break;
        position += 2; // CRLF
        const auto headEnd = body.find("\r\n\r\n", position);
        const auto next = body.find("\r\n" + delimiter, position);
        if (headEnd == std::string::npos || next == std::string::npos) break;
        const std::string head = body.substr(position, headEnd - position);
        FormPart part;
        auto quoted = [&head](const std::string& key) -> std::optional<std::string> {
            const auto k = head.find(key + "=\"");
            if (k == std::string::npos) return std::nullopt;
            const auto start = k + key.size() + 2;
            return head.substr(start, head.find('"', start) - start);
        };
        part.name = quoted(" name").value_or("");
        part.fileName = quoted("filename");
        const auto type = head.find("Content-Type: ");
        if (type != std::string::npos) part.contentType = head.substr(type + 14, head.find("\r\n", type) - type - 14);
        part.body = body.substr(headEnd + 4, next - headEnd - 4);
        parts.push_back(part);
        position = next + 2;
    }
    return parts;
}

// The cloud storage service on loopback: keeps every uploaded file under its key, answers 200 with a small JSON
// text, or fails the keys a test names (with a status and a body).
class FakeBucket {
public:
    struct Failure {
        int status = 500;
        std::string body;
    };

    explicit FakeBucket(pf::FakeHttpServer& server) : mServer(server) {
        server.setDefaultHandler([this](const pf::FakeHttpServer::Request& request) { return answer(request); });
    }
    ~FakeBucket() {
        releaseAll();
        for (const auto& [key, gate] : gates())
            gate->open();
        mServer.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(404, ""); });
    }

    // Uploads of keys ending so wait (on the server's side) until released; a real-time safety limit ends the wait.
    void holdKeysEndingWith(const std::string& suffix) {
        std::lock_guard<std::mutex> guard(mMutex);
        mHeld.push_back(suffix);
    }
    void releaseAll() {
        std::lock_guard<std::mutex> guard(mMutex);
        mHeld.clear();
        mReleased.notify_all();
    }
    // Uploads of the key, once arrived (and released), are answered only when the test opens the gate.
    void gateKey(const std::string& key, std::shared_ptr<pf::ServerGate> gate) {
        std::lock_guard<std::mutex> guard(mMutex);
        mGates[key] = std::move(gate);
    }
    // Answers 200 with an empty body.
    void setEmptyReplies(bool empty) {
        std::lock_guard<std::mutex> guard(mMutex);
        mEmptyReplies = empty;
    }
    // Uploads that have arrived (held ones included).
    std::size_t arrived() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mReceived.size();
    }

    void failKey(const std::string& key, Failure failure = {500, R"({"error":"refused"})"}) {
        std::lock_guard<std::mutex> guard(mMutex);
        mFailures[key] = std::move(failure);
    }
    void failKeysEndingWith(const std::string& suffix, Failure failure = {500, R"({"error":"refused"})"}) {
        std::lock_guard<std::mutex> guard(mMutex);
        mSuffixFailures.emplace_back(suffix, std::move(failure));
    }
    void clearFailures() {
        std::lock_guard<std::mutex> guard(mMutex);
        mFailures.clear();
        mSuffixFailures.clear();
    }
    std::map<std::string, std::string> objects() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mObjects;
    }
    bool has(const std::string& key) const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mObjects.count(key) != 0;
    }
    // The upload token each stored key came with.
    std::map<std::string, std::string> tokens() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mTokens;
    }
    // Keys of every upload received, in order.
    std::vector<std::string> keysReceived() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mReceived;
    }
    bool received(const std::string& key) const {
        std::lock_guard<std::mutex> guard(mMutex);
        return std::find(mReceived.begin(), mReceived.end(), key) != mReceived.end();
    }

private:
    pf::FakeHttpServer::Response answer(const pf::FakeHttpServer::Request& request) {
        const auto parts = parseMultipart(request.headers.get("Content-Type"), request.body);
        std::string key, file, token;
        for (const auto& part : parts) {
            if (part.name == "key") key = part.body;
            if (part.name == "file") file = part.body;
            if (part.name == "token") token = part.body;
        }
        std::unique_lock<std::mutex> guard(mMutex);
        mReceived.push_back(key);
        mReleased.wait_for(guard, std::chrono::duration<double>(pf::realTimeSafetyLimit()), [&] {
            return std::none_of(mHeld.begin(), mHeld.end(), [&](const std::string& s) { return endsWith(key, s); });
        });
        if (auto gate = mGates.find(key); gate != mGates.end()) {
            const auto door = gate->second;
            guard.unlock();
            door->wait();
            guard.lock();
        }
        if (auto failure = mFailures.find(key); failure != mFailures.end())
            return pf::FakeHttpServer::Response::text(failure->second.status, failure->second.body);
        for (const auto& [suffix, failure] : mSuffixFailures)
            if (endsWith(key, suffix)) return pf::FakeHttpServer::Response::text(failure.status, failure.body);
        mObjects[key] = file;
        mTokens[key] = token;
        return pf::FakeHttpServer::Response::text(200, mEmptyReplies ? "" : R"({"hash":"Fq1","key":")" + key + R"("})");
    }
    static bool endsWith(const std::string& text, const std::string& suffix) {
        return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    }

    std::map<std::string, std::shared_ptr<pf::ServerGate>> gates() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mGates;
    }

    pf::FakeHttpServer& mServer;
    mutable std::mutex mMutex;
    std::condition_variable mReleased;
    std::vector<std::string> mHeld;
    std::map<std::string, std::shared_ptr<pf::ServerGate>> mGates;
    bool mEmptyReplies = false;
    std::map<std::string, std::string> mObjects;
    std::map<std::string, std::string> mTokens;
    std::map<std::string, Failure> mFailures;
    std::vector<std::pair<std::string, Failure>> mSuffixFailures;
    std::vector<std::string> mReceived;
};

// Virtual time, a home of its own with the start-up globals of a 320 x 568 phone at scale 2, user 7 signed in for
// the object keys, and the storage service on loopback as the upload endpoint.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::unsetProxyEnvironment();
        ZRCoreServices::reset();
        // No hub: a reply that asks for the signed-in user's record gets none.
        ZRCoreServices::setClientProvider([] { return nullptr; });
        pf::DeviceProfile profile;
        profile.machine = "iPhone6,1";
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        ZRSignedInUserIdInterface::setShared(std::make_shared<FixedUserId>(kUserId));
        HTRequest::resetPersistentConnectionsForTesting();
    }
    void TearDown() override {
        // A user set up during the test may have made the shared queue.
        ZRVideoTransferManager::cleanup();
        HTRequest::sharedQueue()->waitUntilAllOperationsAreFinished();
        driver.waitUntilIdle();
        driver.drainMain();
        HTRequest::resetPersistentConnectionsForTesting();
        ZRSignedInUserIdInterface::setShared(nullptr);
        pf::DeviceProfile::resetCurrent();
        ZRCoreServices::reset();
    }

    // A file of the bytes in the test's tmp folder.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = home.tmp() + "/" + name;
        EXPECT_TRUE(pf::FileUtil::writeFileAtomically(path, bytes));
        return path;
    }
    // Runs the main thread (and the HTTP thread) until the condition holds; virtual time stays.
    bool runUntil(const std::function<bool()>& condition) { return driver.runMainUntil(condition, 0); }
    // Lets every request end and its callbacks arrive.
    void settle() {
        HTRequest::sharedQueue()->waitUntilAllOperationsAreFinished();
        driver.waitUntilIdle();
        driver.drainMain();
    }

    pf::RunLoopDriver driver;
    pf::TempHome home;
    pf::FakeHttpServer storage;
    pf::InfoKey uploadURL{"ZRCloudUploadURL", storage.url("/")};
};

} // namespace transfertest

#pragma once

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCCacheTemporaries.h"
#include "platform/base/Thread.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cachetest {

// Every regular file under a directory, as paths relative to it, sorted.
inline std::vector<std::string> filesUnder(const std::string& directory, const std::string& prefix = "") {
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = directory + "/" + name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode)) {
                for (auto& inner : filesUnder(path, prefix + name + "/"))
                    found.push_back(inner);
            } else {
                found.push_back(prefix + name);
            }
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// What `sha224sum` says of the text: an independent check of the cache's file names.
inline std::string sha224sum(const std::string& text) {
    char name[] = "/tmp/km-sha224-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return "cannot make a file";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    std::string out;
    if (written) {
        if (FILE* pipe = ::popen((std::string("sha224sum ") + name).c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            ::pclose(pipe);
        }
    }
    ::unlink(name);
    return out.substr(0, out.find(' '));
}

// A home of its own, the fake clock, the Caches path the caches read, and a read thread of the test's own.
class CacheFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gCachesPath = pf::Paths::cachesDirectory();
        readThread = pf::Thread::createRunLoopThread();
        readThread->setName("com.kemmo.read");
        ASSERT_TRUE(readThread->start());
    }
    void TearDown() override {
        readThread->cancel();
        readThread->join();
        gCachesPath.clear();
    }
    // Runs `work` on the read thread and waits for it.
    void onReadThread(const std::function<void()>& work) { readThread->perform(work, true); }
    bool runUntil(const std::function<bool()>& done) { return driver.runMainUntil(done, 0); }

    pf::TempHome home;
    pf::RunLoopDriver driver;
    std::shared_ptr<pf::Thread> readThread;
};

// Replies that wait, on the server's side, until the test lets their path go (a real-time safety limit ends the
// wait).
class HeldReplies {
public:
    HeldReplies(pf::FakeHttpServer& server, std::string body) : mBody(std::move(body)) {
        server.setDefaultHandler([this](const pf::FakeHttpServer::Request& request) {
            std::unique_lock<std::mutex> guard(mMutex);
            mArrived.push_back(request.path);
            mReleased.wait_for(guard, std::chrono::duration<double>(pf::realTimeSafetyLimit()),
                               [&] { return mAll || mPaths.count(request.path) != 0; });
            return pf::FakeHttpServer::Response::text(200, mBody + request.path);
        });
    }
    ~HeldReplies() { releaseAll(); }
    void release(const std::string& path) {
        std::lock_guard<std::mutex> guard(mMutex);
        mPaths.insert(path);
        mReleased.notify_all();
    }
    void releaseAll() {
        std::lock_guard<std::mutex> guard(mMutex);
        mAll = true;
        mReleased.notify_all();
    }
    std::string bodyFor(const std::string& path) const { return mBody + path; }
    // Paths of the requests that have arrived, held ones included (the server records a request only once its
    // handler has answered).
    std::vector<std::string> arrived() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mArrived;
    }

private:
    std::mutex mMutex;
    std::condition_variable mReleased;
    std::set<std::string> mPaths;
    std::vector<std::string> mArrived;
    bool mAll = false;
    std::string mBody;
};

// A loopback server for one connection that writes its reply in portions the test hands it, one at a time, so a test
// sees what the client does between them.
class SteppedServer {
public:
    SteppedServer() {
        mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListen, 4);
        socklen_t size = sizeof address;
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &size);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { serve(); });
    }
    ~SteppedServer() {
        end();
        ::shutdown(mListen, SHUT_RDWR);
        mThread.join();
        ::close(mListen);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    void send(std::string bytes) {
        std::lock_guard<std::mutex> guard(mMutex);
        mPortions.push_back(std::move(bytes));
        mChanged.notify_all();
    }
    // Closes the connection once every portion is written.
    void end() {
        std::lock_guard<std::mutex> guard(mMutex);
        mEnd = true;
        mChanged.notify_all();
    }

private:
    void serve() {
        const int fd = ::accept(mListen, nullptr, nullptr);
        if (fd < 0) return;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        for (;;) {
            std::unique_lock<std::mutex> guard(mMutex);
            mChanged.wait_for(guard, std::chrono::duration<double>(pf::realTimeSafetyLimit()),
                              [&] { return !mPortions.empty() || mEnd; });
            if (mPortions.empty()) break;
            std::string portion = std::move(mPortions.front());
            mPortions.pop_front();
            guard.unlock();
            std::size_t done = 0;
            while (done < portion.size()) {
                const ssize_t n = ::send(fd, portion.data() + done, portion.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }

    int mListen = -1;
    int mPort = 0;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::string> mPortions;
    bool mEnd = false;
};

} // namespace cachetest

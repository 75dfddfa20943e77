#pragma once

#include "app/globals/ZRGlobals.h"
#include "media/cache/MCWebImageManager.h"
#include "media/cache/MCWebImageManagerDelegate.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace imagecachetest {

// A flat picture of the size, in pixels at scale 1.
inline pf::UIImageRef flatPicture(int width, int height, std::uint8_t grey = 128) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, grey);
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(width, height, std::move(pixels), false));
}

// PNG bytes of a picture whose width tells it apart.
inline std::string pngOfWidth(int width) {
    return pf::UIImagePNGRepresentation(flatPicture(width, 3))->toString();
}

// A reply of the status with the body as it stands.
inline pf::FakeHttpServer::Response reply(int status, const std::string& body) {
    pf::FakeHttpServer::Response response;
    response.status = status;
    response.body = body;
    return response;
}
// A reply that is no answer: the connection reset, or raw bytes written (then closed or reset).
inline pf::FakeHttpServer::Response actionReply(pf::FakeHttpServer::Action action, const std::string& raw = {}) {
    pf::FakeHttpServer::Response response;
    response.action = action;
    response.raw = raw;
    return response;
}

// What a delegate hears, on which thread, in order: "image <width>", "error <code>" or "error -" (none), and the
// progress fractions apart.
struct RecordingDelegate : MCWebImageManagerDelegate {
    std::vector<std::string> events;
    std::vector<float> progress;
    pf::UIImageRef image;
    std::shared_ptr<pf::Error> error;
    bool offMain = false;

    void webImageManagerDidFinishWithImage(MCWebImageManager&, const pf::UIImageRef& picture) override {
        offMain |= !pf::Thread::isMainThread();
        image = picture;
        events.push_back("image " + std::to_string(picture ? int(picture->size().width) : -1));
    }
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>& e) override {
        offMain |= !pf::Thread::isMainThread();
        error = e;
        events.push_back(e ? "error " + std::to_string(e->code()) : std::string("error -"));
    }
    void webImageManagerDidUpdateProgress(MCWebImageManager&, float fraction) override {
        offMain |= !pf::Thread::isMainThread();
        progress.push_back(fraction);
    }
    bool respondsToDidUpdateProgress() const override { return answersProgress; }
    bool answersProgress = true;
};

// The picture server: a reply per path (404 for others), each path's reply held back while the test holds it.
class PictureServer {
public:
    PictureServer() {
        server.setDefaultHandler([this](const pf::FakeHttpServer::Request& request) { return answer(request.path); });
    }
    ~PictureServer() {
        releaseAll();
        server.stop();
    }

    void serve(const std::string& path, pf::FakeHttpServer::Response response) {
        std::lock_guard<std::mutex> guard(mMutex);
        mReplies[path] = std::move(response);
    }
    void servePicture(const std::string& path, int width) { serve(path, reply(200, pngOfWidth(width))); }
    void hold(const std::string& path) {
        std::lock_guard<std::mutex> guard(mMutex);
        mHeld.insert(path);
    }
    void release(const std::string& path) {
        std::lock_guard<std::mutex> guard(mMutex);
        mHeld.erase(path);
        mReleased.notify_all();
    }
    void releaseAll() {
        std::lock_guard<std::mutex> guard(mMutex);
        mHeld.clear();
        mReleased.notify_all();
    }
    std::string url(const std::string& path) const { return server.url(path); }
    // Requests that have arrived (held ones included), in all and for one path.
    std::size_t arrived() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mArrived.size();
    }
    std::size_t requestsFor(const std::string& path) const {
        std::lock_guard<std::mutex> guard(mMutex);
        return std::size_t(std::count(mArrived.begin(), mArrived.end(), path));
    }
    // Waits until `count` requests have arrived or `seconds` of real time have passed.
    bool waitForArrivals(std::size_t count, double seconds = pf::realTimeSafetyLimit()) const {
        std::unique_lock<std::mutex> guard(mMutex);
        return mChanged.wait_for(guard, std::chrono::duration<double>(seconds),
                                 [&] { return mArrived.size() >= count; });
    }

    pf::FakeHttpServer server;

private:
    pf::FakeHttpServer::Response answer(const std::string& path) {
        std::unique_lock<std::mutex> guard(mMutex);
        mArrived.push_back(path);
        mChanged.notify_all();
        // A real-time safety net only: the tests release what they hold.
        mReleased.wait_for(guard, std::chrono::duration<double>(pf::realTimeSafetyLimit()),
                           [&] { return mHeld.count(path) == 0; });
        auto reply = mReplies.find(path);
        if (reply == mReplies.end()) return pf::FakeHttpServer::Response::text(404, "not found");
        return reply->second;
    }

    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::condition_variable mReleased;
    std::vector<std::string> mArrived;
    std::set<std::string> mHeld;
    std::map<std::string, pf::FakeHttpServer::Response> mReplies;
};

// Virtual time, a home of its own, the read and write threads running, and the image cache on them.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::unsetProxyEnvironment();
        mPreviousCaches = gCachesPath;
        gCachesPath = home.caches();
        webThread = startThread("com.kemmo.read");
        backgroundThread = startThread("com.kemmo.write");
    }
    void TearDown() override {
        pictures.releaseAll();
        settle();
        manager.reset();
        for (auto& thread : {webThread, backgroundThread}) {
            thread->cancel();
            thread->join();
        }
        driver.drainMain();
        gCachesPath = mPreviousCaches;
    }

    static std::shared_ptr<pf::Thread> startThread(const std::string& name) {
        auto thread = pf::Thread::createRunLoopThread();
        thread->setName(name);
        thread->start();
        return thread;
    }
    std::shared_ptr<MCWebImageManager> makeManager() {
        manager = MCWebImageManager::create(webThread, backgroundThread);
        return manager;
    }
    // Runs the main thread (and the rest) until the condition holds; virtual time stays.
    bool runUntil(const std::function<bool()>& condition) { return driver.runMainUntil(condition, 0); }
    // Lets every thread finish what it has and the answers arrive.
    void settle() {
        driver.waitUntilIdle();
        driver.drainMain();
    }
    // Runs fn on the read thread and waits for it.
    void onReadThread(const std::function<void()>& fn) { webThread->runLoop()->performAndWait(fn); }
    std::shared_ptr<RecordingDelegate> delegate() { return std::make_shared<RecordingDelegate>(); }
    // Files in the image cache directory.
    std::vector<std::string> cachedFiles() const {
        std::vector<std::string> names;
        const std::string directory = home.caches() + "/WebImageCache";
        if (auto* dir = ::opendir(directory.c_str())) {
            while (auto* entry = ::readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }

    pf::RunLoopDriver driver;
    pf::TempHome home;
    PictureServer pictures;
    std::shared_ptr<pf::Thread> webThread;
    std::shared_ptr<pf::Thread> backgroundThread;
    std::shared_ptr<MCWebImageManager> manager;

private:
    std::string mPreviousCaches;
};

} // namespace imagecachetest

#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "core/services/ZRCoreServices.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/foundation/Data.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/ServerGate.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "widgets/tests/ListWidgetsTestKit.h"

using PictureGate = pf::ServerGate;

// A picture of the size in points at scale 1: its top half `top`, its bottom half `bottom`.
inline std::shared_ptr<const pf::UIImage> twoToneImage(pf::CGSize size, const pf::UIColor& top,
                                                       const pf::UIColor& bottom) {
    pf::UIGraphicsBeginImageContextWithOptions(size, true, 1);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(c, top);
    pf::CGContextFillRect(c, pf::CGRectMake(0, 0, size.width, size.height / 2));
    pf::CGContextSetFillColorWithColor(c, bottom);
    pf::CGContextFillRect(c, pf::CGRectMake(0, size.height / 2, size.width, size.height / 2));
    return pf::UIGraphicsEndImageContextTakingImage();
}

inline std::string pngBytes(const std::shared_ptr<const pf::UIImage>& image) {
    auto png = pf::UIImagePNGRepresentation(image);
    return std::string(reinterpret_cast<const char*>(png->bytes()), png->length());
}

// A widget screen with a web cache of its own and a picture server on loopback: "/red.png" (80 x 60, red over
// blue) at once, "/held.png" (the same in green over yellow) once the gate opens, anything else 404.
struct WebImageScreen : WidgetScreen {
    PictureGate gate;
    std::atomic<int> heldArrivals{0};
    pf::FakeHttpServer server;
    std::shared_ptr<MCWebCacheManager> cache;

    WebImageScreen() {
        pf::unsetProxyEnvironment();
        const pf::UIColor red = pf::UIColor::colorWithRed(1, 0, 0, 1);
        const pf::UIColor blue = pf::UIColor::colorWithRed(0, 0, 1, 1);
        const pf::UIColor green = pf::UIColor::colorWithRed(0, 0.8f, 0, 1);
        const pf::UIColor yellow = pf::UIColor::colorWithRed(1, 0.9f, 0, 1);
        server.route("/red.png", pf::FakeHttpServer::Response::text(200, pngBytes(twoToneImage({80, 60}, red, blue))));
        const std::string held = pngBytes(twoToneImage({80, 60}, green, yellow));
        server.route("GET", "/held.png", [this, held](const pf::FakeHttpServer::Request&) {
            ++heldArrivals;
            gate.wait();
            return pf::FakeHttpServer::Response::text(200, held);
        });
        cache = MCWebCacheManager::create();
        MCWebCacheManager::setSharedManager(cache);
    }
    ~WebImageScreen() {
        gate.open();
        settleCache();
        MCWebCacheManager::setSharedManager(nullptr);
        cache.reset();
        settleCache();
        server.stop();
        ZRCoreServices::reset();
    }
    std::string url(const std::string& path) const { return server.url(path); }
    // Lets the cache's threads finish and their answers arrive on the main thread.
    void settleCache() {
        for (int i = 0; i < 3; ++i) {
            driver.loop().waitUntilIdle();
            driver.loop().drainMain();
        }
    }
    bool runUntil(const std::function<bool()>& condition) { return driver.loop().runMainUntil(condition, 0); }
};

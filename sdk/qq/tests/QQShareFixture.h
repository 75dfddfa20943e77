/*
 * Sets up the share side of the SDK for a test: the built script package runs in a hidden web
 * view, the natives are registered with it, and a fake QQ app stands ready to be opened. A message
 * can be made pending for the script through setPending, or the script's share function can be
 * swapped by recordShares so that lastShared shows what reached it. The bridge, datastore, data
 * manager and pasteboard directory are shared by the process, so SetUp and TearDown have to run in
 * full, wrapped around those of the base fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/JsUpdateManager.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/QQApi/QQApiInterfaceObject.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQApiTask.h"
#include "sdk/qq/Share/JSQQApi.h"
#include "sdk/qq/Share/ZozirovDataMgr.h"
#include "sdk/qq/Share/ZozirovPoolObject.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZozirovJSBootstrap.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovJSRunEnv.h"
#include "sdk/qq/tests/QQMessagingFixture.h"
#include "sdk/qq/tests/QQScriptFixture.h"

// A picture of the size, as PNG bytes: the left half red, the right half blue.
inline std::string png(int width, int height) {
    // With null data and a row length of 0, Core Graphics allocates the buffer and works out the
    // row length itself.
    auto context = pf::CGBitmapContextCreate(nullptr, width, height, 8, 0, pf::CGColorSpaceCreateDeviceRGB(),
                                             pf::kCGImageAlphaPremultipliedFirst | pf::kCGBitmapByteOrder32Little);
    pf::CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    // Dividing by 2.0 keeps the half: for a width of 5 the edge falls at 2.5, inside the middle
    // column, so exact colour checks want an even width.
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, width / 2.0, height));
    pf::CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    pf::CGContextFillRect(context, pf::CGRectMake(width / 2.0, 0, width / 2.0, height));
    auto image = pf::UIImage::imageWithCGImage(pf::CGBitmapContextCreateImage(context));
    return pf::UIImagePNGRepresentation(image)->toString();
}

// The SDK's own script package in a hidden web view, with the share natives registered as the login session
// registers them, a registered scheme and a fake QQ app.
class QQShareTest : public QQScriptFixture {
public:
    std::shared_ptr<JsUpdateManager> manager;
    std::shared_ptr<pf::UIWebView> view;
    std::shared_ptr<ZCOSDKJSBridge> bridge;
    // Both targets are members so that they last through the test, as the objects registered with
    // the script are made from them.
    std::shared_ptr<ZozirovNativeTarget> nativeApi = JSQQApi::nativeTarget();
    std::shared_ptr<ZozirovNativeTarget> dataMgr = ZozirovDataMgr::nativeTarget();
    std::string pasteboards = home.file("Pasteboards");
    std::unique_ptr<FakeQQApp> qq;

    void SetUp() override {
        QQScriptFixture::SetUp();
        pf::Pasteboard::setDirectory(pasteboards);
        // Replaces the Info.plist the base has just written, which is why setInfo names the update
        // host again.
        setInfo("<key>CFBundleDisplayName</key><string>Kemmo</string>");
        const std::string built = KM_QQ_BUILT_PACKAGE;
        for (const char* name : {"js.zip", "public_key.der", "local.html"}) {
            // Overwrites the base's generated certificate with the one from the build, so js.zip
            // and the key belong together. The files must be in place before the update manager is
            // created.
            write(bundle + "/" + name, read(built + "/" + name));
        }
        manager = JsUpdateManager::create();
        view = pf::UIView::create<pf::UIWebView>();
        ZCOSDKJSBridge::initializeWithUpdateManager(manager, view, pf::URL::create("http://127.0.0.1/"), nullptr);
        bridge = ZCOSDKJSBridge::shareInstance();
        ASSERT_TRUE(bridge);
        bridge->evaluateJavascript(ZozirovJSBootstrap::script());
        ASSERT_TRUE(bridge->JSRunEnv()->registNativeObj(JSQQApi::jsObject(nativeApi)));
        ASSERT_TRUE(bridge->JSRunEnv()->registNativeObj(ZozirovDataMgr::jsObject(dataMgr)));
        QQApiDatastore::instance().setScheme("zozirov100");
        QQApiDatastore::instance().setAppName("Kemmo");
        // The data manager is a single shared instance and may still hold objects from an earlier
        // test.
        ZozirovDataMgr::getInstance().removeAllObject();
        qq = std::make_unique<FakeQQApp>(std::vector<std::string>{"mqq", "mqqapi"});
    }
    // The fake app and the bridge go first, while the bundle and pasteboard directory are still in
    // place; the base removes the resources variable last.
    void TearDown() override {
        qq.reset();
        if (auto shared = ZCOSDKJSBridge::shareInstance()) shared->deinit();
        pf::OtherApps::removeAll();
        QQApiLogClose();
        QQApiDatastore::instance().setScheme("");
        pf::Pasteboard::setDirectory("");
        QQScriptFixture::TearDown();
    }
    // The entries go into the file as raw XML, so they must be complete key and value elements.
    // Each call writes the whole file anew, dropping entries from an earlier call.
    void setInfo(const std::string& entries) {
        write(resources + "/Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                         "<key>ZozirovJsUpdateHost</key><string>127.0.0.1:9</string>" +
                                             entries + "</dict></plist>\n");
        pf::Bundle::resetMain();
    }
    std::string eval(const std::string& script) { return bridge->evaluateJavascript(script); }
    // Makes the message pending, as the hand-off does, without running the script.
    void setPending(const std::shared_ptr<QQApiMessage>& message) {
        bridge->setPoolObject("shareToQQ_Message", ZozirovPoolObject<QQApiMessage>::box(message));
    }
    // Replaces the script's share function with one that records what it is given and answers 42.
    void recordShares() {
        // Has to run after SetUp has loaded the scripts, since it overwrites a function of theirs.
        // The 42 is a recognisable answer for callers to look for.
        eval("var shared = []; zozirov.share.shareMessageToQQ = function (m) { shared.push(m); return 42; };");
    }
    std::shared_ptr<pf::Dictionary> lastShared() {
        // Needs recordShares and at least one share before it. The message is rebuilt from JSON,
        // so members that are undefined or functions do not appear.
        return pf::as<pf::Dictionary>(ZozirovJSRunEnv::jsonToDic(eval("JSON.stringify(shared[shared.length - 1])")));
    }
    static std::shared_ptr<QQApiNewsObject> news(QQBytes preview, const std::string& previewURL = "") {
        auto link = QQApiNewsObject::objectWithURLPreviewImageData("https://e.x/watch?v=1", "A video", "Watch it",
                                                                   std::move(preview));
        link->setPreviewImageURL(previewURL);
        return link;
    }
};

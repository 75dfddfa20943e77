/*
 * Shows pages in the SDK web window through a single kit. The first pop creates it and later pops
 * load into it, while getWebViewController starts afresh with a new one.
 */
#include "sdk/qq/Login/ZCUiKit.h"

#include "sdk/qq/QQApi/ZCWebViewKit.h"

std::shared_ptr<ZCUiKit> ZCUiKit::initWithAppId(const std::string& appId) {
    auto kit = std::make_shared<ZCUiKit>();
    kit->mAppId = appId;
    return kit;
}

bool ZCUiKit::popWebViewWnd(const std::string& url, const std::optional<std::string>& webTitle,
                            const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    if (mWebViewKit) {
        mWebViewKit->openWithUrl(url, webTitle.value_or(""), delegate);
        return true;
    }
    mWebViewKit = ZCWebViewKit::create();
    mWebViewKit->initWithUrl(url, webTitle.value_or(""), delegate);
    mWebViewKit->open();
    return true;
}

std::shared_ptr<ZCWebViewController>
ZCUiKit::getWebViewController(const std::string& url, const std::optional<std::string>& webTitle,
                              const std::shared_ptr<ZCWebViewKitDelegate>& delegate) {
    // The old window is closed before its kit is replaced, since afterwards nothing here could
    // reach it.
    if (mWebViewKit) mWebViewKit->doCloseWithNotAnimation();
    mWebViewKit = ZCWebViewKit::create();
    return mWebViewKit->getViewControllerWithUrl(url, webTitle.value_or(""), delegate);
}

void ZCUiKit::doClose() {
    // The kit is kept after closing, so the next popWebViewWnd reuses it.
    if (mWebViewKit) mWebViewKit->doClose();
}

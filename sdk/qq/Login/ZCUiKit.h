#pragma once

#include <memory>
#include <optional>
#include <string>

class ZCWebViewController;
class ZCWebViewKit;
class ZCWebViewKitDelegate;

// The holder through which the login session opens a page in the SDK web window; it keeps its kit so that later
// pages reuse it.
class ZCUiKit {
public:
    static std::shared_ptr<ZCUiKit> initWithAppId(const std::string& appId);

    // Reuses the held kit (openWithUrl) or makes one and opens it; YES.
    bool popWebViewWnd(const std::string& url, const std::optional<std::string>& webTitle,
                       const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    // Closes and drops a held kit, makes a new one and answers its page for the caller to present.
    std::shared_ptr<ZCWebViewController> getWebViewController(const std::string& url,
                                                              const std::optional<std::string>& webTitle,
                                                              const std::shared_ptr<ZCWebViewKitDelegate>& delegate);
    // Closes the held kit's window.
    void doClose();

    const std::string& appId() const { return mAppId; }
    const std::shared_ptr<ZCWebViewKit>& webViewKit() const { return mWebViewKit; }

private:
    std::string mAppId;
    std::shared_ptr<ZCWebViewKit> mWebViewKit;
};

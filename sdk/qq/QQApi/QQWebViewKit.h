#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "sdk/qq/QQApi/ZCWebViewKit.h"

class QQApiMessage;

// Recognizes the address the QQ web share page returns to and turns it into a result message; as the SDK web
// window's delegate it closes the window on that address.
class QQWebViewKit : public ZCWebViewKitDelegate, public std::enable_shared_from_this<QQWebViewKit> {
public:
    static std::shared_ptr<QQWebViewKit> instance();

    static bool canHanleOpenUrlFromSafari(const std::string& url);
    static std::shared_ptr<QQApiMessage> messageWithSafariUrl(const std::string& url);
    static pf::Id JSONValue(const std::string& text);
    // The percent-decoded parameters after the first occurrence of the separator; pieces that are not exactly
    // key=value with a non-empty key, or whose sides do not percent-decode, are skipped; a later key wins. The one
    // query parser of the QQ kit: the login side's parsers hand their work to it.
    static std::map<std::string, std::string> dictionaryByParseUrlFromSeparator(const std::string& text,
                                                                                const std::string& separator);
    // The host of the QQ OAuth service.
    static std::string oauthHost();

    int shareToFriend(const pf::Id& object);
    void openWebKit();
    static bool isNewQQBrowserInstall();
    static bool isOldQQBrowserInstall();

    const std::shared_ptr<ZCWebViewKit>& webViewKit() const { return mWebViewKit; }
    void setWebViewKit(std::shared_ptr<ZCWebViewKit> kit) { mWebViewKit = std::move(kit); }

    bool webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit& kit, const pf::URLRequest& request,
                                                            int navigationType) override;

private:
    std::shared_ptr<ZCWebViewKit> mWebViewKit;
};

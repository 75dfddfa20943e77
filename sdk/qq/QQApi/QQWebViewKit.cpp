/*
 * Recognizes the address the QQ web share page returns to and turns it into a message carrying the
 * outcome. The test needs the app id from QQApiDatastore and the OAuth host from the bundle's
 * info. An address from outside goes through isReturnAddress, then the query parser, and its
 * "result" parameter picks the error text. Inside the SDK's web window, the delegate callback
 * applies a similar test to each load request and closes the window that setWebViewKit supplied.
 */
#include "sdk/qq/QQApi/QQWebViewKit.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/device/OtherApps.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiObject.h"

// The holder is allocated once and never deleted, so the kit stays usable while other statics are
// destroyed at exit.
std::shared_ptr<QQWebViewKit> QQWebViewKit::instance() {
    static auto* kit = new std::shared_ptr<QQWebViewKit>(std::make_shared<QQWebViewKit>());
    return *kit;
}

std::string QQWebViewKit::oauthHost() {
    return pf::Bundle::main()->infoString(kQQOAuthHostInfoKey);
}

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Without an OAuth host no address is a return address.
bool isReturnAddress(const std::string& url) {
    // The empty test has to stand beside the search: find locates an empty part in any text, so a
    // missing host would otherwise match.
    return !QQWebViewKit::oauthHost().empty() && contains(url, "zozirov" + QQApiDatastore::instance().appId()) &&
           contains(url, QQWebViewKit::oauthHost());
}

} // namespace

bool QQWebViewKit::canHanleOpenUrlFromSafari(const std::string& url) {
    return !url.empty() && isReturnAddress(url);
}

std::map<std::string, std::string> QQWebViewKit::dictionaryByParseUrlFromSeparator(const std::string& text,
                                                                                   const std::string& separator) {
    std::map<std::string, std::string> parameters;
    // An empty separator would be found at position 0, so it is treated as absent and gives an
    // empty map.
    std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
    if (at == std::string::npos) return parameters;
    std::string rest = text.substr(at + separator.size());
    std::size_t start = 0;
    // For "?#action=share&result=cancel" the first piece ends at 12 and the next starts at 13.
    // After a trailing '&', start equals the size, which yields an empty piece that is skipped for
    // lack of '='.
    while (start <= rest.size()) {
        std::size_t end = rest.find('&', start);
        std::string piece = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t equals = piece.find('=');
        // Pieces are cut before decoding, so an escaped "%26" or "%3D" inside a value does not
        // split it. "=x" and "a=b=c" give no entry.
        if (equals != std::string::npos && equals > 0 && piece.find('=', equals + 1) == std::string::npos) {
            // A side that does not decode as UTF-8 gives no entry.
            auto key = pf::percentUnescape(piece.substr(0, equals));
            auto value = pf::percentUnescape(piece.substr(equals + 1));
            if (key && value) parameters[*key] = *value;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parameters;
}

pf::Id QQWebViewKit::JSONValue(const std::string& text) {
    return ZCOSDKSRJSON::create()->objectWithString(pf::String::create(text));
}

std::shared_ptr<QQApiMessage> QQWebViewKit::messageWithSafariUrl(const std::string& url) {
    if (url.empty() || !isReturnAddress(url)) return nullptr;
    auto parameters = dictionaryByParseUrlFromSeparator(url, "?#");
    std::string action = parameters.count("action") ? parameters["action"] : "";
    if (action != "shareToQQ" && action != "share") return nullptr;
    auto result = std::make_shared<QQApiResultObject>();
    std::string outcome = parameters.count("result") ? parameters["result"] : "";
    if (outcome == "cancel") {
        result->setError("-4");
        result->setErrorDescription("the user give up the current operation");
    } else if (outcome == "complete") {
        // A missing response, or one that does not parse to a dictionary, leaves both values null:
        // the error is then the text "(null)" and no description is set.
        auto response = pf::as<pf::Dictionary>(JSONValue(parameters.count("response") ? parameters["response"] : ""));
        pf::Id ret = response ? response->objectForKey("ret") : nullptr;
        pf::Id msg = response ? response->objectForKey("msg") : nullptr;
        result->setError(ret ? ret->description() : "(null)");
        if (msg) result->setErrorDescription(msg->description());
    } else {
        result->setError("-5");
        result->setErrorDescription("unknown error");
    }
    return QQApiMessage::messageWithObject(result, 6);
}

int QQWebViewKit::shareToFriend(const pf::Id&) {
    return 1;
}

void QQWebViewKit::openWebKit() {
    if (mWebViewKit) mWebViewKit->open();
}

bool QQWebViewKit::isNewQQBrowserInstall() {
    return pf::OtherApps::canOpenURL("mqqbrowser://");
}

bool QQWebViewKit::isOldQQBrowserInstall() {
    return pf::OtherApps::canOpenURL("mttbrowser://");
}

bool QQWebViewKit::webViewKitShouldStartLoadWithRequestNavigationType(ZCWebViewKit&, const pf::URLRequest& request,
                                                                      int) {
    if (!request.url()) return true;
    const std::string& text = request.url()->absoluteString();
    const auto& store = QQApiDatastore::instance();
    // The empty tests keep an unset scheme or app id from matching every address.
    bool ours = contains(text, "zozirov" + store.appId()) ||
                (!store.scheme().empty() && contains(text, store.scheme())) ||
                (!store.appId().empty() && contains(text, store.appId()));
    if (!ours || oauthHost().empty() || !contains(text, oauthHost())) return true;
    auto parameters = dictionaryByParseUrlFromSeparator(text, "?#");
    // Closing does not cancel the load: every path answers true, and only the share action closes
    // the window.
    if (parameters["action"] != "shareToQQ") return true;
    if (mWebViewKit) mWebViewKit->doClose();
    return true;
}

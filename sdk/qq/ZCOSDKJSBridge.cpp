/*
 * Loads a script package into a web view and turns native calls into script statements evaluated
 * there. Creation resets the file-level state (shared instance, user and response dictionaries),
 * then finds, checks and evaluates the package's files in order; the entry points below rely on
 * what those files define. Text arguments pass through jsStringLiteral on their way into a
 * statement, and the script's answer comes back as a string. Objects that cannot travel as text
 * are left by key in the module pool or the two dictionaries. After deinit the bridge has no web
 * view and evaluates nothing.
 */
#include "sdk/qq/ZCOSDKJSBridge.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/String.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/JsUpdateManager.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/JsUpdateVersionInfo.h"
#include "sdk/qq/ZozirovJSRunEnv.h"

#include <cstdio>

namespace {

std::shared_ptr<ZCOSDKJSBridge> gSharedInstance;
std::map<std::string, pf::Id> gUserDictionary;
std::map<std::string, pf::Id> gResponseDictionary;

// A dotted script name ("zozirov.info"): identifiers joined by single dots.
bool isDottedName(const std::string& text) {
    if (text.empty()) return false;
    // True while the next character has to begin an identifier: at the start and after each dot.
    // It makes "a..b", ".a" and "1a" fail, while "a1.b" passes.
    bool start = true;
    for (char c : text) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        bool digit = c >= '0' && c <= '9';
        if (c == '.') {
            if (start) return false;
            start = true;
        } else if (letter || (digit && !start)) {
            start = false;
        } else {
            return false;
        }
    }
    // Still true here means the text ended in a dot, as in "zozirov.".
    return !start;
}

std::string formatDouble(double value) {
    // The longest output of "%f" for a finite double is a sign, 309 digits, a point and 6
    // decimals, 317 characters, so nothing is cut off.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

} // namespace

// Works byte by byte: the special bytes are ASCII apart from the two separators, so other UTF-8
// sequences are copied unchanged. For example, it's becomes 'it\'s' with the outer quotes
// included.
std::string ZCOSDKJSBridge::jsStringLiteral(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
            out += "\\x3c";
            break;
        case '>':
            out += "\\x3e";
            break;
        default:
            // Remaining control bytes become two hex digits, high half first: 0x1b gives \x1b.
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // Line and paragraph separators end a line inside a literal.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Steps over the separator's second and third bytes; the loop's own increment
                // covers the first.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    out += '\'';
    return out;
}

void ZCOSDKJSBridge::initializeWithUpdateManager(const std::shared_ptr<JsUpdateManager>& manager,
                                                 const std::shared_ptr<pf::UIWebView>& webView,
                                                 const std::shared_ptr<pf::URL>& url,
                                                 const std::shared_ptr<pf::UIWebViewDelegate>& delegate) {
    // The shared instance is set only once initWithUpdateManager has returned, so while the
    // package's files are being evaluated shareInstance() still answers nullptr.
    gSharedInstance = initWithUpdateManager(manager, webView, url, delegate);
}

std::shared_ptr<ZCOSDKJSBridge> ZCOSDKJSBridge::shareInstance() {
    return gSharedInstance;
}

void ZCOSDKJSBridge::addUserDictionary(const pf::Id& object, const std::string& key) {
    gUserDictionary[key] = object;
}

// A missing key and a key stored with a null object give the same answer, nullptr.
pf::Id ZCOSDKJSBridge::getUserDictionary(const std::string& key) {
    auto found = gUserDictionary.find(key);
    return found == gUserDictionary.end() ? nullptr : found->second;
}

void ZCOSDKJSBridge::addResponseDictionary(const pf::Id& object, const std::string& key) {
    gResponseDictionary[key] = object;
}

pf::Id ZCOSDKJSBridge::getResponseDictionary(const std::string& key) {
    auto found = gResponseDictionary.find(key);
    return found == gResponseDictionary.end() ? nullptr : found->second;
}

std::shared_ptr<ZCOSDKJSBridge> ZCOSDKJSBridge::initWithUpdateManager(
    const std::shared_ptr<JsUpdateManager>& manager, const std::shared_ptr<pf::UIWebView>& webView,
    const std::shared_ptr<pf::URL>& url, const std::shared_ptr<pf::UIWebViewDelegate>& delegate) {
    gSharedInstance = nullptr;
    auto bridge = std::make_shared<ZCOSDKJSBridge>();
    bridge->mWebView = webView;
    bridge->mJsUpdateManager = manager;
    // The dictionaries belong to no single bridge, so they are emptied here to keep objects of an
    // earlier bridge from being found by the new one.
    gUserDictionary.clear();
    gResponseDictionary.clear();
    // The run environment is set up before any package file is evaluated.
    bridge->mJSRunEnv = ZozirovJSRunEnv::initWithWebView(webView, url, delegate);
    if (!manager) return nullptr;

    // The package is read, checked and loaded under the package lock, so an update cannot swap it meanwhile.
    std::lock_guard lock(JsUpdateManager::packageLock());
    auto info = manager->versionController().getJsInfo();
    // With no version information yet, the package from the bundle is loaded and the information
    // is asked for once more; a second miss ends the attempt.
    if (!info && manager->loadBundleJsZip()) info = manager->versionController().getJsInfo();
    if (!info) return nullptr;
    // A package that did not come through an update skips this check. When the check fails, the
    // version information is cleared and this call gives up without trying the bundle; that is
    // left to a later call.
    if (info->isUpdated() && !manager->verifyFolder(info->folder())) {
        manager->versionController().clearVersionInfo();
        return nullptr;
    }
    for (const auto& file : info->files()) {
        auto text = pf::FileUtil::readFile(file);
        // An unreadable file is skipped without failing the bridge, so mLoadedFiles can be shorter
        // than the package's list.
        if (!text) continue;
        bridge->mLoadedFiles.push_back(file);
        if (webView) webView->stringByEvaluatingJavaScriptFromString(*text);
    }
    return bridge;
}

ZCOSDKJSBridge::~ZCOSDKJSBridge() = default;

std::string ZCOSDKJSBridge::evaluateJavascript(const std::string& script) {
    if (!mWebView) return {};
    return mWebView->stringByEvaluatingJavaScriptFromString(script);
}

// Runs in the shared instance's web view, which need not be this object's. The two names are
// placed in the statement as code and cannot be quoted, hence the dotted-name check. With "get",
// "zozirov.info" and "cb" the statement is zozirov.info.get('cb','cb').
bool ZCOSDKJSBridge::jsCall(const std::string& function, const std::string& category, const std::string& callback) {
    auto shared = shareInstance();
    if (!shared || !shared->mWebView || !isDottedName(category) || !isDottedName(function)) return false;
    std::string script =
        category + "." + function + "(" + jsStringLiteral(callback) + "," + jsStringLiteral(callback) + ")";
    return shared->mWebView->stringByEvaluatingJavaScriptFromString(script) == "true";
}

std::string ZCOSDKJSBridge::authorizeHandleURL(const std::string& url) {
    return evaluateJavascript("zozirov.localresult.handleAuthorizeResult(" + jsStringLiteral(url) + ")");
}

std::string ZCOSDKJSBridge::authorizeInit(const std::string& appId, const pf::Id& handler) {
    // Stored before the script runs, so that natives called during init can already find it. A
    // null handler leaves an earlier one in place.
    if (handler) setPoolObject("authorizeHandler", handler);
    return evaluateJavascript("zozirov.tauth.init(" + jsStringLiteral(appId) + ");");
}

// The script gets one text with the names joined by commas: "a" and "b" give login('a,b'), and an
// empty list gives login('').
std::string ZCOSDKJSBridge::authorizeWithPermissions(const std::vector<std::string>& permissions) {
    std::string joined;
    for (size_t i = 0; i < permissions.size(); ++i) {
        if (i) joined += ",";
        joined += permissions[i];
    }
    return evaluateJavascript("zozirov.tauth.login(" + jsStringLiteral(joined) + ")");
}

std::string ZCOSDKJSBridge::setAccessToken(const std::string& token, const std::string& openID, double expirationDate) {
    // The date goes in as a bare number with six decimals, so 1.5 is written 1.500000; the other
    // two are string literals.
    return evaluateJavascript("zozirov.result.loginComplete(" + jsStringLiteral(token) + "," + jsStringLiteral(openID) +
                              "," + formatDouble(expirationDate) + ")");
}

std::string ZCOSDKJSBridge::JSgetUserInfo() {
    return evaluateJavascript("zozirov_base.getUserInfo()");
}

std::string ZCOSDKJSBridge::JSuserGetUserInfo() {
    return evaluateJavascript("zozirov.result.shouldUserGetUserInfo()");
}

std::string ZCOSDKJSBridge::nativeNetworkChanged(const std::string& status) {
    return evaluateJavascript("zozirov.netmonitor.statusChanged(" + jsStringLiteral(status) + ")");
}

// Splits at "&" and then at "=", with no percent-decoding. "a=1&b=2&a=3" gives a=3 and b=2: a
// repeated key keeps its place and takes the last value. Pieces without "=" are dropped, and an
// empty query gives an empty dictionary.
std::shared_ptr<pf::Dictionary> ZCOSDKJSBridge::dictionaryWithQuery(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        size_t first = piece.find('=');
        if (first != std::string::npos) {
            size_t second = piece.find('=', first + 1);
            std::string key = piece.substr(0, first);
            // The value ends at a second "=": in "k=v=w" the signs are at 1 and 3, so one
            // character from position 2 is taken, "v".
            std::string value =
                piece.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            bool replaced = false;
            for (auto& pair : pairs) {
                if (pair.first == key) {
                    pair.second = value;
                    replaced = true;
                }
            }
            if (!replaced) pairs.emplace_back(key, value);
        }
        // When no "&" is left, end equals the size, so this moves start past it and ends the loop.
        start = end + 1;
    }
    std::vector<std::pair<pf::Id, pf::Id>> entries;
    for (const auto& [key, value] : pairs)
        entries.emplace_back(pf::String::create(key), pf::String::create(value));
    return pf::Dictionary::create(std::move(entries));
}

void ZCOSDKJSBridge::setPoolObject(const std::string& key, const pf::Id& object) {
    mJsBridgeModulePool[key] = object;
}

pf::Id ZCOSDKJSBridge::getPoolObject(const std::string& key) const {
    auto found = mJsBridgeModulePool.find(key);
    return found == mJsBridgeModulePool.end() ? nullptr : found->second;
}

std::shared_ptr<ZCOSDKSRJSONWriter> ZCOSDKJSBridge::jsonWriter() {
    // Made on first use and then reused until deinit or setJsonWriter replaces it.
    if (!mJsonWriter) mJsonWriter = ZCOSDKSRJSONWriter::create();
    return mJsonWriter;
}

void ZCOSDKJSBridge::deinit() {
    // The shared instance may hold the last reference to this object; without this one, resetting
    // it would destroy the bridge while the lines below still use its members. The bridge must be
    // owned by a shared_ptr.
    auto keep = shared_from_this();
    // A newer bridge that has become the shared instance is left alone.
    if (gSharedInstance.get() == this) gSharedInstance = nullptr;
    mWebView = nullptr;
    mJsBridgeModulePool.clear();
    mJsonWriter = nullptr;
}

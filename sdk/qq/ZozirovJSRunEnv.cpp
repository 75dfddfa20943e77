/*
 * Runs the native half of the script bridge. An environment makes itself the web view's delegate,
 * publishes registered objects to the script, and turns loads of the bridge scheme into native
 * calls. Such a load goes to dispatch, which finds the object by host and the method by path,
 * converts the query values by their type codes, invokes the target and stores the result text in
 * the script before returning. Loads of other schemes and the load events are passed on to the
 * delegate given at the start. The pool of objects by key is shared by registration, dispatch and
 * object arguments.
 */
#include "sdk/qq/ZozirovJSRunEnv.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovMethodDescription.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kBlankPage =
    "<!DOCTYPE html><html><head><meta content='text/html' charset='utf-8'/></head><body></body></html>";

// The text's leading decimal number (after blanks, with a sign, a fraction and an exponent), as a number reading
// of a text does; 0 when there is none.
double leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    // Texts such as "abc", "-" or "." end here with 0. One digit on either side of the point is
    // enough, so ".5" is read.
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        // The exponent counts only when a digit follows it: "2e3" gives 2000, while "2e" and "2e+"
        // give 2.
        if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
            while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e])))
                ++e;
            i = e;
        }
    }
    // strtod gets just the checked slice, because on the whole text it would also accept
    // hexadecimal, "inf" and "nan". "0x10" therefore reads as 0.
    return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

// The text's leading decimal integer, clamped to 32 bits; 0 when there is none.
int leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i++] - '0');
        // Stops long before long long could overflow, yet well past the int range, so the clamp
        // below still sees the value as too large. "99999999999" breaks off at 9999999999 and
        // returns INT_MAX; with a minus sign it returns INT_MIN.
        if (value > 1ll << 32) break;
    }
    value = negative ? -value : value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

// Length in bytes of the UTF-8 sequence that ends at `end` (exclusive).
size_t lastCharacterLength(const std::string& text) {
    size_t n = 1;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, four bytes at most. For a
    // text ending in C3 A9 the first test moves n to 2, C3 stops the loop, and 2 is returned.
    while (n < text.size() && n < 4 && (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

size_t firstCharacterLength(const std::string& text) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    // The lead byte alone gives the length; the next line caps it, so a sequence cut short cannot
    // reach past the text.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return n > text.size() ? text.size() : n;
}

// Strings give their own characters, other objects their description. The object must not be null,
// as the fallback calls through it.
std::string describe(const pf::Id& object) {
    if (auto text = pf::as<pf::String>(object)) return text->utf8();
    return object->description();
}

std::string formatDouble(double value) {
    // Large enough for the longest "%f" result: a sign, 309 digits, the point and 6 decimals, 317
    // characters in all. 1.5 comes out as "1.500000".
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

} // namespace

std::shared_ptr<ZozirovJSRunEnv>
ZozirovJSRunEnv::initWithWebView(const std::shared_ptr<pf::UIWebView>& webView, const std::shared_ptr<pf::URL>&,
                                 const std::shared_ptr<pf::UIWebViewDelegate>& delegate) {
    if (!webView) return nullptr;
    auto env = std::make_shared<ZozirovJSRunEnv>();
    env->mWebview = webView;
    env->mTheDelegate = delegate;
    // The environment takes the delegate place itself; the caller's delegate is kept aside and
    // reached by forwarding.
    webView->setDelegate(env);
    if (pf::DeviceProfile::current()->systemMajorVersion() == 4) webView->loadHTMLStringBaseURL(kBlankPage, nullptr);
    return env;
}

bool ZozirovJSRunEnv::registNativeObj(const std::shared_ptr<ZozirovJSObject>& object) {
    // The object holds its target weakly, so this also refuses an object whose target is already
    // gone.
    if (!object || !object->registerObj() || !object->jsObjKey()) return false;
    const std::string& key = *object->jsObjKey();
    // A second object under the same key replaces the first.
    mNativeObjPool[key] = object;
    std::vector<pf::Id> entries;
    for (const auto& method : object->methodList()) {
        entries.push_back(
            pf::Dictionary::create({{"funcName", pf::String::create(method->jsMethodKey())},
                                    {"argNum", pf::Number::numberWithInt(method->funcArgumentNumber())}}));
    }
    auto text = ZCOSDKSRJSONWriter::create()->stringWithFragment(pf::Array::create(entries));
    if (text && mWebview) {
        // SendCmd must already exist in the page. The method list travels as a string literal, not
        // as an object, because createClass runs JSON.parse on it.
        mWebview->stringByEvaluatingJavaScriptFromString("SendCmd.createClass(" + ZCOSDKJSBridge::jsStringLiteral(key) +
                                                         "," + ZCOSDKJSBridge::jsStringLiteral(text->utf8()) + ")");
    }
    return true;
}

bool ZozirovJSRunEnv::removeRegistObjForKey(const std::string& key) {
    // Only the native entry goes. The script's functions remain, but their calls no longer find an
    // object and answer null there. The result is true for an unknown key too.
    mNativeObjPool.erase(key);
    return true;
}

bool ZozirovJSRunEnv::webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView& webView,
                                                                      const pf::URLRequest& request,
                                                                      pf::UIWebViewNavigationType type) {
    if (!request.url() || request.url()->scheme() != kZozirovJSBridgeScheme) {
        auto owner = theDelegate();
        return owner ? owner->webViewShouldStartLoadWithRequestNavigationType(webView, request, type) : true;
    }
    // The invoked method may release the last outside reference to this environment, and dispatch
    // still uses the web view after the call.
    auto keep = shared_from_this();
    return dispatch(request.url()->absoluteString());
}

bool ZozirovJSRunEnv::dispatch(const std::string& text) {
    auto url = pf::URL::create(text);
    if (!url) return false;
    auto found = mNativeObjPool.find(url->host());
    if (found == mNativeObjPool.end()) return false;
    // A copy of the pointer, so the object outlives a method that removes or replaces its own pool
    // entry.
    auto object = found->second;
    const std::string& path = url->path();
    auto method = findMethodIn(*object, path.empty() ? path : path.substr(1));
    if (!method) return false;
    // Locking the weak reference keeps the target alive until the call is done.
    auto target = object->registerObj();
    if (!target || !target->respondsToSelector(method->methodSel())) return false;

    int count = method->funcArgumentNumber();
    std::vector<ZozirovJSValue> arguments;
    if (count >= 1) {
        auto values = parseQueryParams(url->query());
        const auto& codes = method->attribute();
        for (int i = 0; i < count; ++i) {
            std::optional<std::string> value;
            // Unescaping comes after the split, so an encoded & or = inside a value does not break
            // it apart. Values are matched by position, not by their p0, p1 names; a missing one
            // stays absent and converts to the default of its type.
            if (size_t(i) < values.size()) value = pf::percentUnescape(values[size_t(i)]);
            int code = codes && size_t(i) < codes->size() ? (*codes)[size_t(i)] : 0;
            arguments.push_back(convertArgument(code, value));
        }
    }
    ZozirovJSValue result = target->invoke(method->methodSel(), arguments);
    auto resultText = convertResult(method->returnType(), result);
    if (mWebview) {
        // Must run before this method returns, since the script reads the value as soon as the
        // frame is appended. A missing result, including that of a method without a return type
        // code, arrives as the text "(null)", not as a script null.
        mWebview->stringByEvaluatingJavaScriptFromString(
            "SendCmd.setReturnValue(" + ZCOSDKJSBridge::jsStringLiteral(resultText.value_or("(null)")) + ")");
    }
    return true;
}

void ZozirovJSRunEnv::webViewDidStartLoad(pf::UIWebView& webView) {
    if (auto owner = theDelegate()) owner->webViewDidStartLoad(webView);
}

void ZozirovJSRunEnv::webViewDidFinishLoad(pf::UIWebView& webView) {
    if (auto owner = theDelegate()) owner->webViewDidFinishLoad(webView);
}

void ZozirovJSRunEnv::webViewDidFailLoadWithError(pf::UIWebView& webView, const std::shared_ptr<pf::Error>& error) {
    if (auto owner = theDelegate()) owner->webViewDidFailLoadWithError(webView, error);
}

std::vector<std::string> ZozirovJSRunEnv::parseQueryParams(const std::string& query) {
    std::vector<std::string> values;
    size_t start = 0;
    // With <= a trailing & yields one last empty piece, which has no = and is skipped:
    // "p0=a&p1=b&" gives "a" and "b".
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        size_t first = piece.find('=');
        if (first != std::string::npos) {
            // The value ends at a second =, so "p0=a=b" gives "a". Values from the bootstrap
            // script are encoded, so their own = arrives as %3D and is kept.
            size_t second = piece.find('=', first + 1);
            values.push_back(
                piece.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
        }
        start = end + 1;
    }
    return values;
}

std::shared_ptr<ZozirovMethodDescription> ZozirovJSRunEnv::findMethodIn(const ZozirovJSObject& object,
                                                                        const std::string& key) {
    for (const auto& method : object.methodList()) {
        // With two methods of the same name, the first registered wins.
        if (method->jsMethodKey() == key) return method;
    }
    return nullptr;
}

// Each known code fills one field of the result and the rest keep their defaults, so a target has
// to read the field that belongs to its declared code.
ZozirovJSValue ZozirovJSRunEnv::convertArgument(int code, const std::optional<std::string>& value) const {
    ZozirovJSValue argument;
    switch (code) {
    case 1:
        if (value) argument.object = pf::String::create(*value);
        break;
    case 2:
        argument.object = jsonToDic(value);
        break;
    case 3:
        argument.object = jsArrayToNSArray(value);
        break;
    case 4:
        // Exactly "true" counts; "1" and "TRUE" give false.
        argument.boolean = value && *value == "true";
        break;
    case 5:
        argument.integer = value ? leadingInteger(*value) : 0;
        break;
    case 6:
        argument.single = value ? float(leadingNumber(*value)) : 0.0f;
        break;
    case 7:
        argument.number = value ? leadingNumber(*value) : 0.0;
        break;
    case 8:
        if (value) {
            // The text is the key of another registered object, whose target is passed. An unknown
            // key or a target already gone leaves the field empty.
            auto found = mNativeObjPool.find(*value);
            if (found != mNativeObjPool.end()) argument.target = found->second->registerObj();
        }
        break;
    default:
        break;
    }
    return argument;
}

std::optional<std::string> ZozirovJSRunEnv::convertResult(int code, const ZozirovJSValue& value) {
    switch (code) {
    case 1:
        if (!value.object) return std::nullopt;
        return describe(value.object);
    case 2:
        return dicToJson(value.object);
    case 3: {
        if (!value.object) return std::nullopt;
        auto array = pf::as<pf::Array>(value.object);
        if (!array) return describe(value.object);
        std::string joined;
        for (std::size_t i = 0; i < array->count(); ++i) {
            if (i) joined += ",";
            // Elements are joined without brackets or quotes, so "a" and "b" give "a,b". An empty
            // array gives an empty text, which the script's _send turns into null.
            joined += describe(array->objectAtIndex(i));
        }
        return joined;
    }
    case 4:
        return std::string(value.boolean ? "true" : "false");
    case 5:
        return std::to_string(value.integer);
    case 6:
        return formatDouble(double(value.single));
    case 7:
        return formatDouble(value.number);
    default:
        return std::nullopt;
    }
}

std::optional<std::string> ZozirovJSRunEnv::dicToJson(const pf::Id& dictionary) {
    if (!dictionary) return std::nullopt;
    auto text = ZCOSDKSRJSONWriter::create()->stringWithFragment(dictionary);
    if (!text) return std::nullopt;
    return text->utf8();
}

pf::Id ZozirovJSRunEnv::jsonToDic(const std::optional<std::string>& text) {
    if (!text || text->empty()) return nullptr;
    return ZCOSDKSRJSONParser::create()->objectWithString(pf::String::create(*text));
}

pf::Id ZozirovJSRunEnv::jsArrayToNSArray(const std::optional<std::string>& text) {
    if (!text || text->size() < 2) return nullptr;
    size_t head = firstCharacterLength(*text);
    size_t tail = lastCharacterLength(*text);
    // A text of one multi-byte character passes the size check above, but its first and last
    // character are the same bytes: two bytes give 2 + 2 > 2, so there is nothing to unwrap.
    if (head + tail > text->size()) return nullptr;
    // Drops the first and last character whatever they are. The rest is split at commas, not
    // parsed as JSON, so quotes and blanks stay in the items.
    std::string inner = text->substr(head, text->size() - head - tail);
    std::vector<pf::Id> items;
    size_t start = 0;
    while (true) {
        size_t comma = inner.find(',', start);
        // Runs at least once, so "[]" gives an array with one empty string and "[a,]" gives "a"
        // and an empty string.
        items.push_back(
            pf::String::create(inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return pf::Array::create(std::move(items));
}

/*
 * Exchanges login and share requests with the QQ and QZone apps through pasteboards and custom URL
 * schemes. A request dictionary is archived onto a pasteboard, its name is remembered in one
 * process-wide state, and a URL carrying that name is opened. When the reply URL arrives,
 * handleOpenURL leads to processReply, which reads the remembered pasteboard and passes the result
 * to the registered session and delegates. registerApp has to come first, because its scheme marks
 * which URLs are replies. The same operations are offered to scripts through a native target and
 * two script objects.
 */
#include "sdk/qq/Login/OpenApi.h"

#include <cctype>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/Login/NSString_URLExtend.h"
#include "sdk/qq/Login/ZozirovOAuth.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovNativeTarget.h"

namespace {

constexpr double kDefaultExpiresIn = 2592000; // 30 days

// State shared by all the static methods. The session and both delegates are held weakly, so their
// owners must keep them alive until the reply arrives; otherwise the reply finds nobody to tell.
// lastPasteboard holds either the name of a pasteboard or a data type on the general pasteboard,
// depending on which save method ran last.
struct OpenApiState {
    std::string applicationScheme;
    std::optional<std::string> lastPasteboard;
    std::weak_ptr<ZozirovOAuth> session;
    std::weak_ptr<ZozirovSessionDelegate> delegate;
    std::weak_ptr<ZozirovLoginDelegate> current;
};

// Built on first use and kept for the life of the process, so references into it, such as the
// scheme returned by applicationScheme(), stay valid.
OpenApiState& state() {
    static OpenApiState values;
    return values;
}

std::optional<std::string> textOf(const pf::Id& object) {
    if (auto text = pf::as<pf::String>(object)) return text->utf8();
    return std::nullopt;
}

std::optional<std::string> textFor(const std::shared_ptr<pf::Dictionary>& dictionary, std::string_view key) {
    if (!dictionary) return std::nullopt;
    return textOf(dictionary->objectForKey(key));
}

pf::Id valueFor(const std::shared_ptr<pf::Dictionary>& dictionary, std::string_view key) {
    return dictionary ? dictionary->objectForKey(key) : nullptr;
}

// The app's display name; nothing when the Info dictionary has none.
pf::Id displayName() {
    std::string name = pf::Bundle::main()->infoString("CFBundleDisplayName");
    if (name.empty()) return nullptr;
    return pf::String::create(name);
}

// A dictionary of the pairs up to the first missing value, as the platform's list constructor makes it.
std::shared_ptr<pf::MutableDictionary> listDictionary(const std::vector<std::pair<const char*, pf::Id>>& pairs) {
    auto dictionary = pf::MutableDictionary::create();
    for (const auto& [key, value] : pairs) {
        // Stopping here drops the later pairs too, so the order of the list matters: a request
        // without "scope" as its first value comes out empty, and one without "response_type" also
        // loses whatever follows it.
        if (!value) break;
        dictionary->setObject(value, key);
    }
    return dictionary;
}

// Compares without regard to case, since URL schemes are case-insensitive. The casts to unsigned
// char are needed because tolower is undefined for negative char values.
bool sameScheme(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The URL's path components as the platform lists them: "/" first for an absolute path, then every non-empty
// segment, percent-decoded.
std::vector<std::string> pathComponents(const std::string& path) {
    // For example "/a//b%20c/" gives "/", "a" and "b c": the doubled and the trailing slash add
    // nothing. processReply relies on the leading "/" being counted.
    std::vector<std::string> components;
    if (path.empty()) return components;
    if (path[0] == '/') components.emplace_back("/");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            std::string segment = path.substr(start, end - start);
            // A segment whose escapes cannot be decoded is kept in its raw form.
            components.push_back(pf::percentUnescape(segment).value_or(segment));
        }
        start = end + 1;
    }
    return components;
}

// Without a registered scheme no URL counts as a reply. The scheme is compared without regard to
// case, the host exactly.
bool isReplyURL(const pf::URL& url) {
    return !state().applicationScheme.empty() && sameScheme(url.scheme(), state().applicationScheme) &&
           url.host() == kOpenApiReplyHost;
}

bool openEscaped(const std::string& url) {
    return pf::OtherApps::openURL(pf::percentEscape(url));
}

// The response is an archive inside the reply: "response_data" holds bytes that are decoded a
// second time. The class is registered before decoding, and APIResponse is the one class name
// passed to the decoder. A missing reply, data of another type or an object of another class gives
// null.
std::shared_ptr<APIResponse> responseIn(const std::shared_ptr<pf::Dictionary>& reply) {
    if (!reply) return nullptr;
    auto data = pf::as<pf::Data>(reply->objectForKey("response_data"));
    if (!data) return nullptr;
    APIResponse::registerClass();
    return std::dynamic_pointer_cast<APIResponse>(
        pf::KeyedDecoder::unarchivedObject({APIResponse::kClassName}, data->toString()));
}

// Turns a command into the start of a selector, as "SendStory" into "sendStory".
std::string lowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// A whole number written in decimal digits, with an optional sign.
std::optional<long long> strictInteger(const std::string& text) {
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Rejects empty text and a lone sign. At most 18 digits are accepted because 18 nines still
    // fit a long long, so stoll below cannot throw for range.
    if (start == text.size() || text.size() - start > 18) return std::nullopt;
    for (size_t i = start; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    return std::stoll(text);
}

// Only the first script argument is looked at; no argument, or one that is not a dictionary, gives
// null, which the natives accept as missing parameters.
std::shared_ptr<pf::Dictionary> dictionaryArgument(const std::vector<ZozirovJSValue>& arguments) {
    return arguments.empty() ? nullptr : pf::as<pf::Dictionary>(arguments[0].object);
}

} // namespace

// --- registration and URL entry

bool OpenApi::registerApp(const std::string& appId) {
    // The app id "123" gives the scheme "zozirov123". It identifies incoming replies and is also
    // written into outgoing URLs, so that the other app can call back.
    state().applicationScheme = "zozirov" + appId;
    return true;
}

bool OpenApi::registerApp(const std::string& appId, const std::shared_ptr<ZozirovSessionDelegate>& delegate,
                          const std::shared_ptr<ZozirovOAuth>& oldApi) {
    state().session = oldApi;
    state().delegate = delegate;
    return registerApp(appId);
}

// Forgets the session and the delegates but keeps the scheme and the last pasteboard name, so
// reply URLs are still recognised afterwards.
void OpenApi::clearParam() {
    state().session.reset();
    state().delegate.reset();
    state().current.reset();
}

const std::string& OpenApi::applicationScheme() {
    return state().applicationScheme;
}

const std::optional<std::string>& OpenApi::lastPasteboard() {
    return state().lastPasteboard;
}

// Locking gives the caller shared ownership for as long as it uses the session, or null once the
// session is gone.
std::shared_ptr<ZozirovOAuth> OpenApi::registeredSession() {
    return state().session.lock();
}

std::shared_ptr<ZozirovSessionDelegate> OpenApi::registeredDelegate() {
    return state().delegate.lock();
}

std::shared_ptr<ZozirovLoginDelegate> OpenApi::currentSession() {
    return state().current.lock();
}

void OpenApi::setCurrentSession(const std::shared_ptr<ZozirovLoginDelegate>& session) {
    state().current = session;
}

// Offers the URL in a fixed order: ZozirovApiInterface first, then the reply handling here, then
// the registered session. The first one that recognises the URL decides the result, so a reply
// that fails in processMessage is not passed on from here.
bool OpenApi::handleOpenURL(const std::string& url) {
    auto delegate = registeredDelegate();
    if (ZozirovApiInterface::canOpenURL(url, delegate)) return ZozirovApiInterface::handleOpenURL(url, delegate);
    auto parsed = pf::URL::create(url);
    if (parsed && isReplyURL(*parsed)) return processMessage(url);
    if (auto session = registeredSession()) return session->handleOpenURL(url);
    return false;
}

// Recognises replies by scheme and host alone; the path is checked later, in processReply. Other
// URLs are left to the registered session.
bool OpenApi::canHandleOpenURL(const std::string& url) {
    auto parsed = pf::URL::create(url);
    if (parsed && isReplyURL(*parsed)) return true;
    if (auto session = registeredSession()) return session->oldCanhandleOpenURL(url);
    return false;
}

bool OpenApi::processMessage(const std::string& url) {
    return processReply(url, nullptr);
}

// The calling session passes itself, so processReply fills that object in place of the registered
// one and skips the scheme check.
bool OpenApi::processMessageCallByOAuth(const std::string& url, ZozirovOAuth& handler) {
    return processReply(url, &handler);
}

// Handles a reply URL either for the registered session (handler is null) or for the session that
// passed itself in. The return value says whether the URL was taken, not whether the login
// succeeded: a cancelled login also returns true.
bool OpenApi::processReply(const std::string& url, ZozirovOAuth* handler) {
    auto parsed = pf::URL::create(url);
    if (!parsed) return false;
    if (!handler && !sameScheme(parsed->scheme(), state().applicationScheme)) return false;

    std::vector<std::string> components = pathComponents(parsed->path());
    // A reply path has the leading "/", one segment and the command: "/x/0" splits into "/", "x"
    // and "0", and the command is read from index 2. Other shapes go to the session instead.
    if (components.size() != 3) {
        if (handler) {
            // The session hands such a URL to the script, which may hand it back here: once is enough.
            static bool handingBack = false;
            if (handingBack) return false;
            handingBack = true;
            // The flag is up only during this call, so a nested hand-back returns false instead of
            // recursing, while later URLs are handled normally.
            bool handled = handler->handleOpenURL(url);
            handingBack = false;
            return handled;
        }
        if (auto session = registeredSession()) return session->handleOpenURL(url);
        return false;
    }

    const std::string command = components[2];
    const int number = pf::String::create(command)->intValue();
    auto query = dictionaryByParseUrlFromSeparator(url, "?");

    // The pasteboard to read comes from the last save in this process, not from the URL. The URL's
    // "generalpastboard" value only chooses how that name is used: as a type on the general
    // pasteboard for "1", otherwise as the name of a separate pasteboard.
    pf::Id stored;
    const std::optional<std::string>& last = state().lastPasteboard;
    if (textFor(query, "generalpastboard") == "1") {
        if (last) stored = getDictionaryFromGeneralPasteBoard(*last);
    } else {
        if (last) stored = getDictionaryFromPasteBoard(*last);
        // A reply pasteboard that is gone counts as a cancelled login (the script's own hand-over has no such rule).
        if (!stored && !handler) stored = pf::Dictionary::create({{"user_cancelled", pf::String::create("YES")}});
    }
    auto reply = pf::as<pf::Dictionary>(stored);
    auto delegate = registeredDelegate();

    // Tells named commands from numbered ones: only plain decimal text such as "0" or "1" survives
    // the round trip through int. "SendStory", and also "01", differ from the rebuilt text and are
    // treated as names.
    if (command != std::to_string(number)) {
        auto response = responseIn(reply);
        if (!command.empty() && response && delegate) {
            // The command "SendStory" gives the selector "sendStoryResponse:". A delegate with
            // that specific method is preferred; the general one is the fallback and receives the
            // command as well.
            std::string selector = lowerFirst(command) + "Response:";
            if (delegate->respondsToSelector(selector)) {
                delegate->performResponseSelector(selector, response);
            } else if (delegate->respondsToSelector("responseDidReceived:forMessage:")) {
                delegate->responseDidReceivedForMessage(response, command);
            }
        }
        // The URL counts as handled even when there was no response to decode or no delegate to
        // receive it.
        return true;
    }

    // Command 1 is the numbered form of the story reply, so the fallback is given the fixed name
    // "SendStory" rather than the digit.
    if (number == 1) {
        auto response = responseIn(reply);
        if (response && delegate) {
            if (delegate->respondsToSelector("sendStoryResponse:")) {
                delegate->sendStoryResponse(response);
            } else if (delegate->respondsToSelector("responseDidReceived:forMessage:")) {
                delegate->responseDidReceivedForMessage(response, "SendStory");
            }
        }
        return true;
    }

    if (number == 0) {
        // The two shared pointers keep the session and the login delegate alive while the raw
        // pointers are used, even if a callback lets go of its own reference. With a handler, that
        // one object plays both parts and the caller keeps it alive.
        std::shared_ptr<ZozirovOAuth> registered = handler ? nullptr : registeredSession();
        ZozirovOAuth* session = handler ? handler : registered.get();
        std::shared_ptr<ZozirovLoginDelegate> currentHolder = handler ? nullptr : currentSession();
        ZozirovLoginDelegate* current = handler ? static_cast<ZozirovLoginDelegate*>(handler) : currentHolder.get();
        // Without a reply dictionary or a session there is nothing to fill in, and the login
        // delegate is not called.
        if (!reply || !session) return true;
        // Covers both a cancellation reported by the other app and the one substituted above for a
        // missing reply. The session keeps its earlier values, and the delegate is told true for
        // cancelled.
        if (textFor(reply, "user_cancelled") == "YES") {
            if (current) current->zozirovDidNotLogin(true);
            return true;
        }
        // All four values are set before the delegate is called, so zozirovDidLogin already sees
        // the new session. A value missing from the reply overwrites the old one with nothing.
        session->setOpenId(textFor(reply, "openid"));
        session->setAccessToken(textFor(reply, "access_token"));
        session->setExpirationDate(
            pf::Date::dateWithTimeIntervalSinceReferenceDate(expiryForExpiresIn(reply->objectForKey("expires_in"))));
        session->setEncryToken(textFor(reply, "encrytoken"));
        if (current) {
            // A reply without an open id or an access token counts as a failed login, reported
            // with false because the user did not cancel.
            if (session->openId() && session->accessToken() && session->expirationDate()) {
                current->zozirovDidLogin();
            } else {
                current->zozirovDidNotLogin(false);
            }
        }
    }
    // Other numbers are accepted without any effect.
    return true;
}

// Turns a lifetime in seconds into an absolute time on the reference-date clock. Zero, as a number
// or as the exact text "0", means no expiry. The number 3600 or the text "3600" gives now plus one
// hour; a missing value or text such as "1h" gives now plus 2592000 seconds.
double OpenApi::expiryForExpiresIn(const pf::Id& expiresIn) {
    const double now = pf::Clock::currentTime();
    if (auto number = pf::as<pf::Number>(expiresIn)) {
        long long seconds = number->integerValue();
        return seconds == 0 ? pf::kDistantFuture : now + static_cast<double>(seconds);
    }
    if (auto text = textOf(expiresIn)) {
        if (*text == "0") return pf::kDistantFuture;
        if (auto seconds = strictInteger(*text)) return now + static_cast<double>(*seconds);
    }
    return now + kDefaultExpiresIn;
}

bool OpenApi::canParseURL(const std::string& url) {
    return pf::OtherApps::canOpenURL(url);
}

std::shared_ptr<pf::Dictionary> OpenApi::dictionaryByParseUrlFromSeparator(const std::string& text,
                                                                           const std::string& separator) {
    return URLExtend::dictionaryByParseUrlFromSeparator(text, separator);
}

// --- pasteboard storage

std::optional<std::string> OpenApi::saveDictionary(const std::shared_ptr<pf::Dictionary>& dictionary,
                                                   const std::shared_ptr<pf::Pasteboard>& pasteboard) {
    // Without a given pasteboard a new one with a unique name is made, so separate requests do not
    // overwrite each other.
    auto board = pasteboard ? pasteboard : pf::Pasteboard::pasteboardWithUniqueName();
    if (!board) return std::nullopt;
    auto bytes = QQArchive::archivedPlainData(dictionary);
    if (bytes) board->setDataForPasteboardType(pf::Data::create(*bytes), kQZAppDataType);
    // Remembered so that processReply can find the reply under the same name. The name is recorded
    // and returned even if archiving gave no bytes.
    state().lastPasteboard = board->name();
    return board->name();
}

std::optional<std::string>
OpenApi::saveDictionaryByGeneralPastboard(const std::shared_ptr<pf::Dictionary>& dictionary) {
    return saveDictionaryByGeneralPastboardWithSchema(dictionary, state().applicationScheme);
}

std::optional<std::string>
OpenApi::saveDictionaryByGeneralPastboardWithSchema(const std::shared_ptr<pf::Dictionary>& dictionary,
                                                    const std::string& appSchema) {
    // The general pasteboard is shared by all apps, so the data is kept apart by a type that ends
    // in the app's scheme. This type, not a pasteboard name, is what is remembered and returned,
    // and it has to be read back with getDictionaryFromGeneralPasteBoard.
    std::string type = std::string(kOpenApiGeneralPasteboardTypePrefix) + appSchema;
    auto board = pf::Pasteboard::generalPasteboard();
    auto bytes = QQArchive::archivedPlainData(dictionary);
    if (board && bytes) board->setDataForPasteboardType(pf::Data::create(*bytes), type);
    state().lastPasteboard = type;
    return type;
}

pf::Id OpenApi::getDictionaryFromPasteBoard(const std::string& name) {
    // Passing false asks for an existing pasteboard without creating one, so a pasteboard that is
    // gone gives null.
    auto board = pf::Pasteboard::pasteboardWithName(name, false);
    if (!board) return nullptr;
    auto data = board->dataForPasteboardType(kQZAppDataType);
    if (!data || data->length() == 0) return nullptr;
    return QQArchive::unarchivedPlainObject(data->toString());
}

pf::Id OpenApi::getDictionaryFromGeneralPasteBoard(const std::string& type) {
    auto board = pf::Pasteboard::generalPasteboard();
    if (!board) return nullptr;
    auto data = board->dataForPasteboardType(type);
    // Empty data counts as no reply, which is also the state this method leaves behind after a
    // read.
    if (!data || data->length() == 0) return nullptr;
    pf::Id object = QQArchive::unarchivedPlainObject(data->toString());
    // The entry is emptied once it has been decoded, so the reply can be read only once and does
    // not stay on the shared pasteboard.
    board->setDataForPasteboardType(pf::Data::create(std::string_view()), type);
    return object;
}

// --- script natives

std::shared_ptr<pf::Dictionary> OpenApi::requestDictionary(const std::shared_ptr<pf::Dictionary>& params) {
    // Both id entries come from "appid". The pairs end at the first missing value: without
    // "jsVersion", for instance, "bundleId" is left out too, even if it was given.
    auto dictionary = listDictionary({{"scope", valueFor(params, "permission")},
                                      {"app_id", valueFor(params, "appid")},
                                      {"client_id", valueFor(params, "appid")},
                                      {"app_name", displayName()},
                                      {"response_type", valueFor(params, "ResponseType")},
                                      {"jsVersion", valueFor(params, "jsVersion")},
                                      {"bundleId", valueFor(params, "bundleId")}});
    // Added after the pairs, so the SDK's own entries are present even when the list above stopped
    // early.
    dictionary->addEntriesFromDictionary(*ZcApiTool::SDKInfo());
    return dictionary;
}

std::optional<std::string> OpenApi::JS_saveDictionary(const std::shared_ptr<pf::Dictionary>& params) {
    return saveDictionary(requestDictionary(params), nullptr);
}

// Falls back to the registered scheme when the script gives no "appScheme", and so writes the same
// type as saveDictionaryByGeneralPastboard.
std::optional<std::string>
OpenApi::JS_saveDictionaryByGeneralPastboardWithSchema(const std::shared_ptr<pf::Dictionary>& params) {
    return saveDictionaryByGeneralPastboardWithSchema(requestDictionary(params),
                                                      textFor(params, "appScheme").value_or(state().applicationScheme));
}

// The result reaches the script as the text "true" or "false"; a missing "url" gives "false" and
// opens nothing.
std::string OpenApi::JS_openURL(const std::shared_ptr<pf::Dictionary>& params) {
    auto url = textFor(params, "url");
    return url && openEscaped(*url) ? "true" : "false";
}

bool OpenApi::JS_isSupportPastboard(const std::shared_ptr<pf::Dictionary>& params) {
    auto url = textFor(params, "url");
    return url && pf::OtherApps::canOpenURL(*url);
}

std::string OpenApi::JS_getAppName(const std::shared_ptr<pf::Dictionary>&) {
    return pf::Bundle::main()->infoString("CFBundleDisplayName");
}

// One int is returned, so the minor parts of the version text do not reach the script.
int OpenApi::js_getSystemOSVersion() {
    return pf::String::create(pf::DeviceProfile::current()->systemVersion)->intValue();
}

std::string OpenApi::JS_getBundleIdentifier() {
    return pf::Bundle::main()->bundleIdentifier();
}

std::string OpenApi::JS_getJSVersion() {
    return JsUpdateVersionController::getVersion();
}

// Tries each value of the dictionary as a URL and answers "true" at the first one an installed app
// can open. The keys are ignored and values that are not strings are skipped.
std::string OpenApi::isAppVersion(const std::shared_ptr<pf::Dictionary>& params) {
    if (!params) return "false";
    for (const pf::Id& value : params->allValues()) {
        if (auto url = textOf(value); url && canParseApplicationUrlStr(*url)) return "true";
    }
    return "false";
}

// "YES" tells the script that the URL is valid and still unhandled. "NO" covers both text that is
// not a URL and a URL that ZozirovApiInterface has just been given; the result of that call does
// not change the answer.
std::string OpenApi::handleOpenUrlJudge(const std::shared_ptr<pf::Dictionary>& params) {
    auto text = textFor(params, "urlStr");
    if (!text || !pf::URL::create(*text)) return "NO";
    auto delegate = registeredDelegate();
    if (ZozirovApiInterface::canOpenURL(*text, delegate)) {
        ZozirovApiInterface::handleOpenURL(*text, delegate);
        return "NO";
    }
    return "YES";
}

// Binds selector names to the static methods above. The names must match, colon included, those
// listed in openapiObject and openApiObject, which both expose methods of this target.
std::shared_ptr<ZozirovNativeTarget> OpenApi::nativeTarget() {
    using Args = const std::vector<ZozirovJSValue>&;
    auto target = ZozirovNativeTarget::create();
    target->setMethod("JS_saveDictionary:", [](Args a) { return textValue(JS_saveDictionary(dictionaryArgument(a))); });
    target->setMethod("JS_isSupportPastboard:", [](Args a) {
        ZozirovJSValue value;
        value.boolean = JS_isSupportPastboard(dictionaryArgument(a));
        return value;
    });
    target->setMethod("JS_getAppName:", [](Args a) { return textValue(JS_getAppName(dictionaryArgument(a))); });
    target->setMethod("JS_saveDictionaryByGeneralPastboardWithSchema:", [](Args a) {
        return textValue(JS_saveDictionaryByGeneralPastboardWithSchema(dictionaryArgument(a)));
    });
    target->setMethod("JS_openURL:", [](Args a) { return textValue(JS_openURL(dictionaryArgument(a))); });
    target->setMethod("js_getSystemOSVersion", [](Args) {
        ZozirovJSValue value;
        value.integer = js_getSystemOSVersion();
        return value;
    });
    target->setMethod("JS_getBundleIdentifier", [](Args) { return textValue(JS_getBundleIdentifier()); });
    target->setMethod("JS_getJSVersion", [](Args) { return textValue(JS_getJSVersion()); });
    target->setMethod("isAppVersion:", [](Args a) { return textValue(isAppVersion(dictionaryArgument(a))); });
    target->setMethod("handleOpenUrlJudge:",
                      [](Args a) { return textValue(handleOpenUrlJudge(dictionaryArgument(a))); });
    return target;
}

// Builds the "openapi" script object; each row pairs the name the script sees with a selector set
// in nativeTarget.
std::shared_ptr<ZozirovJSObject> OpenApi::openapiObject(const std::shared_ptr<ZozirovNativeTarget>& target) {
    return ZozirovJSObject::withMethods(
        target, "openapi",
        {
            {"saveDictionary", "JS_saveDictionary:", 1, {2, 0}},
            {"isSupportPastboard", "JS_isSupportPastboard:", 4, {2, 0}},
            {"getAppName", "JS_getAppName:", 1, {2, 0}},
            {"saveDictionaryByGeneralPastboardWithSchema", "JS_saveDictionaryByGeneralPastboardWithSchema:", 1, {2, 0}},
            {"openURL", "JS_openURL:", 1, {2, 0}},
            {"getSystemOSVersion", "js_getSystemOSVersion", 5, {0}},
            {"getBundleIdentifier", "JS_getBundleIdentifier", 1, {0}},
            {"getJSVersion", "JS_getJSVersion", 1, {0}},
        });
}

// A second object, whose name differs from "openapi" only by the capital A. It carries the two URL
// checks, and the target is attached before its methods are added.
std::shared_ptr<ZozirovJSObject> OpenApi::openApiObject(const std::shared_ptr<ZozirovNativeTarget>& target) {
    auto object = ZozirovJSObject::create();
    object->transformNativeObj(target, std::string("openApi"));
    object->transformNativeMethod(std::string("isAppVersion:"), std::string("isAppVersion"), 1, {2, 0});
    object->transformNativeMethod(std::string("handleOpenUrlJudge:"), std::string("handleOpenUrlJudge"), 1, {2, 0});
    return object;
}

// --- app probes and launchers

int OpenApi::qqVersion() {
    if (pf::OtherApps::canOpenURL("mqqopensdkapiV2://qqapp")) return 3;
    if (pf::OtherApps::canOpenURL("mqqOpensdkSSoLogin://qqapp")) return 2;
    if (pf::OtherApps::canOpenURL("mqq://qqapp")) return 1;
    return 0;
}

// The same downward probe for QZone; openQZoneWithCommandStr needs level 3 or higher.
int OpenApi::qzoneVersion() {
    if (pf::OtherApps::canOpenURL("mqzoneopensdkapiV2://qzapp")) return 5;
    if (pf::OtherApps::canOpenURL("mqzoneopensdkapi19://qzapp")) return 4;
    if (pf::OtherApps::canOpenURL("mqzoneopensdkapi://qzapp")) return 3;
    if (pf::OtherApps::canOpenURL("mqzoneopensdk://qzapp")) return 2;
    if (pf::OtherApps::canOpenURL("mqzone://qzapp")) return 1;
    return 0;
}

bool OpenApi::isQZoneInstalled() {
    return pf::OtherApps::canOpenURL("mqzoneopensdk://qzapp") || pf::OtherApps::canOpenURL("mqzoneopensdkapi://qzapp");
}

// Decides how a request travels: on the general pasteboard when the scheme can be opened,
// otherwise on a separate named one. The reading side has to use the matching method.
bool OpenApi::isSupportGeneralPastboard() {
    return pf::OtherApps::canOpenURL("mqqopensdkapiV2://");
}

bool OpenApi::isQZoneSupportGeneralPastboard() {
    return pf::OtherApps::canOpenURL("mqzoneopensdkapiV2://");
}

bool OpenApi::canParseApplicationUrlStr(const std::string& url) {
    return pf::OtherApps::canOpenURL(url);
}

bool OpenApi::openQQWithCommand(unsigned command, const std::optional<std::string>&,
                                const std::shared_ptr<pf::Dictionary>& data) {
    const std::string& scheme = state().applicationScheme;
    // QQ takes only command 0 here, and the app's scheme must be declared in its Info file so that
    // the reply can come back. The checks run before anything is saved, so a refusal leaves the
    // last pasteboard name untouched.
    if (qqVersion() < 2 || command != 0 || !ZcApiTool::isRegistSchemeInfoPlistFile(scheme)) return false;
    bool general = isSupportGeneralPastboard();
    auto name = general ? saveDictionaryByGeneralPastboard(data) : saveDictionary(data, nullptr);
    // The path carries the scheme to call back and the pasteboard name or type; the query tells
    // the other app which of the two it was given.
    return openEscaped("mqqOpensdkSSoLogin://SSoLogin/" + scheme + "/" + name.value_or("") +
                       "?generalpastboard=" + (general ? "1" : "0"));
}

bool OpenApi::openQZoneWithCommand(unsigned command, const std::optional<std::string>& pasteBoardName,
                                   const std::shared_ptr<pf::Dictionary>& data) {
    return openQZoneWithCommandStr(std::to_string(command), pasteBoardName, data);
}

bool OpenApi::openQZoneWithCommandStr(const std::string& command, const std::optional<std::string>&,
                                      const std::shared_ptr<pf::Dictionary>& data) {
    const std::string& scheme = state().applicationScheme;
    if (qzoneVersion() <= 2 || !ZcApiTool::isRegistSchemeInfoPlistFile(scheme)) return false;
    bool general = isQZoneSupportGeneralPastboard();
    auto name = general ? saveDictionaryByGeneralPastboard(data) : saveDictionary(data, nullptr);
    // Unlike the QQ URL, this one ends its path with the command, because QZone is sent other
    // commands than 0, such as the 1 from shareWithQZoneWithData.
    return openEscaped("mqzoneopensdkapi://qzapp/" + scheme + "/" + name.value_or("") + "/" + command +
                       "?generalpastboard=" + (general ? "1" : "0"));
}

bool OpenApi::sendCommandToQZone(const std::string& command, const std::shared_ptr<pf::Dictionary>& params) {
    return openQZoneWithCommandStr(command, std::nullopt, params);
}

// Sends command 1, the number that processReply treats as a story reply.
bool OpenApi::shareWithQZoneWithData(const std::shared_ptr<pf::Dictionary>& data) {
    return openQZoneWithCommand(1, std::nullopt, data);
}

namespace {

// Shared body of the two script launchers. Scheme, host and callback scheme come from the script's
// parameters rather than from the registered state, and no check is made here for an installed
// app; a URL that cannot be opened shows up as "false".
std::string sendCommandWith(const std::shared_ptr<pf::Dictionary>& params, bool qq) {
    auto scheme = textFor(params, qq ? "QQApiScheme" : "QZoneApiScheme");
    auto host = textFor(params, qq ? "QQHost" : "QZoneHost");
    auto appScheme = textFor(params, "appScheme");
    auto appId = textFor(params, "appid");
    auto name = displayName();
    auto dictionary = listDictionary({{"scope", valueFor(params, "permission")},
                                      {"app_id", valueFor(params, "appid")},
                                      {"client_id", valueFor(params, "appid")},
                                      {"app_name", name},
                                      {"response_type", valueFor(params, "ResponseType")}});
    // Checked before saving, so a request without an app id or a display name leaves the
    // pasteboard and the remembered name alone.
    if (!appId || appId->empty() || !name) return "false";
    bool general = qq ? OpenApi::isSupportGeneralPastboard() : OpenApi::isQZoneSupportGeneralPastboard();
    auto pasteboard = general ? OpenApi::saveDictionaryByGeneralPastboardWithSchema(dictionary, appScheme.value_or(""))
                              : OpenApi::saveDictionary(dictionary, nullptr);
    // Missing parts become empty text, so the slashes keep their places. The QZone form adds "/0",
    // the login command, after the pasteboard name; the QQ form has none.
    std::string url = scheme.value_or("") + "://" + host.value_or("") + "/" + appScheme.value_or("") + "/" +
                      pasteboard.value_or("") + (qq ? "" : "/0") + "?generalpastboard=" + (general ? "1" : "0");
    return openEscaped(url) ? "true" : "false";
}

} // namespace

std::string OpenApi::sendCommandToQQWith(const std::shared_ptr<pf::Dictionary>& params) {
    return sendCommandWith(params, true);
}

std::string OpenApi::sendCommandToQZoneWith(const std::shared_ptr<pf::Dictionary>& params) {
    return sendCommandWith(params, false);
}

bool OpenApi::authorizeWithPermission(const pf::Id&, const std::shared_ptr<ZozirovLoginDelegate>&, bool) {
    return false;
}

// Starts a login in one of the two apps and returns whether one was opened; the outcome comes
// later through processReply. Without an app id or a display name it returns false at once.
bool OpenApi::niceAuthorizeWithPermission(const std::optional<std::string>& permissions,
                                          const std::shared_ptr<ZozirovLoginDelegate>& delegate, std::int32_t firstCall,
                                          const std::optional<std::string>& appId) {
    auto name = displayName();
    if (!appId || appId->empty() || !name) return false;
    auto id = pf::String::create(*appId);
    // "scope" comes first, so a request without permissions ends the list there and is sent as an
    // empty dictionary.
    auto dictionary = listDictionary({{"scope", permissions ? pf::String::create(*permissions) : nullptr},
                                      {"app_id", id},
                                      {"client_id", id},
                                      {"app_name", name},
                                      {"response_type", pf::String::create("token")}});
    saveDictionary(dictionary, nullptr);
    // firstCall decides which app is tried first: 1 means QQ, any other value QZone. The second
    // app is tried only if the first could not be opened, so at most one opens.
    bool opened =
        firstCall == 1
            ? (openQQWithCommand(0, std::nullopt, dictionary) || openQZoneWithCommand(0, std::nullopt, dictionary))
            : (openQZoneWithCommand(0, std::nullopt, dictionary) || openQQWithCommand(0, std::nullopt, dictionary));
    if (!opened) return false;
    // Set only after an app has opened, so a failed attempt leaves the earlier login delegate in
    // place. It is held weakly, and the caller must keep it alive until the reply.
    setCurrentSession(delegate);
    return true;
}

// Opens QZone without a request: nothing is saved to a pasteboard, and the URL carries only the
// app's scheme.
bool OpenApi::openQZone() {
    if (!isQZoneInstalled()) return false;
    return openEscaped("mqzoneopensdk://qzapp/" + state().applicationScheme + "/");
}

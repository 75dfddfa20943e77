/*
 * Implements a CGI request that doubles as its own parameter dictionary, along with the registry
 * of request classes behind it. A class is registered as a description, checked at first use and
 * cached; the factories then build the URL and method from the result. An atomic state lets a
 * request be sent once, and be either answered or cancelled. Replies are stored first and reported
 * to the callback only while the request is loading.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/CGIParamsWrap/ZCAPIRequest.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/String.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZozirovOAuthSession.h"

namespace {

constexpr const char* kParamPrefix = "param_";

// The mutex guards both maps. A "checked" entry, failures included, stays valid until its class is
// registered again.
struct Registry {
    std::mutex mutex;
    std::map<std::string, ZCAPIRequestClass> descriptions;
    std::map<std::string, ZCAPIRequest::ClassInfo> checked;
};

Registry& registry() {
    // Created on first call, so classes can also be registered from static initialisers in other
    // sources.
    static Registry instance;
    return instance;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first, or the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Stops at the first failure and leaves the rest of the info partly filled, so callers must look
// at "usable" before the other fields.
ZCAPIRequest::ClassInfo describe(const ZCAPIRequestClass& description) {
    ZCAPIRequest::ClassInfo info;
    info.APIBaseURL = description.baseURL;
    for (const auto& property : description.properties) {
        if (property.name.rfind(kParamPrefix, 0) != 0) continue;
        if (!property.holdsObjects) {
            info.failure =
                "Property[" + property.name + "] in class[" + description.name + "] should be declared as Object";
            return info;
        }
        // A field of its own would hold a value apart from the parameter dictionary, where param()
        // and setParam() keep it.
        if (property.hasStoredField) {
            info.failure =
                "Property[" + property.name + "] in class[" + description.name + "] should be declared with @dynamic";
            return info;
        }
        info.paramNames.push_back(property.name.substr(std::char_traits<char>::length(kParamPrefix)));
    }
    // A superclass name without "_", such as the default one, sets no naming rule: path and method
    // stay unset. With superclass "QZ_Base", the class "QZ_get_info_GET" has 15 characters; less 3
    // for "QZ_" and 4 for "_GET", the 8 of "get_info" form the path, and the method is "GET".
    size_t underscore = description.superclassName.find('_');
    if (underscore != std::string::npos) {
        std::string prefix = description.superclassName.substr(0, underscore + 1);
        const std::string& name = description.name;
        std::string suffix = endsWith(name, "_POST") ? "_POST" : endsWith(name, "_GET") ? "_GET" : "";
        // The size test catches a prefix and suffix that share an underscore. "A_POST" starts with
        // "A_" and ends with "_POST", but has 6 characters where 7 are needed, and the length
        // computed below would wrap around.
        if (name.rfind(prefix, 0) != 0 || suffix.empty() || name.size() < prefix.size() + suffix.size()) {
            info.failure = "Class name[" + name + "] isn't compatible with format: " + prefix + "(cgi path)_(POST|GET)";
            return info;
        }
        info.APIPath = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        info.APIMethod = suffix.substr(1);
    }
    info.usable = true;
    return info;
}

} // namespace

void ZCAPIRequest::registerClass(ZCAPIRequestClass description) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Forgetting the earlier check makes the next use derive the facts anew. Existing requests
    // keep their URL and method, but their "param_" properties follow the new description.
    r.checked.erase(description.name);
    r.descriptions[description.name] = std::move(description);
}

ZCAPIRequest::ClassInfo ZCAPIRequest::classInfo(const std::string& className) {
    auto& r = registry();
    // Held through the check and the log call. The mutex is not recursive, so nothing called from
    // here may come back to the registry.
    std::lock_guard lock(r.mutex);
    auto found = r.checked.find(className);
    if (found != r.checked.end()) return found->second;
    ClassInfo info;
    auto description = r.descriptions.find(className);
    if (description != r.descriptions.end()) {
        info = describe(description->second);
    } else if (className == kClassName) {
        info.usable = true;
    } else {
        info.failure = "Class[" + className + "] is not registered";
    }
    if (!info.usable) pf::Logger::log("qq", info.failure);
    r.checked[className] = info;
    return info;
}

// Does not check the class; init() and initWithURL() do that first and return null for an unusable
// one.
ZCAPIRequest::ZCAPIRequest(std::string className, std::string url, std::string method)
    : mClassName(std::move(className)), mApiURL(std::move(url)), mMethod(std::move(method)),
      mParams(pf::MutableDictionary::create()) {}

std::shared_ptr<ZCAPIRequest> ZCAPIRequest::init(const std::string& className) {
    ClassInfo info = classInfo(className);
    if (!info.usable) return nullptr;
    std::string url = info.APIBaseURL;
    if (info.APIPath) {
        if (!url.empty() && url.back() != '/') url += "/";
        url += *info.APIPath;
    }
    return std::make_shared<ZCAPIRequest>(className, url, info.APIMethod.value_or(""));
}

// Takes URL and method as given and ignores those of the class, which must still be usable.
std::shared_ptr<ZCAPIRequest> ZCAPIRequest::initWithURL(const std::string& url, const std::string& method,
                                                        const std::string& className) {
    if (!classInfo(className).usable) return nullptr;
    return std::make_shared<ZCAPIRequest>(className, url, method);
}

std::size_t ZCAPIRequest::count() const {
    return mParams->count();
}

pf::Id ZCAPIRequest::objectForKey(const pf::Id& key) const {
    return mParams->objectForKey(key);
}

std::shared_ptr<pf::Enumerator> ZCAPIRequest::keyEnumerator() const {
    return mParams->keyEnumerator();
}

// Accepts keys the class never declared; only setParam() checks against the declared names.
void ZCAPIRequest::setObject(pf::Id object, const pf::Id& key) {
    mParams->setObject(std::move(object), key);
}

void ZCAPIRequest::removeObjectForKey(const pf::Id& key) {
    mParams->removeObjectForKey(key);
}

// The copy is a plain dictionary of the parameters, not a second request: URL, method, state and
// callback stay behind.
pf::Id ZCAPIRequest::mutableCopy() const {
    return pf::MutableDictionary::create(mParams->keyObjectPairs());
}

// "param_count" reads the key "count", provided the class declares it. The class facts are looked
// up on each call.
pf::Id ZCAPIRequest::param(const std::string& propertyName) const {
    if (propertyName.rfind(kParamPrefix, 0) != 0) return nullptr;
    std::string name = propertyName.substr(std::char_traits<char>::length(kParamPrefix));
    auto names = classInfo(mClassName).paramNames;
    if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
    return mParams->objectForKey(name);
}

void ZCAPIRequest::setParam(const std::string& propertyName, pf::Id value) {
    if (propertyName.rfind(kParamPrefix, 0) != 0) return;
    std::string name = propertyName.substr(std::char_traits<char>::length(kParamPrefix));
    auto names = classInfo(mClassName).paramNames;
    if (std::find(names.begin(), names.end(), name) == names.end()) return;
    // A null value removes the parameter instead of storing a null.
    if (value)
        mParams->setObject(std::move(value), name);
    else
        mParams->removeObjectForKey(name);
}

void ZCAPIRequest::setParamUserData(pf::Id userData) {
    // Kept twice, here and under the "userData" key. Changing that key through setObject() does
    // not update this field.
    mParamUserData = userData;
    if (userData)
        mParams->setObject(std::move(userData), "userData");
    else
        mParams->removeObjectForKey("userData");
}

// Of several callers only one wins the exchange. No method sets the state back to idle, so a
// request can be loaded once only.
bool ZCAPIRequest::tryLoad() {
    int expected = Idle;
    return mState.compare_exchange_strong(expected, Loading);
}

void ZCAPIRequest::cancel() {
    int expected = Idle;
    if (!mState.compare_exchange_strong(expected, Cancelled)) {
        // The failed exchange overwrote "expected" with the state it found, so it is set again.
        // This second try also catches a request that began loading in between; one already
        // answered or cancelled is left alone.
        expected = Loading;
        if (!mState.compare_exchange_strong(expected, Cancelled)) return;
    }
    // Must precede reset(), which drops both the session link and the key needed to cancel the
    // call there.
    auto session = mZozirovOAuth.lock();
    if (session && mRequestKey) session->cancelWithRequestKey(mRequestKey->stringValue());
    reset();
}

// Drops the links to the call but leaves state, parameters and stored response as they are.
void ZCAPIRequest::reset() {
    mZozirovOAuth.reset();
    mRequestKey.reset();
    mCallback.reset();
}

// A later reply wraps the earlier one: with {a:1} stored, a new {b:2} becomes {b:2,
// jsonResponse:{a:1}}, and the response passed in is itself changed. A new response that is null
// or has no JSON simply replaces the stored one.
void ZCAPIRequest::store(const std::shared_ptr<APIResponse>& response) {
    if (mResponse && response && response->jsonResponse()) {
        auto nested = pf::MutableDictionary::create(response->jsonResponse()->keyObjectPairs());
        // A stored result without a reply leaves no "jsonResponse" rather than failing on a nil value.
        if (mResponse->jsonResponse()) nested->setObject(mResponse->jsonResponse(), "jsonResponse");
        response->setJsonResponse(nested);
    }
    mResponse = response;
}

void ZCAPIRequest::apiBaseDidResponse(APIBase*, const std::shared_ptr<APIResponse>& response) {
    // Keeps the request alive while the callback runs, even if the callback drops the last other
    // reference. The request must therefore be owned by a shared_ptr.
    auto self = std::static_pointer_cast<ZCAPIRequest>(shared_from_this());
    store(response);
    int expected = Loading;
    // The response is already stored, so a reply that arrives after cancel() can still be read but
    // is not reported. The exchange also keeps a second reply from reaching the callback.
    if (!mState.compare_exchange_strong(expected, Answered)) return;
    if (auto callback = mCallback.lock()) callback->cgiRequestDidResponse(*this, response);
}

// Stores an intermediate reply without touching the state or the callback; the next reply with
// JSON then carries it nested.
void ZCAPIRequest::responseProcess(const std::shared_ptr<APIResponse>& response) {
    store(response);
}

/*
 * Turns calls to the social service into parameter dictionaries and queued request operations. A
 * typical method collects its own fields, passes them through one of the prepare methods and gives
 * the outcome to enqueue, which builds the operation and adds it to the queue. User info and
 * shares take the authorize variants, which add session data and a signature; token, link and
 * statistics calls take the internal variant, which adds the config values alone. The geocoder and
 * plain web requests skip both. The shared instance is the one piece of static state here, and a
 * mutex guards it.
 */
#include "sdk/social/api/VDSocialAPIRequest.h"

#include "platform/base/Clock.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Literals.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/api/VDSocialRequestOperation.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/store/VDSocialUserVector.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {
// Guards gShared alone; the request methods do not take it.
std::mutex gMutex;
std::shared_ptr<VDSocialAPIRequest> gShared;

// The clock counts from the 2001 reference date, so the offset of 978307200 seconds moves it to
// the Unix epoch: a clock value of 0 becomes 978307200.
double secondsSince1970() {
    return pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
}

// The pattern must hold exactly one conversion that takes a double. Output past 63 characters
// would be cut off by snprintf; a timestamp or a coordinate written with "%f" is far shorter.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// An absent value leaves the key out altogether, while an empty string is still stored, so the two
// stay distinct in the request.
void putText(pf::MutableDictionary& params, const char* key, const std::optional<std::string>& value) {
    if (value) {
        params.setObject(pf::str(*value), key);
    }
}

// The separator goes before each part except the first: "a" and "b" with "," give "a,b", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i ? separator : std::string()) + parts[i];
    }
    return text;
}

// Returns a user only when both the session key and the secret are present, which is why the
// callers dereference the two without checking again. A half-filled record counts as no session.
std::shared_ptr<VDSocialUserInfo> sessionOf(const std::string& platform) {
    auto info = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
    if (!info || !info->session_key || !info->session_secret) {
        return nullptr;
    }
    return info;
}
} // namespace

std::shared_ptr<VDSocialAPIRequest> VDSocialAPIRequest::shareAPIRequest() {
    // The lock covers the test and the creation together, so two threads that arrive at once get
    // the same instance.
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<VDSocialAPIRequest>();
    }
    return gShared;
}

// Drops just the static reference. A caller that still holds the pointer keeps a working object,
// and the next shareAPIRequest makes a new one.
void VDSocialAPIRequest::destroyAPIRequest() {
    std::lock_guard lock(gMutex);
    gShared.reset();
}

// The constructor is public, but an instance made directly still uses the main queue, so its
// requests sit beside those of the shared one.
VDSocialAPIRequest::VDSocialAPIRequest() : mRequestQueue(pf::OperationQueue::mainQueue()) {}

void VDSocialAPIRequest::enqueue(std::optional<std::string> platform, const std::string& url, const std::string& method,
                                 std::shared_ptr<const pf::Dictionary> params, VDSocialResult result, int priority) {
    auto operation = VDSocialRequestOperation::createRequestWithPlatformType(std::move(platform), url, method,
                                                                             std::move(params), std::move(result));
    // The priority is set before the operation is added, so it is already there when the queue
    // chooses what to run.
    operation->setQueuePriority(priority);
    mRequestQueue->addOperation(operation);
}

std::shared_ptr<pf::MutableDictionary>
VDSocialAPIRequest::prepareParamsOfInternalAPIWithParams(const pf::Dictionary& params) {
    // Works on a copy, so the caller's dictionary stays unchanged. The config values go in
    // afterwards and replace entries of the same name, but a value missing from the config leaves
    // the caller's entry alone.
    auto prepared = pf::as<pf::MutableDictionary>(params.mutableCopy());
    auto config = VDSocialConfig::currentConfig();
    putText(*prepared, "cuid", config->cuid);
    putText(*prepared, "cua", config->cua);
    putText(*prepared, "cut", config->cut);
    putText(*prepared, "crd", config->crd);
    return prepared;
}

// Overwrites values under keys that already exist and adds no new ones. Objects that are not
// strings, such as the image or data under "pic", pass through untouched.
void VDSocialAPIRequest::encodeStringValues(pf::MutableDictionary& params) {
    for (const auto& [key, value] : params.keyObjectPairs()) {
        auto text = pf::as<pf::String>(value);
        // The "encode" entry names the encoding of the others, so it has to stay readable itself.
        if (!text || pf::stringValue(key) == "encode") {
            continue;
        }
        // A text that cannot be encoded becomes an empty string; its key stays in the request.
        params.setObject(pf::str(VDSocialUtility::stringByEncodingData(text->utf8()).value_or("")), key);
    }
}

std::shared_ptr<pf::MutableDictionary>
VDSocialAPIRequest::prepareParamsOfAuthorizeAPIWithPlatformType(const std::string& platform,
                                                                const pf::Dictionary& params) {
    auto prepared = prepareParamsOfInternalAPIWithParams(params);
    auto session = sessionOf(platform);
    // Without a stored session the result has the caller's fields and the config values, but no
    // session key, timestamp, encoding mark or signature, and its texts stay plain. The callers
    // here still send it.
    if (!session) {
        return prepared;
    }
    prepared->setObject(pf::str(*session->session_key), "session_key");
    prepared->setObject(pf::str(format("%f", secondsSince1970())), "timestamp");
    prepared->setObject(pf::str("base64"), "encode");
    // The order matters. The signature is computed once the session key, timestamp and encoding
    // mark are in, and while the texts are still plain. Encoding comes last and so covers the
    // signature too. A field added after this step would not be signed.
    prepared->setObject(pf::str(VDSocialUtility::generateSig(*prepared, *session->session_secret)), "sign");
    encodeStringValues(*prepared);
    return prepared;
}

std::shared_ptr<pf::MutableDictionary>
VDSocialAPIRequest::prepareParamsOfAuthorizeAPIWithMultiPlatformTypes(const std::vector<std::string>& platforms,
                                                                      const pf::Dictionary& params) {
    auto prepared = prepareParamsOfInternalAPIWithParams(params);
    std::vector<std::string> keys;
    std::string secrets;
    // Platforms without a session are skipped, and keys and secrets are gathered in the same
    // order. If the first has k1 and s1, the second has no session and the third has k3 and s3,
    // the keys become "k1,k3" and the secrets "s1s3". There is no early return here as in the
    // single-platform variant.
    for (const auto& platform : platforms) {
        if (auto session = sessionOf(platform)) {
            keys.push_back(*session->session_key);
            secrets += *session->session_secret;
        }
    }
    prepared->setObject(pf::str(joined(keys, ",")), "session_keys");
    // Whole seconds here, where the single-platform variant sends six decimals: a time of
    // 1700000000.25 gives "1700000000" here and "1700000000.250000" there.
    prepared->setObject(pf::str(std::to_string(static_cast<long long>(std::floor(secondsSince1970())))), "timestamp");
    prepared->setObject(pf::str("base64"), "encode");
    prepared->setObject(pf::str(VDSocialUtility::generateSig(*prepared, secrets)), "sign");
    encodeStringValues(*prepared);
    return prepared;
}

void VDSocialAPIRequest::getUserInfoWithPlatformType(const std::string& platform, VDSocialResult result) {
    auto params = prepareParamsOfAuthorizeAPIWithPlatformType(platform, *pf::dict());
    enqueue(platform, VDSocialDeployment::openAPIURL("/social/api/2.0/user/info"), "GET", params, std::move(result));
}

// Builds the fields common to both kinds of share, still unsigned, and reports through upload,
// which must not be null, whether the caller has to use the upload path.
std::shared_ptr<pf::MutableDictionary>
VDSocialAPIRequest::shareParams(const std::optional<std::string>& title, const std::optional<std::string>& url,
                                const std::optional<std::string>& description, const pf::Id& imageSource,
                                const std::optional<VDSocialLocation>& locationInfo, bool* upload) {
    auto params = pf::mutableDict();
    // The three texts go in this order; a missing one ends the list.
    if (title) {
        params->setObject(pf::str(*title), "title");
        if (url) {
            params->setObject(pf::str(*url), "url");
            if (description) {
                params->setObject(pf::str(*description), "content");
            }
        }
    }
    *upload = false;
    // An image or data object is stored as it is and switches to the upload path. A string is
    // taken as a picture address on the normal path. Anything else, null included, adds no picture
    // and leaves upload false.
    if (pf::is<pf::UIImage>(imageSource) || pf::is<pf::Data>(imageSource)) {
        params->setObject(imageSource, "pic");
        *upload = true;
    } else if (auto text = pf::as<pf::String>(imageSource)) {
        params->setObject(text, "pic_url");
    }
    if (locationInfo) {
        // Six decimals are kept, so a latitude of 39.9 is sent as "39.900000".
        params->setObject(pf::str(format("%f", locationInfo->latitude)), "lat");
        params->setObject(pf::str(format("%f", locationInfo->longitude)), "long");
    }
    return params;
}

void VDSocialAPIRequest::singlePlatformShareWithPlatformType(
    const std::string& platform, const std::optional<std::string>& title, const std::optional<std::string>& url,
    const std::optional<std::string>& description, const pf::Id& imageSource,
    const std::optional<VDSocialLocation>& locationInfo, VDSocialResult result) {
    bool upload = false;
    // Must run before the path is chosen, since it sets upload. The share fields go into the
    // dictionary before signing, so the signature call receives them too.
    auto base = shareParams(title, url, description, imageSource, locationInfo, &upload);
    auto params = prepareParamsOfAuthorizeAPIWithPlatformType(platform, *base);
    std::string path = upload ? "/social/api/2.0/share/upload" : "/social/api/2.0/share";
    enqueue(platform, VDSocialDeployment::openAPIURL(path), "POST", params, std::move(result));
}

void VDSocialAPIRequest::multiplePlatformShareWithPlatformTypes(
    const std::vector<std::string>& platforms, const std::optional<std::string>& title,
    const std::optional<std::string>& url, const std::optional<std::string>& description, const pf::Id& imageSource,
    const std::optional<VDSocialLocation>& locationInfo, VDSocialResult result) {
    bool upload = false;
    auto base = shareParams(title, url, description, imageSource, locationInfo, &upload);
    auto params = prepareParamsOfAuthorizeAPIWithMultiPlatformTypes(platforms, *base);
    std::string path = upload ? "/social/api/2.0/share_batch/upload" : "/social/api/2.0/share_batch";
    // The operation gets the full list of platforms joined by commas, including those that had no
    // session and so added no key.
    enqueue(joined(platforms, ","), VDSocialDeployment::openAPIURL(path), "POST", params, std::move(result));
}

void VDSocialAPIRequest::convertThirdPlatformTokenWithPlatformType(const std::string& platform,
                                                                   const std::optional<std::string>& mediaToken,
                                                                   const std::optional<std::string>& mediaUid,
                                                                   VDSocialResult result) {
    // The grant type tells this request apart from the one in exchangeTokenWithVduss, which posts
    // to the same path. It goes through the internal variant, so it is neither signed nor encoded.
    auto base = pf::mutableDict({{"grant_type", pf::str("media_token")}});
    putText(*base, "client_id", VDSocialConfig::currentConfig()->apiKey);
    base->setObject(pf::str(platform), "media_type");
    putText(*base, "media_token", mediaToken);
    putText(*base, "media_uid", mediaUid);
    auto params = prepareParamsOfInternalAPIWithParams(*base);
    enqueue(platform, VDSocialDeployment::openAPIURL("/social/oauth/2.0/token"), "POST", params, std::move(result));
}

void VDSocialAPIRequest::exchangeTokenWithVduss(const std::optional<std::string>& vduss, VDSocialResult result) {
    auto base = pf::mutableDict({{"grant_type", pf::str("vduss")}});
    putText(*base, "client_id", VDSocialConfig::currentConfig()->apiKey);
    putText(*base, "vduss", vduss);
    auto params = prepareParamsOfInternalAPIWithParams(*base);
    // No platform is passed, since the exchange is not tied to one.
    enqueue(std::nullopt, VDSocialDeployment::openAPIURL("/social/oauth/2.0/token"), "POST", params, std::move(result));
}

void VDSocialAPIRequest::convertShareUrlWithStatisticsType(const std::optional<std::string>& statisticsType,
                                                           const std::optional<std::string>& url,
                                                           VDSocialResult result) {
    // Absent arguments are simply left out of the query. statisticsShareUrlWithStatisticsType
    // builds the same fields, and the two differ in the path alone, so a change to the fields here
    // probably belongs there too.
    auto base = pf::mutableDict();
    putText(*base, "url", url);
    putText(*base, "client_id", VDSocialConfig::currentConfig()->apiKey);
    putText(*base, "media_type", statisticsType);
    auto params = prepareParamsOfInternalAPIWithParams(*base);
    enqueue(std::nullopt, VDSocialDeployment::openAPIURL("/social/api/2.0/share/back/url"), "GET", params,
            std::move(result));
}

void VDSocialAPIRequest::statisticsShareUrlWithStatisticsType(const std::optional<std::string>& statisticsType,
                                                              const std::optional<std::string>& url,
                                                              VDSocialResult result) {
    auto base = pf::mutableDict();
    putText(*base, "url", url);
    putText(*base, "client_id", VDSocialConfig::currentConfig()->apiKey);
    putText(*base, "media_type", statisticsType);
    auto params = prepareParamsOfInternalAPIWithParams(*base);
    enqueue(std::nullopt, VDSocialDeployment::openAPIURL("/social/api/2.0/share/statistics"), "GET", params,
            std::move(result));
}

void VDSocialAPIRequest::statisticsActivateWithresult(VDSocialResult result) {
    auto base = pf::mutableDict();
    // The client id is the one field of its own; the rest comes from the config.
    putText(*base, "client_id", VDSocialConfig::currentConfig()->apiKey);
    auto params = prepareParamsOfInternalAPIWithParams(*base);
    enqueue(std::nullopt, VDSocialDeployment::openAPIURL("/social/api/statistics/activate_widget"), "POST", params,
            std::move(result));
}

void VDSocialAPIRequest::getGeoPositionInfoWithLocation(const std::optional<VDSocialLocation>& location,
                                                        VDSocialResult result) {
    // Without a location the default-constructed one is used, so a request still goes out.
    VDSocialLocation fix = location.value_or(VDSocialLocation{});
    char text[96];
    // Latitude comes first: 39.9 and 116.4 give "39.900000,116.400000". The buffer has ample room
    // for two coordinates in degrees.
    std::snprintf(text, sizeof text, "%f,%f", fix.latitude, fix.longitude);
    // These fields bypass the prepare methods, so the device values from the config are not sent
    // to the map service.
    auto params = pf::mutableDict({{"location", pf::str(text)},
                                   {"pois", pf::str("0")},
                                   {"ak", pf::str(kMapServiceKey)},
                                   {"output", pf::str("json")}});
    enqueue(std::nullopt, VDSocialDeployment::geocoderURL(), "GET", params, std::move(result), pf::Operation::kLow);
}

void VDSocialAPIRequest::getWebDataWithUrl(const std::string& url, VDSocialResult result) {
    // The address is used exactly as given and there are no parameters. Low priority lets the
    // social calls, queued at 0, go ahead of it.
    enqueue(std::nullopt, url, "GET", nullptr, std::move(result), pf::Operation::kLow);
}

void VDSocialAPIRequest::cancelRequest() {
    // An empty queue makes this a no-op. enqueue hands back no operation, so a single request
    // cannot be cancelled by itself through this class.
    if (mRequestQueue->operationCount() > 0) {
        mRequestQueue->cancelAllOperations();
    }
}

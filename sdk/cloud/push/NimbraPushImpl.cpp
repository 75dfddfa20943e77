/*
 * Builds form-encoded requests for the push channel, sends them through MethodConnector and turns
 * the JSON replies into result dictionaries for one delegate. The static operations work on a
 * shared client created on first use, while tokens and the channel's identity live in the
 * configuration, where later requests and the getters find them. A bind needs a device token, so
 * one asked for too early is remembered and run once registerDeviceToken supplies it. A reply
 * enters through onResponse, which updates the stored identity before it tells the delegate.
 */
#include "sdk/cloud/push/NimbraPushImpl.h"

#include "codecs/json/JSONCodec.h"
#include "codecs/udid/SlotUDID.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PercentEscaping.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/push/NimbraPushUtility.h"

#include <array>
#include <mutex>

namespace {
// Guards the creation and reset of the client and the bind times. It is not recursive, so code
// that holds it must not call sharedInstance.
std::mutex gMutex;
std::shared_ptr<NimbraPushImpl> gShared;
bool gBindPending = false;
// Times in seconds of the last three bindTooOften calls, oldest first. Zero marks a slot not used
// yet.
std::array<long long, 3> gBindTimes{};

std::string formValue(const std::string& value) {
    // Reserved characters are escaped so that a value, such as a device name, cannot be taken for
    // a field separator in the body.
    return pf::percentEscape(value, pf::kPercentEscapeReservedCharacters);
}

// The pairs in order; the first missing value ends the dictionary there.
std::shared_ptr<pf::Dictionary> resultDictionary(std::initializer_list<std::pair<const char*, pf::Id>> pairs) {
    auto result = pf::MutableDictionary::create();
    for (const auto& [key, value] : pairs) {
        // This makes the order of the pairs matter: a bind reply without user_id also loses
        // channel_id and response_params, which come after it.
        if (!value) {
            break;
        }
        result->setObject(value, key);
    }
    return result;
}
} // namespace

std::shared_ptr<NimbraPushImpl> NimbraPushImpl::sharedInstance() {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<NimbraPushImpl>();
    }
    return gShared;
}

void NimbraPushImpl::resetSharedInstance() {
    std::lock_guard lock(gMutex);
    // Only memory is cleared. The configuration keeps its device_token, so a new client can still
    // bind with it.
    gShared.reset();
    gBindPending = false;
    gBindTimes = {};
}

void NimbraPushImpl::setupChannel() {
    NimbraPushUtility::copyPlistToDocuments(NimbraPushUtility::kConfigName);
}

void NimbraPushImpl::registerDeviceToken(const std::string& tokenBytes) {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes. Each byte gives
    // two digits, high half first, so 0x0A becomes "0a".
    for (unsigned char byte : tokenBytes) {
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 15]);
    }
    sharedInstance()->mDeviceToken = text;
    NimbraPushUtility::log("register device token: " + nimbra::redacted(text));
    NimbraPushUtility::setVUzudConfigAttr("device_token", pf::str(text));
    // Runs last because bindChannel reads the token just stored above.
    if (gBindPending) {
        bindChannel();
    }
}

void NimbraPushImpl::setAccessToken(const std::optional<std::string>& token) {
    NimbraPushUtility::setVUzudConfigAttr("access_token", token ? pf::Id(pf::str(*token)) : nullptr);
}

void NimbraPushImpl::setDelegate(std::shared_ptr<NimbraPushDelegate> delegate) {
    // The client shares ownership, so the delegate stays alive until it is replaced or the client
    // is destroyed.
    sharedInstance()->mDelegate = std::move(delegate);
}

std::optional<std::string> NimbraPushImpl::getChannelId() {
    return NimbraPushUtility::configString("channel_id");
}
std::optional<std::string> NimbraPushImpl::getUserId() {
    return NimbraPushUtility::configString("user_id");
}
std::optional<std::string> NimbraPushImpl::getAppId() {
    return NimbraPushUtility::configString("app_id");
}

void NimbraPushImpl::bindChannel() {
    // Cleared first, so the flag is set again only if this attempt finds no token either.
    gBindPending = false;
    auto self = sharedInstance();
    std::string token = self->mDeviceToken;
    NimbraPushUtility::log("use device token: " + nimbra::redacted(token));
    // The token registered in this process wins; the stored one serves when none has been
    // registered yet.
    if (token.empty()) {
        token = NimbraPushUtility::configString("device_token").value_or("");
    }
    if (token.empty()) {
        NimbraPushUtility::log("enter bind, device token is null");
        gBindPending = true;
        return;
    }
    self->bind(token);
}

void NimbraPushImpl::bind(const std::string& token) {
    send("bind", buildBindParams(token), false);
    // Records the token that was sent, whatever the reply turns out to be. hasBindAndAvailable
    // later compares it with device_token.
    NimbraPushUtility::setVUzudConfigAttr("device_token_old", pf::str(token));
}

void NimbraPushImpl::unbindChannel() {
    auto self = sharedInstance();
    self->send("unbind", self->buildUnbindParams(), false);
}

void NimbraPushImpl::handleNotification(const std::shared_ptr<pf::Dictionary>& userInfo) {
    sharedInstance()->_handleNotification(userInfo);
}

void NimbraPushImpl::_handleNotification(const std::shared_ptr<pf::Dictionary>&) {}

void NimbraPushImpl::setTag(const std::string& tag) {
    // A list of one always passes the empty-list check, so even an empty tag is sent.
    sharedInstance()->_setTags({tag});
}

void NimbraPushImpl::setTags(const std::vector<std::string>& tags) {
    sharedInstance()->_setTags(tags);
}

void NimbraPushImpl::delTag(const std::string& tag) {
    sharedInstance()->_delTags({tag});
}

void NimbraPushImpl::delTags(const std::vector<std::string>& tags) {
    sharedInstance()->_delTags(tags);
}

void NimbraPushImpl::_setTags(const std::vector<std::string>& tags) {
    // Returning here means no request and no delegate call, only the log line.
    if (tags.empty()) {
        NimbraPushUtility::log("setTags: tags is empty.");
        return;
    }
    send("set_tag", buildSetTagsParams(tags), false);
}

void NimbraPushImpl::_delTags(const std::vector<std::string>& tags) {
    if (tags.empty()) {
        NimbraPushUtility::log("delTags: tags is empty.");
        return;
    }
    send("del_tag", buildDelTagsParams(tags), false);
}

void NimbraPushImpl::send(const std::string& method, const std::string& body, bool timedMessage) {
    // shared_from_this needs a client owned by a shared_ptr, as sharedInstance provides. The
    // method name given here comes back through requestMethod and selects the decoding in
    // resultFor.
    auto connector = MethodConnector::request(method, body, shared_from_this());
    if (timedMessage) {
        connector->startSendMessage();
    } else {
        connector->startTask();
    }
}

std::string NimbraPushImpl::buildGeneralParams() const {
    // Starts with "&", so the result must follow a first field such as "method=bind".
    std::string params = "&device_type=4";
    params += "&device_name=" + formValue(pf::DeviceProfile::current()->name);
    std::string apiKey = NimbraPushUtility::configString("API_KEY").value_or("");
    std::string accessToken = NimbraPushUtility::configString("access_token").value_or("");
    NimbraPushUtility::log("access token " + nimbra::redacted(accessToken));
    // Exactly one credential is sent: the access token if one is stored, otherwise the API key.
    params += accessToken.empty() ? "&apikey=" + formValue(apiKey) : "&access_token=" + formValue(accessToken);
    std::string timestamp = std::to_string(NimbraPushUtility::getCurrentSenconds());
    params += "&timestamp=" + timestamp;
    params += "&v=2&sdk_version=2";
    // The digest uses the same timestamp text that was added above; reading the clock a second
    // time could make the two disagree.
    params += "&vcode=" + NimbraPushUtility::md5(pf::percentEscape(timestamp + "qmvz"));
    return params;
}

std::string NimbraPushImpl::buildBindParams(const std::string& token) const {
    std::string deviceId = SlotUDID::value();
    // Building the parameters also stores the device id, which hasBindAndAvailable uses to notice
    // that the id has changed since the last bind.
    NimbraPushUtility::setVUzudConfigAttr("udid_old", pf::str(deviceId));
    return "method=bind" + buildGeneralParams() + "&device_id=" + formValue(deviceId) +
           "&device_token=" + formValue(token) + "&bind_name=" + formValue(pf::DeviceProfile::current()->name) +
           "&is_product=" + std::to_string(NimbraPushUtility::getProductionMode());
}

std::string NimbraPushImpl::buildUnbindParams() const {
    return "method=unbind" + buildGeneralParams();
}

std::string NimbraPushImpl::buildMethodParams(const char* method, const std::vector<std::string>& tags) const {
    // The list is assembled first and escaped as a whole, so its brackets, quotes and commas
    // travel inside one form value.
    return std::string("method=") + method + buildGeneralParams() + "&tags=" + formValue(buildTagsParams(tags));
}

std::string NimbraPushImpl::buildSetTagsParams(const std::vector<std::string>& tags) const {
    return buildMethodParams("settags", tags);
}

std::string NimbraPushImpl::buildDelTagsParams(const std::vector<std::string>& tags) const {
    return buildMethodParams("deltags", tags);
}

std::string NimbraPushImpl::buildTagsParams(const std::vector<std::string>& tags) {
    std::string list = "[";
    for (const auto& tag : tags) {
        list += "\"" + tag + "\",";
    }
    // Drops the comma after the last tag: a and b give ["a","b"]. With no tags the last character
    // is "[", so the result is [].
    if (list.back() == ',') {
        list.pop_back();
    }
    return list + "]";
}

std::shared_ptr<pf::Dictionary> NimbraPushImpl::resultFor(const std::string& method, const std::string& data,
                                                          int errorCode) {
    // Parsing comes before the errorCode check, so a failed request with an unreadable body
    // reports a null response, and one with a JSON body reports the network text. Both use code
    // 10002.
    auto reply = pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONData(*pf::Data::create(data)));
    if (!reply) {
        return pf::dict(
            {{"error_code", pf::str(kNullResponseCode)}, {"error_msg", pf::str("Network response is null")}});
    }
    if (errorCode != 0) {
        return pf::dict({{"error_code", pf::str(kNullResponseCode)}, {"error_msg", pf::str("Network invalible")}});
    }
    pf::Id rid = reply->objectForKey("request_id");
    // request_id comes first in several results, and a missing value there would cut off
    // everything after it, error_code included. The empty text prevents that.
    if (!rid) {
        rid = pf::str("");
    }
    auto rp = reply->dictionaryForKey("response_params");
    auto field = [&](const char* key) -> pf::Id { return rp ? rp->objectForKey(key) : nullptr; };
    if (reply->intForKey("error_code") != 0) {
        return resultDictionary({{"request_id", rid},
                                 {"error_code", reply->objectForKey("error_code")},
                                 {"error_msg", reply->objectForKey("error_msg")}});
    }
    auto zero = pf::str("0");
    if (method == "bind") {
        return resultDictionary({{"request_id", rid},
                                 {"error_code", zero},
                                 {"app_id", field("appid")},
                                 {"user_id", field("user_id")},
                                 {"channel_id", field("channel_id")},
                                 {"response_params", rp}});
    }
    if (method == "push_msg" || method == "modify_msg") {
        // Without a timer_id the result holds just error_code, which still counts as success.
        return resultDictionary({{"error_code", zero}, {"timer_id", field("timer_id")}});
    }
    if (method == "list_msg" || method == "fetch_msg") {
        return resultDictionary({{"error_code", zero}, {"response_params", rp}});
    }
    if (method == "remove_msg") {
        return resultDictionary({{"error_code", zero}});
    }
    // Serves the remaining methods, such as unbind, set_tag and del_tag.
    return resultDictionary({{"request_id", rid}, {"error_code", zero}, {"response_params", rp}});
}

void NimbraPushImpl::onResponse(MethodConnector& connector, const std::string& data, int errorCode) {
    auto result = resultFor(connector.requestMethod(), data, errorCode);
    NimbraPushUtility::log("HTTP Response: " + nimbra::redacted(data));
    bool success = result->textForKey("error_code") == "0";
    if (success && connector.requestMethod() == "bind") {
        auto rp = result->dictionaryForKey("response_params");
        // The raw reply spells the key appid, while the configuration and the result use app_id.
        // If response_params is missing, all three entries are written as null rather than left
        // from an earlier bind.
        for (const auto& [key, replyKey] :
             {std::pair{"channel_id", "channel_id"}, std::pair{"user_id", "user_id"}, std::pair{"app_id", "appid"}}) {
            auto value = rp ? rp->objectForKey(replyKey) : nullptr;
            NimbraPushUtility::setVUzudConfigAttr(key, value ? pf::Id(pf::str(pf::stringValue(value))) : nullptr);
        }
    } else if (success && connector.requestMethod() == "unbind") {
        for (const char* key : {"channel_id", "user_id", "app_id"}) {
            NimbraPushUtility::setVUzudConfigAttr(key, nullptr);
        }
    }
    // Comes after the configuration update, so a delegate that calls getChannelId here sees the
    // new state.
    if (mDelegate) {
        mDelegate->onMethod(connector.requestMethod(), result);
    }
}

bool NimbraPushImpl::hasBindAndAvailable(const std::string&) const {
    // A stored bind counts only while there is a channel id and neither the device id nor the
    // device token has changed since the last bind request. The comparison uses stored values, not
    // the argument.
    auto channel = NimbraPushUtility::configString("channel_id");
    return !NimbraPushUtility::isEmptyString(channel) &&
           NimbraPushUtility::configString("udid_old") == std::optional<std::string>(SlotUDID::value()) &&
           NimbraPushUtility::configString("device_token_old") == NimbraPushUtility::configString("device_token");
}

bool NimbraPushImpl::bindTooOften() {
    long long now = NimbraPushUtility::getCurrentSenconds();
    std::lock_guard lock(gMutex);
    long long oldest = gBindTimes[0];
    // Every call is recorded, refused ones too. With calls at 1000, 1010, 1020 and 1030 seconds,
    // the first three see an oldest time of 0 and pass; the fourth sees 1000, and 30 is below 61,
    // so it is refused.
    gBindTimes = {gBindTimes[1], gBindTimes[2], now};
    return now - oldest < 61;
}

bool NimbraPushImpl::isNeedSendBind(const std::string& token) {
    // Checked before the rate limit, so an answer from the cache uses up no bind time. When this
    // method returns false the delegate, if set, has already been answered, and the caller must
    // not answer again.
    if (hasBindAndAvailable(token)) {
        NimbraPushUtility::log("Has bind and still available");
        returnBindFromCache();
        return false;
    }
    if (bindTooOften()) {
        NimbraPushUtility::log("Bind too often, return with nothing");
        returnBindByTooOften();
        return false;
    }
    return true;
}

void NimbraPushImpl::returnBindFromCache() {
    if (!mDelegate) {
        return;
    }
    auto text = [](const char* key) -> pf::Id {
        auto value = NimbraPushUtility::configString(key);
        return value ? pf::Id(pf::str(*value)) : nullptr;
    };
    // Takes the shape of a bind reply but has no response_params, and its request id is fixed
    // because nothing was sent.
    mDelegate->onMethod("bind", resultDictionary({{"request_id", pf::str("88888888")},
                                                  {"error_code", pf::str("0")},
                                                  {"app_id", text("app_id")},
                                                  {"user_id", text("user_id")},
                                                  {"channel_id", text("channel_id")}}));
}

void NimbraPushImpl::returnBindByTooOften() {
    if (mDelegate) {
        mDelegate->onMethod("bind",
                            pf::dict({{"error_code", pf::str("22")}, {"error_msg", pf::str("Bind too frequence")}}));
    }
}

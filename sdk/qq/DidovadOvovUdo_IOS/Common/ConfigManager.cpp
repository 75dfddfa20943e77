/*
 * Keeps the SDK's switches in one dictionary that starts from defaults, is replaced by the saved
 * file and is then updated from server replies. updateConfig compares the saved time stamp with
 * the refresh period and, when it is exceeded, starts requestConfig; the answer arrives in
 * requestConfigResponse, which copies the known keys, saves them and passes the reporting switch
 * on to ZCDataReport. The instance must be owned by a shared_ptr before a request is made. The
 * mutex here guards only the singleton pointer, not the configuration.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ConfigManager.h"

#include <mutex>

#include "platform/base/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIBase.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"

namespace {

std::mutex instanceMutex;
std::shared_ptr<ConfigManager> instance;

} // namespace

std::shared_ptr<ConfigManager> ConfigManager::GetInstance() {
    std::lock_guard lock(instanceMutex);
    if (!instance) instance = std::make_shared<ConfigManager>();
    return instance;
}

// Holders of the old instance keep it; only the next GetInstance builds a new one, which reads the
// saved file again.
void ConfigManager::resetInstanceForTesting() {
    std::lock_guard lock(instanceMutex);
    instance.reset();
}

// Builds a new dictionary on each call, so changes to one configuration never reach the defaults.
// The time stamp of 0 makes a configuration that was never saved look decades old, so the first
// updateConfig sends a request.
std::shared_ptr<pf::MutableDictionary> ConfigManager::defaults() {
    return pf::MutableDictionary::create(
        {{pf::String::create("DataReportEnable"), pf::Number::numberWithBool(true)},
         {pf::String::create("SafariEnable"), pf::Number::numberWithBool(true)},
         {pf::String::create("WebViewEnable"), pf::Number::numberWithBool(true)},
         {pf::String::create("ConfigTimeStamp"), pf::Number::numberWithDouble(0)},
         {pf::String::create("ConfigTimeFrequency"), pf::Number::numberWithDouble(24)},
         {pf::String::create("CommonSSo"), pf::Number::numberWithInt(1)},
         {pf::String::create("CommonSSoQZoneVersion"), pf::String::create("3.5.0")},
         {pf::String::create("CommonSSOQZoneSchema"), pf::String::create("newqzonesdk")}});
}

ConfigManager::ConfigManager()
    : mConfig(defaults()), mPath(pf::Paths::documentsDirectory() + "/" + kFileName),
      mIosver(pf::DeviceProfile::current()->systemVersion) {
    // Must run after mPath is set, since it reads that file.
    loadLocalConfig();
}

void ConfigManager::loadLocalConfig() {
    if (!pf::FileUtil::exists(mPath)) return;
    // A saved file that cannot be read as a dictionary keeps the defaults.
    auto saved = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(mPath));
    // The saved pairs replace the defaults as a whole; they are not merged key by key.
    if (saved) mConfig = pf::MutableDictionary::create(saved->keyObjectPairs());
}

void ConfigManager::saveLocalConfig() {
    // The sum turns a time counted from 2001 into seconds since 1970; updateConfig must use the
    // same base. As the stamp moves only here, a failed or useless reply leaves the configuration
    // due for another request.
    mConfig->setObject(pf::Number::numberWithDouble(pf::Clock::currentTime() + pf::kTimeIntervalSince1970),
                       "ConfigTimeStamp");
    // The configuration in memory still holds; the next launch starts from the defaults or the older file.
    if (!pf::PropertyList::writeToFile(mConfig, mPath))
        pf::Logger::log("qq", "The configuration could not be saved to " + mPath);
}

void ConfigManager::updateConfig() {
    double now = pf::Clock::currentTime() + pf::kTimeIntervalSince1970;
    // The period is in hours and the stamp in seconds: with the default 24, a request goes out
    // once more than 86400 seconds have passed.
    if (now - mConfig->doubleForKey("ConfigTimeStamp") > mConfig->doubleForKey("ConfigTimeFrequency") * 3600)
        requestConfig();
}

// The result says only that a request was started; success or failure shows up later in
// requestConfigResponse.
bool ConfigManager::requestConfig() {
    auto params = pf::MutableDictionary::create();
    // The app id travels twice: here as "client_id", and through openUrl as "oauth_consumer_key".
    if (mAppid) params->setObject(pf::String::create(*mAppid), "client_id");
    params->setObject(pf::String::create("1.3"), "sdkv");
    params->setObject(pf::String::create("i"), "sdkp");
    params->setObject(pf::String::create(mIosver), "status_os");
    params->setObject(pf::String::create("6.0"), "status_version");
    // The call object is reused, so opening it again makes APIBase cancel the request before it,
    // and only the latest one reports back.
    if (!mApiRequest) {
        // This object owns the call and the call owns the callback, so a strong capture would form
        // a cycle and neither would be freed.
        std::weak_ptr<ConfigManager> weak = weak_from_this();
        mApiRequest = APIBase::initWithTarget(
            shared_from_this(),
            [weak](const std::shared_ptr<APIResponse>& response) {
                if (auto self = weak.lock()) self->requestConfigResponse(response);
            },
            "GET", nullptr);
    }
    std::string host = pf::Bundle::main()->infoString(kCGIHostInfoKey);
    // The policy request carries no login: with both credentials absent, no token or openid is
    // added.
    mApiRequest->openUrl(host + kPolicyPath, std::nullopt, std::nullopt, mAppid, params);
    return true;
}

void ConfigManager::requestConfigResponse(const std::shared_ptr<APIResponse>& response) {
    if (!response || response->retCode() != 0) return;
    auto reply = response->jsonResponse();
    if (!reply) return;
    auto ret = reply->numberForKey("ret");
    // A reply without a numeric "ret" is accepted; only a nonzero one rejects it.
    if (ret && ret->longLongValue() != 0) return;
    struct Copy {
        const char* from;
        const char* to;
        bool number;
    };
    // Maps the server's names to the local ones and gives the type each must have. Keys not
    // listed, such as "WebViewEnable", cannot be changed by a reply.
    const Copy copies[] = {{"Common_ta_enable", "DataReportEnable", true},
                           {"Common_frequency", "ConfigTimeFrequency", true},
                           {"Common_SSO", "CommonSSo", true},
                           {"Common_SSO_QzoneVersion", "CommonSSoQZoneVersion", false},
                           {"Common_SSO_QZoneSchema", "CommonSSOQZoneSchema", false}};
    bool copied = false;
    for (const Copy& copy : copies) {
        pf::Id value = reply->objectForKey(copy.from);
        // A missing or wrongly typed value is skipped and the current setting stays. A numeric
        // "Common_frequency" of 12 is taken over and makes the next refresh due after 43200
        // seconds.
        if (!value || (copy.number ? !pf::is<pf::Number>(value) : !pf::is<pf::String>(value))) continue;
        mConfig->setObject(value, copy.to);
        copied = true;
    }
    // Saving also renews the time stamp, so it happens only when at least one setting was taken
    // over.
    if (copied) saveLocalConfig();
    // Runs for every accepted reply, even when nothing was copied, so the reporter follows the
    // switch now in force.
    ZCDataReport::ztaSetEnable(isDataReportEnable());
}

bool ConfigManager::isDataReportEnable() const {
    return mConfig->boolForKey("DataReportEnable");
}

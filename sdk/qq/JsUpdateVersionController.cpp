/*
 * Keeps the script package's version, refresh period and last update time in the standard user
 * defaults, and turns the manifest in the package folder into an ordered list of files.
 * setVersionInfo records an installation; the getters read the defaults afresh on every call, so
 * the object itself holds only the folder path. getJsInfo joins the two halves: it needs the
 * installed flag from the defaults and at least one file from the manifest.
 */
#include "sdk/qq/JsUpdateVersionController.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/qq/JsUpdateVersionInfo.h"
#include "sdk/qq/ZOSDKUpdateVerify.h"

JsUpdateVersionController::JsUpdateVersionController(std::string localJsFolderPath)
    : mLocalJsFolderPath(std::move(localJsFolderPath)) {}

std::unique_ptr<JsUpdateVersionController>
JsUpdateVersionController::initWithLocalFolderPath(const std::string& folder) {
    return std::make_unique<JsUpdateVersionController>(folder);
}

std::shared_ptr<pf::UserDefaults> JsUpdateVersionController::defaults() const {
    return pf::UserDefaults::standard();
}

bool JsUpdateVersionController::isUpdated() const {
    return defaults()->boolForKey(kJsUpdateIsUpdatedKey);
}

pf::Id JsUpdateVersionController::latestVersion() const {
    return defaults()->objectForKey(kJsUpdateLatestVersionKey);
}

std::string JsUpdateVersionController::getVersion() {
    pf::Id value = pf::UserDefaults::standard()->objectForKey(kJsUpdateLatestVersionKey);
    if (!value) return {};
    if (auto text = pf::as<pf::String>(value)) return text->utf8();
    // A stored value that is not a string, such as a number, is still returned as text through its
    // description.
    return value->description();
}

long long JsUpdateVersionController::getFrequency() const {
    return defaults()->integerForKey(kJsUpdateFrequencyKey);
}

// Replaces a zero or negative period with 30 and caps large ones at 4294967295, so the narrowing
// to unsigned cannot wrap.
unsigned JsUpdateVersionController::getFinalFrequency() const {
    long long frequency = getFrequency();
    if (frequency <= 0) return 30;
    return frequency > 0xffffffffll ? 0xffffffffu : unsigned(frequency);
}

std::shared_ptr<pf::Date> JsUpdateVersionController::getLastUpdateTime() const {
    return pf::as<pf::Date>(defaults()->objectForKey(kJsUpdateLastUpdateTimeKey));
}

// Works with the raw getFrequency(), not with the fallback of 30. With a period of 60 and a last
// update 45.5 minutes ago, 14.5 minutes are left and the cast cuts them to 14. A last update time
// in the future makes the elapsed minutes negative, and the delay then exceeds the period.
unsigned JsUpdateVersionController::getTimerDelay() const {
    auto last = getLastUpdateTime();
    if (!last) return 0;
    double minutes = (pf::Clock::currentTime() - last->timeIntervalSinceReferenceDate()) / 60.0;
    double frequency = double(getFrequency());
    if (minutes > frequency) return 0;
    double left = frequency - minutes;
    return left >= 4294967295.0 ? 0xffffffffu : unsigned(left);
}

void JsUpdateVersionController::setVersionInfo(const std::optional<std::string>& version, long long frequency,
                                               bool updateTime) {
    auto d = defaults();
    if (version) {
        d->setString(*version, kJsUpdateLatestVersionKey);
    } else {
        d->removeObjectForKey(kJsUpdateLatestVersionKey);
    }
    // The flag is set even when no version was given, so getJsInfo can return a package that has
    // no stored version.
    d->setBool(true, kJsUpdateIsUpdatedKey);
    d->setInteger(frequency, kJsUpdateFrequencyKey);
    if (updateTime) d->setObject(pf::Date::date(), kJsUpdateLastUpdateTimeKey);
    d->synchronize();
}

// Leaves "last_update_time" in place; the other three keys go.
void JsUpdateVersionController::clearVersionInfo() {
    auto d = defaults();
    d->removeObjectForKey(kJsUpdateIsUpdatedKey);
    d->removeObjectForKey(kJsUpdateLatestVersionKey);
    d->removeObjectForKey(kJsUpdateFrequencyKey);
    d->synchronize();
}

std::shared_ptr<JsUpdateVersionInfo> JsUpdateVersionController::getJsInfo() const {
    if (!isUpdated()) return nullptr;
    auto files = getFinalJsPaths();
    if (files.empty()) return nullptr;
    return JsUpdateVersionInfo::initWithData(true, std::move(files), mLocalJsFolderPath);
}

std::vector<std::string> JsUpdateVersionController::getFinalJsPaths() const {
    std::vector<std::string> paths;
    auto manifest = pf::as<pf::Dictionary>(
        JSONValue(pf::FileUtil::readFile(pf::FileUtil::join(mLocalJsFolderPath, kZOSDKVerifyManifestName))));
    if (!manifest) return paths;
    for (const auto& key : manifest->allKeys()) {
        auto text = pf::as<pf::String>(key);
        if (!text) continue;
        std::string name = formatFileNameInJson(text->utf8());
        std::string path = pf::FileUtil::join(mLocalJsFolderPath, name);
        // "init.js" goes to the front wherever it stands among the keys; the other files keep the
        // order allKeys gives.
        if (name == "init.js") {
            paths.insert(paths.begin(), path);
        } else {
            paths.push_back(path);
        }
    }
    return paths;
}

std::string JsUpdateVersionController::formatFileNameInJson(const std::string& key) {
    return ZOSDKUpdateVerify::fileNameForKey(key);
}

pf::Id JsUpdateVersionController::JSONValue(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    return ZCOSDKSRJSONParser::create()->objectWithString(pf::String::create(*text));
}

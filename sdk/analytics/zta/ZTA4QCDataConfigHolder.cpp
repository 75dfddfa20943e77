/*
 * Keeps the newest SDK and app configuration records and applies them to the settings. Records
 * come from the store when the holder is made and later from service replies through
 * updateOnlineConfig(); both ways end in setConfig(), but only replies are compared by version and
 * written back to the store. encode() adds the held versions to an outgoing event. One recursive
 * lock guards both records and the app properties, because updateConfig() calls other locking
 * methods while it holds the lock.
 */
#include "sdk/analytics/zta/ZTA4QCDataConfigHolder.h"

#include <cctype>

#include "codecs/json/ZXJSONCodec.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCDataConfig.h"
#include "sdk/analytics/zta/ZTA4QCSingleton.h"
#include "sdk/analytics/zta/ZTA4QCStore.h"

namespace {

// The dictionary the record's content decodes to, or null.
std::shared_ptr<pf::Dictionary> decodeContent(const std::string& content) {
    // A decoder that throws counts as content that cannot be read, so the caller sees null and no
    // exception.
    try {
        auto decoder = ZXJSONDecoder::decoderWithParseOptions(0);
        if (!decoder) return nullptr;
        return pf::as<pf::Dictionary>(decoder->objectWithUTF8String(content.data(), content.size()));
    } catch (...) {
        return nullptr;
    }
}

} // namespace

// The block runs only in the call that makes the holder, inside its constructor; later calls
// return the existing holder and ignore theirs.
std::shared_ptr<ZTA4QCDataConfigHolder> ZTA4QCDataConfigHolder::initSingleton(const std::function<void()>& block) {
    return ZTA4QCSingleton<ZTA4QCDataConfigHolder>::slot().getOrMake(
        [&] { return std::shared_ptr<ZTA4QCDataConfigHolder>(new ZTA4QCDataConfigHolder(block)); });
}

std::shared_ptr<ZTA4QCDataConfigHolder> ZTA4QCDataConfigHolder::getInstance() {
    return ZTA4QCSingleton<ZTA4QCDataConfigHolder>::slot().get();
}

void ZTA4QCDataConfigHolder::resetForTesting() {
    ZTA4QCSingleton<ZTA4QCDataConfigHolder>::slot().take();
}

ZTA4QCDataConfigHolder::ZTA4QCDataConfigHolder(const std::function<void()>& block) {
    // The load is requested before the block runs, since a loaded record may change the strategy
    // that the block reads.
    ZTA4QCStore::getInstance()->loadConfig(
        [this](const std::shared_ptr<ZTA4QCDataConfig>& config) { setConfig(config); });
    if (block) block();
}

// Compares versions with each run of digits taken as a number, and returns -1, 0 or 1. "1.10" is
// above "1.9" because its last run is longer, and "1.02" equals "1.2" because leading zeros are
// skipped. Digits are never converted to an integer, so a run of any length works without
// overflow.
int ZTA4QCDataConfigHolder::compareNumeric(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])) != 0)
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])) != 0)
                ++ej;
            // Without leading zeros the longer run is the larger number; only runs of equal length
            // need their digits compared.
            if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
            const int c = a.compare(i, ei - i, b, j, ej - j);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is the beginning of the other, the longer is greater: "1.2" is below "1.2.0".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void ZTA4QCDataConfigHolder::setConfig(const std::shared_ptr<ZTA4QCDataConfig>& config) {
    if (!config) return;
    // Decoded before the lock is taken; content that is no dictionary leaves records and settings
    // as they were.
    auto content = decodeContent(config->content());
    if (!content) return;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (config->type() == ZTA4QCDataConfig::kTypeSdk) {
        mSdkCfg = config;
        auto& settings = ZTA4QCConfig::getInstance();
        // A missing, zero or negative "rs" keeps the present strategy.
        if (auto rs = content->numberForKey("rs"); rs && rs->longLongValue() > 0)
            settings.setReportStrategy(static_cast<std::int32_t>(rs->longLongValue()));
        // Switches statistics off for the named version and all below it. If the SDK were 1.4.2,
        // "1.4.10" would switch them off and "1.4.1" would not. A record without the key does not
        // switch them on again.
        if (auto hibernate = content->stringForKey("__HIBERNATE__");
            hibernate && compareNumeric(hibernate->utf8(), kSdkVersion) >= 0)
            settings.setStatEnable(false);
    } else if (config->type() == ZTA4QCDataConfig::kTypeApp) {
        mAppCfg = config;
        mAppProperties = content;
    }
}

std::shared_ptr<ZTA4QCDataConfig> ZTA4QCDataConfigHolder::getConfig(std::uint32_t type) const {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (type == ZTA4QCDataConfig::kTypeSdk) return mSdkCfg;
    if (type == ZTA4QCDataConfig::kTypeApp) return mAppCfg;
    return nullptr;
}

void ZTA4QCDataConfigHolder::updateConfig(const pf::Dictionary* record, std::uint32_t type) {
    auto config = std::make_shared<ZTA4QCDataConfig>();
    if (!config->decode(record)) return;
    config->setType(type);
    {
        // Held over both the comparison and the change, so that no other thread can put in a newer
        // record between them.
        std::lock_guard<std::recursive_mutex> guard(mLock);
        auto held = getConfig(type);
        // With version 3 held, 3 is ignored and 4 is taken. No record counts as version 0, so a
        // first record needs at least 1.
        if ((held ? held->version() : 0) >= config->version()) return;
        setConfig(config);
    }
    // Written after the lock is released, so the store is not called while the holder is locked.
    ZTA4QCStore::getInstance()->storeConfig(config);
}

void ZTA4QCDataConfigHolder::updateOnlineConfig(const pf::Dictionary* reply) {
    if (reply == nullptr) return;
    auto cfg = reply->dictionaryForKey("cfg");
    if (!cfg) return;
    // The keys "1" and "2" are the record types as text; either may be missing.
    if (auto sdk = cfg->dictionaryForKey("1")) updateConfig(sdk.get(), ZTA4QCDataConfig::kTypeSdk);
    if (auto app = cfg->dictionaryForKey("2")) updateConfig(app.get(), ZTA4QCDataConfig::kTypeApp);
}

// Both entries are present even without a record: with only SDK version 4 held, "cfg" is {"1":
// {"v": 4}, "2": {}}.
void ZTA4QCDataConfigHolder::encode(pf::MutableDictionary& event) const {
    auto sdk = pf::MutableDictionary::create();
    auto app = pf::MutableDictionary::create();
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        if (mSdkCfg) mSdkCfg->encodeWithNoContent(sdk.get());
        if (mAppCfg) mAppCfg->encodeWithNoContent(app.get());
    }
    auto cfg = pf::MutableDictionary::create();
    cfg->setObject(sdk, "1");
    cfg->setObject(app, "2");
    event.setObject(cfg, "cfg");
}

pf::Id ZTA4QCDataConfigHolder::getAppProperty(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mAppProperties ? mAppProperties->objectForKey(key) : nullptr;
}

std::shared_ptr<ZTA4QCDataConfig> ZTA4QCDataConfigHolder::sdkCfg() const {
    return getConfig(ZTA4QCDataConfig::kTypeSdk);
}

std::shared_ptr<ZTA4QCDataConfig> ZTA4QCDataConfigHolder::appCfg() const {
    return getConfig(ZTA4QCDataConfig::kTypeApp);
}

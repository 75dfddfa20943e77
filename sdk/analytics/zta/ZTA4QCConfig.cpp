/*
 * Holds the settings that the rest of the SDK consults for sessions, storing and sending. The text
 * accessors copy under the lock, so a caller's copy stays valid when another thread changes the
 * setting.
 */
#include "sdk/analytics/zta/ZTA4QCConfig.h"

#include "sdk/analytics/zta/ZTA4QCDataConfigHolder.h"

ZTA4QCConfig& ZTA4QCConfig::getInstance() {
    // Lives until the process ends, like every singleton of the SDK.
    static ZTA4QCConfig* shared = new ZTA4QCConfig;
    return *shared;
}

// The holder is looked up, not created, so the default is returned until the facade queue has made
// it, and also when the key has no value.
pf::Id ZTA4QCConfig::getCustomProperty(const std::string& key, pf::Id defaultValue) const {
    auto holder = ZTA4QCDataConfigHolder::getInstance();
    if (!holder) return defaultValue;
    pf::Id value = holder->getAppProperty(key);
    return value ? value : defaultValue;
}

std::optional<std::string> ZTA4QCConfig::appkey() const {
    std::lock_guard<std::mutex> guard(mTextLock);
    return mAppkey;
}

void ZTA4QCConfig::setAppkey(std::optional<std::string> appkey) {
    std::lock_guard<std::mutex> guard(mTextLock);
    mAppkey = std::move(appkey);
}

std::optional<std::string> ZTA4QCConfig::channel() const {
    std::lock_guard<std::mutex> guard(mTextLock);
    return mChannel;
}

void ZTA4QCConfig::setChannel(std::optional<std::string> channel) {
    std::lock_guard<std::mutex> guard(mTextLock);
    mChannel = std::move(channel);
}

std::optional<std::string> ZTA4QCConfig::qq() const {
    std::lock_guard<std::mutex> guard(mTextLock);
    return mQq;
}

void ZTA4QCConfig::setQq(std::optional<std::string> qq) {
    std::lock_guard<std::mutex> guard(mTextLock);
    mQq = std::move(qq);
}

// Also run by the constructor. The scalars are stored one by one outside the lock, so a concurrent
// reader may see old and new values mixed.
void ZTA4QCConfig::resetToDefaults() {
    mDebugEnable = false;
    mSessionTimeoutSecs = 30;
    mReportStrategy = 3;
    mMaxStoreEventCount = 1024;
    mMaxLoadEventCount = 30;
    mMinBatchReportCount = 30;
    mMaxSendRetryCount = 3;
    mSendPeriodMinutes = 1440;
    mMaxParallelTimingEvents = 1024;
    mSmartReporting = true;
    mAutoExceptionCaught = true;
    mStatEnable = true;
    std::lock_guard<std::mutex> guard(mTextLock);
    mAppkey.reset();
    mChannel = "appstore";
    mQq.reset();
}

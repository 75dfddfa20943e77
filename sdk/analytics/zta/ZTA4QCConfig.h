#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

// The settings of the ZTA analytics SDK: a process-wide object read and written by the caller and by the SDK's
// three queues. Scalar settings are atomic; the texts are guarded by a lock of their own.
class ZTA4QCConfig {
public:
    static ZTA4QCConfig& getInstance();

    // The app property of the key from the online app configuration, or the default when there is none yet.
    pf::Id getCustomProperty(const std::string& key, pf::Id defaultValue) const;

    bool debugEnable() const { return mDebugEnable.load(); }
    void setDebugEnable(bool on) { mDebugEnable.store(on); }
    std::uint32_t sessionTimeoutSecs() const { return mSessionTimeoutSecs.load(); }
    void setSessionTimeoutSecs(std::uint32_t seconds) { mSessionTimeoutSecs.store(seconds); }
    std::int32_t reportStrategy() const { return mReportStrategy.load(); }
    void setReportStrategy(std::int32_t strategy) { mReportStrategy.store(strategy); }
    std::optional<std::string> appkey() const;
    void setAppkey(std::optional<std::string> appkey);
    std::optional<std::string> channel() const;
    void setChannel(std::optional<std::string> channel);
    std::uint32_t maxStoreEventCount() const { return mMaxStoreEventCount.load(); }
    void setMaxStoreEventCount(std::uint32_t count) { mMaxStoreEventCount.store(count); }
    std::uint32_t maxLoadEventCount() const { return mMaxLoadEventCount.load(); }
    void setMaxLoadEventCount(std::uint32_t count) { mMaxLoadEventCount.store(count); }
    std::uint32_t minBatchReportCount() const { return mMinBatchReportCount.load(); }
    void setMinBatchReportCount(std::uint32_t count) { mMinBatchReportCount.store(count); }
    std::uint32_t maxSendRetryCount() const { return mMaxSendRetryCount.load(); }
    void setMaxSendRetryCount(std::uint32_t count) { mMaxSendRetryCount.store(count); }
    std::uint32_t sendPeriodMinutes() const { return mSendPeriodMinutes.load(); }
    void setSendPeriodMinutes(std::uint32_t minutes) { mSendPeriodMinutes.store(minutes); }
    std::uint32_t maxParallelTimingEvents() const { return mMaxParallelTimingEvents.load(); }
    void setMaxParallelTimingEvents(std::uint32_t count) { mMaxParallelTimingEvents.store(count); }
    bool smartReporting() const { return mSmartReporting.load(); }
    void setSmartReporting(bool on) { mSmartReporting.store(on); }
    bool autoExceptionCaught() const { return mAutoExceptionCaught.load(); }
    void setAutoExceptionCaught(bool on) { mAutoExceptionCaught.store(on); }
    std::optional<std::string> qq() const;
    void setQq(std::optional<std::string> qq);
    bool statEnable() const { return mStatEnable.load(); }
    void setStatEnable(bool on) { mStatEnable.store(on); }

    // Every setting back to the value a new process starts with (tests).
    void resetToDefaults();

private:
    ZTA4QCConfig() { resetToDefaults(); }

    std::atomic<bool> mDebugEnable{false};
    std::atomic<std::uint32_t> mSessionTimeoutSecs{30};
    std::atomic<std::int32_t> mReportStrategy{3};
    std::atomic<std::uint32_t> mMaxStoreEventCount{1024};
    std::atomic<std::uint32_t> mMaxLoadEventCount{30};
    std::atomic<std::uint32_t> mMinBatchReportCount{30};
    std::atomic<std::uint32_t> mMaxSendRetryCount{3};
    std::atomic<std::uint32_t> mSendPeriodMinutes{1440};
    std::atomic<std::uint32_t> mMaxParallelTimingEvents{1024};
    std::atomic<bool> mSmartReporting{true};
    std::atomic<bool> mAutoExceptionCaught{true};
    std::atomic<bool> mStatEnable{true};

    mutable std::mutex mTextLock;
    std::optional<std::string> mAppkey;
    std::optional<std::string> mChannel;
    std::optional<std::string> mQq;
};

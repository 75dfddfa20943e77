#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

class ZTA4QCEvent;
namespace pf {
class Array;
class Dictionary;
class DispatchQueue;
} // namespace pf

// The entry point of the Zozirov ZTA analytics SDK: turns calls into events within sessions and hands every
// event to the report strategy, which stores it or sends it at once. The class operations run on the caller's
// thread (one thread at a time); the strategy runs on the serial facade queue "QCZozirovAnalysis".
class ZTA4QC : public std::enable_shared_from_this<ZTA4QC> {
public:
    static constexpr const char* kQueueLabel = "QCZozirovAnalysis";
    static constexpr const char* kDataSentTsKey = "ZTA4QC_SDK_DATA_SENT_TS";
    // The prefix start4ROVevevir() puts before the QQ application id.
    static constexpr const char* kAppkeyPrefix = "qqz";

    static std::shared_ptr<ZTA4QC> getInstance();
    // Forgets the facade, its observers, the session and the timed events (tests: a new process).
    static void resetForTesting();

    static void startWithAppkey(const std::optional<std::string>& appkey);
    static void start4ROVevevir(const std::string& appId);
    static void trackCustomEvent(const std::optional<std::string>& eventID, std::shared_ptr<pf::Array> args);
    static void trackCustomKeyValueEvent(const std::optional<std::string>& eventID,
                                         std::shared_ptr<pf::Dictionary> props);
    static void trackCustomEventBegin(const std::optional<std::string>& eventID, std::shared_ptr<pf::Array> args);
    static void trackCustomEventEnd(const std::optional<std::string>& eventID, std::shared_ptr<pf::Array> args);
    static void trackCustomKeyValueEventBegin(const std::optional<std::string>& eventID,
                                              std::shared_ptr<pf::Dictionary> props);
    static void trackCustomKeyValueEventEnd(const std::optional<std::string>& eventID,
                                            std::shared_ptr<pf::Dictionary> props);
    static void reportQQ(const std::optional<std::string>& qq);
    static void startNewSession();
    static void stopSession();

    ~ZTA4QC();

    const std::shared_ptr<pf::DispatchQueue>& getTaskQueue() const { return task_queue; }
    std::optional<std::string> currentPage() const;
    void setCurrentPage(std::optional<std::string> page);

    void onWillApplicationResignActive();
    void onWillApplicationEnterBackground();
    void onDidApplicationBecomeActive();
    void onWillApplicationEnterForeground();
    void onWillApplicationWillTerminate();

private:
    ZTA4QC();
    void observeLifeCycle();

    std::shared_ptr<pf::DispatchQueue> task_queue;
    mutable std::mutex mPageLock;
    std::optional<std::string> mCurrentPage;
    std::vector<pf::ObserverToken> mObservers;
};

// The functions of the facade.
std::int32_t ztaCheckSession(bool checkIdle);
std::int32_t ztaNewSessionId();
// Where new session ids come from: by default the system generator seeded with the current second (srandom, then
// random). Tests install their own; null restores the system's.
void ztaSetSessionIdGenerator(std::function<std::int32_t(std::int64_t seed)> generator);
void ztaStartSession();
void ztaReportAdditionEvent(bool force);
void ztaDispatchEvent(std::shared_ptr<ZTA4QCEvent> event);
void ztaApplyReportStrategy(const std::shared_ptr<ZTA4QCEvent>& event);
std::string ztaTimedEventKeyWithArgs(const std::string& eventID, const pf::Array* args);
std::string ztaTimedEventKeyWithProps(const std::string& eventID, const pf::Dictionary* props);
void ztaSendBatchIfFull();
void ztaSendStoredAtLaunch();

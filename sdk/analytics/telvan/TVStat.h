#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Format.h"
#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
class MutableArray;
class MutableDictionary;
class Notification;
} // namespace pf

class TVStatInternal;

// The app's delegate of the analytics SDK; every method is optional, each answered-query says whether it is there.
class TVStatDelegate {
public:
    virtual ~TVStatDelegate() = default;
    virtual bool respondsToAppKey() const { return false; }
    virtual pf::Id appKey() { return nullptr; }
    virtual bool respondsToChannelId() const { return false; }
    virtual pf::Id channelId() { return nullptr; }
    virtual bool respondsToGender() const { return false; }
    virtual int gender() { return 0; }
    virtual bool respondsToUser_id() const { return false; }
    virtual pf::Id user_id() { return nullptr; }
    virtual bool respondsToAge() const { return false; }
    virtual int age() { return 0; }
    virtual bool respondsToAppUpdate() const { return false; }
    virtual void appUpdate(const std::shared_ptr<pf::MutableDictionary>&) {}
};

// Entry point of the Telvan analytics SDK: the app calls its class operations and never holds an object.
class TVStat {
public:
    // Send phases.
    static constexpr int kPhaseSessionStart = 0;
    static constexpr int kPhaseSessionEnd = 1;
    static constexpr int kPhaseEvent = 2;
    static constexpr int kMaxEventIdBytes = 128;
    static constexpr int kLongestTimedEventMs = 21600000;

    // Info keys of the deployment: the two log hosts ("host:port") and the application key.
    static constexpr const char* kLogHostInfoKey = "TelvanLogHost";
    static constexpr const char* kBackupLogHostInfoKey = "TelvanBackupLogHost";
    static constexpr const char* kAppKeyInfoKey = "TelvanAppKey";
    // The logger's switch of the SDK's console log.
    static constexpr const char* kLoggerName = "Telvan";

    // --- Start and configuration
    static void startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId);
    static void startWithAppkey(const std::string& appKey);
    static void setDelegate(const std::shared_ptr<TVStatDelegate>& delegate, int reportPolicy = 1);
    static void setReportPolicy(int publicPolicy);
    static int reportPolicy();
    static void setLogSendInterval(double seconds);
    static double logSendInterval();
    static void setLogEnabled(bool enabled);
    static bool telvanLogEnabled();
    static void setAppVersion(const std::string& version);
    static std::optional<std::string> appVersion();
    static void setWrapperType(const std::string& type);
    static void setWrapperVersion(const std::string& version);
    static void setWrapperTypeWrapperVersion(const std::string& type, const std::string& version);
    static void setLatitude(double latitude, double longitude);
    static void setCrashReportEnabled(bool enabled);
    static bool crashReportEnabled();
    static std::string getAgentVersion() { return "2.2.1.SlotUDID"; }
    static void appLaunched() {}
    static void appTerminated() {}

    // --- Sessions and jobs
    static void startSession();
    static void stopSession();
    static std::string sessionID();
    static TVStat& sharedInstance();
    static TVStatInternal& sharedInternal();
    static bool shouldCommitJob(int phase);
    static void preparePerformJob(int phase);
    static bool hasTelvanJobRunning();
    static void setTelvanJobRunning(bool running);
    static void setAppCrashed(bool crashed);
    static bool appCrashed();
    static void markAppLaunchedTime();
    static void markTerminatedTime();
    static void launchJob();
    static void addObserverForSession();
    static void ensureFirstLaunch();

    // --- Events, timed events and page views
    static void event(const std::string& eventId);
    static void event(const std::string& eventId, const std::string& label);
    static void eventAcc(const std::string& eventId, int acc);
    static void event(const std::string& eventId, const std::string& label, int acc);
    static void eventDurations(const std::string& eventId, int durationMs);
    static void eventDurations(const std::string& eventId, const std::string& label, int durationMs);
    static void eventJob(const std::string& eventId, const std::string& label, int acc, int du);
    static void eventJob(const class TVANEvent& record);
    static bool validEventID(const std::string& eventId);
    static void beginEvent(const std::string& eventId);
    static void endEvent(const std::string& eventId);
    static void beginEvent(const std::string& eventId, const std::string& label);
    static void endEvent(const std::string& eventId, const std::string& label);
    static void event(const std::string& eventId, const std::shared_ptr<pf::Dictionary>& attributes,
                      int durationMs = 0);
    static void beginEvent(const std::string& eventId, const std::string& primaryKey,
                           const std::shared_ptr<pf::Dictionary>& attributes);
    static void endEventPrimarykey(const std::string& eventId, const std::string& primaryKey);
    static void ekvPerformJob();
    static void beginLogPageView(const std::string& pageName);
    static void endLogPageView(const std::string& pageName);
    static void logPageView(const std::string& pageName, int seconds);
    static std::shared_ptr<pf::MutableArray> telvanPageViews();

    // --- Online configuration and update check
    static constexpr const char* kOnlineConfigDidFinishedNotification = "OnlineConfigDidFinishedNotification";
    static void updateOnlineConfig();
    static void updateOnlineConfigSync();
    static void _updateOnlineConfig();
    static bool getOnlineConfigParams(const std::string& url);
    static void postOnlineConfigDidFinishedNotification();
    static std::shared_ptr<pf::Dictionary> getConfigParams();
    static std::optional<std::string> getConfigParams(const std::string& key);
    static void checkUpdate();
    static void checkUpdate(const std::string& title, const std::string& cancelButtonTitle,
                            const std::string& otherButtonTitle);
    using UpdateSelector = std::function<void(const std::shared_ptr<pf::MutableDictionary>&)>;
    static void checkUpdateWithDelegate(const std::shared_ptr<TVStatDelegate>& delegate,
                                        const std::string& selectorName, UpdateSelector selector);
    static void checkAppUpdateResult();
    static bool checkAppUpdate(const std::string& url);
    static void appUpdateWithAlert(const std::shared_ptr<pf::MutableDictionary>& reply);
    static std::optional<std::string> updateTargetAddress();
    // The three addresses of an exchange: "http://<host><path>" for the primary and the backup host.
    static std::string serviceAddress(bool backup, const std::string& path);

    // --- Crash reporting
    static constexpr const char* kCrashCatchNotification = "TVStatCrashCatch";
    static void installUncaughtExceptionHandler();
    // Records the crash of the notification's exception: "TVAppVersion", the error record, the session ended and
    // saved at once.
    static void saveCrashInfo(const pf::Notification& notification);
    // Turns a crash file left by a crash (and not yet in the cache file) into the error record.
    static void loadCrashFile();

    // --- Instance answers
    std::string appKey() const;
    std::string channelId() const;
    int gender() const;
    int age() const;
    std::string user_id() const;
    std::optional<std::string> wrapperType() const;
    std::optional<std::string> wrapperVersion() const;
    void alertViewClickedButtonAtIndex(int buttonIndex);

    // Forgets every process-wide state (tests start each case from a fresh process state).
    static void resetForTesting();

    TVStat();
    ~TVStat();
    struct State;
    State& state() const { return *mState; }

private:
    std::unique_ptr<State> mState;
};

// The SDK's console log: written as "Telvan: <message>" only while the log switch is on.
void tvanLogText(const std::string& message);
template <class... A> void tvanLog(const char* format, const A&... args) {
    if (TVStat::telvanLogEnabled()) tvanLogText(pf::stringWithFormat(format, args...));
}

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/analytics/telvan/TVANJob.h"
#include "sdk/analytics/telvan/TVANRecordLists.h"

namespace pf {
class Dictionary;
class MutableArray;
class MutableDictionary;
class OperationQueue;
} // namespace pf

class TVANEkv;
class TVANEvent;
class TVStatDelegate;

// The state holder of the analytics SDK: its two serial queues, the records gathered since the last successful
// upload, the one batch, the delegate and the crash-support facts. It builds the header of each upload, fills the
// batch, hands it to the upload worker, removes what was delivered and keeps the records across launches in the
// cache file.
//
// One lock (lock()) guards every list and map here and the facade's state: records from any thread are delivered
// or stored, never lost or doubled. Network requests and file writes are never made while holding it.
class TVStatInternal {
public:
    TVStatInternal();
    ~TVStatInternal();

    static std::recursive_mutex& lock();

    // --- Batch
    void fillJobData();
    void fillJobDataFromInstance();
    void beginPerformJob();
    void commitJob();
    void markJobDone();
    void removeInstanceDataInJobData();
    void clearJobData();
    void clearInstanceData();
    void clearInstanceAndJobData();
    std::shared_ptr<pf::MutableDictionary> header();
    // {"body": ..., "header": ...} of the store's lists, or null when they are all empty.
    std::shared_ptr<pf::MutableDictionary> toDictionary(bool withHeader);

    // --- Cache file
    static std::string cacheFilePath();
    // Writes the lists to the cache file, replacing it atomically; false when nothing could be written.
    bool jobToFile();
    // Saves on a queue of its own and returns at once. With cleaning, the saved records leave memory; should the
    // file not be written, they come back.
    static void saveJobAndClean(bool clean);
    // Saves on the calling thread.
    void internalSaveJobToFileAndClean(bool clean);
    // The cache file read as a dictionary (empty when missing or unreadable); the file is deleted in every case.
    std::shared_ptr<pf::Dictionary> loadJobDataFromFile();
    void fillJobDataFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    static void loadJobFromFileAndInstance();
    // Blocks until every save started so far has ended (for tests and the crash path).
    static void waitForSaves();

    // --- Crash reports
    static void error(const std::optional<std::string>& crashText);
    static void updateErrorSupportInfo(const std::shared_ptr<pf::Dictionary>& info);

    // Appends a record's attributes to one of the lists (&TVANRecordLists::events...), under the lock.
    void add(std::vector<pf::Id> TVANRecordLists::*list, const pf::Id& attributes);

    std::shared_ptr<pf::OperationQueue> sendQueue;
    std::shared_ptr<pf::OperationQueue> creatQueue;
    TVANJob job;
    TVANRecordLists lists; // launches, terminates, events, errors, ekv
    std::shared_ptr<pf::MutableDictionary> ekvSession;
    std::shared_ptr<pf::MutableArray> currentEkvArray;
    std::map<std::string, std::vector<std::shared_ptr<TVANEkv>>> ekvBeginTimes;
    std::map<std::string, std::vector<std::shared_ptr<TVANEvent>>> eventBeginTimes;
    double lastLaunchTime = 0;
    std::weak_ptr<TVStatDelegate> delegate;
    uint8_t delegateHas[6] = {0, 0, 0, 0, 0, 0};
    std::shared_ptr<pf::Dictionary> error_support_info;

private:
    // A deep copy of the lists as they are now.
    TVANRecordLists snapshot();
    // The records in the cache file (none when it is missing or unreadable); under the file's lock.
    static TVANRecordLists readFile();
    // loadJobDataFromFile under the file's lock.
    std::shared_ptr<pf::Dictionary> takeFile();
    static bool writeBody(const TVANRecordLists& records);
};

// User-defaults keys of the SDK.
inline constexpr const char* kTVReportPolicyKey = "report_policy";
inline constexpr const char* kTVReportIntervalKey = "telvan_report_interval";
inline constexpr const char* kTVLastPostDateKey = "lastPostDate";
inline constexpr const char* kTVLastPostIntervalKey = "lastPostInterval";
inline constexpr const char* kTVAppVersionKey = "TVAppVersion";
inline constexpr const char* kTVFirstHeaderKey = "tvIF";
inline constexpr const char* kTVLastConfigTimeKey = "last_config_time";
inline constexpr const char* kTVOnlineParamsKey = "online_params";

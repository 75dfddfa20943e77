#pragma once

#include "sdk/cloud/stats/NetworkInfoData.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Array;
class Dictionary;
class MutableArray;
} // namespace pf
class ApiBehavior;

// Keeps the call statistics in memory and in "nimbra_statistics_log.plist" (Documents) and uploads them: the first
// record ever on the device at once, later whenever 20 or more are held. One upload runs at a time, on a snapshot
// of the records; when it ends (whatever its outcome) just the snapshot leaves the list and the log file.
class VUzudStatisticsManager : public std::enable_shared_from_this<VUzudStatisticsManager> {
public:
    static constexpr const char* kLogFileName = "nimbra_statistics_log.plist";
    static constexpr const char* kFirstTriggerKey = "nimbra_statictics_first_trigger";
    static constexpr std::size_t kUploadThreshold = 20;

    static std::shared_ptr<VUzudStatisticsManager> sharedInstance();
    // The one entry point of all recorders.
    static void addAction(const std::shared_ptr<ApiBehavior>& record);
    // Forgets the shared manager, as in a fresh process (tests).
    static void resetSharedInstance();

    VUzudStatisticsManager();

    void addRecord(const std::shared_ptr<ApiBehavior>& record);
    void checkStatSend();
    bool checkFirstTimeUpload();

    std::shared_ptr<pf::Array> readBPLogData() const;
    bool writeBPLogData(const pf::Array& array) const;
    void clearBPLogData() const;

    std::vector<std::shared_ptr<ApiBehavior>> actions() const;

    // The document's pieces.
    static std::string generateProtocolVersionData() { return "1.0"; }
    std::shared_ptr<pf::Dictionary> generateUserDevice() const;
    std::shared_ptr<pf::Dictionary> generateUserNetwork() const;
    std::shared_ptr<pf::Dictionary> generateCommonData() const;
    std::shared_ptr<pf::Array> generateUserActionData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const;
    std::shared_ptr<pf::Dictionary> generateAppinfoData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const;
    std::optional<std::string> generateWholeJsonData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const;
    std::optional<std::string> generateZipData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const;
    // "stats=" and the packed document; "stats=" alone when packing gave nothing.
    std::string generateEneryptData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const;
    static std::string encodeURL(const std::string& text);
    // The document as compact JSON text.
    static std::optional<std::string> documentJson(const pf::Dictionary& document);
    // "stats=" and the gzip bytes with their head replaced, Base64-encoded and escaped.
    static std::string packBody(std::optional<std::string> zipped);

    static bool isWIFIEnabled();
    static bool is3GEnabled();
    static NetworkInfoData getCellularProviderName();
    static std::string getIPAddress();
    static std::string getDeviceAndOSInfo();
    static std::string platformString();
    static std::string platformType(const std::string& machine);

private:
    std::string logFilePath() const;
    void startUpload();
    void finishUpload(std::size_t sent);

    mutable std::recursive_mutex mMutex;
    std::vector<std::shared_ptr<ApiBehavior>> mActions;
    bool mUploading = false;
};

/*
 * Collects records of SDK calls, keeps them in a property list file and uploads them in batches.
 * addAction reaches the shared instance, whose addRecord appends to the list and the file and then
 * checks whether to upload. startUpload passes a snapshot to the background queue, where it
 * becomes JSON, gzip data and finally Base64 text in a form body. finishUpload then runs on the
 * main queue, drops the snapshot's records and rewrites the file. mMutex guards the list and the
 * upload flag, which lets one upload run at a time.
 */
#include "sdk/cloud/stats/VUzudStatisticsManager.h"

#include "codecs/json/JSONCodec.h"
#include "codecs/reachability/VizadOdazoziDidoderadeza.h"
#include "platform/base/OperationQueue.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/Base64ZipData.h"
#include "sdk/cloud/stats/GzipCompressor.h"
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"

#include <utility>

namespace {
// Guards only the shared pointer below; the manager's own state has its own mutex.
std::mutex gSharedMutex;
std::shared_ptr<VUzudStatisticsManager> gShared;

// The 30 characters escaped on top of what may not stand in a URL.
constexpr const char kAlsoEscaped[] = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";

// The value is stored as the object the bundle returns, and a missing or null entry leaves the key
// out.
void putBundleValue(pf::MutableDictionary& dictionary, const char* key, const char* infoKey) {
    auto value = pf::Bundle::main()->objectForInfoDictionaryKey(infoKey);
    if (!pf::isNilOrNull(value)) {
        dictionary.setObject(value, key);
    }
}
} // namespace

std::shared_ptr<VUzudStatisticsManager> VUzudStatisticsManager::sharedInstance() {
    std::lock_guard lock(gSharedMutex);
    if (!gShared) {
        gShared = std::make_shared<VUzudStatisticsManager>();
    }
    return gShared;
}

void VUzudStatisticsManager::addAction(const std::shared_ptr<ApiBehavior>& record) {
    sharedInstance()->addRecord(record);
}

// Drops only this reference. A running upload holds its own, so the old manager lives until that
// ends, while the next sharedInstance() builds a new one from the log file.
void VUzudStatisticsManager::resetSharedInstance() {
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
}

// Takes up the records still in the log file, so they count toward the upload threshold together
// with new ones. Entries that are not dictionaries are skipped.
VUzudStatisticsManager::VUzudStatisticsManager() {
    if (auto logged = readBPLogData()) {
        for (const auto& item : logged->allObjects()) {
            if (auto dictionary = pf::as<pf::Dictionary>(item)) {
                mActions.push_back(std::make_shared<ApiBehavior>(*dictionary));
            }
        }
    }
}

std::string VUzudStatisticsManager::logFilePath() const {
    std::string documents = pf::Paths::documentsDirectory();
    return documents.empty() ? std::string() : documents + "/" + kLogFileName;
}

void VUzudStatisticsManager::addRecord(const std::shared_ptr<ApiBehavior>& record) {
    if (!record) {
        return;
    }
    {
        // Held across reading and writing the file, so that two calls cannot both extend the same
        // old contents and lose a record. The block ends before checkStatSend, which takes the
        // mutex itself.
        std::lock_guard lock(mMutex);
        mActions.push_back(record);
        auto logged = pf::MutableArray::create();
        if (auto old = readBPLogData()) {
            for (const auto& item : old->allObjects()) {
                logged->addObject(item);
            }
        }
        logged->addObject(record->toDictionary());
        writeBPLogData(*logged);
    }
    checkStatSend();
}

// Starts an upload once the list reaches the threshold, or right away when the first-time marker
// was not yet stored. The lock is taken here because startUpload expects its caller to hold it.
void VUzudStatisticsManager::checkStatSend() {
    bool first = checkFirstTimeUpload();
    std::lock_guard lock(mMutex);
    if (first || mActions.size() >= kUploadThreshold) {
        startUpload();
    }
}

// Gives true only while the marker is absent from the user defaults, and stores it in the same
// call. The marker is set before the upload begins, whatever becomes of that upload.
bool VUzudStatisticsManager::checkFirstTimeUpload() {
    auto defaults = pf::UserDefaults::standard();
    if (defaults->objectForKey(kFirstTriggerKey)) {
        return false;
    }
    defaults->setString("trigger", kFirstTriggerKey);
    defaults->synchronize();
    return true;
}

// Null stands for no Documents directory, no readable file or a file that is not an array; the
// callers treat these as an empty log.
std::shared_ptr<pf::Array> VUzudStatisticsManager::readBPLogData() const {
    std::string path = logFilePath();
    if (path.empty()) {
        return nullptr;
    }
    return pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(path));
}

bool VUzudStatisticsManager::writeBPLogData(const pf::Array& array) const {
    std::string path = logFilePath();
    if (path.empty()) {
        NIMBRA_LOG("Documents directory not found!");
        return false;
    }
    return pf::PropertyList::writeToFile(array.self(), path);
}

// Overwrites the file with an empty array and leaves the records in memory as they are.
void VUzudStatisticsManager::clearBPLogData() const {
    writeBPLogData(*pf::arr());
}

// The returned list is a copy made under the lock, but its records are the same objects the
// manager holds.
std::vector<std::shared_ptr<ApiBehavior>> VUzudStatisticsManager::actions() const {
    std::lock_guard lock(mMutex);
    return mActions;
}

// Does nothing while an upload is running or the list is empty. The work uses a copy of the list,
// so new records can be added meanwhile.
void VUzudStatisticsManager::startUpload() {
    // Under mMutex.
    if (mUploading || mActions.empty()) {
        return;
    }
    mUploading = true;
    auto snapshot = mActions;
    // Keeps the manager alive across both queues. This needs the object to be owned by a
    // shared_ptr, as sharedInstance() arranges; otherwise shared_from_this throws.
    auto self = shared_from_this();
    NimbraImpl::backgroundQueue()->addOperationWithBlock([self, snapshot] {
        std::string body = self->generateEneryptData(snapshot);
        VUzudStatisticsResponse response = VUzudStatisticsPoster().sendLogData(body);
        (void)response.errorCode;
        std::size_t sent = snapshot.size();
        pf::OperationQueue::mainQueue()->addOperationWithBlock([self, sent] { self->finishUpload(sent); });
    });
}

// With 12 records sent and 15 now in the list, the first 12 go and the file is rewritten with the
// other 3.
void VUzudStatisticsManager::finishUpload(std::size_t sent) {
    std::lock_guard lock(mMutex);
    // Only appends happen meanwhile, so the snapshot is still the front of the list.
    mActions.erase(mActions.begin(), mActions.begin() + static_cast<std::ptrdiff_t>(std::min(sent, mActions.size())));
    auto remaining = pf::MutableArray::create();
    for (const auto& record : mActions) {
        remaining->addObject(record->toDictionary());
    }
    writeBPLogData(*remaining);
    // Cleared before the check below, because startUpload returns at once while the flag is set.
    mUploading = false;
    if (mActions.size() >= kUploadThreshold) {
        startUpload();
    }
}

std::shared_ptr<pf::Dictionary> VUzudStatisticsManager::generateUserDevice() const {
    return pf::dict({{"os_name", pf::str("ios")},
                     {"model", pf::str(platformString())},
                     {"wise_cuid", pf::str(pf::DeviceProfile::current()->uniqueGlobalDeviceIdentifier())}});
}

// The order of the two tests matters: is3GEnabled asks about the internet connection in general,
// so its answer is taken as mobile access only after the Wi-Fi test has failed. When both fail,
// "access_type" is left out.
std::shared_ptr<pf::Dictionary> VUzudStatisticsManager::generateUserNetwork() const {
    auto network = pf::MutableDictionary::create();
    if (isWIFIEnabled()) {
        network->setObject(pf::str("wifi"), "access_type");
    } else if (is3GEnabled()) {
        network->setObject(pf::str("3gnet"), "access_type");
    }
    NetworkInfoData carrier = getCellularProviderName();
    if (!carrier.providerName.empty()) {
        network->setObject(pf::str(carrier.providerName), "detail");
    }
    // The codes go out as numbers, so leading zeros are lost: "01" is sent as 1.
    network->setObject(pf::num(pf::str(carrier.mcc)->intValue()), "mcc");
    network->setObject(pf::num(pf::str(carrier.mnc)->intValue()), "mnc");
    network->setObject(pf::str(getIPAddress()), "user_ip");
    return network;
}

std::shared_ptr<pf::Dictionary> VUzudStatisticsManager::generateCommonData() const {
    return pf::dict({{"user_device", generateUserDevice()}, {"user_network", generateUserNetwork()}});
}

std::shared_ptr<pf::Array>
VUzudStatisticsManager::generateUserActionData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const {
    auto list = pf::MutableArray::create();
    for (const auto& record : records) {
        NIMBRA_LOG("get action json " + record->actionName().value_or("(null)"));
        list->addObject(record->toDictionary());
    }
    return list;
}

std::shared_ptr<pf::Dictionary>
VUzudStatisticsManager::generateAppinfoData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const {
    auto info = pf::MutableDictionary::create();
    info->setObject(generateUserActionData(records), "nimbra_action");
    putBundleValue(*info, "app_package_name", "CFBundleIdentifier");
    putBundleValue(*info, "app_name", "CFBundleDisplayName");
    putBundleValue(*info, "app_vercode", "CFBundleShortVersionString");
    putBundleValue(*info, "app_vername", "CFBundleVersion");
    info->setObject(pf::str(NimbraImpl::getNimbraVersion()), "app_nimbra_version");
    if (auto key = NimbraImpl::getApiKey()) {
        info->setObject(pf::str(*key), "app_appid");
    }
    // A user of another account type, or one without an account id, is reported without "user_id".
    auto user = NimbraImpl::currentUser();
    if (user && (user->accounType() == NimbraAccount::kUserType || user->accounType() == NimbraAccount::kRoleType) &&
        user->accountId()) {
        info->setObject(pf::str(*user->accountId()), "user_id");
    }
    return info;
}

std::optional<std::string>
VUzudStatisticsManager::generateWholeJsonData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const {
    auto document = pf::dict({{"version", pf::str(generateProtocolVersionData())},
                              {"common", generateCommonData()},
                              {"application_info", pf::arr({generateAppinfoData(records)})}});
    return documentJson(*document);
}

// Gives nothing when the document cannot be encoded; generateZipData passes that on, and the body
// ends up without a payload.
std::optional<std::string> VUzudStatisticsManager::documentJson(const pf::Dictionary& document) {
    auto json = JSONCodecSerializing::JSONData(document);
    if (!json) {
        return std::nullopt;
    }
    std::string text(json->view());
    NIMBRA_LOG("upload log string: " + nimbra::redacted(text));
    return text;
}

std::optional<std::string>
VUzudStatisticsManager::generateZipData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const {
    auto json = generateWholeJsonData(records);
    if (!json) {
        return std::nullopt;
    }
    return GzipCompressor::compressData(*json);
}

std::string
VUzudStatisticsManager::generateEneryptData(const std::vector<std::shared_ptr<ApiBehavior>>& records) const {
    return packBody(generateZipData(records));
}

// Replaces the first two gzip bytes, the 1F 8B that mark the format, with 75 7B; a reader has to
// put them back before unzipping. The rest of the data is unchanged. Missing data, or fewer than
// two bytes, gives just "stats=".
std::string VUzudStatisticsManager::packBody(std::optional<std::string> zipped) {
    std::string body = "stats=";
    if (!zipped || zipped->size() < 2) {
        return body;
    }
    (*zipped)[0] = 0x75;
    (*zipped)[1] = 0x7B;
    auto text = Base64ZipData::stringByEncodingBytes(zipped->data(), zipped->size());
    if (!text) {
        return body;
    }
    return body + encodeURL(*text);
}

// Base64 text can contain '+', '/' and '=', and all three are in the extra list. Unescaped, a '+'
// in a form body would be read as a space.
std::string VUzudStatisticsManager::encodeURL(const std::string& text) {
    return pf::percentEscape(text, kAlsoEscaped);
}

bool VUzudStatisticsManager::isWIFIEnabled() {
    auto monitor = VizadOdazoziDidoderadeza::reachabilityForLocalWiFi();
    return monitor && monitor->currentReachabilityStatus() != VizadOdazoziDidoderadeza::NotReachable;
}

bool VUzudStatisticsManager::is3GEnabled() {
    auto monitor = VizadOdazoziDidoderadeza::reachabilityForInternetConnection();
    return monitor && monitor->currentReachabilityStatus() != VizadOdazoziDidoderadeza::NotReachable;
}

NetworkInfoData VUzudStatisticsManager::getCellularProviderName() {
    auto profile = pf::DeviceProfile::current();
    return NetworkInfoData{profile->carrierName, profile->mobileCountryCode, profile->mobileNetworkCode};
}

std::string VUzudStatisticsManager::getIPAddress() {
    std::string wifi;
    std::string cellular;
    for (const auto& interface : pf::NetworkInterfaces::all()) {
        if (!interface.ipv4Address) {
            continue;
        }
        NIMBRA_LOG("interface " + interface.name + " address " + *interface.ipv4Address);
        if (interface.name == "en0") {
            wifi = *interface.ipv4Address;
        } else if (interface.name == "pdp_ip0") {
            cellular = *interface.ipv4Address;
        }
    }
    if (!wifi.empty()) {
        return wifi;
    }
    return cellular.empty() ? "0.0.0.0" : cellular;
}

std::string VUzudStatisticsManager::getDeviceAndOSInfo() {
    return pf::DeviceProfile::current()->machine;
}

std::string VUzudStatisticsManager::platformString() {
    return platformType(getDeviceAndOSInfo());
}

// Whole names are tried first, then prefixes in table order. The numbered prefixes must stand
// before the bare family names, or "iPhone" would catch them all. So "iPhone5,2" gives "iPhone 5",
// "iPhone7,2" falls through to "Unknown iPhone", and a name from no listed family gives "Unknown
// iOS device".
std::string VUzudStatisticsManager::platformType(const std::string& machine) {
    static const std::pair<const char*, const char*> kEquals[] = {
        {"iFPGA", "iFPGA"}, {"iPhone1,1", "iPhone 1G"}, {"iPhone1,2", "iPhone 3G"}};
    static const std::pair<const char*, const char*> kPrefixes[] = {
        {"iPhone2", "iPhone 3GS"},   {"iPhone3", "iPhone 4"},     {"iPhone4", "iPhone 4S"},
        {"iPhone5", "iPhone 5"},     {"iPod1", "iPod touch 1G"},  {"iPod2", "iPod touch 2G"},
        {"iPod3", "iPod touch 3G"},  {"iPod4", "iPod touch 4G"},  {"iPad1", "iPad 1G"},
        {"iPad2", "iPad 2G"},        {"iPad3", "iPad 3G"},        {"iPad4", "iPad 4G"},
        {"AppleTV2", "Apple TV 2G"}, {"AppleTV3", "Apple TV 3G"}, {"iPhone", "Unknown iPhone"},
        {"iPod", "Unknown iPod"},    {"iPad", "Unknown iPad"},    {"AppleTV", "Unknown Apple TV"}};
    for (const auto& [test, model] : kEquals) {
        if (machine == test) {
            return model;
        }
    }
    for (const auto& [test, model] : kPrefixes) {
        if (machine.starts_with(test)) {
            return model;
        }
    }
    return "Unknown iOS device";
}

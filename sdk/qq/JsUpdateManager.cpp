/*
 * Takes a zipped script package, unpacks it into a staging folder, verifies the scripts and swaps
 * them into the installed folder. Two routes feed the same steps: update() fetches the zip from
 * the address that checkUpdate() stored, and loadBundleJsZip() copies the one shipped in the app's
 * resources. Both leave the zip's path in mZipLocalPath for unzip(), which leaves the parsed
 * config.json in mConfig for validate(). That order matters, and both routes run it under one hold
 * of packageLock().
 */
#include "sdk/qq/JsUpdateManager.h"

#include "codecs/trace/ZCOSDKSRJSON.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"
#include "sdk/qq/JsUpdateTimer.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/ZOSDKRSACryptor.h"
#include "sdk/qq/ZOSDKUpdateVerify.h"
#include "sdk/qq/ZWArchive.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fnmatch.h>

namespace {

std::string resourceBundleFileName() {
    return std::string(kZOSDKResourceBundleName) + "." + kZOSDKResourceBundleType;
}

constexpr double kCheckTimeout = 180;

// A JSON number as a number formatter of default style writes it: rounded to a whole number, no grouping.
std::optional<std::string> wholeNumberText(const pf::Id& value) {
    auto number = pf::as<pf::Number>(value);
    if (!number) return std::nullopt;
    double rounded = std::nearbyint(number->doubleValue());
    // NaN and infinity would print as words, so they count as no number; 1.0 gives "1".
    if (!std::isfinite(rounded)) return std::nullopt;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    return std::string(buffer);
}

// Text of nothing but blanks gives an empty string. For " {} \n" the first kept index is 1 and the
// last 2, so 2 - 1 + 1 = 2 characters remain.
std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::shared_ptr<pf::Dictionary> readJSONObject(const std::string& path) {
    return pf::as<pf::Dictionary>(JsUpdateManager::JSONValue(pf::FileUtil::readFile(path)));
}

} // namespace

// Recursive because validate() holds it while calling verifyFolder() and renameFolder(), which
// lock it again; a plain mutex would deadlock there.
std::recursive_mutex& JsUpdateManager::packageLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Each path is built from one before it, so the members must stay declared in this order in the
// class: initialization follows the declarations, not this list.
JsUpdateManager::JsUpdateManager()
    : mLibCachesFolderPath(pf::FileUtil::join(pf::Paths::libraryDirectory(), "caches")),
      mStagingFolderPath(pf::FileUtil::join(mLibCachesFolderPath, "staging")),
      mJsTmpFolderPath(pf::FileUtil::join(mStagingFolderPath, "js")),
      mJsFinalFolderPath(pf::FileUtil::join(mLibCachesFolderPath, "finaljs")),
      mVersionController(JsUpdateVersionController::initWithLocalFolderPath(mJsFinalFolderPath)) {}

// The constructor is private, which rules out make_shared. Shared ownership is needed because
// startTimer() relies on weak_from_this().
std::shared_ptr<JsUpdateManager> JsUpdateManager::create() {
    return std::shared_ptr<JsUpdateManager>(new JsUpdateManager());
}

// Defined here, where the timer and version controller are complete types, as their unique_ptr
// members require.
JsUpdateManager::~JsUpdateManager() = default;

// Both values are minutes. The new timer stays idle until startTimer() is called, even if the one
// it replaces was running.
void JsUpdateManager::setTimer(unsigned interval, unsigned delay) {
    stopTimer();
    mTimer = JsUpdateTimer::initWithInterval(interval, delay);
}

void JsUpdateManager::startTimer(const std::string& businessId) {
    if (!mTimer) return;
    // The manager owns the timer, so a strong pointer in the block would keep both alive for good.
    // A tick holds the manager for the length of one update() and does nothing once it is gone.
    std::weak_ptr<JsUpdateManager> weak = weak_from_this();
    mTimer->start([weak, businessId] {
        if (auto manager = weak.lock()) manager->update(businessId);
    });
}

void JsUpdateManager::stopTimer() {
    if (mTimer) mTimer->stop();
}

void JsUpdateManager::update(const std::string& businessId) {
    bool expected = false;
    // A call that arrives while another update runs returns at once instead of waiting, so two
    // checks never overlap on one manager.
    if (!mIsWorking.compare_exchange_strong(expected, true)) return;
    if (checkUpdate(businessId)) {
        // The downloaded package is named, unpacked and installed under one hold of the package lock, so a
        // script host loading the shipped package meanwhile can neither take nor swap its path.
        auto path = downloadZip();
        std::lock_guard lock(packageLock());
        // A failed download stores an empty path, on which unzip() stops before it stages
        // anything.
        mZipLocalPath = path.value_or("");
        unzip();
        validate(true);
    }
    mIsWorking.store(false);
}

std::string JsUpdateManager::checkURL(const std::string& businessId) const {
    std::string version;
    pf::Id latest = mVersionController->latestVersion();
    if (auto text = pf::as<pf::String>(latest)) {
        version = text->utf8();
    } else if (latest) {
        version = latest->description();
    }
    // With no stored version the service is asked as if version 1 were installed, so the query
    // carries hver=1.
    if (version.empty()) version = "1";
    std::string host = pf::Bundle::main()->infoString(kJsUpdateHostInfoKey);
    if (host.empty()) host = "127.0.0.1:8080";
    return "http://" + host + "/pub/check_bizup?uin=0&qver=2.2&pf=2&hver=" + version + "&biz=" + businessId;
}

// Blocks until the service answers or the request fails. True needs a JSON object whose "type" is
// a number rounding to 1 and whose "url" is a string; a "type" sent as the text "1" is refused.
// The members are written after these checks, so a refused reply leaves the former address and
// version in place.
bool JsUpdateManager::checkUpdate(const std::string& businessId) {
    auto url = pf::URL::create(checkURL(businessId));
    if (!url) return false;
    pf::URLRequest request(url, pf::URLRequestCachePolicy::UseProtocolCachePolicy, kCheckTimeout);
    std::shared_ptr<pf::HTTPURLResponse> response;
    std::shared_ptr<pf::Error> error;
    auto body = pf::URLConnection::sendSynchronousRequest(request, &response, &error);
    if (!body) return false;
    auto reply = pf::as<pf::Dictionary>(JSONValue(trimmed(*body)));
    if (!reply) return false;
    auto type = wholeNumberText(reply->objectForKey("type"));
    if (!type || *type != "1") return false;
    auto address = pf::as<pf::String>(reply->objectForKey("url"));
    if (!address) return false;
    mZipRequestPath = address->utf8();
    mZipVersion = wholeNumberText(reply->objectForKey("version")).value_or("");
    return true;
}

// Does the download step alone; unzip() and validate() must follow for the package to be
// installed.
void JsUpdateManager::loadZip() {
    auto path = downloadZip();
    std::lock_guard lock(packageLock());
    mZipLocalPath = path.value_or("");
}

std::optional<std::string> JsUpdateManager::downloadZip() const {
    // Only a package received whole is unpacked; a failed download leaves no file to install. The download runs
    // outside the package lock; the path it gives is handed over under it.
    auto url = pf::URL::create(mZipRequestPath);
    if (!url) return std::nullopt;
    std::shared_ptr<pf::HTTPURLResponse> response;
    std::shared_ptr<pf::Error> error;
    auto body = pf::URLConnection::sendSynchronousRequest(pf::URLRequest(url), &response, &error);
    // An error page has a body too, so the status must also lie in 200 to 299.
    if (!body || !response || response->statusCode() < 200 || response->statusCode() > 299) return std::nullopt;
    std::string name = url->lastPathComponent();
    // The name comes from the address, so one that is empty, a dot name or holds a slash is
    // replaced: ".." becomes "update.zip", while "a.zip" is kept.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) name = "update.zip";
    std::string path = pf::FileUtil::join(pf::Paths::temporaryDirectory(), name);
    pf::FileUtil::createDirectories(pf::Paths::temporaryDirectory());
    if (!pf::FileUtil::writeFileAtomically(path, *body)) return std::nullopt;
    return path;
}

void JsUpdateManager::unzip() {
    std::lock_guard lock(packageLock());
    // Cleared first, so that a failed unpacking cannot leave the former package's configuration
    // for validate() to read.
    mConfig = nullptr;
    if (mZipLocalPath.empty()) return;
    // Files left from an earlier package must not mix with the new ones.
    deleteFolder(mStagingFolderPath);
    if (!pf::FileUtil::createDirectories(mStagingFolderPath) ||
        !ZWArchive::unzipFileAtPath(mZipLocalPath, mStagingFolderPath)) {
        deleteFolder(mStagingFolderPath);
        return;
    }
    mConfig = readJSONObject(pf::FileUtil::join(mStagingFolderPath, "config.json"));
}

bool JsUpdateManager::validate(bool recordTime) {
    std::lock_guard lock(packageLock());
    // The swap runs only after verification succeeds. It moves just the script folder out of
    // staging, so config.json is still there to be read below, before staging is deleted.
    if (!verifyFolder(mJsTmpFolderPath) || !renameFolder(mJsTmpFolderPath, "finaljs")) {
        deleteFolder(mStagingFolderPath);
        return false;
    }
    long long frequency = 0;
    if (mConfig) {
        if (auto number = pf::as<pf::Number>(mConfig->objectForKey("frequency"))) frequency = number->longLongValue();
    }
    std::string stagedConfig = pf::FileUtil::join(mStagingFolderPath, "config.json");
    std::string keptConfig = pf::FileUtil::join(mLibCachesFolderPath, "config.json");
    std::optional<std::string> version;
    // The kept configuration follows the installed scripts: a package without one removes the old
    // copy. If the copy cannot be written, the version is still taken from the bytes already read.
    if (auto bytes = pf::FileUtil::readFile(stagedConfig)) {
        if (!pf::FileUtil::writeFileAtomically(keptConfig, *bytes))
            pf::Logger::log("qq", "The package configuration could not be kept at " + keptConfig);
        if (auto config = pf::as<pf::Dictionary>(JSONValue(*bytes))) {
            version = wholeNumberText(config->objectForKey("version"));
        }
    } else {
        pf::FileUtil::remove(keptConfig);
    }
    mVersionController->setVersionInfo(version, frequency, recordTime);
    deleteFolder(mStagingFolderPath);
    return true;
}

bool JsUpdateManager::loadBundleJsZip() {
    std::lock_guard lock(packageLock());
    std::string bundle = searchForPathWithPattern(resourceBundleFileName());
    std::string resource = pf::FileUtil::join(bundle, "js.zip");
    // The search can return a path that does not exist, so this test decides whether there is a
    // shipped package; without one nothing is changed.
    if (!pf::FileUtil::isRegularFile(resource)) return false;
    auto bytes = pf::FileUtil::readFile(resource);
    if (!bytes) return false;
    // The shipped package is copied anew each time, so a copy an older app left behind is never installed.
    std::string path = pf::FileUtil::join(pf::Paths::temporaryDirectory(), "bundlejs.zip");
    pf::FileUtil::createDirectories(pf::Paths::temporaryDirectory());
    if (!pf::FileUtil::writeFileAtomically(path, *bytes)) return false;
    mZipLocalPath = path;
    unzip();
    return validate(false);
}

// The pattern is matched against the last path component, and the first match in directory order
// wins. An error ends the walk without throwing, and the fallback is the bundle's expected place
// under the resource root, whether or not it exists.
std::string JsUpdateManager::searchForPathWithPattern(const std::string& pattern) const {
    std::string root = pf::Bundle::main()->resourcePath();
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return it->path().string();
    }
    return pf::FileUtil::join(root, resourceBundleFileName());
}

bool JsUpdateManager::verifyFolder(const std::string& folder) const {
    std::lock_guard lock(packageLock());
    return ZOSDKUpdateVerify::isNativeResourceFileValid(folder);
}

bool JsUpdateManager::cryptoVerifyFolder(const std::optional<std::string>& folder) {
    // No folder counts as not verified.
    if (!folder) return false;
    std::lock_guard lock(packageLock());
    return ZOSDKUpdateVerify::isNativeResourceFileValid(*folder);
}

// Reads the configuration of the last unpacked package, so it gives 0 before unzip() has run or
// when "frequency" is not a number.
long long JsUpdateManager::getFrequency() const {
    if (!mConfig) return 0;
    auto number = pf::as<pf::Number>(mConfig->objectForKey("frequency"));
    return number ? number->longLongValue() : 0;
}

pf::Id JsUpdateManager::getVersion() const {
    return mConfig ? mConfig->objectForKey("version") : nullptr;
}

void JsUpdateManager::clearJsTmpStorage() {
    deleteFolder(mJsTmpFolderPath);
}

void JsUpdateManager::clearJsFinalStorage() {
    deleteFolder(mJsFinalFolderPath);
}

void JsUpdateManager::deleteFolder(const std::string& path) {
    // The link test catches a symbolic link whose target is gone, which an existence check that
    // follows links would miss.
    if (pf::FileUtil::exists(path) || std::filesystem::is_symlink(path)) pf::FileUtil::remove(path);
}

bool JsUpdateManager::renameFolder(const std::string& path, const std::string& name) {
    std::lock_guard lock(packageLock());
    std::string target = pf::FileUtil::join(pf::FileUtil::directoryOf(mJsFinalFolderPath), name);
    std::string aside = target + ".old";
    // A leftover from an interrupted swap would be in the way of the move below. For "finaljs" the
    // set-aside folder is "finaljs.old" beside it.
    deleteFolder(aside);
    bool hadOld = pf::FileUtil::exists(target);
    if (hadOld && !pf::FileUtil::move(target, aside)) return false;
    if (!pf::FileUtil::move(path, target)) {
        if (hadOld) pf::FileUtil::move(aside, target);
        return false;
    }
    deleteFolder(aside);
    return true;
}

pf::Id JsUpdateManager::JSONValue(const std::optional<std::string>& text) {
    return JsUpdateVersionController::JSONValue(text);
}

#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class Dictionary;
}

class JsUpdateTimer;
class JsUpdateVersionController;
class JsUpdateVersionInfo;

// Info key of the update service's host (host or host:port); "127.0.0.1:8080" when the Info lacks it.
inline constexpr const char* kJsUpdateHostInfoKey = "ZozirovJsUpdateHost";

// Keeps one verified script package installed under Library/"caches"/"finaljs": installs the bundle's package at
// first, then asks the update service on a timer for a newer one, downloads, unpacks, verifies and installs it.
//
// A package is unpacked into a fresh staging folder (caches/"staging"), verified there, and swapped into place:
// the installed folder is moved aside, the new one moved in, then the old one deleted, or put back when the move
// fails. One process-wide lock (packageLock) orders unpacking, verification, reading the installed package and the
// bridge's loading of its files, so a bridge never loads files of two versions and two installs never share the
// staging folder.
class JsUpdateManager : public std::enable_shared_from_this<JsUpdateManager> {
public:
    static std::shared_ptr<JsUpdateManager> create();
    ~JsUpdateManager();
    JsUpdateManager(const JsUpdateManager&) = delete;
    JsUpdateManager& operator=(const JsUpdateManager&) = delete;

    static std::recursive_mutex& packageLock();

    const std::string& libCachesFolderPath() const { return mLibCachesFolderPath; }
    // The unpacked script folder before it is verified (inside the staging folder).
    const std::string& jsTmpFolderPath() const { return mJsTmpFolderPath; }
    const std::string& jsFinalFolderPath() const { return mJsFinalFolderPath; }
    const std::string& stagingFolderPath() const { return mStagingFolderPath; }
    JsUpdateVersionController& versionController() const { return *mVersionController; }

    const std::string& zipRequestPath() const { return mZipRequestPath; }
    const std::string& zipVersion() const { return mZipVersion; }
    const std::string& zipLocalPath() const { return mZipLocalPath; }
    bool isWorking() const { return mIsWorking.load(); }

    void setTimer(unsigned interval, unsigned delay);
    void startTimer(const std::string& businessId);
    void stopTimer();

    void update(const std::string& businessId);
    bool checkUpdate(const std::string& businessId);
    void loadZip();
    void unzip();
    bool validate(bool recordTime);
    bool loadBundleJsZip();
    std::string searchForPathWithPattern(const std::string& pattern) const;
    bool verifyFolder(const std::string& folder) const;
    static bool cryptoVerifyFolder(const std::optional<std::string>& folder);
    long long getFrequency() const;
    pf::Id getVersion() const;
    void clearJsTmpStorage();
    void clearJsFinalStorage();
    static void deleteFolder(const std::string& path);
    // Moves `path` to `name` in the installed folder's parent, keeping the folder it replaces until the move is done.
    bool renameFolder(const std::string& path, const std::string& name);
    static pf::Id JSONValue(const std::optional<std::string>& text);

    // The update check's address for the stored version and the business id.
    std::string checkURL(const std::string& businessId) const;

private:
    // Downloads the offered package into the temporary folder; its path, or nothing when it did not arrive whole.
    std::optional<std::string> downloadZip() const;
    JsUpdateManager();

    std::string mLibCachesFolderPath;
    std::string mStagingFolderPath;
    std::string mJsTmpFolderPath;
    std::string mJsFinalFolderPath;
    std::unique_ptr<JsUpdateVersionController> mVersionController;
    std::string mZipRequestPath;
    std::string mZipVersion;
    std::string mZipLocalPath;
    std::shared_ptr<pf::Dictionary> mConfig;
    std::unique_ptr<JsUpdateTimer> mTimer;
    std::atomic<bool> mIsWorking{false};
};

#pragma once

#include "media/cache/SDMusicDownloader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Dictionary;
} // namespace pf

class ZRMusicItem;

// What a track tells its delegate, on the main thread.
class ZRMusicItemDelegate {
public:
    virtual ~ZRMusicItemDelegate() = default;
    virtual void musicItemDidUpdateState(ZRMusicItem& item) = 0;
    virtual void musicItemDidUpdateProgress(ZRMusicItem& item, float progress) = 0;
};

// One background-music track of the server's list and its download: state 0 not downloaded, 1 downloading, 2 its
// file "<mid>.mp3" is in the music directory. Main thread only.
class ZRMusicItem : public SDMusicDownloaderDelegate, public std::enable_shared_from_this<ZRMusicItem> {
public:
    enum State : int32_t { kStateNone = 0, kStateDownloading = 1, kStateDownloaded = 2 };

    // Reads "mid" (its integer value), "name" and "url"; state 0.
    static std::shared_ptr<ZRMusicItem> createWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);

    // Sets the file path; a file already there makes the track downloaded (state 2, told to the delegate).
    void setupWithCacheDirectory(const std::string& cacheDirectory);

    // Keeps the delegate (not retained) and tells it the state and the running download's progress at once.
    void setDelegate(std::weak_ptr<ZRMusicItemDelegate> delegate);
    std::shared_ptr<ZRMusicItemDelegate> delegate() const { return mDelegate.lock(); }

    // Only in state 0: state 1 and a download of the track's URL.
    void startDownloading();

    uint32_t musicId() const { return mMusicId; }
    const std::string& displayName() const { return mDisplayName; }
    const std::string& URLString() const { return mURLString; }
    const std::string& filePath() const { return mFilePath; }
    int32_t state() const { return mState; }

    // Replaces how downloads write their files (by default write(2)); for instrumenting and failing writes.
    void setFileWriter(MCDownloadFile::Writer writer) { mFileWriter = std::move(writer); }

    // Calls of any downloader but the current one change nothing.
    void musicDownloaderDidUpdateProgress(SDMusicDownloader& downloader, float progress) override;
    void musicDownloaderDidFinishWithFilePath(SDMusicDownloader& downloader, const std::string& tempPath) override;
    void musicDownloaderDidFailWithError(SDMusicDownloader& downloader, const std::shared_ptr<pf::Error>& error) override;

private:
    ZRMusicItem() = default;
    void setState(int32_t state);
    // Lets the download go after its last call has returned.
    void releaseDownloader();

    uint32_t mMusicId = 0;
    std::string mDisplayName;
    std::string mURLString;
    std::string mFilePath;
    int32_t mState = kStateNone;
    std::shared_ptr<SDMusicDownloader> mDownloader;
    std::string mCacheDirectory;
    std::weak_ptr<ZRMusicItemDelegate> mDelegate;
    MCDownloadFile::Writer mFileWriter;
};

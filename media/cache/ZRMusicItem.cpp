/*
 * Takes one music track from not downloaded to downloaded and tells a weakly held delegate about
 * state and progress. The cache directory has to be set before a download starts, because the
 * finished file is moved to the path built from it. A failed download or move returns the track to
 * state 0, from which it can be started again.
 */
#include "media/cache/ZRMusicItem.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"

std::shared_ptr<ZRMusicItem> ZRMusicItem::createWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    auto item = std::shared_ptr<ZRMusicItem>(new ZRMusicItem());
    if (dictionary) {
        item->mMusicId = static_cast<uint32_t>(dictionary->intForKey("mid"));
        item->mDisplayName = dictionary->textForKey("name");
        item->mURLString = dictionary->textForKey("url");
    }
    return item;
}

void ZRMusicItem::setupWithCacheDirectory(const std::string& cacheDirectory) {
    mCacheDirectory = cacheDirectory;
    // Id 42 in directory "music" gives "music/42.mp3".
    mFilePath = cacheDirectory + "/" + std::to_string(mMusicId) + ".mp3";
    if (pf::FileUtil::exists(mFilePath)) setState(kStateDownloaded);
}

void ZRMusicItem::setDelegate(std::weak_ptr<ZRMusicItemDelegate> delegate) {
    mDelegate = std::move(delegate);
    if (auto d = mDelegate.lock()) {
        // Keeps the item alive should the first call drop its last owner.
        auto self = shared_from_this();
        d->musicItemDidUpdateState(*this);
        d->musicItemDidUpdateProgress(*this, mDownloader ? mDownloader->progress() : 0.0f);
    }
}

void ZRMusicItem::setState(int32_t state) {
    mState = state;
    if (auto d = mDelegate.lock()) d->musicItemDidUpdateState(*this);
}

void ZRMusicItem::startDownloading() {
    if (mState != kStateNone) return;
    // Set before the downloader is made, so a delegate that calls startDownloading from this
    // notification is turned away by the check above.
    setState(kStateDownloading);
    mDownloader = SDMusicDownloader::create(weak_from_this(), mCacheDirectory);
    if (mFileWriter) mDownloader->setWriter(mFileWriter);
    mDownloader->startWithURLString(mURLString, 1);
}

void ZRMusicItem::releaseDownloader() {
    mDownloader.reset();
}

void ZRMusicItem::musicDownloaderDidUpdateProgress(SDMusicDownloader& downloader, float progress) {
    if (&downloader != mDownloader.get()) return;
    if (auto d = mDelegate.lock()) d->musicItemDidUpdateProgress(*this, progress);
}

void ZRMusicItem::musicDownloaderDidFinishWithFilePath(SDMusicDownloader& downloader, const std::string& tempPath) {
    if (&downloader != mDownloader.get()) return;
    auto self = shared_from_this();
    // The track counts as downloaded only once its file is in place.
    const bool moved = pf::FileUtil::move(tempPath, mFilePath);
    // Released only after the move, since a downloader that goes away removes its temporary file.
    releaseDownloader();
    setState(moved ? kStateDownloaded : kStateNone);
}

void ZRMusicItem::musicDownloaderDidFailWithError(SDMusicDownloader& downloader, const std::shared_ptr<pf::Error>&) {
    if (&downloader != mDownloader.get()) return;
    auto self = shared_from_this();
    // Released before the state is told: a delegate may start again at once, and its new
    // downloader must not be reset here.
    releaseDownloader();
    setState(kStateNone);
}

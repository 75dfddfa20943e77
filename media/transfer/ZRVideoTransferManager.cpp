/*
 * Runs the upload queue: it takes a movie in, keeps its item in a list mirrored by a property-list
 * file, and moves the item on as its callbacks arrive. Items report to the manager as their
 * observer; it saves what changed first, then sends the record or tells its own delegate. Saving
 * compares the serialised queue with the bytes last written, so frequent callbacks stay cheap. The
 * shared instance lives from createSharedManagerWithDirectory to cleanup, and a restored queue has
 * its items attached but not started.
 */
#include "media/transfer/ZRVideoTransferManager.h"

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketDeleteVideoRecv.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManagerDelegate.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetImageGenerator.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URL.h"
#include "platform/ui/base/UINotifications.h"

#include <algorithm>

namespace {

// The one owning reference to the shared manager, returned by reference so that creation and
// cleanup can replace it.
std::shared_ptr<ZRVideoTransferManager>& sharedSlot() {
    static std::shared_ptr<ZRVideoTransferManager> manager;
    return manager;
}

// The picture showing `frame` seconds into the movie, at most 480 pixels on its longer side; none on any failure.
pf::UIImageRef coverPicture(const std::shared_ptr<pf::URL>& url, std::int32_t frame) {
    // Exact timing is not asked for, since it can mean scanning much of the movie before the first
    // frame is available.
    auto asset = pf::AVURLAsset::URLAssetWithURL(
        url, pf::dict({{pf::AVURLAssetPreferPreciseDurationAndTimingKey, pf::boolean(false)}}));
    auto generator = pf::AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
    if (!generator) return nullptr;
    // Without the track transform, a movie filmed in portrait could give a cover lying on its
    // side.
    generator->setAppliesPreferredTrackTransform(true);
    const auto side = static_cast<pf::CGFloat>(ZRVideoTransferManager::kMaxSnapshotSide);
    // The size is a box the picture is fitted into with its proportions kept: a 1920 by 1080 movie
    // gives a 480 by 270 cover.
    generator->setMaximumSize(pf::CGSizeMake(side, side));
    pf::CMTime actual = pf::kCMTimeZero;
    std::shared_ptr<pf::Error> error;
    // The time is a fraction: frame 3 becomes 1800/600, which is 3 seconds. The cast stands before
    // the multiplication so that the product is formed in 64 bits.
    auto image = generator->copyCGImageAtTime(
        pf::CMTimeMake(static_cast<pf::CMTimeValue>(frame) * ZRVideoTransferManager::kSnapshotTimescale,
                       ZRVideoTransferManager::kSnapshotTimescale),
        &actual, &error);
    return image ? pf::UIImage::imageWithCGImage(image) : nullptr;
}

} // namespace

std::shared_ptr<ZRVideoTransferManager> ZRVideoTransferManager::sharedManager() {
    return sharedSlot();
}

void ZRVideoTransferManager::createSharedManagerWithDirectory(const std::string& directory, std::uint32_t userId) {
    // A second call is ignored even for another user or directory, so cleanup has to come before a
    // change of user.
    if (sharedSlot()) return;
    sharedSlot() = initWithDirectory(directory, userId);
}

void ZRVideoTransferManager::cleanup() {
    // The local reference keeps the manager alive past the reset, so its destructor cannot run
    // before the slot is empty.
    auto manager = sharedSlot();
    if (manager) manager->saveData();
    sharedSlot().reset();
}

std::shared_ptr<ZRVideoTransferManager> ZRVideoTransferManager::initWithDirectory(const std::string& directory,
                                                                                  std::uint32_t userId) {
    auto manager = std::shared_ptr<ZRVideoTransferManager>(new ZRVideoTransferManager(directory, userId));
    // Restoring attaches the manager to its items through shared_from_this(), which works only
    // once a shared_ptr owns the object; the constructor could not do this.
    manager->restore(directory);
    // The notification centre keeps the blocks, so a strong reference in them would keep the
    // manager alive and its destructor would never unregister them.
    std::weak_ptr<ZRVideoTransferManager> weak = manager;
    manager->mBackgroundObserver = pf::NotificationCenter::defaultCenter().addObserverForName(
        pf::UIApplicationDidEnterBackgroundNotification, nullptr, nullptr, [weak](const pf::Notification&) {
            if (auto me = weak.lock()) me->saveData();
        });
    manager->mDeleteObserver = pf::NotificationCenter::defaultCenter().addObserverForName(
        ZRNotificationName::kDeleteMovieOK, nullptr, nullptr, [weak](const pf::Notification& notification) {
            if (auto me = weak.lock()) me->removeItemsOfDeletedMovie(notification.object());
        });
    return manager;
}

ZRVideoTransferManager::ZRVideoTransferManager(const std::string& directory, std::uint32_t userId)
    : mPath(pf::FileUtil::join(directory, kQueueFileName)), mUserId(userId) {}

ZRVideoTransferManager::~ZRVideoTransferManager() {
    for (const auto& token : {mBackgroundObserver, mDeleteObserver})
        if (token) pf::NotificationCenter::defaultCenter().removeObserver(token);
    // Not through shared_from_this(): the manager is going. Observers that went away leave the lists by themselves.
    for (const auto& item : mTransferItems)
        item->detachDelegate(nullptr);
}

void ZRVideoTransferManager::restore(const std::string& directory) {
    if (!pf::FileUtil::exists(mPath)) {
        if (!pf::FileUtil::isDirectory(directory)) pf::FileUtil::createDirectories(directory);
        return;
    }
    std::shared_ptr<pf::Error> error;
    auto entries = pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(mPath, &error));
    // A file that cannot be parsed, or whose root is not an array, ends here with an empty queue;
    // it stays on disk until the next successful save replaces it.
    if (!entries) {
        pf::Logger::log("ZRVideoTransferManager", "the queue file " + mPath + " cannot be read; the queue is empty");
        return;
    }
    for (std::size_t i = 0; i < entries->count(); ++i) {
        auto item = ZRVideoTransferItem::initWithDictionary(pf::as<pf::Dictionary>(entries->objectAtIndex(i)));
        // Published items are dropped at this point, so they last in the queue no longer than the
        // manager that saw them finish.
        if (!item || item->isFinished()) continue;
        // Items whose movie is already in the bucket come back too: their retry sends what is missing.
        if (!item->videoUploaded() && !pf::FileUtil::isRegularFile(item->sourcePath())) continue;
        // No upload starts here and no delegate is told. mSavedBytes is still unset as well, so
        // the first later check writes the file even if nothing changed.
        item->attachDelegate(shared_from_this());
        mTransferItems.push_back(item);
    }
}

bool ZRVideoTransferManager::uploadVideoAtPath(const std::string& path, const std::optional<std::string>& title) {
    return uploadVideoAtPath(path, title, 0, {});
}

bool ZRVideoTransferManager::uploadVideoAtPath(const std::string& path, const std::optional<std::string>& title,
                                               std::int32_t frame, const std::vector<std::string>& snsTypes) {
    if (path.empty()) return false;
    auto url = pf::URL::fileURLWithPath(path);
    if (!url) return false;
    // The cover must be read before the item is made, because making the item moves the movie away
    // from this path.
    auto cover = coverPicture(url, frame);
    auto item = ZRVideoTransferItem::initPublicWithPath(path);
    if (!item) return false;
    item->attachDelegate(shared_from_this());
    item->setSnapshot(cover, frame);
    item->setTitle(title);
    item->setSnsTypes(snsTypes);
    // Cover, title and share types are set before this, so the first save already has them.
    // Queuing comes before the start because transferItemDidFail passes on failures of queued
    // items only.
    addItem(item);
    item->startUploadingFile();
    return true;
}

bool ZRVideoTransferManager::isQueued(const ZRVideoTransferItem* item) const {
    // Items are matched by identity, so two items made from the same movie count as different.
    return std::any_of(mTransferItems.begin(), mTransferItems.end(),
                       [item](const auto& queued) { return queued.get() == item; });
}

bool ZRVideoTransferManager::addItem(const std::shared_ptr<ZRVideoTransferItem>& item) {
    if (!item || isQueued(item.get())) return false;
    auto self = shared_from_this();
    item->attachDelegate(self);
    mTransferItems.push_back(item);
    // The file is brought up to date before the delegate hears of the item; removeItem keeps the
    // same order.
    saveIfChanged();
    if (auto d = delegate()) d->transferManagerDidAddItem(self, item);
    return true;
}

void ZRVideoTransferManager::removeItem(const std::shared_ptr<ZRVideoTransferItem>& item) {
    // Held before the queue changes: the caller's reference may be the queue's own entry.
    const std::shared_ptr<ZRVideoTransferItem> removed = item;
    auto found = std::find(mTransferItems.begin(), mTransferItems.end(), removed);
    if (!removed || found == mTransferItems.end()) return;
    auto self = shared_from_this();
    mTransferItems.erase(found);
    // The item lives on until the current turn of the main run loop is over: its caller may still be inside it.
    pf::RunLoop::main()->perform([removed] {});
    saveIfChanged();
    if (auto d = delegate()) d->transferManagerDidRemoveItem(self, removed);
}

std::optional<std::string> ZRVideoTransferManager::queueBytes() const {
    auto entries = pf::MutableArray::create();
    for (const auto& item : mTransferItems)
        entries->addObject(item->dictionary());
    return pf::PropertyList::bytesWithPropertyList(entries);
}

bool ZRVideoTransferManager::saveData() {
    const auto bytes = queueBytes();
    std::string error;
    // When the bytes cannot be made, nothing is written and the logged error text is empty. An
    // atomic write that fails leaves the earlier file in place.
    if (!bytes || !pf::FileUtil::writeFileAtomically(mPath, *bytes, std::nullopt, &error)) {
        pf::Logger::log("ZRVideoTransferManager", "the queue file " + mPath + " was not written: " + error);
        return false;
    }
    // Remembered only after a successful write, so after a failure the next saveIfChanged tries
    // again.
    mSavedBytes = bytes;
    return true;
}

void ZRVideoTransferManager::saveIfChanged() {
    const auto bytes = queueBytes();
    // Absent bytes do not count as unchanged; they go on to saveData, which logs the failure. An
    // item going from state 0 to 1 is stored as 2 both times, so that step alone causes no write.
    if (bytes && bytes == mSavedBytes) return;
    saveData();
}

void ZRVideoTransferManager::transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    // Saved before the record is sent: if the app ends in between, the restored item knows its
    // files are up and needs only the record.
    saveIfChanged();
    if (auto video = std::dynamic_pointer_cast<ZRVideoTransferItem>(item)) video->startUploadingRecord();
}

void ZRVideoTransferManager::transferItemDidFinishUploading(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    saveIfChanged();
    auto video = std::dynamic_pointer_cast<ZRVideoTransferItem>(item);
    // The item stays queued after finishing, until it is closed or its video is deleted.
    if (auto d = delegate(); d && video) d->transferManagerDidFinishUploadItem(shared_from_this(), video);
}

void ZRVideoTransferManager::transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    saveIfChanged();
    auto video = std::dynamic_pointer_cast<ZRVideoTransferItem>(item);
    // removeItem leaves the manager attached as an observer, so a removed item may still report a
    // failure; the delegate is not told about an item it has already seen go.
    if (auto d = delegate(); d && video && isQueued(video.get())) d->transferManagerDidFailItem(shared_from_this(), video);
}

void ZRVideoTransferManager::removeItemsOfDeletedMovie(const pf::Id& reply) {
    auto deleted = pf::as<ZRPacketDeleteVideoRecv>(reply);
    // A reply of another type is ignored, and so is an id of zero or less: cast to unsigned, -1
    // would become 4294967295, and 0 is the id an item holds before it is given one.
    if (!deleted || deleted->movieId() <= 0) return;
    const auto movieId = static_cast<std::uint32_t>(deleted->movieId());
    // A copy: each removal changes the queue.
    const auto items = mTransferItems;
    for (const auto& item : items)
        if (item->isFinished() && item->movieId() == movieId) removeItem(item);
}

void ZRVideoTransferManager::transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& /*item*/) {
    // Updates can come often during an upload; the comparison in saveIfChanged keeps those that
    // alter nothing stored from reaching the disk.
    saveIfChanged();
}

void ZRVideoTransferManager::transferItemDidClose(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    // Closing is the item asking its owner to drop it, whatever state it is in.
    if (auto video = std::dynamic_pointer_cast<ZRVideoTransferItem>(item)) removeItem(video);
}

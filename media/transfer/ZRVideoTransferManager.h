#pragma once

#include "core/chat/ZRChatServices.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRVideoTransferItem;
class ZRVideoTransferManagerDelegate;

// The signed-in user's queue of published videos on their way up. Publishing takes the cover picture from the
// movie, makes a public transfer item, queues it and starts its uploads; once an item's files are up the manager
// sends its record. The queue is kept in "ZRTransferMovies.plist" in the user's directory, written atomically
// whenever the queue or an item's stored state changes, when the app enters the background and at sign-out, and
// read back when the user is set up again. A published item goes from the queue once its video is deleted. Main
// thread only.
class ZRVideoTransferManager : public ZRVideoTransferItemDelegate,
                               public std::enable_shared_from_this<ZRVideoTransferManager> {
public:
    static constexpr const char* kQueueFileName = "ZRTransferMovies.plist";
    // The cover picture's longest side, in pixels, and the time scale of its time in the movie.
    static constexpr int kMaxSnapshotSide = 480;
    static constexpr int kSnapshotTimescale = 600;

    // The shared manager; null while nobody is signed in.
    static std::shared_ptr<ZRVideoTransferManager> sharedManager();
    // Makes the shared manager for the user (restoring the user's queue) unless one exists.
    static void createSharedManagerWithDirectory(const std::string& directory, std::uint32_t userId);
    // Saves the queue and lets go of the shared manager (sign-out).
    static void cleanup();

    // A manager of the queue kept in the directory, restored from its file (the directory is made when missing).
    static std::shared_ptr<ZRVideoTransferManager> initWithDirectory(const std::string& directory,
                                                                     std::uint32_t userId);
    ~ZRVideoTransferManager() override;

    // Publishes the movie: true when an item was queued and its uploads started. An empty or relative path, or a
    // movie that cannot be moved into the transfer cache, queues nothing.
    bool uploadVideoAtPath(const std::string& path, const std::optional<std::string>& title, std::int32_t frame,
                           const std::vector<std::string>& snsTypes);
    bool uploadVideoAtPath(const std::string& path, const std::optional<std::string>& title);
    // False (and nobody told) when the item is queued already.
    bool addItem(const std::shared_ptr<ZRVideoTransferItem>& item);
    void removeItem(const std::shared_ptr<ZRVideoTransferItem>& item);
    void cancelItem(const std::shared_ptr<ZRVideoTransferItem>& item) { removeItem(item); }
    // Writes the queue file; false when it could not be written.
    bool saveData();

    const std::vector<std::shared_ptr<ZRVideoTransferItem>>& transferItems() const { return mTransferItems; }
    // Not retained.
    std::shared_ptr<ZRVideoTransferManagerDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRVideoTransferManagerDelegate>& delegate) { mDelegate = delegate; }
    const std::string& path() const { return mPath; }
    std::uint32_t userId() const { return mUserId; }

    void transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidFinishUploading(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidClose(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;

private:
    ZRVideoTransferManager(const std::string& directory, std::uint32_t userId);
    void restore(const std::string& directory);
    bool isQueued(const ZRVideoTransferItem* item) const;
    // The queue file's bytes as they stand now; absent when they cannot be made.
    std::optional<std::string> queueBytes() const;
    // Writes the queue when what would be written differs from what was written last.
    void saveIfChanged();
    // Drops the published items of the video the server deleted.
    void removeItemsOfDeletedMovie(const pf::Id& reply);

    std::vector<std::shared_ptr<ZRVideoTransferItem>> mTransferItems;
    std::string mPath;
    std::uint32_t mUserId = 0;
    std::weak_ptr<ZRVideoTransferManagerDelegate> mDelegate;
    pf::ObserverToken mBackgroundObserver;
    pf::ObserverToken mDeleteObserver;
    std::optional<std::string> mSavedBytes;
};

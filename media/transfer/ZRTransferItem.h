#pragma once

#include "core/chat/ZRChatServices.h"
#include "media/transfer/CirroUploadDelegate.h"
#include "media/transfer/ZRTransferObservers.h"
#include "platform/ui/graphics/UIImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CirroSimpleUploader;

// One file on its way to the public bucket, with a PNG snapshot kept beside it: the simpler sibling of
// ZRVideoTransferItem, without a record, a share or a snapshot upload. The file moves into
// "<home>/Library/<signed-in user id>/ZRTransferingCaches". Main thread only.
class ZRTransferItem : public ZRVideoTransferItemInterface,
                       public CirroUploadDelegate,
                       public std::enable_shared_from_this<ZRTransferItem> {
public:
    static constexpr std::int32_t kStateNew = 0;
    static constexpr std::int32_t kStateUploading = 1;
    static constexpr std::int32_t kStateUploadFailed = 2;
    static constexpr std::int32_t kStateUploaded = 3;
    static constexpr std::int32_t kStateSubmitFailed = 4;
    static constexpr std::int32_t kStateFinished = 5;

    // Null when the file cannot be moved; it then stays where it was.
    static std::shared_ptr<ZRTransferItem> initPublicWithPath(const std::string& path);
    static std::shared_ptr<ZRTransferItem> initPrivateWithPath(const std::string& path);
    // Rebuilt from the persisted dictionary (the keys of ZRVideoTransferItem without the two upload flags), its
    // snapshot read at once. Null for a dictionary that is not one.
    static std::shared_ptr<ZRTransferItem> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    static std::string transferDirectory();
    ~ZRTransferItem() override;

    // Keeps the picture and writes it as a PNG beside the file; the same picture again changes nothing.
    void setSnapshot(const pf::UIImageRef& image);
    // The frame is not kept.
    void setSnapshot(const ZRPicture& picture, std::uint32_t frame) override;
    const pf::UIImageRef& snapshot() const { return mSnapshot; }

    void attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) override;
    void detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) override;

    // Uploads the file to the public bucket; a second start while uploading fails for the observers (false) and
    // leaves the first running.
    bool startUploadingFile() override;

    bool isFailed() const { return mState == kStateUploadFailed || mState == kStateSubmitFailed; }
    bool isFinished() const { return mState == kStateFinished; }
    void setSubmitFailed();
    void setFinished() { mState = kStateFinished; }
    void close();
    int compare(const ZRTransferItem& other) const;

    std::shared_ptr<pf::Dictionary> dictionary() const override;

    const std::optional<std::string>& title() const { return mTitle; }
    void setTitle(std::optional<std::string> title) { mTitle = std::move(title); }
    const std::string& sourcePath() const { return mSourcePath; }
    std::string fileName() const override { return mFileName; }
    std::string snapshotName() const override { return mSnapshotName; }
    const std::string& bucketName() const { return mBucketName; }
    const std::vector<std::string>& snsTypes() const { return mSnsTypes; }
    void setSnsTypes(std::vector<std::string> types) { mSnsTypes = std::move(types); }
    float percent() const { return mPercent; }
    float progress() const override { return mPercent; }
    std::int32_t state() const { return mState; }
    bool isPrivate() const { return mPrivate; }
    double createdTime() const { return mCreatedTime; }

    void uploadSucceededHash(const std::string& key, const std::string& hash) override;
    void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& error) override;
    void uploadProgressUpdatedPercent(const std::string& key, float percent) override;

private:
    ZRTransferItem() = default;
    static std::shared_ptr<ZRTransferItem> initWithPath(const std::string& path, bool isPrivate);
    void tell(ZRTransferObservers::Method method);

    std::optional<std::string> mTitle;
    std::string mSourcePath;
    std::string mFileName;
    std::string mBucketName;
    std::string mSnapshotName;
    pf::UIImageRef mSnapshot;
    double mCreatedTime = 0;
    std::vector<std::string> mSnsTypes;
    std::shared_ptr<CirroSimpleUploader> mUploader;
    float mPercent = 0;
    ZRTransferObservers mDelegates;
    std::int32_t mState = kStateNew;
    bool mPrivate = false;
};

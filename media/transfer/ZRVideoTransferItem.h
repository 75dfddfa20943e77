#pragma once

#include "core/chat/ZRChatServices.h"
#include "core/packets/ZRPacketSendDelegate.h"
#include "media/transfer/CirroUploadDelegate.h"
#include "media/transfer/ZRTransferObservers.h"
#include "platform/ui/graphics/UIImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CirroSimpleUploader;
class ZRPacketUploadVideoSend;

// One published video on its way up: the movie, moved into the signed-in user's transfer cache under a fresh object
// key, and its cover picture, written there as a JPEG snapshot, are uploaded side by side to the cloud storage
// bucket; then the video is recorded with the app server and, when share platforms were chosen, shared. Every
// change is told to the observers; the item can be written to and rebuilt from a property-list dictionary.
// Main thread only.
class ZRVideoTransferItem : public ZRVideoTransferItemInterface,
                            public CirroUploadDelegate,
                            public ZRPacketSendDelegate,
                            public std::enable_shared_from_this<ZRVideoTransferItem> {
public:
    static constexpr std::int32_t kStateNew = 0;
    static constexpr std::int32_t kStateUploading = 1;
    static constexpr std::int32_t kStateUploadFailed = 2;
    static constexpr std::int32_t kStateUploaded = 3;
    static constexpr std::int32_t kStateRecordFailed = 4;
    static constexpr std::int32_t kStateFinished = 5;

    // Keys of the persisted dictionary.
    static constexpr const char* kTitleKey = "ZRTitle";
    static constexpr const char* kFileNameKey = "ZRFileName";
    static constexpr const char* kSnapshotNameKey = "ZRSnapshotName";
    static constexpr const char* kBucketNameKey = "ZRBucketName";
    static constexpr const char* kSnsTypesKey = "ZRSnsTypes";
    static constexpr const char* kStateKey = "ZRState";
    static constexpr const char* kVideoUploadedKey = "ZRVideoUploaded";
    static constexpr const char* kSnapshotUploadedKey = "ZRSnapshotUploaded";
    static constexpr const char* kCreatedTimeKey = "ZRCreatedTime";
    // Why the item failed, kept with a failed item only.
    static constexpr const char* kFailureTextKey = "ZRFailureText";

    // Movie state reported to the server when it refuses the record.
    static constexpr std::uint32_t kRefusedMovieState = 3;
    // Longest side of the shared frame picture, in pixels.
    static constexpr unsigned kMaxShareSide = 480;
    // Side of the shared thumbnail, in points.
    static constexpr float kThumbnailSide = 80;

    // A new item for the public (private) bucket: the file moves into the transfer cache. Null when it cannot be
    // moved; the file then stays where it was.
    static std::shared_ptr<ZRVideoTransferItem> initPublicWithPath(const std::string& path);
    static std::shared_ptr<ZRVideoTransferItem> initPrivateWithPath(const std::string& path);
    // An item rebuilt from its persisted dictionary, its files looked for in the transfer cache of the user now
    // signed in. Null for a dictionary that is not one (no file name, a value of the wrong type, an unknown state).
    static std::shared_ptr<ZRVideoTransferItem> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);
    // The stored form of a state: 2 before the files are up, 4 before the record is made, else 5.
    static std::int32_t persistedState(std::int32_t state);
    // What a failed file upload tells the person: no connection to the storage service ("NOT_CONNECTED"), no answer
    // in time ("REQUEST_NOT_ANSWERED"), else the service's "error" text, on one line and cut to kMaxReasonLength
    // characters; without one its status: 413 "UPLOAD_TOO_LARGE", 503 and 507 "UPLOAD_NOT_KEPT", any other
    // "REQUEST_FAILED". A file that cannot be read says which and why.
    static std::string failureTextForUploadError(const std::shared_ptr<pf::Error>& error);
    // The longest server text a failure shows, in UTF-16 units (an ellipsis follows a longer one's start).
    static constexpr std::size_t kMaxReasonLength = 100;
    // "<Caches>/<signed-in user id>/VideoTransferingCache".
    static std::string transferCacheDirectory();
    ~ZRVideoTransferItem() override;

    // Keeps the cover picture and its frame (whole seconds into the movie) and writes the JPEG snapshot; the same
    // picture again changes nothing.
    void setSnapshot(const pf::UIImageRef& image, std::int32_t frame);
    void setSnapshot(const ZRPicture& picture, std::uint32_t frame) override;
    // The cover picture; after a restore it is read from the snapshot file on first use.
    pf::UIImageRef snapshot() const;

    void attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) override;
    void detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) override;

    // Starts the movie and snapshot uploads; true when the state became 1.
    bool startUploadingFile() override;
    // Sends the record of the uploaded video; false while one is in flight.
    bool startUploadingRecord();
    // Resumes at the step that failed: the files below state 3, the record in states 3 and 4; false once finished.
    bool startUploading();

    bool isFailed() const { return mState == kStateUploadFailed || mState == kStateRecordFailed; }
    bool isFinished() const { return mState == kStateFinished; }
    // Why the last attempt failed, in the person's words: set when the item fails (a file upload, or the record:
    // no connection, no answer, or the server's text), dropped when the failed step starts again; stored with the
    // item while it is failed.
    const std::optional<std::string>& failureText() const { return mFailureText; }
    // Whether the last failure was the server refusing the record in words of its own, which its alert shows.
    bool failureAlerted() const { return mFailureAlerted; }
    void setSubmitFailed();
    void setFinished() { mState = kStateFinished; }
    // Asks the owner (an observer) to drop the item.
    void close();
    // By creation time: -1 when this item is older, 1 when newer, 0 for the same time.
    int compare(const ZRVideoTransferItem& other) const;

    std::shared_ptr<pf::Dictionary> dictionary() const override;

    const std::optional<std::string>& title() const { return mTitle; }
    void setTitle(std::optional<std::string> title) { mTitle = std::move(title); }
    std::int32_t frame() const { return mFrame; }
    const std::string& sourcePath() const { return mSourcePath; }
    std::string fileName() const override { return mVideoName; }
    std::string snapshotName() const override { return mSnapshotName; }
    const std::optional<std::string>& snapshotUrl() const { return mSnapshotUrl; }
    const std::vector<std::string>& snsTypes() const { return mSnsTypes; }
    void setSnsTypes(std::vector<std::string> types) { mSnsTypes = std::move(types); }
    float progress() const override { return mProgress; }
    std::int32_t state() const { return mState; }
    std::uint32_t movieId() const { return mMovieId; }
    const std::string& bucketName() const { return mBucketName; }
    double createdTime() const { return mCreatedTime; }
    bool videoUploaded() const { return mVideoUploaded; }
    bool snapshotUploaded() const { return mSnapshotUploaded; }

    void uploadSucceededHash(const std::string& key, const std::string& hash) override;
    void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& error) override;
    void uploadProgressUpdatedPercent(const std::string& key, float percent) override;

    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

private:
    ZRVideoTransferItem() = default;
    static std::shared_ptr<ZRVideoTransferItem> initWithPath(const std::string& path, const char* bucket);
    void tell(ZRTransferObservers::Method method);
    std::shared_ptr<CirroSimpleUploader> newUploader();
    void stopUploads();
    // In state 1 with no upload running and a file still missing from the bucket, nothing more can come: the
    // item fails instead of waiting for ever.
    void failIfStalled();
    void recordAccepted(const std::shared_ptr<ZRPacketRecvBase>& response);
    void recordRefused(const std::shared_ptr<ZRPacketRecvBase>& response);
    // State 2 or 4 with the reason (shown in an alert already when `alerted`); the observers hear transferItemDidFail.
    void fail(std::int32_t state, std::string why, bool alerted = false);

    std::optional<std::string> mTitle;
    std::string mSourcePath;
    std::string mUniqueName;
    std::string mVideoName;
    std::string mBucketName;
    std::string mSnapshotName;
    std::string mSnapshotPath;
    std::optional<std::string> mSnapshotUrl;
    std::optional<std::string> mFailureText;
    bool mFailureAlerted = false;
    std::uint32_t mMovieId = 0;
    std::int32_t mFrame = 0;
    mutable pf::UIImageRef mSnapshot;
    double mCreatedTime = 0;
    std::vector<std::string> mSnsTypes;
    std::shared_ptr<CirroSimpleUploader> mVideoUploader;
    std::shared_ptr<CirroSimpleUploader> mSnapshotUploader;
    std::shared_ptr<ZRPacketUploadVideoSend> mUpdatingRequest;
    float mVideoSize = 0;
    float mSnapshotSize = 0;
    float mProgress = 0;
    float mVideoProgress = 0;
    float mSnapshotProgress = 0;
    ZRTransferObservers mDelegates;
    std::int32_t mState = kStateNew;
    bool mVideoUploaded = false;
    bool mSnapshotUploaded = false;
    // Upload failures so far (a start that fails at once stops there).
    unsigned mFailures = 0;
};

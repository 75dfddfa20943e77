/*
 * Takes a movie and its snapshot picture to the bucket, then sends a record with their addresses
 * and, if platforms were chosen, shares the published video. The two files have uploaders of their
 * own that report to the same callbacks, told apart by the object key; only when both are up does
 * the state become kStateUploaded. startUploading() picks the step from mState, so a retry goes on
 * from the one that failed. The fields are updated before tell() runs, because observers may read
 * the item or start it again from within their callbacks. dictionary() and initWithDictionary()
 * carry an item over a restart.
 */
#include "media/transfer/ZRVideoTransferItem.h"

#include "app/globals/ZRGlobals.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRPacketUploadVideoRecv.h"
#include "core/commands/ZRPacketUploadVideoSend.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRListModelInterface.h"
#include "core/model/ZRClientUser.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRResponseText.h"
#include "core/services/ZRAlertInterface.h"
#include "core/services/ZRCoreServices.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "media/transfer/ZRPlistReader.h"
#include "media/transfer/ZRShareInterface.h"
#include "media/transfer/ZRShareLink.h"
#include "media/transfer/ZRTransferFiles.h"
#include "http/HTRequestErrors.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Literals.h"
#include "platform/ui/kit/UITextInput.h"
#include "widgets/image/UIImage+Resizing.h"
#include "widgets/util/UtilFunctions.h"
#include "widgets/util/ZRBase64.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// "-<unpadded web-safe Base64 of "frame=<hex>">.jpg".
std::string snapshotSuffix(std::int32_t frame) {
    // "frame=" with at most 8 hex digits and the terminator takes 15 bytes. Frame 255 gives
    // "frame=ff" and so the suffix "-ZnJhbWU9ZmY.jpg".
    char text[32];
    const int length = std::snprintf(text, sizeof text, "frame=%x", static_cast<unsigned>(frame));
    const auto encoded = ZRBase64::stringByWebSafeEncodingBytes(text, static_cast<std::size_t>(length), false);
    return "-" + encoded.value_or(std::string()) + ".jpg";
}

// A server's text made fit to show: control characters, line breaks and runs of white space become one space,
// direction controls go, and past kMaxReasonLength characters it is cut, with an ellipsis. Empty for a text that is
// no well-formed UTF-8 or holds nothing else.
std::string printableReason(const pf::String& text) {
    if (!text.isWellFormedUtf8()) return std::string();
    std::u16string shown;
    bool space = false;
    // Works on UTF-16 units. Surrogates lie outside all the ranges tested here, so both halves of
    // a pair are kept.
    for (const char16_t c : text.utf16()) {
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F) continue;
        const bool blank = c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x3000;
        if (blank) {
            // The space is only noted here and written before the next visible character, so
            // blanks at either end vanish: "  a \n b " becomes "a b".
            space = !shown.empty();
            continue;
        }
        if (space) shown.push_back(u' ');
        space = false;
        shown.push_back(c);
    }
    std::string words = pf::String::createWithUtf16(shown)->utf8();
    if (shown.size() > ZRVideoTransferItem::kMaxReasonLength) {
        // Whole characters only.
        words = pf::composedPrefix(words, ZRVideoTransferItem::kMaxReasonLength);
        // The cut may fall just after a space; without this the ellipsis would stand apart from
        // the last word.
        while (!words.empty() && words.back() == ' ')
            words.pop_back();
        words += "\u2026";
    }
    return words;
}

} // namespace

// Folds a state into one of three that hold without a running uploader or request. From the first,
// startUploading() sends the files again, from the second only the record, and from the third
// nothing. It is applied on writing and on reading, and ZRTransferItem uses it too.
std::int32_t ZRVideoTransferItem::persistedState(std::int32_t state) {
    if (state <= kStateUploadFailed) return kStateUploadFailed;
    if (state <= kStateRecordFailed) return kStateRecordFailed;
    return kStateFinished;
}

std::string ZRVideoTransferItem::failureTextForUploadError(const std::shared_ptr<pf::Error>& error) {
    if (!error) return pf::localizedString("REQUEST_FAILED");
    // The uploader gives a transport failure its transport code; the service's refusals carry their HTTP status.
    if (error->domain() == CirroSimpleUploader::kErrorDomain) {
        if (error->code() == HTConnectionFailureErrorType) return pf::localizedString("NOT_CONNECTED");
        if (error->code() == HTRequestTimedOutErrorType) return pf::localizedString("REQUEST_NOT_ANSWERED");
        // The service's own words, shown as a line of their own; a reply with none is told by its status.
        const auto text = pf::as<pf::String>(error->userInfo()->objectForKey("error"));
        // The service's words go before the status: a 413 with a printable text shows that text,
        // and one whose text comes out empty shows UPLOAD_TOO_LARGE.
        if (auto words = text ? printableReason(*text) : std::string(); !words.empty()) return words;
        switch (error->code()) {
        case 413:
            return pf::localizedString("UPLOAD_TOO_LARGE");
        case 503:
        case 507:
            return pf::localizedString("UPLOAD_NOT_KEPT");
        default:
            return pf::localizedString("REQUEST_FAILED");
        }
    }
    // A file that cannot be read says which and why.
    return error->localizedDescription();
}

std::string ZRVideoTransferItem::transferCacheDirectory() {
    // The longest tail is 33 characters, with 10 for the largest 32-bit id, plus the terminator.
    char tail[48];
    std::snprintf(tail, sizeof tail, "/%lu/VideoTransferingCache",
                  static_cast<unsigned long>(ZRTransferFiles::signedInUserId()));
    return gCachesPath + tail;
}

std::shared_ptr<ZRVideoTransferItem> ZRVideoTransferItem::initPublicWithPath(const std::string& path) {
    return initWithPath(path, CirroSimpleUploader::kPublicBucket);
}

std::shared_ptr<ZRVideoTransferItem> ZRVideoTransferItem::initPrivateWithPath(const std::string& path) {
    return initWithPath(path, CirroSimpleUploader::kPrivateBucket);
}

std::shared_ptr<ZRVideoTransferItem> ZRVideoTransferItem::initWithPath(const std::string& path, const char* bucket) {
    auto item = std::shared_ptr<ZRVideoTransferItem>(new ZRVideoTransferItem());
    // The key without extension is kept apart because the snapshot's name is built from it too.
    item->mUniqueName = newUserBoundObjectKey();
    item->mVideoName = item->mUniqueName + "." + ZRTransferFiles::pathExtension(path);
    const std::string directory = transferCacheDirectory();
    if (!pf::FileUtil::isDirectory(directory)) pf::FileUtil::createDirectories(directory);
    const std::string destination = directory + "/" + item->mVideoName;
    if (path.empty() || !pf::FileUtil::isRegularFile(path) || !pf::FileUtil::move(path, destination)) return nullptr;
    item->mSourcePath = destination;
    // Read at the destination, since the move has emptied the old path. The size is the movie's
    // weight in the joint progress.
    item->mVideoSize = static_cast<float>(ZRTransferFiles::fileSize(destination));
    item->mBucketName = bucket;
    item->mCreatedTime = ZRTransferFiles::currentUnixTime();
    return item;
}

std::shared_ptr<ZRVideoTransferItem>
ZRVideoTransferItem::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    if (!dictionary) return nullptr;
    ZRPlistReader reader(dictionary);
    auto fileName = reader.text(kFileNameKey);
    auto title = reader.text(kTitleKey);
    auto snapshotName = reader.text(kSnapshotNameKey);
    auto bucket = reader.text(kBucketNameKey);
    auto snsTypes = reader.texts(kSnsTypesKey);
    auto state = reader.integer(kStateKey);
    auto videoUploaded = reader.flag(kVideoUploadedKey);
    auto snapshotUploaded = reader.flag(kSnapshotUploadedKey);
    auto createdTime = reader.real(kCreatedTimeKey);
    auto failureText = reader.text(kFailureTextKey);
    // Both names are joined to the cache directory below, so a "/" in either refuses the
    // dictionary.
    if (!reader.valid() || !fileName || fileName->empty() || fileName->find('/') != std::string::npos ||
        (snapshotName && snapshotName->find('/') != std::string::npos))
        return nullptr;
    // An unknown state is refused and not folded, as persistedState() would take any large number
    // for finished.
    if (state && (*state < kStateNew || *state > kStateFinished)) return nullptr;

    auto item = std::shared_ptr<ZRVideoTransferItem>(new ZRVideoTransferItem());
    item->mTitle = title;
    item->mVideoName = *fileName;
    // The key base is not stored: the movie's name is it, with the extension.
    item->mUniqueName = ZRTransferFiles::deletingPathExtension(*fileName);
    item->mSnapshotName = snapshotName.value_or(std::string());
    item->mBucketName = bucket.value_or(std::string());
    item->mSnsTypes = snsTypes.value_or(std::vector<std::string>());
    item->mState = persistedState(state.value_or(kStateNew));
    item->mVideoUploaded = videoUploaded.value_or(false);
    item->mSnapshotUploaded = snapshotUploaded.value_or(false);
    item->mCreatedTime = createdTime.value_or(0);
    // The reason belongs to a failed state only; with another state a stored text is dropped.
    if (item->isFailed() && failureText && !failureText->empty()) item->mFailureText = failureText;
    const std::string directory = transferCacheDirectory();
    item->mSourcePath = directory + "/" + item->mVideoName;
    // The path is set whether or not the picture is still there; snapshot() and
    // startUploadingFile() look for the file themselves.
    if (!item->mSnapshotName.empty()) item->mSnapshotPath = directory + "/" + item->mSnapshotName;
    item->mVideoSize = static_cast<float>(ZRTransferFiles::fileSize(item->mSourcePath));
    return item;
}

ZRVideoTransferItem::~ZRVideoTransferItem() {
    // stopUploads() tells no observer, which matters here: tell() needs shared_from_this(), and
    // that throws during destruction.
    stopUploads();
    if (mUpdatingRequest) mUpdatingRequest->setDelegate(nullptr);
}

void ZRVideoTransferItem::tell(ZRTransferObservers::Method method) {
    // The item stays alive while its observers hear of it, whatever they do with it.
    auto self = shared_from_this();
    mDelegates.call(method, self);
}

void ZRVideoTransferItem::attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) {
    mDelegates.attach(observer);
}

void ZRVideoTransferItem::detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) {
    mDelegates.detach(observer);
}

void ZRVideoTransferItem::setSnapshot(const ZRPicture& picture, std::uint32_t frame) {
    setSnapshot(std::dynamic_pointer_cast<const pf::UIImage>(picture.image), static_cast<std::int32_t>(frame));
}

void ZRVideoTransferItem::setSnapshot(const pf::UIImageRef& image, std::int32_t frame) {
    // Only the picture object is compared: the same picture with another frame number returns here
    // and mFrame keeps its value.
    if (image == mSnapshot) return;
    mSnapshot = image;
    mFrame = frame;
    // The name depends on the movie's key and the frame alone, so another picture for the same
    // frame replaces the file under the same name.
    const std::string name = mUniqueName + snapshotSuffix(frame);
    const std::string directory = transferCacheDirectory();
    if (!pf::FileUtil::isDirectory(directory)) pf::FileUtil::createDirectories(directory);
    const std::string path = directory + "/" + name;
    // If the JPEG cannot be written, name, path, size and upload flag stay those of the earlier
    // snapshot, though the picture in memory is the new one.
    if (auto size = ZRTransferFiles::writeJPEG(image, path)) {
        // A snapshot under another name than the one in the bucket has yet to go up.
        if (name != mSnapshotName) mSnapshotUploaded = false;
        mSnapshotName = name;
        mSnapshotPath = path;
        mSnapshotSize = static_cast<float>(*size);
    }
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
}

// Reads the picture from disk on first need and keeps it. The result is null when there is no
// file, as for a restored item whose snapshot was uploaded and then removed.
pf::UIImageRef ZRVideoTransferItem::snapshot() const {
    if (!mSnapshot && !mSnapshotPath.empty() && pf::FileUtil::isRegularFile(mSnapshotPath))
        mSnapshot = pf::UIImage::imageWithContentsOfFile(mSnapshotPath);
    return mSnapshot;
}

std::shared_ptr<CirroSimpleUploader> ZRVideoTransferItem::newUploader() {
    auto uploader = CirroSimpleUploader::initWithBucket(mBucketName);
    // The delegate is set before the caller starts the upload, because a failure can be reported
    // from within uploadFile().
    uploader->setDelegate(shared_from_this());
    return uploader;
}

// Starts whichever of the two uploads is neither running nor done. The result speaks for the
// movie: true when no movie upload was running on entry and no upload failed at once.
bool ZRVideoTransferItem::startUploadingFile() {
    auto self = shared_from_this();
    // An upload that fails at once (its file went away) has already failed the item: nothing more starts.
    const unsigned failures = mFailures;
    // Both files up already: the observers hear it once.
    bool toldUploaded = false;
    bool moviePart = false;
    if (!mVideoUploader) {
        moviePart = true;
        if (mState < kStateUploaded) {
            // A movie that went up has had its file removed by uploadSucceededHash(), so a retry
            // after a failed snapshot skips it and sends the picture alone.
            if (pf::FileUtil::isRegularFile(mSourcePath)) {
                mVideoUploader = newUploader();
                mVideoUploader->uploadFile(mSourcePath, mVideoName, nullptr);
                // The failure has already stopped the uploads and told the observers; going on
                // would start the snapshot and set the state back to uploading.
                if (mFailures != failures) return false;
                tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
            }
        } else if (mSnapshotUploaded) {
            toldUploaded = true;
            tell(&ZRVideoTransferItemDelegate::transferItemDidUploadFile);
        }
    }
    if (!mSnapshotUploader) {
        if (!mSnapshotUploaded && !mSnapshotPath.empty() && pf::FileUtil::isRegularFile(mSnapshotPath)) {
            mSnapshotUploader = newUploader();
            mSnapshotUploader->uploadFile(mSnapshotPath, mSnapshotName, nullptr);
            if (mFailures != failures) return false;
        } else if (mSnapshotUploaded && mVideoUploaded && !toldUploaded) {
            tell(&ZRVideoTransferItemDelegate::transferItemDidUploadFile);
        }
    }
    // While the movie is running, a second call can still start the upload of a snapshot chosen in
    // the meantime; it returns false and leaves state and failure text alone.
    if (!moviePart) return false;
    mState = kStateUploading;
    mFailureText.reset();
    // Neither part may have found a file to send, and then no callback would ever end the
    // uploading state.
    failIfStalled();
    return true;
}

// Fails an item that is marked as uploading while no uploader is left and a file is still not up,
// for example when the movie has arrived but no snapshot was ever made. While the other upload
// runs it does nothing.
void ZRVideoTransferItem::failIfStalled() {
    if (mState != kStateUploading || mVideoUploader || mSnapshotUploader) return;
    if (mVideoUploaded && mSnapshotUploaded) return;
    fail(kStateUploadFailed, pf::localizedString("REQUEST_FAILED"));
}

// The reason and the alert flag are stored before the observers hear of the failure, so they can
// read both in the callback.
void ZRVideoTransferItem::fail(std::int32_t state, std::string why, bool alerted) {
    mState = state;
    mFailureText = std::move(why);
    mFailureAlerted = alerted;
    tell(&ZRVideoTransferItemDelegate::transferItemDidFail);
}

void ZRVideoTransferItem::stopUploads() {
    // Pointers to the members, so that reset() empties the members themselves and not copies.
    for (auto* uploader : {&mVideoUploader, &mSnapshotUploader}) {
        if (!*uploader) continue;
        (*uploader)->setDelegate(nullptr);
        (*uploader)->cancel();
        // The delegate was cleared before cancel(), so a cancelled upload cannot come back as a
        // failure of the item. The empty pointer lets startUploadingFile() begin anew.
        uploader->reset();
    }
}

void ZRVideoTransferItem::uploadProgressUpdatedPercent(const std::string& key, float percent) {
    if (key == mVideoName)
        mVideoProgress = percent;
    else
        mSnapshotProgress = percent;
    // Each file counts by its size: a movie of 900 bytes at 0.5 and a snapshot of 100 at 1.0 give
    // (100 + 450) / 1000 = 0.55.
    const float total = mVideoSize + mSnapshotSize;
    // A restored item whose movie is gone has no sizes at all.
    const float progress = total > 0 ? (mSnapshotSize * mSnapshotProgress + mVideoSize * mVideoProgress) / total : 0;
    mProgress = std::clamp(progress, 0.0f, 1.0f);
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
}

void ZRVideoTransferItem::uploadSucceededHash(const std::string& key, const std::string& /*hash*/) {
    // Keeps the item alive while its uploader is released and the observers react.
    auto self = shared_from_this();
    if (key == mVideoName) {
        mVideoUploader.reset();
        // The local copy is removed once the bucket has the file; mVideoUploaded then records that
        // it need not be sent.
        if (pf::FileUtil::exists(mSourcePath)) pf::FileUtil::remove(mSourcePath);
        mVideoUploaded = true;
    } else {
        mSnapshotUploader.reset();
        if (!mSnapshotPath.empty() && pf::FileUtil::exists(mSnapshotPath)) pf::FileUtil::remove(mSnapshotPath);
        mSnapshotUploaded = true;
    }
    // The first of the two files to arrive falls through to failIfStalled(), which leaves the item
    // alone as long as the other is still under way.
    if (mVideoUploaded && mSnapshotUploaded) {
        mProgress = 1.0f;
        mState = kStateUploaded;
        tell(&ZRVideoTransferItemDelegate::transferItemDidUploadFile);
        return;
    }
    failIfStalled();
}

void ZRVideoTransferItem::uploadFailedError(const std::string& /*key*/, const std::shared_ptr<pf::Error>& error) {
    auto self = shared_from_this();
    // Counted before anything else, so that a startUploadingFile() still on the stack sees the
    // failure.
    ++mFailures;
    // One failed file stops the other as well. The uploaded flags stay, so a file already in the
    // bucket is not sent again.
    stopUploads();
    fail(kStateUploadFailed, failureTextForUploadError(error));
}

bool ZRVideoTransferItem::startUploadingRecord() {
    // A request stays in mUpdatingRequest until its answer, so a second start returns false and
    // cannot publish the video twice.
    if (mUpdatingRequest) return false;
    const std::string base = pf::Bundle::main()->infoString(ZRChatServices::kPublicBucketBaseKey);
    mUpdatingRequest = ZRPacketUploadVideoSend::create();
    mUpdatingRequest->setDelegate(shared_from_this());
    mUpdatingRequest->setVideoTitle(mTitle);
    // The address is the bucket's base followed directly by the object key, so the base has to
    // bring its own separator.
    mUpdatingRequest->setVideoUrl(base + mVideoName);
    mUpdatingRequest->setSnapshotUrl(base + mSnapshotName);
    mUpdatingRequest->setVideoFrame(mFrame);
    NFNetworkCenter::sharedCenter()->sendPacket(mUpdatingRequest);
    return true;
}

// Before kStateUploaded the files are sent, from there up to kStateRecordFailed only the record,
// and a finished item returns false.
bool ZRVideoTransferItem::startUploading() {
    if (mState < kStateUploaded) return startUploadingFile();
    if (mState <= kStateRecordFailed) return startUploadingRecord();
    return false;
}

// Unlike fail(), this leaves the failure text as it is and reports an update, not a failure.
void ZRVideoTransferItem::setSubmitFailed() {
    mState = kStateRecordFailed;
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
}

void ZRVideoTransferItem::close() {
    tell(&ZRVideoTransferItemDelegate::transferItemDidClose);
}

// Orders by creation time: -1 when this item is the older one, 0 for equal times.
int ZRVideoTransferItem::compare(const ZRVideoTransferItem& other) const {
    if (mCreatedTime < other.mCreatedTime) return -1;
    if (mCreatedTime > other.mCreatedTime) return 1;
    return 0;
}

std::shared_ptr<pf::Dictionary> ZRVideoTransferItem::dictionary() const {
    auto d = pf::MutableDictionary::create();
    if (mTitle) d->setObject(pf::str(*mTitle), kTitleKey);
    d->setObject(pf::str(mVideoName), kFileNameKey);
    if (!mSnapshotName.empty()) d->setObject(pf::str(mSnapshotName), kSnapshotNameKey);
    d->setObject(pf::str(mBucketName), kBucketNameKey);
    if (!mSnsTypes.empty()) {
        auto types = pf::MutableArray::create();
        for (const auto& type : mSnsTypes)
            types->addObject(pf::str(type));
        d->setObject(types, kSnsTypesKey);
    }
    // The state is folded on writing, while the two flags below keep which file is already up, so
    // a restored item sends only what is missing.
    d->setObject(pf::num(persistedState(mState)), kStateKey);
    d->setObject(pf::boolean(mVideoUploaded), kVideoUploadedKey);
    d->setObject(pf::boolean(mSnapshotUploaded), kSnapshotUploadedKey);
    d->setObject(pf::num(mCreatedTime), kCreatedTimeKey);
    if (isFailed() && mFailureText) d->setObject(pf::str(*mFailureText), kFailureTextKey);
    return d;
}

void ZRVideoTransferItem::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                   const std::shared_ptr<ZRPacketRecvBase>& response) {
    // Only the answer to the current request counts; any other packet is ignored.
    if (!packet || packet != mUpdatingRequest) return;
    auto self = shared_from_this();
    // Status 0 means accepted. A missing response takes the refusal path together with the other
    // statuses.
    if (response && response->status() == 0)
        recordAccepted(response);
    else
        recordRefused(response);
}

void ZRVideoTransferItem::recordRefused(const std::shared_ptr<ZRPacketRecvBase>& response) {
    // The server's own words are shown in an alert that stays until OK; without them (no connection, no answer, a
    // refusal without text) the item says nothing itself and the queue's owner tells the person. The row keeps why.
    const auto text = ZRResponseText(response);
    const bool alerted = text && !text->empty();
    if (alerted)
        if (auto alerts = ZRCoreServices::alertPresenter())
            alerts->showAlert(*text, std::string(), pf::localizedString("OK"));
    KXAPI::reportMovieState(kRefusedMovieState);
    // Released before fail(), so that an observer that retries from its callback is not turned
    // away by startUploadingRecord().
    mUpdatingRequest.reset();
    fail(kStateRecordFailed, ZRFailureText(response), alerted);
}

void ZRVideoTransferItem::recordAccepted(const std::shared_ptr<ZRPacketRecvBase>& response) {
    // The user, the client, its list and the share service may each be absent; the item still
    // finishes without them.
    if (auto user = ZRCoreServices::currentUser()) user->increaseActivityCount();
    // The own centre's list outlives its screen: it asks for its first page again, which holds the new video.
    if (auto client = ZRCoreServices::client())
        if (const auto& ownVideos = client->currentUserCenterModel()) ownVideos->loadFirstPage();
    // The id and the frame picture are kept for every published video: the feed's row shares them later.
    if (auto reply = std::dynamic_pointer_cast<ZRPacketUploadVideoRecv>(response)) mMovieId = reply->movieId();
    // The address is read from the request, which is why mUpdatingRequest is released only at the
    // end.
    const auto& videoUrl = mUpdatingRequest->videoUrl();
    if (videoUrl) {
        // The picture is a square as wide as the screen in pixels, up to kMaxShareSide: a width of
        // 375 at scale 2 asks for 750 by 750 if the limit allows it.
        const auto width = static_cast<unsigned>(static_cast<int>(gScreenBounds.size.width));
        const unsigned side = std::min(kMaxShareSide, static_cast<unsigned>(width * gScreenScale));
        mSnapshotUrl =
            pf::stringWithFormat("%@?vframe/png/offset/%d/w/%u/h/%u", *videoUrl, mFrame, side, side) + "/img.jpg";
    }
    // Sharing happens only for chosen platforms. Its callbacks are empty, so its outcome does not
    // change the item: the video is already published.
    if (!mSnsTypes.empty()) {
        ZRShareContent content;
        content.title = mTitle;
        content.description =
            pf::stringWithFormat(pf::localizedString("SHARE_MY_VIDEO").c_str(), mTitle.value_or(std::string()));
        content.url = ZRShareLink::linkForMovieId(mMovieId);
        // Without a picture in memory or on disk the share goes out with no thumbnail.
        if (auto picture = snapshot())
            content.thumbnail =
                UIImage_Resizing::imageByScalingToSize(picture, pf::CGSizeMake(kThumbnailSide, kThumbnailSide));
        content.imageUrl = mSnapshotUrl;
        if (auto share = ZRShareInterface::shared())
            share->shareToCommunitiesWithPlatforms(
                mSnsTypes, content, [] {}, [](int, const std::string&) {}, [] {});
    }
    // State, text and request are settled before the observers hear of the end, so they see a
    // finished item with no request pending.
    mState = kStateFinished;
    mFailureText.reset();
    mUpdatingRequest.reset();
    tell(&ZRVideoTransferItemDelegate::transferItemDidFinishUploading);
}

/*
 * Moves a file into the signed-in user's transfer directory, uploads it and passes the progress
 * and the outcome to the attached observers. An item comes either from a path, which moves the
 * file, or from a dictionary, which only rebuilds the path from the stored name; dictionary()
 * writes what the second way reads. startUploadingFile() makes the item the uploader's delegate,
 * and the callbacks update the item's fields before tell() spreads the news. A non-null mUploader
 * marks a running upload, so both outcomes release it first.
 */
#include "media/transfer/ZRTransferItem.h"

#include "media/transfer/CirroSimpleUploader.h"
#include "media/transfer/ZRPlistReader.h"
#include "media/transfer/ZRTransferFiles.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "widgets/util/UtilFunctions.h"

#include <cstdio>

using Keys = ZRVideoTransferItem;

std::string ZRTransferItem::transferDirectory() {
    // The longest tail fits: 9 characters for "/Library/", 10 for the largest 32-bit id and 20 for
    // the rest make 39, plus the terminator.
    char tail[48];
    std::snprintf(tail, sizeof tail, "/Library/%lu/ZRTransferingCaches",
                  static_cast<unsigned long>(ZRTransferFiles::signedInUserId()));
    return pf::Paths::homeDirectory() + tail;
}

std::shared_ptr<ZRTransferItem> ZRTransferItem::initPublicWithPath(const std::string& path) {
    return initWithPath(path, false);
}

std::shared_ptr<ZRTransferItem> ZRTransferItem::initPrivateWithPath(const std::string& path) {
    return initWithPath(path, true);
}

std::shared_ptr<ZRTransferItem> ZRTransferItem::initWithPath(const std::string& path, bool isPrivate) {
    auto item = std::shared_ptr<ZRTransferItem>(new ZRTransferItem());
    item->mFileName = newUserBoundObjectKey() + "." + ZRTransferFiles::pathExtension(path);
    const std::string directory = transferDirectory();
    if (!pf::FileUtil::isDirectory(directory)) pf::FileUtil::createDirectories(directory);
    const std::string destination = directory + "/" + item->mFileName;
    // The move is the last of the checks, so a refusal leaves the source in place; the directory
    // has to exist by now.
    if (path.empty() || !pf::FileUtil::isRegularFile(path) || !pf::FileUtil::move(path, destination)) return nullptr;
    item->mSourcePath = destination;
    item->mPrivate = isPrivate;
    item->mBucketName = isPrivate ? CirroSimpleUploader::kPrivateBucket : CirroSimpleUploader::kPublicBucket;
    item->mCreatedTime = ZRTransferFiles::currentUnixTime();
    return item;
}

std::shared_ptr<ZRTransferItem> ZRTransferItem::initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    if (!dictionary) return nullptr;
    ZRPlistReader reader(dictionary);
    auto fileName = reader.text(Keys::kFileNameKey);
    auto title = reader.text(Keys::kTitleKey);
    auto snapshotName = reader.text(Keys::kSnapshotNameKey);
    auto bucket = reader.text(Keys::kBucketNameKey);
    auto snsTypes = reader.texts(Keys::kSnsTypesKey);
    auto state = reader.integer(Keys::kStateKey);
    auto createdTime = reader.real(Keys::kCreatedTimeKey);
    // The name is joined to the transfer directory below, so one with a "/", such as "../a.mp4",
    // is refused: it could lead out of that directory.
    if (!reader.valid() || !fileName || fileName->empty() || fileName->find('/') != std::string::npos ||
        (snapshotName && snapshotName->find('/') != std::string::npos))
        return nullptr;
    // A state outside 0 to 5 refuses the whole dictionary; the check also makes the narrowing cast
    // below lossless.
    if (state && (*state < kStateNew || *state > kStateFinished)) return nullptr;

    auto item = std::shared_ptr<ZRTransferItem>(new ZRTransferItem());
    item->mTitle = title;
    item->mFileName = *fileName;
    item->mSnapshotName = snapshotName.value_or(std::string());
    item->mBucketName = bucket.value_or(std::string());
    // The dictionary has no key for privacy, so it is derived from the bucket's name.
    item->mPrivate = item->mBucketName == CirroSimpleUploader::kPrivateBucket;
    item->mSnsTypes = snsTypes.value_or(std::vector<std::string>());
    item->mState = ZRVideoTransferItem::persistedState(static_cast<std::int32_t>(state.value_or(kStateNew)));
    item->mCreatedTime = createdTime.value_or(0);
    const std::string directory = transferDirectory();
    item->mSourcePath = directory + "/" + item->mFileName;
    if (!item->mSnapshotName.empty()) {
        const std::string snapshotPath = directory + "/" + item->mSnapshotName;
        if (pf::FileUtil::isRegularFile(snapshotPath))
            item->mSnapshot = pf::UIImage::imageWithContentsOfFile(snapshotPath);
    }
    return item;
}

ZRTransferItem::~ZRTransferItem() {
    // An uploader that outlives the item must not report to it.
    if (mUploader) mUploader->setDelegate(nullptr);
}

void ZRTransferItem::tell(ZRTransferObservers::Method method) {
    // Needs an item owned by a shared_ptr, which the factories ensure; the destructor must not
    // come here, as shared_from_this() throws by then.
    auto self = shared_from_this();
    mDelegates.call(method, self);
}

void ZRTransferItem::attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) {
    mDelegates.attach(observer);
}

void ZRTransferItem::detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& observer) {
    mDelegates.detach(observer);
}

void ZRTransferItem::setSnapshot(const ZRPicture& picture, std::uint32_t /*frame*/) {
    // An image of another type becomes null, which changes nothing while there is no snapshot.
    setSnapshot(std::dynamic_pointer_cast<const pf::UIImage>(picture.image));
}

void ZRTransferItem::setSnapshot(const pf::UIImageRef& image) {
    // Compares the object and not the pixels: an equal picture in another object is written again.
    if (image == mSnapshot) return;
    mSnapshot = image;
    const std::string name = newUserBoundObjectKey() + ".png";
    // The name changes only once the PNG is on disk, so dictionary() never names a picture that
    // failed to be written.
    if (ZRTransferFiles::writePNG(image, transferDirectory() + "/" + name)) mSnapshotName = name;
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
}

bool ZRTransferItem::startUploadingFile() {
    if (mUploader) {
        tell(&ZRVideoTransferItemDelegate::transferItemDidFail);
        return false;
    }
    // States 3 to 5 have the file in the bucket, so only the news is repeated. A failed upload is
    // 2 and passes on to a new attempt.
    if (mState >= kStateUploaded) {
        tell(&ZRVideoTransferItemDelegate::transferItemDidUploadFile);
        return true;
    }
    if (!pf::FileUtil::isRegularFile(mSourcePath)) return true;
    // Set before uploadFile(), so that an outcome reported from within that call is not
    // overwritten.
    mState = kStateUploading;
    // Also a private item goes to the public bucket.
    mUploader = CirroSimpleUploader::initForPublic();
    mUploader->setDelegate(shared_from_this());
    mUploader->uploadFile(mSourcePath, mFileName, nullptr);
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
    return true;
}

void ZRTransferItem::uploadProgressUpdatedPercent(const std::string& /*key*/, float percent) {
    mPercent = percent;
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
}

void ZRTransferItem::uploadSucceededHash(const std::string& /*key*/, const std::string& /*hash*/) {
    // Holds the item until the method returns, even if releasing the uploader or an observer's
    // reaction drops the last other reference.
    auto self = shared_from_this();
    mUploader.reset();
    if (pf::FileUtil::exists(mSourcePath)) pf::FileUtil::remove(mSourcePath);
    mState = kStateUploaded;
    mPercent = 1.0f;
    tell(&ZRVideoTransferItemDelegate::transferItemDidUploadFile);
}

void ZRTransferItem::uploadFailedError(const std::string& /*key*/, const std::shared_ptr<pf::Error>& /*error*/) {
    auto self = shared_from_this();
    mUploader.reset();
    mState = kStateUploadFailed;
    tell(&ZRVideoTransferItemDelegate::transferItemDidFail);
}

void ZRTransferItem::setSubmitFailed() {
    mState = kStateSubmitFailed;
    tell(&ZRVideoTransferItemDelegate::transferItemDidUpdate);
}

void ZRTransferItem::close() {
    tell(&ZRVideoTransferItemDelegate::transferItemDidClose);
}

// Orders by creation time, older first: 100 against 200 gives -1, equal times give 0.
int ZRTransferItem::compare(const ZRTransferItem& other) const {
    if (mCreatedTime < other.mCreatedTime) return -1;
    if (mCreatedTime > other.mCreatedTime) return 1;
    return 0;
}

std::shared_ptr<pf::Dictionary> ZRTransferItem::dictionary() const {
    auto d = pf::MutableDictionary::create();
    if (mTitle) d->setObject(pf::str(*mTitle), Keys::kTitleKey);
    d->setObject(pf::str(mFileName), Keys::kFileNameKey);
    if (!mSnapshotName.empty()) d->setObject(pf::str(mSnapshotName), Keys::kSnapshotNameKey);
    d->setObject(pf::str(mBucketName), Keys::kBucketNameKey);
    if (!mSnsTypes.empty()) {
        auto types = pf::MutableArray::create();
        for (const auto& type : mSnsTypes)
            types->addObject(pf::str(type));
        d->setObject(types, Keys::kSnsTypesKey);
    }
    // Stored in the folded form, since a running upload does not survive in a dictionary;
    // initWithDictionary() folds again on reading.
    d->setObject(pf::num(ZRVideoTransferItem::persistedState(mState)), Keys::kStateKey);
    d->setObject(pf::num(mCreatedTime), Keys::kCreatedTimeKey);
    return d;
}

/*
 * Offers the library's asynchronous operations on top of PhotoLibraryStore. An operation first
 * checks the process-wide authorization status, and the lookups and album creation then check
 * whether they have been set to fail; only after that is the store read or updated. Results and
 * errors reach the caller's blocks through answer(), on the main thread, and an empty block is
 * tolerated. Successful changes post the library notification before the completion is handed
 * over. The status and the failure bits are shared by all instances and are atomic, so they may be
 * set from another thread.
 */
#include "platform/av/core/library/ALAssetsLibrary.h"

#include <atomic>

#include "platform/av/core/AVAsset.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/ImageCodec.h"

namespace pf {
namespace {

std::atomic<ALAuthorizationStatus> gStatus{ALAuthorizationStatusAuthorized};
// One bit per ALAssetsLibrary::Call.
std::atomic<unsigned> gFailingCalls{0};

// A call with enumerator value 2 gets mask 4, so the enumerator values must stay below the number
// of bits in an unsigned.
unsigned bitOf(ALAssetsLibrary::Call call) {
    return 1u << static_cast<unsigned>(call);
}

std::string resolve(const std::string& url) {
    return PhotoLibraryStore::resolveURL(url);
}

std::shared_ptr<Error> libraryError(long code, const std::string& text) {
    return Error::createWithDescription(ALErrorDomain, code, text);
}

// Only these two statuses block access; any other status lets an operation go on.
bool denied() {
    auto status = gStatus.load();
    return status == ALAuthorizationStatusDenied || status == ALAuthorizationStatusRestricted;
}

// Answers on the main run loop.
void answer(std::function<void()> fn) {
    performOnMainThread(std::move(fn), false);
}

// The block and the error are captured by value because the answer may run after the caller has
// returned.
void answerFailure(const ALAssetsLibrary::FailureBlock& failureBlock, std::shared_ptr<Error> error) {
    answer([failureBlock, error] {
        if (failureBlock) {
            failureBlock(error);
        }
    });
}

void answerDenied(const ALAssetsLibrary::FailureBlock& failureBlock) {
    answerFailure(failureBlock, libraryError(ALAssetsLibraryAccessUserDeniedError, "User denied access"));
}

// Answers the failure of a call made to fail; false when the call is to go on.
bool answeredAsFailing(ALAssetsLibrary::Call call, const ALAssetsLibrary::FailureBlock& failureBlock) {
    // When this function returns true the failure has already been handed over, so the caller must
    // return without answering again.
    if (!ALAssetsLibrary::isCallFailing(call)) {
        return false;
    }
    if (call == ALAssetsLibrary::Call::AlbumCreation) {
        answerFailure(failureBlock, libraryError(ALAssetsLibraryWriteFailedError, "Write failed"));
    } else {
        answerFailure(failureBlock, libraryError(ALAssetsLibraryUnknownError, "The library could not be read"));
    }
    return true;
}

} // namespace

std::shared_ptr<ALAssetsLibrary> ALAssetsLibrary::create() {
    // Installed here, so asset URLs can be resolved by the media classes once a library has been
    // created; repeating it sets the same function.
    setAssetURLResolver(&resolve);
    return std::shared_ptr<ALAssetsLibrary>(new ALAssetsLibrary());
}

ALAuthorizationStatus ALAssetsLibrary::authorizationStatus() {
    return gStatus.load();
}

void ALAssetsLibrary::setAuthorizationStatus(ALAuthorizationStatus status) {
    gStatus.store(status);
}

void ALAssetsLibrary::setCallFailing(Call call, bool failing) {
    if (failing) {
        // The atomic or and and change one bit in a single step, so toggling two calls at the same
        // time loses neither.
        gFailingCalls.fetch_or(bitOf(call));
    } else {
        gFailingCalls.fetch_and(~bitOf(call));
    }
}

bool ALAssetsLibrary::isCallFailing(Call call) {
    return (gFailingCalls.load() & bitOf(call)) != 0;
}

void ALAssetsLibrary::postLibraryChanged() {
    NotificationCenter::defaultCenter().postNotificationOnMainQueue(ALAssetsLibraryChangedNotification);
}

void ALAssetsLibrary::enumerateGroupsWithTypes(ALAssetsGroupType types, GroupsBlock enumerationBlock,
                                               FailureBlock failureBlock) {
    if (denied()) {
        answerDenied(failureBlock);
        return;
    }
    if (answeredAsFailing(Call::GroupEnumeration, failureBlock)) {
        return;
    }
    // The matching albums are gathered before the answer is queued, so the list is as it was at
    // the call. Each group keeps only its album ID and reads its contents when used.
    std::vector<std::shared_ptr<ALAssetsGroup>> groups;
    for (const auto& album : PhotoLibraryStore::load().albums) {
        // Album types are bit values, so several can be asked for at once; a mask of 0 matches
        // nothing and yields just the closing call.
        if ((static_cast<unsigned>(album.type) & types) != 0) {
            groups.push_back(std::make_shared<ALAssetsGroup>(album.id));
        }
    }
    answer([groups, enumerationBlock] {
        if (!enumerationBlock) {
            return;
        }
        bool stop = false;
        for (const auto& group : groups) {
            enumerationBlock(group, &stop);
            // Stopping skips the remaining groups but still leads to the closing null call, unlike
            // the asset enumeration in ALAssetsGroup.
            if (stop) {
                break;
            }
        }
        // The enumeration always ends with a call without a group.
        enumerationBlock(nullptr, &stop);
    });
}

void ALAssetsLibrary::assetForURL(const std::shared_ptr<URL>& assetURL, AssetBlock resultBlock,
                                  FailureBlock failureBlock) {
    if (denied()) {
        answerDenied(failureBlock);
        return;
    }
    if (answeredAsFailing(Call::AssetLookup, failureBlock)) {
        return;
    }
    // Stays null for a null URL or an unknown ID. That is not an error: the result block is called
    // with a null asset, and the failure block is left for denied or failing calls.
    std::shared_ptr<ALAsset> asset;
    if (assetURL) {
        auto index = PhotoLibraryStore::load();
        if (const auto* record = index.asset(PhotoLibraryStore::idOfURL(assetURL->absoluteString()))) {
            asset = std::make_shared<ALAsset>(*record);
        }
    }
    answer([asset, resultBlock] {
        if (resultBlock) {
            resultBlock(asset);
        }
    });
}

void ALAssetsLibrary::addAssetsGroupAlbumWithName(const std::string& name, GroupBlock resultBlock,
                                                  FailureBlock failureBlock) {
    // Denial is tested first so that it outranks a simulated failure and is reported with its own
    // error code below.
    if (!denied() && answeredAsFailing(Call::AlbumCreation, failureBlock)) {
        return;
    }
    // Three outcomes are told apart by created and ok: both true means a new album, created alone
    // means the index could not be saved, and neither, with access granted, means the name was
    // taken.
    std::shared_ptr<ALAssetsGroup> group;
    bool created = false;
    bool ok = !denied() && PhotoLibraryStore::update([&](PhotoLibraryStore::Index& index) {
        for (const auto& album : index.albums) {
            // The name is compared exactly with every album, Saved Photos included.
            if (album.name == name) {
                return false; // exists: a nil group, nothing written
            }
        }
        PhotoLibraryStore::Album album{Uuid::randomString(), name, PhotoLibraryStore::kTypeAlbum, {}};
        index.albums.push_back(album);
        group = std::make_shared<ALAssetsGroup>(album.id);
        created = true;
        return true;
    });
    // The lambda sets created before the store saves, so this pair of values can only come from a
    // failed save. The group built there must not be handed out, since its album was not stored.
    if (created && !ok) {
        answer([failureBlock] {
            if (failureBlock) {
                failureBlock(libraryError(ALAssetsLibraryWriteFailedError, "Write failed"));
            }
        });
        return;
    }
    if (denied()) {
        answerDenied(failureBlock);
        return;
    }
    if (created) {
        postLibraryChanged();
    }
    answer([group, resultBlock] {
        if (resultBlock) {
            resultBlock(group);
        }
    });
}

bool ALAssetsLibrary::videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::shared_ptr<URL>& videoPathURL) const {
    if (!videoPathURL) {
        return false;
    }
    auto backend = MediaBackend::shared();
    std::string path = filePathOfURL(*videoPathURL);
    MediaFileInfo info;
    // The order matters: the probe fills info, which the compatibility check then reads, and a
    // missing backend or an empty path ends the test before either runs.
    return backend && !path.empty() && backend->probe(path, info, nullptr) && backend->isCompatible(info);
}

namespace {

// Files a new asset in Saved Photos and answers its URL on main; the asset file goes when the index cannot be written.
void fileInSavedPhotos(const std::optional<PhotoLibraryStore::Asset>& record,
                       const ALAssetsLibrary::WriteBlock& completionBlock) {
    std::shared_ptr<Error> error;
    std::shared_ptr<URL> assetURL;
    // An empty record, left by a failed import, skips the update and falls into the same write
    // error as a failed save.
    bool ok = record && PhotoLibraryStore::update([&](PhotoLibraryStore::Index& index) {
                  index.assets.push_back(*record);
                  for (auto& album : index.albums) {
                      if (album.type == PhotoLibraryStore::kTypeSavedPhotos) {
                          album.assetIDs.push_back(record->id);
                      }
                  }
                  return true;
              });
    if (ok) {
        assetURL = URL::create(PhotoLibraryStore::urlOf(*record));
        // Posted only once the index is saved, so observers that reload the library find the new
        // asset.
        ALAssetsLibrary::postLibraryChanged();
    } else {
        // The file was imported before the index was touched, so without this removal it would
        // stay on disk with no record pointing to it.
        if (record) {
            FileUtil::remove(PhotoLibraryStore::pathOf(*record));
        }
        error = libraryError(ALAssetsLibraryWriteFailedError, "Write failed");
    }
    answer([completionBlock, assetURL, error] {
        if (completionBlock) {
            completionBlock(assetURL, error);
        }
    });
}

// For failures found before anything is imported: the block gets a null URL with the error, and
// there is no file to clean up.
void answerError(const ALAssetsLibrary::WriteBlock& completionBlock, std::shared_ptr<Error> error) {
    answer([completionBlock, error] {
        if (completionBlock) {
            completionBlock(nullptr, error);
        }
    });
}

} // namespace

void ALAssetsLibrary::writeVideoAtPathToSavedPhotosAlbum(const std::shared_ptr<URL>& videoPathURL,
                                                         WriteBlock completionBlock) {
    if (denied()) {
        // This check also turns away a null URL, which is why the branch below can dereference it.
        answerError(completionBlock, libraryError(ALAssetsLibraryAccessUserDeniedError, "User denied access"));
    } else if (!videoAtPathIsCompatibleWithSavedPhotosAlbum(videoPathURL)) {
        answerError(completionBlock,
                    libraryError(ALAssetsLibraryWriteIncompatibleDataError, "The video is not compatible"));
    } else {
        auto asset = AVURLAsset::assetWithPath(filePathOfURL(*videoPathURL));
        // The duration is stored in the record as seconds at import, so ALAsset can report it
        // later without opening the video.
        fileInSavedPhotos(PhotoLibraryStore::importFile(asset->path(), "video", CMTimeGetSeconds(asset->duration())),
                          completionBlock);
    }
}

void ALAssetsLibrary::writeImageToSavedPhotosAlbum(const CGImageRef& imageRef, ALAssetOrientation orientation,
                                                   WriteBlock completionBlock) {
    if (denied()) {
        answerError(completionBlock, libraryError(ALAssetsLibraryAccessUserDeniedError, "User denied access"));
        return;
    }
    std::vector<uint8_t> png;
    // A null image or an orientation outside 0 to 7 leaves the PNG empty, so these cases share the
    // invalid-data answer with a failed encoding.
    if (imageRef && orientation >= ALAssetOrientationUp && orientation <= ALAssetOrientationRightMirrored) {
        png = ImageCodec::encodePNG(*imageRef);
    }
    if (png.empty()) {
        answerError(completionBlock, libraryError(ALAssetsLibraryWriteInvalidDataError, "The image is not valid"));
        return;
    }
    auto record = PhotoLibraryStore::importData(std::string(png.begin(), png.end()), "png", "photo", 0);
    // The pixels are stored unturned and the orientation goes into the record, where
    // ALAsset::picture() finds it. It has to be set before filing, because the index receives a
    // copy of the record.
    if (record) {
        record->orientation = orientation;
    }
    fileInSavedPhotos(record, completionBlock);
}

} // namespace pf

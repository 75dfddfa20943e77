/*
 * Saves media in two stages: a write into Saved Photos, then the filing of the new asset in a
 * named album. The continuation made by fileWritten links them by passing the asset's URL to
 * addAssetURL, which looks for the album, creates it if needed and leaves the filing to fileAsset.
 * Nothing is stored between calls: the library, names and completion travel in the captures of the
 * callbacks.
 */
#include "media/capture/ALAssetsLibrary+CustomPhotoAlbum.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"

namespace ALAssetsLibrary_CustomPhotoAlbum {
namespace {

using Library = std::shared_ptr<pf::ALAssetsLibrary>;

// The completion is optional, and calling an empty std::function would throw, so the outcomes are
// reported through this check.
void complete(const SaveCompletionBlock& completionBlock, const std::shared_ptr<pf::Error>& error) {
    if (completionBlock) completionBlock(error);
}

// Files the asset of the URL in the group and completes: with no error once filed, else with the look-up's error
// or a write error for an asset that is not found or that the album refuses. A null group files nothing.
void fileAsset(const Library& library, const std::shared_ptr<pf::URL>& assetURL,
               const std::shared_ptr<pf::ALAssetsGroup>& group, const SaveCompletionBlock& completionBlock) {
    library->assetForURL(
        assetURL,
        [library, group, completionBlock](const std::shared_ptr<pf::ALAsset>& asset) {
            // The group is tested first, so a null one skips addAsset and falls through to the
            // completion. The asset itself is not tested: a missing one becomes the write error
            // through addAsset's refusal.
            if (group && !group->addAsset(asset)) {
                complete(completionBlock,
                         pf::Error::createWithDescription(pf::ALErrorDomain, pf::ALAssetsLibraryWriteFailedError,
                                                          "The asset could not be added to the album"));
                return;
            }
            complete(completionBlock, nullptr);
        },
        [library, completionBlock](const std::shared_ptr<pf::Error>& error) { complete(completionBlock, error); });
}

// The write's continuation: files the new asset, or ends quietly when the write failed.
pf::ALAssetsLibrary::WriteBlock fileWritten(const Library& library, const std::string& albumName,
                                            const SaveCompletionBlock& completionBlock) {
    // Captured by value, because the caller's references may be gone by the time the write
    // answers.
    return [library, albumName, completionBlock](const std::shared_ptr<pf::URL>& assetURL,
                                                 const std::shared_ptr<pf::Error>& error) {
        // A missing URL ends the chain just as an error does, since the URL is the only handle on
        // the new asset.
        if (error || !assetURL) return;
        addAssetURL(library, assetURL, albumName, completionBlock);
    };
}

} // namespace

void saveImage(const Library& library, const pf::UIImageRef& image, const std::string& albumName,
               SaveCompletionBlock completionBlock) {
    if (!library) return;
    // A null picture is still sent, as a null bitmap with the upright orientation, and the
    // library's write decides the outcome. The cast carries the orientation's number over
    // unchanged, so both enumerations must number the orientations alike.
    library->writeImageToSavedPhotosAlbum(
        image ? image->CGImage() : nullptr,
        static_cast<pf::ALAssetOrientation>(image ? image->imageOrientation() : pf::UIImageOrientationUp),
        fileWritten(library, albumName, completionBlock));
}

void saveVideoAtPath(const Library& library, const std::string& path, const std::string& albumName,
                     SaveCompletionBlock completionBlock) {
    if (!library) return;
    library->writeVideoAtPathToSavedPhotosAlbum(pf::URL::fileURLWithPath(path),
                                                fileWritten(library, albumName, completionBlock));
}

void addAssetURL(const Library& library, const std::shared_ptr<pf::URL>& assetURL, const std::string& albumName,
                 SaveCompletionBlock completionBlock) {
    if (!library) return;
    // On the heap and shared, because the flag must outlive this function and be the same one in
    // every call of the block, even if the block is copied.
    auto albumWasFound = std::make_shared<bool>(false);
    library->enumerateGroupsWithTypes(
        pf::ALAssetsGroupAlbum,
        [library, assetURL, albumName, completionBlock, albumWasFound](const std::shared_ptr<pf::ALAssetsGroup>& group,
                                                                       bool*) {
            // The enumeration calls the block once per album and then once with a null group,
            // which marks the end.
            if (group) {
                auto name = pf::as<pf::String>(group->valueForProperty(pf::ALAssetsGroupPropertyName));
                // The names are compared byte for byte, so "Trip" and "trip" are different albums.
                // The walk goes on after a match: with two albums of the same name, fileAsset runs
                // for both, and the completion is called for each.
                if (name && name->utf8() == albumName) {
                    *albumWasFound = true;
                    fileAsset(library, assetURL, group, completionBlock);
                }
                return;
            }
            // Only the closing call gets here. After a match, fileAsset already has charge of the
            // completion, so no album is created.
            if (*albumWasFound) return;
            library->addAssetsGroupAlbumWithName(
                albumName,
                [library, assetURL, completionBlock](const std::shared_ptr<pf::ALAssetsGroup>& created) {
                    fileAsset(library, assetURL, created, completionBlock);
                },
                [library, completionBlock](const std::shared_ptr<pf::Error>& error) {
                    complete(completionBlock, error);
                });
        },
        [library, completionBlock](const std::shared_ptr<pf::Error>& error) { complete(completionBlock, error); });
}

} // namespace ALAssetsLibrary_CustomPhotoAlbum

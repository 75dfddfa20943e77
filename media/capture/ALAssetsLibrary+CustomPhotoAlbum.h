#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
class Error;
class URL;
} // namespace pf

// Saving into a named album of the photo library: the picture or movie goes into Saved Photos first, then it is
// filed in the album of that name, which is created when the library has none. The completion (on the main run
// loop) is given no error once the asset is filed, else the error that stopped it; the library object is kept
// until the last answer.
namespace ALAssetsLibrary_CustomPhotoAlbum {

using SaveCompletionBlock = std::function<void(const std::shared_ptr<pf::Error>& error)>;

// Writes the picture (its bitmap with its orientation) into Saved Photos and files it in the album. When that first
// write fails nothing more happens and the completion is not called.
void saveImage(const std::shared_ptr<pf::ALAssetsLibrary>& library, const pf::UIImageRef& image,
               const std::string& albumName, SaveCompletionBlock completionBlock);
// The same for the movie at the path.
void saveVideoAtPath(const std::shared_ptr<pf::ALAssetsLibrary>& library, const std::string& path,
                     const std::string& albumName, SaveCompletionBlock completionBlock);
// Files the asset in every album of that name; without one, creates the album and files it there. An album that
// refuses the asset (or an asset that is not found) completes with ALAssetsLibraryWriteFailedError. When the
// creation answers no album (the name is taken by a group that is not an album, such as Saved Photos) the asset is
// filed nowhere and the completion is given no error: the asset is in the library already.
void addAssetURL(const std::shared_ptr<pf::ALAssetsLibrary>& library, const std::shared_ptr<pf::URL>& assetURL,
                 const std::string& albumName, SaveCompletionBlock completionBlock);

} // namespace ALAssetsLibrary_CustomPhotoAlbum

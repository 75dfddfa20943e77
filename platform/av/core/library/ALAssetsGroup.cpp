/*
 * Answers questions about one album by its ID, loading the library index afresh in each query, so
 * a group object stays current but each call costs a load. Counting and the poster image are both
 * built on the asset enumeration and therefore follow the group's filter. Adding an asset goes
 * through the store's update and announces a change only when the album really gained something.
 */
#include "platform/av/core/library/ALAssetsGroup.h"

#include <algorithm>

#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/foundation/Literals.h"

namespace pf {

Id ALAssetsGroup::valueForProperty(const std::string& property) const {
    auto index = PhotoLibraryStore::load();
    auto* album = index.album(mAlbumID);
    // An album no longer in the index gives null for every property.
    if (album == nullptr) {
        return nullptr;
    }
    if (property == ALAssetsGroupPropertyName) {
        return str(album->name);
    }
    if (property == ALAssetsGroupPropertyType) {
        return num(static_cast<unsigned>(album->type));
    }
    if (property == ALAssetsGroupPropertyPersistentID) {
        return str(album->id);
    }
    if (property == ALAssetsGroupPropertyURL) {
        return str("assets-library://group/?id=" + album->id);
    }
    return nullptr;
}

long ALAssetsGroup::numberOfAssets() const {
    long n = 0;
    enumerateAssetsUsingBlock([&](const std::shared_ptr<ALAsset>& asset, long, bool*) {
        if (asset) {
            ++n;
        }
    });
    return n;
}

void ALAssetsGroup::enumerateAssetsUsingBlock(
    const std::function<void(const std::shared_ptr<ALAsset>&, long, bool*)>& block) const {
    auto index = PhotoLibraryStore::load();
    auto* album = index.album(mAlbumID);
    bool stop = false;
    long position = 0;
    if (album != nullptr) {
        for (const auto& id : album->assetIDs) {
            // IDs without a record are skipped, as are assets the filter refuses. The position
            // advances only for delivered assets, so indexes have no gaps: if the second of three
            // is refused, the block sees 0 and 1.
            const auto* asset = index.asset(id);
            if (asset == nullptr || !mFilter->accepts(asset->kind)) {
                continue;
            }
            block(std::make_shared<ALAsset>(*asset), position++, &stop);
            // Stopping returns at once, without the closing null call, so a block that sets stop
            // must not wait for it.
            if (stop) {
                return;
            }
        }
    }
    block(nullptr, NSNotFound, &stop);
}

CGImageRef ALAssetsGroup::posterImage() const {
    // The filtered album is walked to its end, and only the last asset's thumbnail is made.
    std::shared_ptr<ALAsset> last;
    enumerateAssetsUsingBlock([&](const std::shared_ptr<ALAsset>& asset, long, bool*) {
        if (asset) {
            last = asset;
        }
    });
    return last ? last->thumbnail() : nullptr;
}

bool ALAssetsGroup::isEditable() const {
    auto index = PhotoLibraryStore::load();
    auto* album = index.album(mAlbumID);
    return album != nullptr && album->type == PhotoLibraryStore::kTypeAlbum;
}

bool ALAssetsGroup::addAsset(const std::shared_ptr<ALAsset>& asset) {
    if (!asset) {
        return false;
    }
    bool changed = false;
    bool ok = PhotoLibraryStore::update([&](PhotoLibraryStore::Index& index) {
        auto* album = index.album(mAlbumID);
        if (album == nullptr || album->type != PhotoLibraryStore::kTypeAlbum || !index.asset(asset->record().id)) {
            return false;
        }
        // Adding an asset already in the album succeeds without a second entry, and the changed
        // flag then keeps the notification from being sent.
        if (std::find(album->assetIDs.begin(), album->assetIDs.end(), asset->record().id) == album->assetIDs.end()) {
            album->assetIDs.push_back(asset->record().id);
            changed = true;
        }
        return true;
    });
    if (ok && changed) {
        ALAssetsLibrary::postLibraryChanged();
    }
    return ok;
}

} // namespace pf

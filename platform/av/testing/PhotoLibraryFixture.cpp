/*
 * Prepares the simulated photo library by editing the store's index directly and by switching the
 * library's simulated failures and authorization. These settings are reached through static calls,
 * so they aren't private to one fixture object: fixtures alive at the same time act on the same
 * state.
 */
#include "platform/av/testing/PhotoLibraryFixture.h"

#include "platform/av/core/library/PhotoLibraryStore.h"
#include "platform/foundation/Uuid.h"

namespace pf {

PhotoLibraryFixture::PhotoLibraryFixture(const std::string& root) : mPreviousRoot(PhotoLibraryStore::rootDirectory()) {
    PhotoLibraryStore::setRootDirectory(root);
}

PhotoLibraryFixture::~PhotoLibraryFixture() {
    // The calls are listed one by one, so a further kind of call that tests make fail has to be
    // added here, or its failure would outlast the fixture.
    for (auto call : {ALAssetsLibrary::Call::GroupEnumeration, ALAssetsLibrary::Call::AssetLookup,
                      ALAssetsLibrary::Call::AlbumCreation}) {
        ALAssetsLibrary::setCallFailing(call, false);
    }
    ALAssetsLibrary::setAuthorizationStatus(ALAuthorizationStatusAuthorized);
    PhotoLibraryStore::setRootDirectory("");
}

void PhotoLibraryFixture::setFailing(ALAssetsLibrary::Call call, bool failing) {
    ALAssetsLibrary::setCallFailing(call, failing);
}

void PhotoLibraryFixture::setDenied(bool denied) {
    ALAssetsLibrary::setAuthorizationStatus(denied ? ALAuthorizationStatusDenied : ALAuthorizationStatusAuthorized);
}

std::string PhotoLibraryFixture::addAlbum(const std::string& name) {
    std::string id;
    // The callback returns false when an album of that name exists and the index is untouched, and
    // true once it has added one. Either way id is filled in, so asking twice for a name gives the
    // same id.
    PhotoLibraryStore::update([&](PhotoLibraryStore::Index& index) {
        for (const auto& album : index.albums) {
            if (album.name == name) {
                id = album.id;
                return false;
            }
        }
        id = Uuid::randomString();
        index.albums.push_back(PhotoLibraryStore::Album{id, name, PhotoLibraryStore::kTypeAlbum, {}});
        return true;
    });
    return id;
}

std::string PhotoLibraryFixture::addVideo(const std::string& path, double durationSeconds, const std::string& album) {
    // Done first, in an update of its own, so the album is in the index when the update below
    // looks for its id. It stays there even if the import then fails.
    std::string albumID = album.empty() ? std::string() : addAlbum(album);
    auto record = PhotoLibraryStore::importFile(path, "video", durationSeconds);
    if (!record) {
        return {};
    }
    PhotoLibraryStore::update([&](PhotoLibraryStore::Index& index) {
        index.assets.push_back(*record);
        for (auto& a : index.albums) {
            // A single test for both cases, so an album that meets both gets the asset once.
            if (a.type == PhotoLibraryStore::kTypeSavedPhotos || a.id == albumID) {
                a.assetIDs.push_back(record->id);
            }
        }
        return true;
    });
    return PhotoLibraryStore::urlOf(*record);
}

} // namespace pf

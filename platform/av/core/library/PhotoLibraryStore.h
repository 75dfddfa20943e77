#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The simulated photo library on disk: a root directory with an atomically written "library.json" (albums and
// assets) and the asset files under "assets/". A missing or corrupt index reads as an empty library that has only
// "Saved Photos" (a corrupt index is kept aside as "library.json.corrupt" before the next write).
namespace pf {

class PhotoLibraryStore {
public:
    static constexpr int kTypeAlbum = 2;        // ALAssetsGroupAlbum
    static constexpr int kTypeSavedPhotos = 16; // ALAssetsGroupSavedPhotos
    static constexpr const char* kSavedPhotosName = "Saved Photos";

    struct Asset {
        std::string id;
        std::string ext;
        std::string kind; // "video" or "photo"
        double duration = 0;
        int orientation = 0; // photos: how the stored bitmap is turned (ALAssetOrientation)
    };
    struct Album {
        std::string id;
        std::string name;
        int type = kTypeAlbum;
        std::vector<std::string> assetIDs;
    };
    struct Index {
        std::vector<Album> albums;
        std::vector<Asset> assets;
        const Asset* asset(const std::string& id) const;
        Album* album(const std::string& id);
    };

    // The library in use: under the Library directory of the home unless set (tests point it elsewhere).
    static std::string rootDirectory();
    static void setRootDirectory(const std::string& directory);

    // Reads the index (always with Saved Photos first).
    static Index load();
    // Applies a change to the index under the store's lock and writes it back; false when the write fails.
    template <typename Change> static bool update(Change&& change) {
        std::lock_guard<std::mutex> lock(mutex());
        Index index = loadLocked();
        if (!change(index)) {
            return false;
        }
        return saveLocked(index);
    }

    // Copies a file into the library as a new asset (not yet in any album); the new asset, or nothing.
    static std::optional<Asset> importFile(const std::string& path, const std::string& kind, double duration);
    // Stores bytes as a new asset file with the given extension (not yet in any album); the new asset, or nothing.
    static std::optional<Asset> importData(const std::string& bytes, const std::string& ext, const std::string& kind,
                                           double duration);
    static std::string pathOf(const Asset& asset);
    static std::string urlOf(const Asset& asset);
    // The asset id of a library URL ("assets-library://asset/asset.mp4?id=<UUID>&ext=mp4"), or empty.
    static std::string idOfURL(const std::string& url);
    // The file of a library URL, or empty (the media classes open library URLs through this).
    static std::string resolveURL(const std::string& url);

private:
    static std::mutex& mutex();
    static Index loadLocked();
    static bool saveLocked(const Index& index);
};

} // namespace pf

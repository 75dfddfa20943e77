/*
 * Keeps a photo library as one JSON index plus a file for each asset, both under a root directory
 * that can be changed. Readers get their own copy of the index from load, while writers go through
 * update, which holds one mutex across loadLocked, the change and saveLocked so that no other
 * change in the process slips in between. Importing writes just the asset file; the caller then
 * has to add the returned Asset to the index in an update. Library URLs carry the asset's id,
 * which resolveURL looks up in the index to find the file.
 */
#include "platform/av/core/library/PhotoLibraryStore.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Uuid.h"

namespace pf {
namespace {

// Separate from the store's mutex, because indexPath asks for the root while that one is already
// held, and a std::mutex can't be locked twice by one thread.
std::mutex gRootMutex;
std::string gRoot;

std::string indexPath() {
    return PhotoLibraryStore::rootDirectory() + "/library.json";
}

// A missing value or one of another type reads as an empty string, so parse needs one check for
// both.
std::string text(const Id& value) {
    auto s = std::dynamic_pointer_cast<String>(value);
    return s ? s->utf8() : std::string();
}

double number(const Id& value) {
    auto n = std::dynamic_pointer_cast<Number>(value);
    return n ? n->doubleValue() : 0;
}

// Assets are read before albums because album entries are checked against them. On false the index
// may already hold some entries, so the caller has to discard it.
bool parse(const std::string& json, PhotoLibraryStore::Index& index) {
    auto root = std::dynamic_pointer_cast<Dictionary>(PlatformJson::JSONObjectWithData(json));
    if (!root) {
        return false;
    }
    auto albums = std::dynamic_pointer_cast<Array>(root->objectForKey("albums"));
    auto assets = std::dynamic_pointer_cast<Array>(root->objectForKey("assets"));
    if (!albums || !assets) {
        return false;
    }
    for (size_t i = 0; i < assets->count(); ++i) {
        auto a = std::dynamic_pointer_cast<Dictionary>(assets->objectAtIndex(i));
        if (!a) {
            return false;
        }
        PhotoLibraryStore::Asset asset{text(a->objectForKey("id")), text(a->objectForKey("ext")),
                                       text(a->objectForKey("kind")), number(a->objectForKey("duration")),
                                       static_cast<int>(number(a->objectForKey("orientation")))};
        // One bad asset rejects the whole index. The extension becomes part of the path in pathOf,
        // where a slash would point into another directory.
        if (asset.id.empty() || asset.ext.find('/') != std::string::npos || asset.orientation < 0 ||
            asset.orientation > 7) {
            return false;
        }
        index.assets.push_back(asset);
    }
    for (size_t i = 0; i < albums->count(); ++i) {
        auto a = std::dynamic_pointer_cast<Dictionary>(albums->objectAtIndex(i));
        if (!a) {
            return false;
        }
        PhotoLibraryStore::Album album;
        album.id = text(a->objectForKey("id"));
        album.name = text(a->objectForKey("name"));
        album.type = static_cast<int>(number(a->objectForKey("type")));
        auto ids = std::dynamic_pointer_cast<Array>(a->objectForKey("assets"));
        // Ids without an asset are dropped: with assets A and B, an album listing A, X, B loads as
        // A, B. An album without a list loads empty.
        for (size_t k = 0; ids && k < ids->count(); ++k) {
            std::string id = text(ids->objectAtIndex(k));
            if (index.asset(id) != nullptr) {
                album.assetIDs.push_back(id);
            }
        }
        if (!album.id.empty()) {
            index.albums.push_back(album);
        }
    }
    return true;
}

// Goes by type, not by name or id, so a Saved Photos album stored under another name still counts
// and no second one is added.
void ensureSavedPhotos(PhotoLibraryStore::Index& index) {
    for (const auto& album : index.albums) {
        if (album.type == PhotoLibraryStore::kTypeSavedPhotos) {
            return;
        }
    }
    PhotoLibraryStore::Album saved{
        "saved-photos", PhotoLibraryStore::kSavedPhotosName, PhotoLibraryStore::kTypeSavedPhotos, {}};
    index.albums.insert(index.albums.begin(), saved);
}

// Returns the first match, without percent-decoding. For "id=AB&ext=mp4" and key "ext", the pair
// "id=AB" fails, pos moves to 6 and "ext=mp4" gives "mp4". Including the "=" in the comparison
// keeps "id" from matching "idx=1".
std::string queryValue(const std::string& query, const std::string& key) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        std::string pair = query.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (pair.rfind(key + "=", 0) == 0) {
            return pair.substr(key.size() + 1);
        }
        if (end == std::string::npos) {
            break;
        }
        pos = end + 1;
    }
    return {};
}

} // namespace

// The pointer leads into the vector, so it is good only until assets changes or the Index goes
// away.
const PhotoLibraryStore::Asset* PhotoLibraryStore::Index::asset(const std::string& id) const {
    for (const auto& a : assets) {
        if (a.id == id) {
            return &a;
        }
    }
    return nullptr;
}

PhotoLibraryStore::Album* PhotoLibraryStore::Index::album(const std::string& id) {
    for (auto& a : albums) {
        if (a.id == id) {
            return &a;
        }
    }
    return nullptr;
}

// Allocated once and not destroyed, so code that still runs during static destruction can lock it.
std::mutex& PhotoLibraryStore::mutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

std::string PhotoLibraryStore::rootDirectory() {
    std::lock_guard<std::mutex> lock(gRootMutex);
    return gRoot.empty() ? Paths::libraryDirectory() + "/AssetsLibrary" : gRoot;
}

void PhotoLibraryStore::setRootDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(gRootMutex);
    gRoot = directory;
}

PhotoLibraryStore::Index PhotoLibraryStore::load() {
    std::lock_guard<std::mutex> lock(mutex());
    return loadLocked();
}

PhotoLibraryStore::Index PhotoLibraryStore::loadLocked() {
    Index index;
    auto json = FileUtil::readFile(indexPath());
    if (json && !parse(*json, index)) {
        // Drops whatever parse had added before it failed.
        index = Index{};
    }
    ensureSavedPhotos(index);
    return index;
}

// The caller holds the store's mutex. The JSON is built before the disk is touched, so a failure
// there leaves the old index in place.
bool PhotoLibraryStore::saveLocked(const Index& index) {
    auto albums = mutableArr();
    for (const auto& album : index.albums) {
        auto ids = mutableArr();
        for (const auto& id : album.assetIDs) {
            ids->addObject(str(id));
        }
        albums->addObject(
            dict({{"id", str(album.id)}, {"name", str(album.name)}, {"type", num(album.type)}, {"assets", ids}}));
    }
    auto assets = mutableArr();
    for (const auto& asset : index.assets) {
        assets->addObject(dict({{"id", str(asset.id)},
                                {"ext", str(asset.ext)},
                                {"kind", str(asset.kind)},
                                {"duration", num(asset.duration)},
                                {"orientation", num(asset.orientation)}}));
    }
    auto json = PlatformJson::stringWithJSONObject(dict({{"albums", albums}, {"assets", assets}}));
    if (!json || !FileUtil::createDirectories(rootDirectory())) {
        return false;
    }
    // A corrupt index is kept aside rather than overwritten.
    auto old = FileUtil::readFile(indexPath());
    // The file is parsed again because loadLocked doesn't report a corrupt index: its result looks
    // the same as for a missing one.
    Index probe;
    if (old && !parse(*old, probe)) {
        FileUtil::move(indexPath(), indexPath() + ".corrupt");
    }
    return FileUtil::writeFileAtomically(indexPath(), *json);
}

std::optional<PhotoLibraryStore::Asset> PhotoLibraryStore::importFile(const std::string& path, const std::string& kind,
                                                                      double duration) {
    auto bytes = FileUtil::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    // A dot counts only after the last slash: "/a/clip.mp4" gives "mp4", but in "/a.b/clip" the
    // dot (2) comes before the slash (4), so "mov" is used.
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    std::string ext =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot + 1) : "mov";
    return importData(*bytes, ext, kind, duration);
}

// Neither takes the store's mutex nor touches the index, so resolveURL answers empty for the new
// asset until an update has added it.
std::optional<PhotoLibraryStore::Asset> PhotoLibraryStore::importData(const std::string& bytes, const std::string& ext,
                                                                      const std::string& kind, double duration) {
    Asset asset;
    asset.id = Uuid::randomString();
    asset.ext = ext;
    asset.kind = kind;
    asset.duration = duration;
    std::string directory = rootDirectory() + "/assets";
    if (!FileUtil::createDirectories(directory) || !FileUtil::writeFileAtomically(pathOf(asset), bytes)) {
        return std::nullopt;
    }
    return asset;
}

std::string PhotoLibraryStore::pathOf(const Asset& asset) {
    return rootDirectory() + "/assets/" + asset.id + "." + asset.ext;
}

std::string PhotoLibraryStore::urlOf(const Asset& asset) {
    return "assets-library://asset/asset." + asset.ext + "?id=" + asset.id + "&ext=" + asset.ext;
}

std::string PhotoLibraryStore::idOfURL(const std::string& url) {
    const std::string prefix = "assets-library://asset/";
    if (url.rfind(prefix, 0) != 0) {
        return {};
    }
    size_t q = url.find('?');
    return q == std::string::npos ? std::string() : queryValue(url.substr(q + 1), "id");
}

// Must not be called from a change passed to update: load locks the mutex that update already
// holds. The result comes from the index alone, without checking that the file exists.
std::string PhotoLibraryStore::resolveURL(const std::string& url) {
    std::string id = idOfURL(url);
    if (id.empty()) {
        return {};
    }
    Index index = load();
    const Asset* asset = index.asset(id);
    return asset ? pathOf(*asset) : std::string();
}

} // namespace pf

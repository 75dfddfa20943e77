#pragma once
#include <string>

#include "platform/av/core/library/ALAssetsLibrary.h"

// Seeds the simulated photo library for a test (synchronously, without the main run loop), in a root directory of
// its own; the previous root comes back when the fixture goes. It also makes library calls fail; when it goes, the
// library is authorized again and no call fails.
namespace pf {

class PhotoLibraryFixture {
public:
    explicit PhotoLibraryFixture(const std::string& root);
    ~PhotoLibraryFixture();
    PhotoLibraryFixture(const PhotoLibraryFixture&) = delete;
    PhotoLibraryFixture& operator=(const PhotoLibraryFixture&) = delete;

    // Creates an album (or finds it); its persistent id.
    std::string addAlbum(const std::string& name);
    // Copies a movie into the library and Saved Photos (and into an album when named); the asset URL.
    std::string addVideo(const std::string& path, double durationSeconds, const std::string& album = "");

    // Makes the group enumeration, the asset look-up or the album creation fail (or work again).
    void setFailing(ALAssetsLibrary::Call call, bool failing);
    // A library the user denied: every call fails, the first write of a save too.
    void setDenied(bool denied);

private:
    std::string mPreviousRoot;
};

} // namespace pf

#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/av/core/AVAssetTrack.h"

namespace pf {

class URL;

// A timed piece of media: its tracks and duration.
class AVAsset : public std::enable_shared_from_this<AVAsset> {
public:
    virtual ~AVAsset() = default;
    virtual CMTime duration() const = 0;
    virtual std::vector<std::shared_ptr<AVAssetTrack>> tracks() const = 0;
    std::vector<std::shared_ptr<AVAssetTrack>> tracksWithMediaType(const std::string& mediaType) const;
    std::shared_ptr<AVAssetTrack> trackWithTrackID(int32_t trackID) const;
    // Readable when the backend opened it and it has a track.
    virtual bool isPlayable() const { return !tracks().empty(); }
    virtual bool isReadable() const { return !tracks().empty(); }
    virtual bool isExportable() const { return !tracks().empty(); }
};

// Resolves the photo library's asset URLs to files (installed by the library).
using AssetURLResolver = std::string (*)(const std::string& url);
void setAssetURLResolver(AssetURLResolver resolver);

// An asset in a file: a file URL (or path) or a photo library asset URL. Read from the file's header when made; a
// missing, unreadable or non-media file, or a URL of another scheme, gives an asset without tracks.
class AVURLAsset : public AVAsset {
public:
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const std::shared_ptr<URL>& url,
                                                       const std::shared_ptr<class Dictionary>& options = nullptr);
    static std::shared_ptr<AVURLAsset> assetWithPath(const std::string& path);

    const std::shared_ptr<pf::URL>& URL() const { return mURL; }
    // The local file, empty when the URL names none.
    const std::string& path() const { return mPath; }
    CMTime duration() const override { return mInfo.duration; }
    std::vector<std::shared_ptr<AVAssetTrack>> tracks() const override { return mTracks; }
    const MediaFileInfo& info() const { return mInfo; }
    // Why the file could not be read (empty when it was).
    const std::string& loadError() const { return mLoadError; }

private:
    AVURLAsset() = default;
    void load();

    std::shared_ptr<class URL> mURL;
    std::string mPath;
    MediaFileInfo mInfo;
    std::vector<std::shared_ptr<AVAssetTrack>> mTracks;
    std::string mLoadError;
};

// The local file path of a file URL (percent escapes decoded), or empty for any other scheme.
std::string filePathOfURL(const class URL& url);

} // namespace pf

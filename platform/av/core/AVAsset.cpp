/*
 * Finds the local file behind an asset's URL and reads its tracks once, when the asset is made.
 * Both factory methods set the URL and the path and then call load(), which probes the file
 * through the shared media backend. A failure leaves no tracks, a zero duration and a reason in
 * mLoadError.
 */
#include "platform/av/core/AVAsset.h"

#include <atomic>

#include "platform/net/URL.h"

namespace pf {
namespace {

// Atomic, so a resolver can be installed while assets are made on other threads. While it is null,
// photo library URLs give no path.
std::atomic<AssetURLResolver> gResolver{nullptr};

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow. %20 gives 2 * 16 + 0 = 32, a space; a cut-off or non-hex
        // escape is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::vector<std::shared_ptr<AVAssetTrack>> AVAsset::tracksWithMediaType(const std::string& mediaType) const {
    std::vector<std::shared_ptr<AVAssetTrack>> out;
    for (auto& track : tracks()) {
        if (track->mediaType() == mediaType) {
            out.push_back(track);
        }
    }
    return out;
}

std::shared_ptr<AVAssetTrack> AVAsset::trackWithTrackID(int32_t trackID) const {
    for (auto& track : tracks()) {
        if (track->trackID() == trackID) {
            return track;
        }
    }
    return nullptr;
}

void setAssetURLResolver(AssetURLResolver resolver) {
    gResolver.store(resolver);
}

std::string filePathOfURL(const class URL& url) {
    if (url.scheme() != "file") {
        return {};
    }
    return percentDecoded(url.path());
}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const std::shared_ptr<class URL>& url,
                                                        const std::shared_ptr<Dictionary>&) {
    auto asset = std::shared_ptr<AVURLAsset>(new AVURLAsset());
    asset->mURL = url;
    if (url) {
        if (url->scheme() == "file") {
            asset->mPath = filePathOfURL(*url);
        } else if (url->scheme() == "assets-library") {
            AssetURLResolver resolver = gResolver.load();
            if (resolver != nullptr) {
                asset->mPath = resolver(url->absoluteString());
            }
        }
    }
    // Must wait until a shared_ptr owns the asset, since load() calls shared_from_this().
    asset->load();
    return asset;
}

std::shared_ptr<AVURLAsset> AVURLAsset::assetWithPath(const std::string& path) {
    auto asset = std::shared_ptr<AVURLAsset>(new AVURLAsset());
    asset->mURL = pf::URL::create("file://" + path);
    // Taken as given, without decoding, so a '%' in the file's name stays a '%'.
    asset->mPath = path;
    asset->load();
    return asset;
}

void AVURLAsset::load() {
    mInfo.duration = kCMTimeZero;
    if (mPath.empty()) {
        mLoadError = "not a local file";
        return;
    }
    auto backend = MediaBackend::shared();
    if (!backend) {
        mLoadError = "no media backend";
        return;
    }
    // A local, so a failed probe leaves no half-filled values in mInfo.
    MediaFileInfo info;
    if (!backend->probe(mPath, info, &mLoadError)) {
        return;
    }
    mInfo = std::move(info);
    // Weak because the asset owns its tracks: a strong pointer back would keep both alive for
    // ever.
    std::weak_ptr<const AVAsset> self = shared_from_this();
    for (const auto& track : mInfo.tracks) {
        mTracks.push_back(std::make_shared<AVAssetTrack>(mPath, track, self));
    }
}

} // namespace pf

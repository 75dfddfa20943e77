/*
 * Holds a fixed choice of asset kinds, which ALAssetsGroup tests against each record as it
 * enumerates.
 */
#pragma once
#include <memory>
#include <string>

namespace pf {

// Which assets a group lists.
class ALAssetsFilter {
public:
    enum class Kind { All, Photos, Videos };
    static std::shared_ptr<ALAssetsFilter> allAssets() { return std::make_shared<ALAssetsFilter>(Kind::All); }
    static std::shared_ptr<ALAssetsFilter> allPhotos() { return std::make_shared<ALAssetsFilter>(Kind::Photos); }
    static std::shared_ptr<ALAssetsFilter> allVideos() { return std::make_shared<ALAssetsFilter>(Kind::Videos); }
    explicit ALAssetsFilter(Kind kind) : mKind(kind) {}
    Kind kind() const { return mKind; }
    // Matches the store's kind strings exactly, so a record whose kind is neither "video" nor
    // "photo" passes only under All.
    bool accepts(const std::string& assetKind) const {
        return mKind == Kind::All || (mKind == Kind::Videos ? assetKind == "video" : assetKind == "photo");
    }

private:
    Kind mKind;
};

} // namespace pf

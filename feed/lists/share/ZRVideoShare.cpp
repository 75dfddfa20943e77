#include "feed/lists/share/ZRVideoShare.h"

#include <utility>

#include "media/transfer/ZRShareLink.h"
#include "widgets/image/UIImage+Resizing.h"

std::string ZRVideoShare::linkForMovieId(std::uint32_t movieId) {
    return ZRShareLink::linkForMovieId(movieId);
}

std::optional<std::string> ZRVideoShare::imageUrlForSnapshotUrl(const std::optional<std::string>& snapshotUrl) {
    if (!snapshotUrl || snapshotUrl->empty()) {
        return std::nullopt;
    }
    // The upload keeps the picture's own address; older records give the folder the picture lies in.
    if (snapshotUrl->ends_with(kSnapshotImageSuffix)) {
        return snapshotUrl;
    }
    return *snapshotUrl + kSnapshotImageSuffix;
}

ZRShareContent ZRVideoShare::contentForMovieId(std::uint32_t movieId, std::optional<std::string> title,
                                               std::optional<std::string> description, const pf::UIImageRef& snapshot,
                                               const std::optional<std::string>& snapshotUrl) {
    ZRShareContent content;
    content.title = std::move(title);
    content.description = std::move(description);
    content.url = linkForMovieId(movieId);
    if (snapshot) {
        content.thumbnail =
            UIImage_Resizing::imageByScalingToSize(snapshot, pf::CGSizeMake(kThumbnailSide, kThumbnailSide));
    }
    content.imageUrl = imageUrlForSnapshotUrl(snapshotUrl);
    return content;
}

bool ZRVideoShare::shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                                     ZRShareInterface::CancelListener onCancel,
                                     ZRShareInterface::FailureListener onFailure,
                                     ZRShareInterface::ResultListener onResult) {
    auto share = ZRShareInterface::shared();
    if (!share) {
        return false;
    }
    share->shareWithPlatform(platform, content, kPortraitOrientations, false, std::move(onCancel), std::move(onFailure),
                             std::move(onResult));
    return true;
}

/*
 * Gathers what a video share needs and hands it to the registered share module. A caller first has
 * contentForMovieId put link, thumbnail and picture address into one content, then passes that to
 * shareWithPlatform, or to shareTellingFailure, which goes the same way but supplies a failure
 * listener that shows an alert. Nothing is kept between calls.
 */
#include "feed/lists/share/ZRVideoShare.h"

#include <utility>

#include "media/transfer/ZRShareLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIAlertView.h"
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
    // "pics/7" becomes "pics/7/img.jpg"; an address that already went through here is returned by
    // the branch above, so the suffix is not added twice.
    return *snapshotUrl + kSnapshotImageSuffix;
}

ZRShareContent ZRVideoShare::contentForMovieId(std::uint32_t movieId, std::optional<std::string> title,
                                               std::optional<std::string> description, const pf::UIImageRef& snapshot,
                                               const std::optional<std::string>& snapshotUrl) {
    ZRShareContent content;
    content.title = std::move(title);
    content.description = std::move(description);
    content.url = linkForMovieId(movieId);
    // A null snapshot leaves the thumbnail unset; the picture address is worked out separately and
    // may still be present.
    if (snapshot) {
        content.thumbnail =
            UIImage_Resizing::imageByScalingToSize(snapshot, pf::CGSizeMake(kThumbnailSide, kThumbnailSide));
    }
    content.imageUrl = imageUrlForSnapshotUrl(snapshotUrl);
    return content;
}

std::string ZRVideoShare::failureMessage(int code) {
    // The general key stands unless a case replaces it, so a code without a case, such as 1002,
    // still gives a text.
    const char* key = "SHARE_FAILED";
    switch (code) {
    case -1:
    case 1001:
        key = "SHARE_NO_NETWORK";
        break;
    case 1003:
        key = "SHARE_WEIXIN_NOT_INSTALLED";
        break;
    case 1004:
        key = "SHARE_WEIXIN_TOO_OLD";
        break;
    case 1005:
        key = "SHARE_WEIXIN_FAILED";
        break;
    case 1006:
        key = "SHARE_QQ_NOT_INSTALLED";
        break;
    case 1007:
        key = "SHARE_QQ_TOO_OLD";
        break;
    case 1008:
        key = "SHARE_QQ_FAILED";
        break;
    case 102:
        key = "SHARE_SIGN_IN_FIRST";
        break;
    default:
        break;
    }
    return pf::localizedString(key);
}

bool ZRVideoShare::shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                                     ZRShareInterface::CancelListener onCancel,
                                     ZRShareInterface::FailureListener onFailure,
                                     ZRShareInterface::ResultListener onResult) {
    // Without a module the listeners are dropped uncalled, so the caller has only the return value
    // to go by.
    auto share = ZRShareInterface::shared();
    if (!share) {
        return false;
    }
    share->shareWithPlatform(platform, content, kPortraitOrientations, false, std::move(onCancel), std::move(onFailure),
                             std::move(onResult));
    return true;
}

bool ZRVideoShare::shareTellingFailure(const std::string& platform, const ZRShareContent& content,
                                       ZRShareInterface::ResultListener onResult) {
    // The failure listener captures nothing, so it can run after the caller has gone. It uses the
    // code alone and ignores the module's own message. The alert gets an empty delegate because
    // its single button needs no answer.
    return shareWithPlatform(
        platform, content, nullptr,
        [](int code, const std::string&) {
            if (auto alert = pf::UIAlertView::createWithTitle(failureMessage(code), std::string(), {},
                                                              pf::localizedString("OK"))) {
                alert->show();
            }
        },
        std::move(onResult));
}

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/transfer/ZRShareInterface.h"
#include "platform/ui/graphics/UIImage.h"

// The share of a published video, as the activity cell and the upload row both make it: the link to the video's
// web page, the content (title, optional description, link, the snapshot as an 80 x 80 thumbnail and the address of
// the full snapshot) and the call to the share module for one platform. Main thread only.
class ZRVideoShare {
public:
    // Side of the thumbnail, in points.
    static constexpr pf::CGFloat kThumbnailSide = 80;
    // The portrait orientation mask the platform's page is shown in.
    static constexpr int kPortraitOrientations = 2;
    // What the address of an uploaded snapshot is followed by to give the picture itself.
    static constexpr const char* kSnapshotImageSuffix = "/img.jpg";

    // The link of the video's web page (see ZRShareLink).
    static std::string linkForMovieId(std::uint32_t movieId);
    // The picture's address for a snapshot address: the address followed by "/img.jpg" unless it already ends so;
    // none for no or an empty address.
    static std::optional<std::string> imageUrlForSnapshotUrl(const std::optional<std::string>& snapshotUrl);
    // The content: the title, the description when given, the link of the video, the snapshot scaled to 80 x 80
    // (none without a snapshot) and the snapshot's picture address.
    static ZRShareContent contentForMovieId(std::uint32_t movieId, std::optional<std::string> title,
                                            std::optional<std::string> description, const pf::UIImageRef& snapshot,
                                            const std::optional<std::string>& snapshotUrl);
    // Shares the content to the platform through the registered share module, through its page in portrait with
    // the status bar shown; exactly one listener is told later. False (and nothing told) when no module is
    // registered.
    // What a failed share tells the person, in the app's language: the reason for the share module's codes (-1 and
    // 1001 no network; 102 no valid login to the platform; 1003 / 1004 WeChat missing or too old, 1005 WeChat
    // failed; 1006 / 1007 QQ missing or too old, 1008 QQ failed), any other failure the general text.
    static std::string failureMessage(int code);
    static bool shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                                  ZRShareInterface::CancelListener onCancel,
                                  ZRShareInterface::FailureListener onFailure,
                                  ZRShareInterface::ResultListener onResult);
    // The share a person starts with a touch (a row's share sheet, the upload row's share bar): a failure is told in
    // an alert with failureMessage's text and one button, OK; a cancel says nothing; a result is told to onResult
    // (when given). False as shareWithPlatform.
    static bool shareTellingFailure(const std::string& platform, const ZRShareContent& content,
                                    ZRShareInterface::ResultListener onResult = nullptr);
};

#pragma once

#include "core/model/ZRRecord.h"
#include "core/services/ZRWebImageCacheInterface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}
class ZRRichTextInterface;

// One campaign theme of the campaign list: its picture, fetched through the web image cache when first asked for
// (the default picture "huodong_bg_1.jpg" until then), and its description laid out twice: a brief text of one or
// two lines (16-point, 270 wide; a longer one ends its second line with "…") and the detail text (302 wide, laid
// out on first use).
class KMCampaign : public ZRRecord, public ZRWebImageDelegate {
public:
    static constexpr const char* kDefaultPictureName = "huodong_bg_1.jpg";

    static std::shared_ptr<KMCampaign> initWithDictionary(const std::shared_ptr<pf::Dictionary>& dictionary);

    // The downloaded picture; until it arrives, asks the web cache again and answers the default picture.
    ZRPicture snapshot();
    float detailHeight();
    void webImageManagerDidFinishWithImage(const ZRPicture& image) override;

    // The default picture and its height on a screen-wide cell (0 without the picture).
    static ZRPicture defaultPicture();
    static float defaultPictureHeight();

    std::uint32_t campaignId() const { return mCampaignId; }
    const std::optional<std::string>& themeName() const { return mThemeName; }
    const std::optional<std::string>& URLString() const { return mURLString; }
    const std::optional<std::string>& content() const { return mContent; }
    const std::shared_ptr<ZRRichTextInterface>& briefText() const { return mBriefText; }
    const std::shared_ptr<ZRRichTextInterface>& detailText() const { return mDetailText; }
    float snapshotHeight() const { return mSnapshotHeight; }
    float briefHeight() const { return mBriefHeight; }

    const char* className() const override { return "KMCampaign"; }

private:
    KMCampaign() = default;
    std::uint32_t mCampaignId = 0;
    std::optional<std::string> mThemeName;
    std::optional<std::string> mURLString;
    std::optional<std::string> mContent;
    std::shared_ptr<ZRRichTextInterface> mBriefText;
    std::shared_ptr<ZRRichTextInterface> mDetailText;
    ZRPicture mSnapshot;
    float mSnapshotHeight = 0;
    float mBriefHeight = 0;
    float mDetailHeight = 0;
};

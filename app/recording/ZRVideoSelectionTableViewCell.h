#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "widgets/controls/ZRTableViewCell.h"

class ZRVideoSelectionViewController;

namespace pf {
class ALAsset;
class UIGestureRecognizer;
class UIImageView;
} // namespace pf

// A row of the video list: up to three square thumbnails (106 points, 107 apart) with white dividers between them
// and a white line below as long as the row's thumbnails. A tap on a thumbnail tells the list which video it shows.
class ZRVideoSelectionTableViewCell : public ZRTableViewCell {
public:
    static constexpr int kColumns = 3;
    static constexpr pf::CGFloat kThumbnailSide = 106;
    static constexpr pf::CGFloat kColumnStride = 107;

    // The list is told of taps; it is not retained.
    static std::shared_ptr<ZRVideoSelectionTableViewCell>
    initWithReuseIdentifier(const std::string& reuseIdentifier,
                            const std::weak_ptr<ZRVideoSelectionViewController>& viewController);

    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;

    // Shows the row's videos: the first three of the list, the thumbnails and dividers of missing ones hidden.
    void refreshWithAssetItems(const std::vector<std::shared_ptr<pf::ALAsset>>& assetItems);
    // The tap at the point (in the cell): the first visible thumbnail under it is reported to the list with the
    // URL of its video's file; elsewhere nothing happens.
    void selectVideoAtPoint(pf::CGPoint point);

    const std::vector<std::shared_ptr<pf::ALAsset>>& assetItems() const { return mAssetItems; }
    pf::UIImageView* thumbnailView(int index) const;
    // 0 and 1: the dividers after the first and the second thumbnail; 2: the bottom line.
    pf::UIView* lineView(int index) const;

    const char* className() const override { return "ZRVideoSelectionTableViewCell"; }

private:
    std::weak_ptr<ZRVideoSelectionViewController> mViewController;
    std::vector<std::shared_ptr<pf::ALAsset>> mAssetItems;
    std::array<std::shared_ptr<pf::UIImageView>, kColumns> mVideoImage;
    std::array<std::shared_ptr<pf::UIView>, 3> mLineViews;
};

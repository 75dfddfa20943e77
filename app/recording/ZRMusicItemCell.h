#pragma once

#include <memory>
#include <string>

#include "media/cache/ZRMusicItem.h"
#include "widgets/controls/ZRTableViewCell.h"

class MMRadialProgressView;

namespace pf {
class UIImageView;
} // namespace pf

// A row of the music picker. Given a server track, it shows the track's name and its download state: the download
// icon while the track is not on the device, a radial progress view while it downloads, nothing once it is there.
class ZRMusicItemCell : public ZRTableViewCell, public ZRMusicItemDelegate {
public:
    static std::shared_ptr<ZRMusicItemCell> create(const std::string& reuseIdentifier);

    // The picker's colours, the download icon and the 40 x 40 progress view (percentage in the 10-point font).
    bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style, const std::string& reuseIdentifier,
                                                bool plain) override;

    // Keeps the track, shows its name and becomes its delegate, which tells the state and progress at once.
    void setMusicItem(const std::shared_ptr<ZRMusicItem>& item);
    const std::shared_ptr<ZRMusicItem>& musicItem() const { return mMusicItem; }

    // Reports of any track but the one shown are ignored.
    void musicItemDidUpdateState(ZRMusicItem& item) override;
    void musicItemDidUpdateProgress(ZRMusicItem& item, float progress) override;

    const std::shared_ptr<MMRadialProgressView>& progressView() const { return mProgressView; }
    const std::shared_ptr<pf::UIImageView>& downloadIconView() const { return mImageView; }

    const char* className() const override { return "ZRMusicItemCell"; }

private:
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<MMRadialProgressView> mProgressView;
    std::shared_ptr<ZRMusicItem> mMusicItem;
};

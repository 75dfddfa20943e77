/*
 * Shows a music track in a table row and follows its download through delegate calls. Setting a
 * track stores it, shows its name and registers the cell; the state reports then choose which
 * accessory the row carries, and the progress reports feed the radial view. Rows are recycled, so
 * both callbacks first compare the sender with the track now shown.
 */
#include "app/recording/ZRMusicItemCell.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingListRow.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/views/MMRadialProgressView.h"

namespace {
constexpr const char* kDownloadIconName = "camera/music_dlicon_1.png";
constexpr pf::CGFloat kProgressSide = 40;
constexpr pf::CGFloat kPercentFontSize = 10;
} // namespace

std::shared_ptr<ZRMusicItemCell> ZRMusicItemCell::create(const std::string& reuseIdentifier) {
    return ZRRecordingListRow::create<ZRMusicItemCell>(reuseIdentifier);
}

bool ZRMusicItemCell::initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                             const std::string& reuseIdentifier, bool plain) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
        return false;
    }
    ZRRecordingListRow::applyColors(*this);

    auto icon = pf::UIImage::imageNamed(kDownloadIconName);
    mImageView = pf::UIImageView::createWithImage(icon);
    if (!icon) {
        // Keeps its place in the row when the picture is missing.
        mImageView->setFrame(pf::CGRectMake(0, 0, kProgressSide, kProgressSide));
    }
    // Created up front, so a progress report has a view to go to even before the downloading state
    // puts it in the row.
    mProgressView = pf::UIView::create<MMRadialProgressView>(pf::CGRectMake(0, 0, kProgressSide, kProgressSide));
    mProgressView->setFont(pf::UIFont::systemFontOfSize(kPercentFontSize));
    return true;
}

void ZRMusicItemCell::setMusicItem(const std::shared_ptr<ZRMusicItem>& item) {
    // Stored before the cell registers as delegate, because the callbacks drop reports from any
    // track that is not mMusicItem.
    mMusicItem = item;
    if (!item) {
        textLabel()->setText("");
        // Removes the icon or progress view left by the track this recycled row showed before.
        setAccessoryView(nullptr);
        return;
    }
    textLabel()->setText(item->displayName());
    // The cell must already be owned by a shared pointer here, as it is once create has returned.
    item->setDelegate(std::dynamic_pointer_cast<ZRMusicItemCell>(shared_from_this()));
}

void ZRMusicItemCell::musicItemDidUpdateState(ZRMusicItem& item) {
    // A track shown earlier is not told to forget this cell, so its late reports can still arrive.
    if (&item != mMusicItem.get()) {
        return;
    }
    switch (item.state()) {
    case ZRMusicItem::kStateDownloading:
        setAccessoryView(mProgressView);
        break;
    case ZRMusicItem::kStateNone:
        setAccessoryView(mImageView);
        break;
    // Covers a finished download and any other state, with no accessory view.
    default:
        setAccessoryView(nullptr);
        break;
    }
}

void ZRMusicItemCell::musicItemDidUpdateProgress(ZRMusicItem& item, float progress) {
    if (&item != mMusicItem.get()) {
        return;
    }
    mProgressView->setProgress(progress);
}

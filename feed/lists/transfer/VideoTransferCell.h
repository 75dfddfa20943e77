#pragma once

#include <memory>
#include <string>

#include "core/chat/ZRChatServices.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KMProgressBar.h"
#include "widgets/controls/ZRTableViewCell.h"

class ZRVideoTransferItem;

// The row of one of the signed-in user's own uploads on top of the following feed (54 points high): the video's
// snapshot with a play triangle over it and, by the item's state, a progress bar with the percentage (uploading),
// the failure text with the item's reason beneath it and cancel and retry (failed), or share to the WeChat timeline
// and close (recorded by the server). It observes its item from setTransferItem until another item is set or the cell goes. Main thread only.
class VideoTransferCell : public ZRTableViewCell, public ZRVideoTransferItemDelegate, public pf::UIAlertViewDelegate {
public:
    // Height of the row.
    static constexpr pf::CGFloat kRowHeight = 54;
    // The platform the finished upload is shared to.
    static constexpr const char* kSharePlatform = "weixin_timeline";

    static std::shared_ptr<VideoTransferCell> create(const std::string& reuseIdentifier) {
        return pf::UITableViewCell::create<VideoTransferCell>(pf::UITableViewCellStyleDefault, reuseIdentifier);
    }
    ~VideoTransferCell() override;

    bool initWithStyleReuseIdentifier(pf::UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    const std::shared_ptr<ZRVideoTransferItem>& transferItem() const { return mTransferItem; }
    // The same item changes nothing; another one is observed in the old one's place and shown.
    void setTransferItem(std::shared_ptr<ZRVideoTransferItem> item);

    // Shows the item's state: failed (text, reason and cancel, retry), finished (share, close) or uploading (bar
    // and percentage); the snapshot in each.
    void updateUI();

    // Asks first, then cancels the upload through the transfer manager.
    void onCancel();
    // Resumes the upload at the step that failed.
    void onRetry();
    // Closes the finished item: its owner drops it.
    void onClose();
    // Shares the recorded video to the WeChat timeline as a row's share sheet does, with the same answers; a
    // result closes the item.
    void onShare();

    void transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;
    void transferItemDidFinishUploading(const std::shared_ptr<ZRVideoTransferItemInterface>& item) override;

    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;

    KMProgressBar* progressView() const { return mProgressView.get(); }
    pf::UILabel* progressLabel() const { return mProgressLabel.get(); }
    // Why the upload failed, under the failure text; hidden otherwise.
    pf::UILabel* reasonLabel() const { return mReasonLabel.get(); }
    pf::UIImageView* triangleView() const { return mTriangleView.get(); }
    pf::UIView* failedActionView() const { return mFailedActionView.get(); }
    pf::UIView* finishActionView() const { return mFinishActionView.get(); }
    pf::UIView* separatorLine() const { return mSeparatorView.get(); }
    pf::UIButton* cancelButton() const { return mCancelButton.get(); }
    pf::UIButton* retryButton() const { return mRetryButton.get(); }
    pf::UIButton* shareButton() const { return mShareButton.get(); }
    pf::UIButton* closeButton() const { return mCloseButton.get(); }

    void layoutSubviews() override;
    const char* className() const override { return "VideoTransferCell"; }

private:
    std::shared_ptr<ZRVideoTransferItemDelegate> asItemDelegate();

    std::shared_ptr<KMProgressBar> mProgressView;
    std::shared_ptr<pf::UILabel> mProgressLabel;
    std::shared_ptr<pf::UILabel> mReasonLabel;
    std::shared_ptr<pf::UIImageView> mTriangleView;
    std::shared_ptr<pf::UIView> mFailedActionView;
    std::shared_ptr<pf::UIView> mFinishActionView;
    std::shared_ptr<pf::UIView> mSeparatorView;
    std::shared_ptr<pf::UIButton> mCancelButton;
    std::shared_ptr<pf::UIButton> mRetryButton;
    std::shared_ptr<pf::UIButton> mShareButton;
    std::shared_ptr<pf::UIButton> mCloseButton;
    std::shared_ptr<ZRVideoTransferItem> mTransferItem;
    // The item the open cancel prompt asks about: the row may show another one by the time it is answered.
    std::weak_ptr<ZRVideoTransferItem> mCancellingItem;
};

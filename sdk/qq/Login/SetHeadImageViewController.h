#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIViewController.h"
#include "sdk/qq/Login/ZCUiViewControllerPro.h"

namespace pf {
class Timer;
class UIActivityIndicatorView;
class UIBarButtonItem;
class UIImage;
class UIImageView;
class UILabel;
class UIToolbar;
} // namespace pf

class APIResponse;
class DestRectView;
class UINotifyView;
class setHeadImageDelegate;

// The full-screen cropper of the QQ head picture: the picture lies under a fixed square between two dark bands,
// the user moves and zooms it and confirms; the square is cut out, handed to the delegate to upload, and the
// outcome shown in a toast. A success closes the screen (through the delegate) once the toast has gone; a failure
// leaves it open with the confirm button reading "重试". Every step is reported as an action. Portrait only.
class SetHeadImageViewController : public pf::UIViewController,
                                   public pf::UIScrollViewDelegate,
                                   public ZCUiViewControllerPro {
public:
    static constexpr int kNickLimit = 24;
    static constexpr std::int64_t kLargestPixels = 2048 * 2048;
    static constexpr pf::CGFloat kLongestSide = 2048;
    static constexpr pf::CGFloat kLargestCut = 640;
    static constexpr const char* kDefaultFileName = "qqPic";
    static constexpr const char* kRetryTitle = "重试";
    static constexpr const char* kNetworkErrorText = "网络有问题，检查一下网络再重试:)";
    static constexpr const char* kServerErrorText = "设置出错了，请重新登录再尝试下呢:)";
    static constexpr const char* kSuccessText = "设置成功";
    static constexpr const char* kResourceBundle = "DidovadOvovUdo_IOS_Bundle";

    static std::shared_ptr<SetHeadImageViewController> create();
    ~SetHeadImageViewController() override;

    // ---- what the kit gives it
    void setImage(std::shared_ptr<const pf::UIImage> image);
    const std::shared_ptr<const pf::UIImage>& image() const { return mImage; }
    void setNick(const std::string& nick);
    const std::string& nick() const { return mNick; }
    const std::string& fileName() const { return mFileName; }
    void setFileName(const std::string& fileName) { mFileName = fileName.empty() ? kDefaultFileName : fileName; }
    const std::string& appId() const { return mAppId; }
    void setAppId(const std::string& appId) { mAppId = appId; }
    std::shared_ptr<setHeadImageDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<setHeadImageDelegate>& delegate) { mDelegate = delegate; }

    bool setViewControllerData(const std::shared_ptr<pf::Dictionary>& data) override;
    bool setViewControllerResponse(const std::shared_ptr<APIResponse>& response) override;
    void setUserHeadPicResponse(const std::shared_ptr<APIResponse>& response);

    // ---- the steps
    void cancelBtnClick();
    void selectBtnClick();
    void onTimer();
    void onTimerNotifyView();
    void onClickApp();
    void resetImage();
    void showNotify(const std::string& imageName, const std::string& text);
    void removeNotifyView();

    // ---- helpers
    // The display size: the shorter side 320, the other in proportion.
    static pf::CGSize ajustDisplaySize(pf::CGSize size);
    // The part of the picture inside the rectangle (in pixels); nothing when they do not meet.
    static std::shared_ptr<const pf::UIImage> getSubImage(const std::shared_ptr<const pf::UIImage>& image,
                                                          pf::CGRect subRect);
    // The picture redrawn at the size (in pixels, scale 1).
    static std::shared_ptr<const pf::UIImage> imageWithImage(const std::shared_ptr<const pf::UIImage>& image,
                                                             pf::CGSize size);
    // The text within `limit` units (those up to U+00FF count 1, others 2), cut with "…" when it does not fit; a
    // surrogate pair is never split.
    static std::string stringByZCOSDKTruncateWithDotAtLimit(int limit, const std::string& text);
    // A picture of the SDK's resource bundle; nothing when it is missing.
    static std::shared_ptr<const pf::UIImage> bundleImage(const std::string& name);

    // ---- state
    std::int32_t seq() const { return mSeq; }
    bool isSetUserPic() const { return mIsSetUserPic; }
    bool isCancelled() const { return mIsCancelled; }
    double enterTime() const { return mEnterTime; }
    double clickTime() const { return mClickTime; }
    pf::UIScrollView* scrollView() const { return mScrollView.get(); }
    pf::UIImageView* headImage() const { return mHeadImage.get(); }
    pf::UIBarButtonItem* cancelBtn() const { return mCancelBtn.get(); }
    pf::UIBarButtonItem* selectBtn() const { return mSelectBtn.get(); }
    pf::UILabel* nickLabel() const { return mNickLabel.get(); }
    pf::UIImageView* qqImage() const { return mQqImage.get(); }
    UINotifyView* notify() const { return mNotify.get(); }
    pf::UIActivityIndicatorView* activityView() const { return mActivityView.get(); }

    // ---- the controller and the scroll view
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    pf::UIView* viewForZoomingInScrollView(pf::UIScrollView&) override;
    void scrollViewWillBeginDragging(pf::UIScrollView&) override;
    const char* className() const override { return "SetHeadImageViewController"; }

private:
    pf::CGFloat bandHeight();
    std::shared_ptr<SetHeadImageViewController> self();
    void report(const char* action);
    void reportWithTime(const char* action, double seconds);
    void schedule(double delay, void (SetHeadImageViewController::*step)());
    void placeIndicator();
    // The cut offered to the delegate; its answer, or -1 when there is nothing to offer.
    std::int32_t offer(const std::shared_ptr<const pf::UIImage>& cut);
    void retryLater(const char* text);

    std::shared_ptr<const pf::UIImage> mImage;
    std::string mNick;
    std::string mFileName = kDefaultFileName;
    std::string mAppId;
    std::weak_ptr<setHeadImageDelegate> mDelegate;
    std::int32_t mSeq = -1;
    bool mIsSetUserPic = false;
    bool mIsCancelled = false;
    double mEnterTime = 0;
    double mClickTime = 0;
    bool mLastControllerStatusBarHidden = false;
    std::shared_ptr<pf::UIScrollView> mScrollView;
    std::shared_ptr<pf::UIImageView> mHeadImage;
    std::shared_ptr<pf::UIView> mTopView;
    std::shared_ptr<pf::UIView> mBottomView;
    std::shared_ptr<DestRectView> mDestRectView;
    std::shared_ptr<pf::UIToolbar> mToolbar;
    std::shared_ptr<pf::UIBarButtonItem> mCancelBtn;
    std::shared_ptr<pf::UIBarButtonItem> mSelectBtn;
    std::shared_ptr<pf::UILabel> mLable;
    std::shared_ptr<pf::UILabel> mNickLabel;
    std::shared_ptr<pf::UIImageView> mQqImage;
    std::shared_ptr<UINotifyView> mNotify;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityView;
    std::shared_ptr<pf::Timer> mTimer;
    std::optional<pf::ObserverToken> mActiveObserver;
};

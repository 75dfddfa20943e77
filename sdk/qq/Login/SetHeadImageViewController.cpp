/*
 * Lets the user move and zoom a picture behind a square window, cuts out what the window shows and
 * offers it to the delegate for upload. A tap on the select button runs the cut from a short
 * timer; the delegate answers with a sequence number, and the upload's reply comes back through
 * setUserHeadPicResponse. The outcome is shown as a toast, whose removal either leaves the screen
 * open for a retry or tells the delegate to end it, as mIsCancelled says. The cut and the toast's
 * removal share one timer. Nickname and picture may arrive before the view is loaded and are laid
 * out once it is.
 */
#include "sdk/qq/Login/SetHeadImageViewController.h"

#include <algorithm>
#include <cmath>

#include "codecs/reachability/ZCOSDKReachability.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIToolbar.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZCDataReport.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/DestRectView.h"
#include "sdk/qq/Login/UINotifyView.h"
#include "sdk/qq/Login/ZCLoginViewKit.h"
#include "sdk/qq/Login/setHeadImageDelegate.h"

namespace {

// Side of the cropping window in points; the display size, the starting offset and the cut are all
// worked out from it.
constexpr pf::CGFloat kSquare = 320;
constexpr pf::CGFloat kToolbarHeight = 55;
constexpr pf::CGFloat kIndicatorY = 240;
constexpr double kNotifyDuration = 1.0;
constexpr double kNotifySpeed = 0.5;
constexpr double kNotifyRemoval = 1.1;

double now() {
    return pf::Date::date()->timeIntervalSince1970();
}

} // namespace

std::shared_ptr<SetHeadImageViewController> SetHeadImageViewController::create() {
    return pf::UIViewController::create<SetHeadImageViewController>();
}

SetHeadImageViewController::~SetHeadImageViewController() {
    // The observer's and the timer's blocks hold the screen weakly, so neither keeps it alive and
    // this destructor can run while both are still registered.
    if (mActiveObserver) pf::NotificationCenter::defaultCenter().removeObserver(*mActiveObserver);
    if (mTimer) mTimer->invalidate();
}

// Needs a shared_ptr to own the object already, so it cannot be called from the constructor or the
// destructor.
std::shared_ptr<SetHeadImageViewController> SetHeadImageViewController::self() {
    return std::static_pointer_cast<SetHeadImageViewController>(shared_from_this());
}

// Height of the dark band above and below the square: a 320 x 568 view gives (568 - 320) / 2 =
// 124. It relies on the view being taller than wide.
pf::CGFloat SetHeadImageViewController::bandHeight() {
    pf::CGSize size = view()->bounds().size;
    return (size.height - size.width) / 2;
}

void SetHeadImageViewController::report(const char* action) {
    ZCDataReport::reportData(0, pf::String::create(action), mAppId, std::nullopt);
}

void SetHeadImageViewController::reportWithTime(const char* action, double seconds) {
    ZCDataReport::reportDataWithTime(0, pf::String::create(action), mAppId, seconds, std::nullopt);
}

// Holds one pending step at a time: scheduling the cut drops a toast removal that has not fired
// yet, and the other way round. The step is skipped if the screen is gone by then.
void SetHeadImageViewController::schedule(double delay, void (SetHeadImageViewController::*step)()) {
    if (mTimer) mTimer->invalidate();
    std::weak_ptr<SetHeadImageViewController> weak = self();
    mTimer = pf::Timer::scheduled(delay, false, [weak, step](pf::Timer&) {
        if (auto screen = weak.lock()) ((*screen).*step)();
    });
}

std::shared_ptr<const pf::UIImage> SetHeadImageViewController::bundleImage(const std::string& name) {
    // The resource bundle is a folder of the main bundle's resources.
    std::string bundle = pf::Bundle::main()->resourcePath() + "/" + kResourceBundle + ".bundle";
    // Callers get null for an empty name or a missing bundle folder and pass it on as "no
    // picture".
    if (name.empty() || !pf::FileUtil::isDirectory(bundle)) return nullptr;
    return pf::UIImage::imageWithContentsOfFile(bundle + "/" + name + ".png");
}

// ---- layout

void SetHeadImageViewController::viewDidLoad() {
    pf::UIViewController::viewDidLoad();
    auto& application = pf::UIApplication::sharedApplication();
    const pf::CGSize size = view()->bounds().size;
    const pf::CGFloat W = size.width, H = size.height, T = bandHeight();

    // -1 stands for no upload under way; the delegate's number replaces it once a cut is accepted.
    mSeq = -1;
    // Read before the bar is hidden, as viewWillDisappear puts this state back.
    mLastControllerStatusBarHidden = application.isStatusBarHidden();
    application.setStatusBarHidden(true, pf::UIStatusBarAnimationNone);

    mScrollView = pf::UIView::create<pf::UIScrollView>(pf::CGRectMake(0, 0, W, H));
    mScrollView->setBackgroundColor(pf::UIColor::blackColor());
    mScrollView->setShowsHorizontalScrollIndicator(false);
    mScrollView->setShowsVerticalScrollIndicator(false);
    mScrollView->setDelegate(self());
    view()->addSubview(mScrollView);
    mHeadImage = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 0, W, H));
    mHeadImage->setBackgroundColor(pf::UIColor::clearColor());
    mScrollView->addSubview(mHeadImage);
    // Runs before the bottom band exists, which is why resetImage has a fallback for the lower
    // inset; both ways give T + 1.
    resetImage();

    mTopView = pf::UIView::create(pf::CGRectMake(0, 0, W, T));
    mTopView->setBackgroundColor(pf::UIColor::colorWithWhite(0, 0.6f));
    view()->addSubview(mTopView);
    mBottomView = pf::UIView::create(pf::CGRectMake(0, T + W, W, T));
    mBottomView->setBackgroundColor(pf::UIColor::colorWithWhite(0, 0.6f));
    view()->addSubview(mBottomView);

    mDestRectView = pf::UIView::create<DestRectView>(pf::CGRectMake(0, T, W, W));
    mDestRectView->setBackgroundColor(pf::UIColor::clearColor());
    // The frame lies over the scroll view, so it must let touches through or the picture could not
    // be dragged or pinched inside the square.
    mDestRectView->setUserInteractionEnabled(false);
    view()->addSubview(mDestRectView);

    mToolbar = pf::UIView::create<pf::UIToolbar>(pf::CGRectMake(0, T - kToolbarHeight, W, kToolbarHeight));
    mToolbar->setBarStyle(pf::UIBarStyleBlackTranslucent);
    // The screen owns the buttons and the buttons own their blocks; a strong capture here would
    // form a cycle and the screen would never be freed.
    std::weak_ptr<SetHeadImageViewController> weak = self();
    mCancelBtn =
        pf::UIBarButtonItem::createWithTitle("取消", pf::UIBarButtonItemStyleDone, weak, [weak](pf::UIBarButtonItem&) {
            if (auto screen = weak.lock()) screen->cancelBtnClick();
        });
    mCancelBtn->setWidth(60);
    // A tint colours the button's shape before 7.0 and its title from 7.0 on, where black would vanish on the
    // black bar: the tint is given only where it shapes the button.
    const float system = ZcApiTool::systemVersion();
    if (system >= 5.0f && system < 7.0f) mCancelBtn->setTintColor(pf::UIColor::blackColor());
    mSelectBtn =
        pf::UIBarButtonItem::createWithTitle("选取", pf::UIBarButtonItemStyleDone, weak, [weak](pf::UIBarButtonItem&) {
            if (auto screen = weak.lock()) screen->selectBtnClick();
        });
    mSelectBtn->setWidth(60);
    mToolbar->setItems(
        {mCancelBtn, pf::UIBarButtonItem::createWithSystemItem(pf::UIBarButtonSystemItemFlexibleSpace), mSelectBtn});
    mLable = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 0, 90, 30));
    mLable->setCenter(pf::CGPointMake(W / 2, kToolbarHeight / 2));
    mLable->setText("移动和缩放");
    mLable->setFont(pf::UIFont::systemFontOfSize(14));
    mLable->setTextColor(pf::UIColor::whiteColor());
    mLable->setBackgroundColor(pf::UIColor::clearColor());
    mLable->setTextAlignment(pf::UITextAlignmentCenter);
    mLable->setNumberOfLines(1);
    mToolbar->addSubview(mLable);
    mBottomView->addSubview(mToolbar);

    mNickLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 25, W, T / 2));
    mNickLabel->setFont(pf::UIFont::systemFontOfSize(18));
    mNickLabel->setTextColor(pf::UIColor::whiteColor());
    mNickLabel->setBackgroundColor(pf::UIColor::clearColor());
    mNickLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mNickLabel->setNumberOfLines(1);
    mNickLabel->setCenter(pf::CGPointMake(mNickLabel->center().x, T / 2));
    mTopView->addSubview(mNickLabel);
    mQqImage = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(30, 20, 18, 20));
    mQqImage->setImage(bundleImage("qqicon"));
    mQqImage->setCenter(pf::CGPointMake(mQqImage->center().x, T / 2));
    mTopView->addSubview(mQqImage);
    // A nickname set before the view was loaded has only been stored; with label and icon in place
    // it can now be positioned.
    if (!mNick.empty()) setNick(mNick);

    mIsSetUserPic = false;
    mActiveObserver = pf::NotificationCenter::defaultCenter().addObserver(
        weak, pf::UIApplicationDidBecomeActiveNotification, nullptr, [weak](const pf::Notification&) {
            if (auto screen = weak.lock()) screen->onClickApp();
        });
    // Starting point of the seconds reported with the select and cancel taps.
    mEnterTime = now();

    // The spinner turns until a picture is there; setImage stops it and takes it off the view.
    mActivityView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
    placeIndicator();
    view()->addSubview(mActivityView);
    mActivityView->startAnimating();
    // Repeats the call for a picture that came before the view was loaded, this time laying it out
    // and removing the spinner.
    if (mImage) setImage(mImage);
}

void SetHeadImageViewController::placeIndicator() {
    if (mActivityView) mActivityView->setCenter(pf::CGPointMake(view()->center().x, kIndicatorY));
}

// The layout is computed once in viewDidLoad and its bands need a view taller than wide, so the
// screen stays upright.
unsigned SetHeadImageViewController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskPortrait;
}

bool SetHeadImageViewController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    return orientation == pf::UIInterfaceOrientationPortrait;
}

void SetHeadImageViewController::viewWillDisappear(bool animated) {
    pf::UIViewController::viewWillDisappear(animated);
    pf::UIApplication::sharedApplication().setStatusBarHidden(mLastControllerStatusBarHidden,
                                                              pf::UIStatusBarAnimationNone);
}

void SetHeadImageViewController::didReceiveMemoryWarning() {
    pf::UIViewController::didReceiveMemoryWarning();
    // Low memory ends the screen the same way as the cancel button, including the report and the
    // delegate's didCancelled.
    cancelBtnClick();
}

pf::UIView* SetHeadImageViewController::viewForZoomingInScrollView(pf::UIScrollView&) {
    // The picture view itself is zoomed, so the scroll view's zoom scale is the ratio of screen
    // points to picture points that onTimer divides by.
    return mHeadImage.get();
}

void SetHeadImageViewController::scrollViewWillBeginDragging(pf::UIScrollView&) {
    report("10654");
}

// ---- nickname and picture

std::string SetHeadImageViewController::stringByZCOSDKTruncateWithDotAtLimit(int limit, const std::string& text) {
    const std::u16string units = pf::utf8ToUtf16(text);
    // Counts width, not characters: a UTF-16 unit up to 0xFF is 1 wide, any other 2, so a
    // surrogate pair counts 4. With limit 4, "abcdef" passes the limit at the fifth letter and
    // becomes "abc…"; a text of width 4 or less comes back unchanged.
    int used = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        used += units[i] <= 0xFF ? 1 : 2;
        if (used <= limit) continue;
        // The first i - 1 units, one less where that would split a surrogate pair.
        size_t keep = i == 0 ? 0 : i - 1;
        if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
        return pf::utf16ToUtf8(units.substr(0, keep)) + "…";
    }
    return text;
}

void SetHeadImageViewController::setNick(const std::string& nick) {
    mNick = stringByZCOSDKTruncateWithDotAtLimit(kNickLimit, nick);
    // Before viewDidLoad has built the label and icon only the shortened text is kept.
    if (!mNickLabel || !mQqImage) return;
    mNickLabel->setText(mNick);
    const pf::CGSize text = pf::UIStringDrawing::sizeWithFont(mNick, mNickLabel->font());
    const pf::CGFloat width = view()->bounds().size.width;
    pf::CGRect icon = mQqImage->frame();
    // Places icon and text side by side around the middle of the view. With a width of 320, a text
    // 100 wide and the icon 18 wide, the icon starts at (320 - 100 - 18) / 2 = 101 and the label
    // at 101 + 18 + 3.5 = 122.5.
    icon.origin.x = (width - text.width - icon.size.width) / 2;
    pf::CGRect label = pf::CGRectMake(icon.origin.x + icon.size.width + 3.5, 25, text.width, text.height);
    // Centres the icon on the text's height: for a text 22 high at y 25, the icon of 20 goes to y
    // 26.
    icon.origin.y = label.origin.y + (label.size.height - icon.size.height) / 2;
    mQqImage->setFrame(icon);
    mNickLabel->setFrame(label);
}

bool SetHeadImageViewController::setViewControllerData(const std::shared_ptr<pf::Dictionary>& data) {
    auto nick = data ? pf::as<pf::String>(data->objectForKey("nick")) : nullptr;
    // Without a non-empty "nick" the call answers false and the present nickname stays.
    if (!nick || nick->stringValue().empty()) return false;
    setNick(nick->stringValue());
    return true;
}

// Scales the shorter side to 320 and the longer in proportion, so the picture always covers the
// window: 800 x 400 becomes 640 x 320. A size without area gives the plain square, which also
// keeps the divisions away from zero.
pf::CGSize SetHeadImageViewController::ajustDisplaySize(pf::CGSize size) {
    if (size.width <= 0 || size.height <= 0) return pf::CGSizeMake(kSquare, kSquare);
    if (size.width > size.height) return pf::CGSizeMake(size.width * kSquare / size.height, kSquare);
    return pf::CGSizeMake(kSquare, size.height * kSquare / size.width);
}

std::shared_ptr<const pf::UIImage>
SetHeadImageViewController::imageWithImage(const std::shared_ptr<const pf::UIImage>& image, pf::CGSize size) {
    // Stretches the picture to exactly the given size, so keeping the proportions is up to the
    // caller. The context's scale of 1 makes one point one pixel whatever the screen's density.
    if (!image || size.width < 1 || size.height < 1) return nullptr;
    pf::UIGraphicsBeginImageContextWithOptions(size, false, 1);
    image->drawInRect(pf::CGRectMake(0, 0, size.width, size.height));
    return pf::UIGraphicsEndImageContextTakingImage();
}

std::shared_ptr<const pf::UIImage>
SetHeadImageViewController::getSubImage(const std::shared_ptr<const pf::UIImage>& image, pf::CGRect subRect) {
    if (!image || !image->CGImage()) return nullptr;
    // The rectangle comes from divisions by the zoom scale, so infinite or undefined values are
    // refused before the cropping call.
    if (!std::isfinite(subRect.origin.x) || !std::isfinite(subRect.origin.y) || !std::isfinite(subRect.size.width) ||
        !std::isfinite(subRect.size.height))
        return nullptr;
    auto part = pf::CGImageCreateWithImageInRect(image->CGImage(), subRect);
    return part ? pf::UIImage::imageWithCGImage(part) : nullptr;
}

void SetHeadImageViewController::setImage(std::shared_ptr<const pf::UIImage> image) {
    if (image && image->CGImage()) {
        const double w = image->CGImage()->width(), h = image->CGImage()->height();
        // Too many pixels: the longer side becomes kLongestSide and the other follows in
        // proportion, so a 4:3 landscape picture ends up three quarters as high as wide. The
        // product is taken in double and cannot overflow an integer. If the scaling fails, the
        // picture is kept at full size.
        if (w * h > double(kLargestPixels)) {
            pf::CGSize size = w >= h ? pf::CGSizeMake(kLongestSide, std::round(h * kLongestSide / w))
                                     : pf::CGSizeMake(std::round(w * kLongestSide / h), kLongestSide);
            if (auto smaller = imageWithImage(image, size)) image = smaller;
        }
    }
    mImage = std::move(image);
    // Until the view is loaded the picture is only stored; viewDidLoad calls this method again.
    if (!isViewLoaded()) return;
    resetImage();
    if (mActivityView) {
        mActivityView->stopAnimating();
        mActivityView->removeFromSuperview();
    }
}

void SetHeadImageViewController::resetImage() {
    if (!mScrollView || !mHeadImage || !mImage) return;
    const pf::CGSize size = mImage->size();
    if (size.width <= 0 || size.height <= 0) return;
    const pf::CGFloat T = bandHeight();
    const pf::CGSize display = ajustDisplaySize(size);
    // Back to 1 before the frame is set: the frame is given in the picture's own size and would be
    // misread while an earlier zoom is still applied to the view.
    mScrollView->setZoomScale(1);
    mHeadImage->setImage(mImage);
    mHeadImage->setFrame(pf::CGRectMake(0, 0, size.width, size.height));
    mScrollView->setContentSize(display);
    // The insets let the picture's top and bottom edges be dragged as far as the window's edges
    // instead of stopping at the screen's.
    mScrollView->setContentInset(pf::UIEdgeInsets{T, 0, mBottomView ? mBottomView->frame().size.height + 1 : T + 1, 1});
    // Smallest zoom at which the picture still fills the window. For 800 x 400 it is 640 / 800 =
    // 0.8 with a maximum of 1.6; for 2000 x 1000 it is 0.32 and the maximum is 1, the picture's
    // own size.
    const pf::CGFloat scale = display.width / size.width;
    mScrollView->setMinimumZoomScale(scale);
    mScrollView->setMaximumZoomScale(scale > 0.5 ? 2 * scale : 1);
    mScrollView->setZoomScale(scale);
    // Centres the picture in the window, after the zoom because zooming can move the offset. The
    // 640 x 320 display with a band of 124 starts at (160, -124).
    mScrollView->setContentOffset(pf::CGPointMake((display.width - kSquare) / 2, (display.height - kSquare) / 2 - T));
}

// ---- confirm, upload and result

void SetHeadImageViewController::selectBtnClick() {
    // Blocks a second tap while the cut and upload run; the reply enables the button again.
    if (mSelectBtn) mSelectBtn->setEnabled(false);
    mClickTime = now();
    // The button's title doubles as the mark of a failed earlier attempt and decides which event
    // is reported.
    if (mSelectBtn && mSelectBtn->title() == kRetryTitle) {
        report("10657");
    } else {
        reportWithTime("10655", mClickTime - mEnterTime);
    }
    schedule(0.01, &SetHeadImageViewController::onTimer);
}

void SetHeadImageViewController::retryLater(const char* text) {
    // Undoes the flag set by setUserHeadPicResponse, so that removing the toast leaves the screen
    // open for another try instead of calling didCancelled.
    mIsCancelled = false;
    if (mSelectBtn) mSelectBtn->setTitle(kRetryTitle);
    report("10660");
    showNotify("error", text);
}

std::int32_t SetHeadImageViewController::offer(const std::shared_ptr<const pf::UIImage>& cut) {
    auto delegate = mDelegate.lock();
    // A missing delegate or cut gives the same -1 as a picture the delegate did not take, so
    // onTimer has one value to test.
    if (!delegate || !cut) return -1;
    return delegate->didFinishedSetUserLocalPic(self(), std::const_pointer_cast<pf::UIImage>(cut), mFileName);
}

void SetHeadImageViewController::onTimer() {
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
    // The delegate is called below and may let go of the screen; this reference keeps it alive to
    // the end of the method.
    auto keep = self();
    // Marks an attempt as under way, so that onClickApp starts it over if the app becomes active
    // again before the reply.
    mIsSetUserPic = true;

    auto reach = ZCOSDKReachability::reachabilityWithHostName(ZCLoginSettings::webPortalHost());
    // With no network nothing is cut or offered: the button turns into a retry and the screen
    // stays open after the toast.
    if (!reach || reach->currentReachabilityStatus() == KeyedReachability::NotReachable) {
        if (mSelectBtn) {
            mSelectBtn->setEnabled(true);
            mSelectBtn->setTitle(kRetryTitle);
        }
        mIsCancelled = false;
        mIsSetUserPic = false;
        showNotify("error", kNetworkErrorText);
        return;
    }

    std::shared_ptr<const pf::UIImage> cut;
    if (mScrollView && mImage) {
        const pf::CGFloat zoom = mScrollView->zoomScale();
        const pf::CGPoint offset = mScrollView->contentOffset();
        const pf::CGFloat T = bandHeight();
        if (zoom > 0) {
            // Converts the window from screen points to picture coordinates, leaving out one point
            // at each edge; T is added because the window starts that far below the scroll view's
            // top. For 800 x 400 at zoom 0.8, offset (160, -124) and T = 124, the cut starts at
            // (161 / 0.8, 1 / 0.8) = (201.25, 1.25) with a side of 318 / 0.8 = 397.5.
            const pf::CGFloat side = (kSquare - 2) / zoom;
            cut = getSubImage(mImage, pf::CGRectMake((offset.x + 1) / zoom, (offset.y + T + 1) / zoom, side, side));
            if (cut && cut->size().width > kLargestCut)
                cut = imageWithImage(cut, pf::CGSizeMake(kLargestCut, kLargestCut));
        }
    }
    if (!mDelegate.lock()) return;
    mSeq = offer(cut);
    // If the chosen cut failed or was not taken, a second one that does not depend on zoom or
    // offset is offered.
    if (mSeq == -1) {
        std::shared_ptr<const pf::UIImage> centre;
        if (mImage && mImage->CGImage()) {
            const pf::CGFloat w = mImage->CGImage()->width(), h = mImage->CGImage()->height();
            // Half the shorter side, starting a quarter of the way in, stays inside the picture
            // whatever its shape: 800 x 400 gives a square of 200 at (200, 100).
            const pf::CGFloat side = std::floor(std::min(w, h) / 2);
            centre = getSubImage(mImage, pf::CGRectMake(w / 4, h / 4, side, side));
            if (centre && centre->size().width > kLargestCut)
                centre = imageWithImage(centre, pf::CGSizeMake(kLargestCut, kLargestCut));
        }
        mSeq = offer(centre);
        if (mSeq == -1) {
            // Both offers failed, so no reply will come to enable the button; it is done here.
            if (mSelectBtn) mSelectBtn->setEnabled(true);
            return;
        }
    }
    if (mActivityView) {
        placeIndicator();
        // setImage took the spinner off the view when the picture arrived, so it has to be added
        // again for the upload.
        if (!mActivityView->superview()) view()->addSubview(mActivityView);
        mActivityView->startAnimating();
    }
}

bool SetHeadImageViewController::setViewControllerResponse(const std::shared_ptr<APIResponse>& response) {
    if (!response) return false;
    setUserHeadPicResponse(response);
    return true;
}

void SetHeadImageViewController::setUserHeadPicResponse(const std::shared_ptr<APIResponse>& response) {
    auto keep = self();
    if (mSelectBtn) mSelectBtn->setEnabled(true);
    // The upload is over; a later didCancelled then passes -1 and not the number of a finished
    // request.
    mSeq = -1;
    mIsSetUserPic = false;
    // Assumes the screen is done, so that the toast's removal calls didCancelled; retryLater takes
    // this back for failures.
    mIsCancelled = true;
    if (mActivityView) mActivityView->stopAnimating();
    if (!response) return;
    const auto& reply = response->jsonResponse();
    if (response->retCode() != 0 || !reply) {
        retryLater(kNetworkErrorText);
        return;
    }
    auto ret = pf::as<pf::Number>(reply->objectForKey("ret"));
    if (!ret) {
        // A reply without a numeric "ret" counts as neither success nor failure: an empty toast is
        // shown and the screen still ends after it.
        showNotify("", "");
    } else if (ret->longLongValue() == 0 && ret->doubleValue() == 0) {
        report("10658");
        showNotify("success", kSuccessText);
    } else {
        retryLater(kServerErrorText);
    }
}

// ---- the toast

void SetHeadImageViewController::showNotify(const std::string& imageName, const std::string& text) {
    auto picture = imageName.empty() ? nullptr : bundleImage(imageName);
    if (mNotify) {
        mNotify->setImage(picture);
        mNotify->setText(text);
    } else {
        mNotify = UINotifyView::notifyViewWithImage(picture, text);
        mNotify->setCenter(view()->center());
    }
    // A toast already on its way only changes its picture and text; no second presentation or
    // removal is started.
    if (mNotify->isAnimating()) return;
    view()->addSubview(mNotify);
    mNotify->presentWithDuration(kNotifyDuration, kNotifySpeed, view().get(), nullptr);
    // No completion block is given above, so this timer takes the toast away.
    schedule(kNotifyRemoval, &SetHeadImageViewController::onTimerNotifyView);
}

void SetHeadImageViewController::onTimerNotifyView() {
    if (mTimer) mTimer->invalidate();
    mTimer.reset();
    removeNotifyView();
}

void SetHeadImageViewController::removeNotifyView() {
    // didCancelled may release the last outside reference to the screen.
    auto keep = self();
    if (mNotify) {
        mNotify->layer()->removeAllAnimations();
        mNotify->removeFromSuperview();
        // Dropped so that the next showNotify builds a new toast.
        mNotify.reset();
    }
    if (mIsCancelled) {
        if (auto delegate = mDelegate.lock()) delegate->didCancelled(mSeq);
    }
}

void SetHeadImageViewController::cancelBtnClick() {
    auto keep = self();
    mClickTime = now();
    reportWithTime("10656", mClickTime - mEnterTime);
    // Passes the number of the upload still under way, or -1 if there is none, so the delegate
    // knows which request the cancel concerns.
    if (auto delegate = mDelegate.lock()) delegate->didCancelled(mSeq);
}

// Runs when the app becomes active. An unanswered attempt starts over by the same route as a tap,
// even though the button is disabled; otherwise a toast still animating is presented afresh, this
// time removed by its completion block.
void SetHeadImageViewController::onClickApp() {
    if (mIsSetUserPic) {
        if (mActivityView) mActivityView->stopAnimating();
        selectBtnClick();
    } else if (mNotify && mNotify->isAnimating()) {
        std::weak_ptr<SetHeadImageViewController> weak = self();
        mNotify->presentWithDuration(kNotifyDuration, kNotifySpeed, view().get(), [weak] {
            if (auto screen = weak.lock()) screen->removeNotifyView();
        });
    }
}

/*
 * Runs the page on which the current user keeps one personal video and starts looking at other
 * people's. reloadViews() is the centre: it shows either the video card or the add button,
 * depending on the user, and lays a progress ring on top while a file uploads. A video chosen from
 * the history goes straight to sendUploadRequestWithURLString(), while a fresh recording is first
 * uploaded as a file and then takes the same path. Replies change the current user and reload the
 * page. Each pending request and the running transfer sit in members, against which callbacks are
 * matched.
 */
#include "feed/discovery/discover/ZRVideoCardViewController.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRNavigationController.h"
#include "app/shell/ZRObserveOnce.h"
#include "core/chat/ZRMessage.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRPacketDeletePersonalVideoSend.h"
#include "core/commands/ZRPacketGetCharmSend.h"
#include "core/commands/ZRPacketUploadPersonalVideoSend.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRMovie.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "feed/discovery/encounter/ZREncounterUserViewController.h"
#include "feed/discovery/encounter/ZRUserVideoCardParts.h"
#include "feed/lists/menu/ZRGenderMenu.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "social/pick/ZRMyPersonalVideoListViewController.h"
#include "widgets/controls/UIRightIconButton.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRSnapshotView.h"
#include "widgets/views/MMRadialProgressView.h"

namespace {

// The bar and the status bar above the page.
constexpr pf::CGFloat kTopBarsHeight = 64;
constexpr const char* kBackgroundImageName = "discovering/find_bg.png";
constexpr const char* kCardImageName = "discovering/find_bg_video_1.png";
// Height of the card picture's upper cap. showCard() makes the lower cap the rest of the picture,
// so the two meet 50 points from its top.
constexpr pf::CGFloat kCardCapTop = 50;
constexpr pf::CGFloat kAvatarSide = 30;

// No user, no address and an empty address all count as having no video. The empty case matters
// because an accepted deletion writes an empty string instead of clearing the value.
bool hasPersonalVideo(const std::shared_ptr<ZRClientUser>& user) {
    return user && user->videoURL() && !user->videoURL()->empty();
}

// With no highlighted name the button gets no picture of its own for the pressed state.
std::shared_ptr<pf::UIButton> makeImageButton(pf::CGRect frame, const char* image,
                                              const std::optional<std::string>& highlighted) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    button->setImage(pf::UIImage::imageNamed(image), pf::UIControlStateNormal);
    if (highlighted) {
        button->setImage(pf::UIImage::imageNamed(*highlighted), pf::UIControlStateHighlighted);
    }
    button->setShowsTouchWhenHighlighted(false);
    return button;
}

} // namespace

ZRVideoCardViewController::ZRVideoCardViewController() = default;

// The help is a window of its own, not a subview of the page, so it does not leave the screen
// together with the page's views and has to be hidden here.
ZRVideoCardViewController::~ZRVideoCardViewController() {
    if (mHelpWindow) {
        mHelpWindow->setHidden(true);
    }
}

// Returns an owning pointer. Callbacks stored in buttons, gestures and menus keep it as a weak
// pointer instead, since the screen owns many of those objects and a strong capture would form a
// cycle that keeps it alive.
std::shared_ptr<ZRVideoCardViewController> ZRVideoCardViewController::me() const {
    return std::static_pointer_cast<ZRVideoCardViewController>(selfRef());
}

bool ZRVideoCardViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height - kTopBarsHeight);
    setTitle(pf::localizedString("HAVE_A_LOOK"));
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    std::weak_ptr<ZRVideoCardViewController> weak = me();
    navigationItem().setRightBarButtonItem(barButtonItemWithImages("buttons/nav_btn_more_1.png",
                                                                   std::string("buttons/nav_btn_more_2.png"), weak,
                                                                   [weak](pf::UIControl& sender, pf::UIEvent* event) {
                                                                       if (auto screen = weak.lock()) {
                                                                           screen->onGenderChanged(sender, event);
                                                                       }
                                                                   }));
    // Asks for the charm value once per init(). The request is kept in a member so that the reply
    // can be recognised. The reply may come before the views exist, which reloadViews() allows for
    // by returning early.
    if (auto center = NFNetworkCenter::sharedCenter()) {
        mGetCharmRequest = ZRPacketGetCharmSend::create();
        mGetCharmRequest->setDelegate(std::static_pointer_cast<ZRPacketSendDelegate>(me()));
        center->sendPacket(mGetCharmRequest);
    }
    return true;
}

// ---- views

// Places are given in the page, which starts below the bars: each y is moved down by the page's offset.
void ZRVideoCardViewController::loadView() {
    // The views are made only when missing but are added to the wrapper on each call. The order of
    // adding is the drawing order: background first, then the seek button, then whatever
    // reloadViews() puts on top.
    ZRViewController::loadView();
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat height = gScreenBounds.size.height;
    const pf::CGFloat top = pageOffsetY();
    if (!mBackgroundView) {
        // Starts one bar height above the page, so a picture as tall as the screen lines up with
        // the screen's top and not with the page's.
        mBackgroundView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, top - kTopBarsHeight, width, height));
        mBackgroundView->setContentMode(pf::UIViewContentModeTop);
        mBackgroundView->setImage(pf::UIImage::imageNamed(kBackgroundImageName));
    }
    mWrapperView->addSubview(mBackgroundView);

    if (!mSeekButton) {
        // The y centres the button between the card's bottom edge, at 26 + 324 = 350, and the end
        // of the page. On a screen 568 high it is 350 + (568 - 456) / 2 = 406, so the button ends
        // at 449 in a page of 504, with about 55 points free above and below. At 480 it is 362,
        // with about 11 points free.
        mSeekButton =
            pf::UIView::create<UIRightIconButton>(pf::CGRectMake(37, top + 350 + (height - 456) * 0.5f, 246, 43));
        mSeekButton->setTitle(pf::localizedString("HAVE_A_LOOK") + " ", pf::UIControlStateNormal);
        mSeekButton->titleLabel()->setFont(pf::UIFont::boldSystemFontOfSize(19));
        mSeekButton->setTitleColor(gColorWhite, pf::UIControlStateNormal);
        mSeekButton->setBackgroundImage(pf::UIImage::imageNamed("discovering/find_btn_blue_1.png"),
                                        pf::UIControlStateNormal);
        auto plane = pf::UIImage::imageNamed("discovering/find_icon_plane_1.png");
        mSeekButton->setImage(plane, pf::UIControlStateNormal);
        mSeekButton->setImage(plane, pf::UIControlStateHighlighted);
        std::weak_ptr<ZRVideoCardViewController> weak = me();
        mSeekButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onSeek();
                }
            },
            pf::UIControlEventTouchUpInside);
    }
    mWrapperView->addSubview(mSeekButton);
    reloadViews();
    loadHelpView();
}

// Decides whether the help is shown and at which picture. The stored number is the zero-based page
// to show next, and kHelpPageCount or more means the help is finished. For a user who already has
// a video that end value is written at once, so the help stays away even if the video is deleted
// later.
void ZRVideoCardViewController::loadHelpView() {
    auto defaults = pf::UserDefaults::standard();
    if (hasPersonalVideo(ZRCoreServices::currentUser())) {
        // A user with a personal video knows the page.
        defaults->setInteger(kHelpPageCount, kHelpPageKey);
        defaults->synchronize();
        return;
    }
    // Read leniently: a value that is no number, or a negative one, starts the help from its first page.
    const long long stored = defaults->integerForKey(kHelpPageKey);
    if (stored >= kHelpPageCount) {
        return;
    }
    // The stored value is below kHelpPageCount here and is raised to at least 0, so narrowing it
    // to 32 bits loses nothing: -3 becomes 0, and 1 stays 1.
    mCurrentHelpPage = static_cast<std::int32_t>(std::max(0LL, stored));
    if (!mHelpWindow) {
        mHelpWindow = pf::UIView::create<pf::UIWindow>(gScreenBounds);
        mHelpWindow->setBackgroundColor(pf::UIColor::clearColor());
        // One level above the status bar, so the help covers the whole screen including that bar.
        mHelpWindow->setWindowLevel(pf::UIWindowLevelStatusBar + 1);
        mHelpView = pf::UIView::create<pf::UIImageView>(gScreenBounds);
        mHelpView->setUserInteractionEnabled(true);
        // Starts out transparent. viewWillAppear() brings it to kHelpAlpha, so showing the window
        // here does not yet make the picture visible.
        mHelpView->setAlpha(0);
        std::weak_ptr<ZRVideoCardViewController> weak = me();
        mHelpView->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
            if (auto screen = weak.lock()) {
                screen->onNextHelp();
            }
        }));
        mHelpWindow->addSubview(mHelpView);
    }
    mHelpView->setImage(pf::UIImage::imageNamed(helpImageName(mCurrentHelpPage)));
    mHelpWindow->setHidden(false);
}

// Pages count from 0 and file names from 1. Page 0 gives "guide568h/teaching_2_1.png" on a screen
// 568 or more high and "guide/teaching_2_1.png" on a lower one.
std::string ZRVideoCardViewController::helpImageName(std::int32_t page) {
    const char* folder = gScreenBounds.size.height >= 568 ? "guide568h" : "guide";
    return std::string(folder) + "/teaching_2_" + std::to_string(page + 1) + ".png";
}

// Reloads on each appearance because the user or the transfer may have changed while another
// screen was in front. Then it reveals the help, if there is one: at once without animation,
// otherwise with a fade.
void ZRVideoCardViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    reloadViews();
    if (!mHelpView) {
        return;
    }
    if (!animated) {
        mHelpView->setAlpha(kHelpAlpha);
        return;
    }
    // Held weakly because a tap can close the help while the fade is still running. The completion
    // sets the same alpha again, so the end value holds however the animation ends.
    std::weak_ptr<pf::UIImageView> help = mHelpView;
    pf::UIView::animateWithDuration(
        kHelpFadeDuration, 0, pf::UIViewAnimationOptionCurveEaseIn,
        [help] {
            if (auto view = help.lock()) {
                view->setAlpha(kHelpAlpha);
            }
        },
        [help](bool) {
            if (auto view = help.lock()) {
                view->setAlpha(kHelpAlpha);
            }
        });
}

// Brings the page in line with the current user and the running transfer. It can be called at any
// time and repeatedly: without a wrapper view it does nothing, and views already in place are
// reused.
void ZRVideoCardViewController::reloadViews() {
    if (!mWrapperView) {
        return;
    }
    if (!hasPersonalVideo(ZRCoreServices::currentUser())) {
        removeCard();
        showAddButton();
    } else {
        removeAddButton();
        showCard();
    }
    if (mTransferItem) {
        if (!mProgressView) {
            mProgressView = pf::UIView::create<MMRadialProgressView>(pf::CGRectMake(135, 185, 50, 50));
        }
        // The ring sits on the card's snapshot when there is a card, otherwise on the add button.
        // This relies on removeCard() and removeAddButton() clearing their pointers, so that a set
        // pointer means a view on the page.
        pf::UIView* target = mSnapshotView ? static_cast<pf::UIView*>(mSnapshotView.get()) : mAddButton.get();
        if (target && target->superview()) {
            // A centre is given in the coordinates of the view's own parent, and the snapshot lies
            // inside the card, so it has to be converted to the wrapper's. The add button is a
            // direct child of the wrapper and keeps its centre of x 40 + 120 = 160 and y top + 50
            // + 120.
            mProgressView->setCenter(target->superview()->convertPointToView(target->center(), mWrapperView.get()));
        }
        mProgressView->setProgress(mTransferItem->progress());
        // Added after the card or the add button, so the ring is drawn over it.
        mWrapperView->addSubview(mProgressView);
    } else if (mProgressView) {
        mProgressView->removeFromSuperview();
        mProgressView.reset();
    }
    // Has to come last: the calls above may have created new buttons, which would otherwise stay
    // enabled during a transfer.
    updateButtonStates();
}

void ZRVideoCardViewController::showAddButton() {
    const pf::CGFloat top = pageOffsetY();
    if (!mAddButton) {
        mAddButton = makeImageButton(pf::CGRectMake(40, top + 50, 240, 240), "discovering/find_icon_bigadd_1.png",
                                     std::string("discovering/find_icon_bigadd_2.png"));
        std::weak_ptr<ZRVideoCardViewController> weak = me();
        mAddButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onAdd();
                }
            },
            pf::UIControlEventTouchUpInside);
    }
    // The button covers y 50 to 290 of the page and the prompt 250 to 270, so they overlap. Adding
    // the label after the button keeps the text in front.
    mWrapperView->addSubview(mAddButton);
    if (!mPromptLabel) {
        mPromptLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(40, top + 250, 240, 20));
        mPromptLabel->setBackgroundColor(pf::UIColor::clearColor());
        mPromptLabel->setTextColor(gColorTextGray);
        mPromptLabel->setTextAlignment(pf::UITextAlignmentCenter);
        mPromptLabel->setFont(pf::UIFont::systemFontOfSize(16));
        mPromptLabel->setText(pf::localizedString("ADD_PERSONAL_VIDEO_PROMPT"));
    }
    mWrapperView->addSubview(mPromptLabel);
}

void ZRVideoCardViewController::removeAddButton() {
    if (mAddButton) {
        mAddButton->removeFromSuperview();
        mAddButton.reset();
    }
    if (mPromptLabel) {
        mPromptLabel->removeFromSuperview();
        mPromptLabel.reset();
    }
}

// Builds the card once and then refreshes its contents from the current user on each call, so a
// changed name, charm value or snapshot shows without the card being rebuilt.
void ZRVideoCardViewController::showCard() {
    std::weak_ptr<ZRVideoCardViewController> weak = me();
    if (!mForegroundView) {
        mForegroundView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(37, pageOffsetY() + 26, 246, 324));
        if (auto card = pf::UIImage::imageNamed(kCardImageName)) {
            mForegroundView->setImage(card->resizableImageWithCapInsets(
                pf::UIEdgeInsetsMake(kCardCapTop, 0, card->size().height - kCardCapTop, 0)));
        }
        mForegroundView->setUserInteractionEnabled(true);

        auto parts = ZRUserVideoCardParts::addTo(*mForegroundView, weak, [weak] {
            if (auto screen = weak.lock()) {
                screen->onPlay();
            }
        });
        mAvatarView = parts.avatar;
        mNameLabel = parts.name;
        mCharmLabel = parts.charm;
        mSnapshotView = parts.snapshot;

        // The action is a plain function pointer, so the lambdas passed in must capture nothing.
        // They get the screen as an argument, after the weak pointer has been locked.
        auto textButton = [&](pf::CGRect frame, const char* image, const char* title,
                              void (*action)(ZRVideoCardViewController&)) {
            auto button = makeImageButton(frame, image, std::nullopt);
            button->setTitle(pf::stringWithFormat(" %@", pf::localizedString(title)), pf::UIControlStateNormal);
            button->titleLabel()->setFont(pf::UIFont::systemFontOfSize(16));
            button->setTitleColor(gColorTextGray, pf::UIControlStateNormal);
            button->addTarget(
                weak,
                [weak, action](pf::UIControl&, pf::UIEvent*) {
                    if (auto screen = weak.lock()) {
                        action(*screen);
                    }
                },
                pf::UIControlEventTouchUpInside);
            mForegroundView->addSubview(button);
            return button;
        };
        // The two buttons share the card's bottom edge: 0 to 120 and 123 to 246, with a gap of 3,
        // fill its width of 246. They end at 286 + 36 = 322 of 324.
        mUpdateButton = textButton(pf::CGRectMake(0, 286, 120, 36), "discovering/find_icon_update_1.png", "CHANGE",
                                   [](ZRVideoCardViewController& screen) { screen.onUpdate(); });
        mDeleteButton = textButton(pf::CGRectMake(123, 286, 123, 36), "discovering/find_icon_delete_1.png", "DELETE",
                                   [](ZRVideoCardViewController& screen) { screen.onDelete(); });
    }
    if (auto user = ZRCoreServices::currentUser()) {
        UIImageView_WebCache::setImageWithURLString(
            *mAvatarView, user->avatarURLForSize(static_cast<unsigned>(kAvatarSide)).value_or(std::string()),
            gDefaultAvatarImage);
        mNameLabel->setText(user->nickName().value_or(std::string()));
        // The cast leaves a whole number, and the localized word follows it with no space added
        // here.
        mCharmLabel->setText(std::to_string(static_cast<int>(user->charm())) + pf::localizedString("LIKE"));
        mSnapshotView->setImageWithURLString(user->snapshotURLForSize(ZRUserVideoCardParts::kSnapshotSide).value_or(std::string()));
    }
    mWrapperView->addSubview(mForegroundView);
}

// Clears the pointers to the parts as well as the card. They are owning pointers, so the parts
// would otherwise live on, and reloadViews() would place the ring on a snapshot that is no longer
// shown.
void ZRVideoCardViewController::removeCard() {
    if (mForegroundView) {
        mForegroundView->removeFromSuperview();
    }
    mForegroundView.reset();
    mAvatarView.reset();
    mNameLabel.reset();
    mCharmLabel.reset();
    mSnapshotView.reset();
    mUpdateButton.reset();
    mDeleteButton.reset();
}

// Change, delete, add and play are off while a file uploads. The seek button is left on, because
// onSeek() answers with an alert that explains the wait. Missing buttons are skipped, since the
// card and the add button are not on the page together.
void ZRVideoCardViewController::updateButtonStates() {
    const bool idle = mTransferItem == nullptr;
    for (pf::UIButton* button : {mUpdateButton.get(), mDeleteButton.get(), mAddButton.get()}) {
        if (button) {
            button->setEnabled(idle);
        }
    }
    if (mSnapshotView) {
        mSnapshotView->playButton()->setEnabled(idle);
    }
}

// Drops the views but keeps the transfer and the requests. The next loadView() rebuilds the page,
// and reloadViews() then makes a new ring that starts from the transfer's present progress. The
// help also resumes, as its page is stored at each tap.
void ZRVideoCardViewController::releaseUI() {
    ZRViewController::releaseUI();
    mBackgroundView.reset();
    removeCard();
    removeAddButton();
    mProgressView.reset();
    mSeekButton.reset();
    if (mHelpWindow) {
        mHelpWindow->setHidden(true);
    }
    mHelpWindow.reset();
    mHelpView.reset();
}

void ZRVideoCardViewController::releaseOthers() {
    ZRViewController::releaseOthers();
    stopTransfer();
    // The requests may still be on their way, so each one is told to forget this screen before its
    // pointer is dropped.
    for (ZRPacketSendBase* request :
         std::initializer_list<ZRPacketSendBase*>{mUploadRequest.get(), mDeleteRequest.get(), mGetCharmRequest.get()}) {
        if (request) {
            request->setDelegate(nullptr);
        }
    }
    mUploadRequest.reset();
    mDeleteRequest.reset();
    mGetCharmRequest.reset();
    mTransferingInfo.reset();
}

// Stops following the transfer; the item itself is not told to cancel. The delegate has to be
// detached while the pointer is still set. The ring and the disabled buttons remain until the next
// reloadViews().
void ZRVideoCardViewController::stopTransfer() {
    if (mTransferItem) {
        mTransferItem->detachDelegate(std::static_pointer_cast<ZRVideoTransferItemDelegate>(me()));
    }
    mTransferItem.reset();
}

// ---- actions

void ZRVideoCardViewController::onAdd() {
    // Adding and changing differ only in the sheet's title. Both end in the same upload request,
    // whose accepted reply overwrites the user's address.
    showVideoSheet(pf::localizedString("NEW_VIDEO"));
}

void ZRVideoCardViewController::onUpdate() {
    showVideoSheet(pf::localizedString("UPDATE_VIDEO"));
}

void ZRVideoCardViewController::showVideoSheet(const std::string& title) {
    auto sheet = pf::UIActionSheet::createWithTitle(title, std::static_pointer_cast<pf::UIActionSheetDelegate>(me()),
                                                    pf::localizedString("CANCEL"), std::nullopt,
                                                    {pf::localizedString("HISTORY_RECORD")});
    if (!sheet) {
        return;
    }
    sheet->showInView(UIViewController_ZR::actionSheetHostView(*this));
}

void ZRVideoCardViewController::actionSheetClickedButtonAtIndex(pf::UIActionSheet&, long index) {
    // Index 0 is the sheet's one ordinary choice, the history. Any other index, such as that of
    // the cancel button, ends here.
    if (index != 0) {
        return;
    }
    // Once, however often the list is opened.
    ZRObserveOnce(*this, kMyPersonalVideoDidSelect, &ZRVideoCardViewController::myPersonalVideoDidSelect);
    // The observer is in place before the list is presented, so the first selection is already
    // heard.
    auto list = pf::UIViewController::create<ZRMyPersonalVideoListViewController>();
    auto navigation = ZRNavigationController::createWithRootViewController(list);
    if (navigation) {
        presentViewController(navigation, true);
    }
}

void ZRVideoCardViewController::myPersonalVideoDidSelect(const pf::Notification& notification) {
    auto movie = std::dynamic_pointer_cast<ZRMovie>(notification.object());
    // Only a movie with an address can become the personal video.
    if (!movie || !movie->videoUrl() || movie->videoUrl()->empty()) {
        return;
    }
    startWaiting();
    sendUploadRequestWithURLString(*movie->videoUrl(), movie->snapshotFrame());
}

// Both ways of setting a video end here: one picked from the history and a recording whose file
// has been uploaded. A set mUploadRequest means a reply is still due, and a second call is then
// ignored. The reply handler clears it.
void ZRVideoCardViewController::sendUploadRequestWithURLString(const std::string& URLString, std::uint32_t frame) {
    if (mUploadRequest) {
        return;
    }
    auto center = NFNetworkCenter::sharedCenter();
    if (!center) {
        return;
    }
    startWaitingWithTitle(pf::localizedString("UPDATING"));
    mUploadRequest = ZRPacketUploadPersonalVideoSend::create();
    // The address and frame are needed twice: they go to the server now, and the reply handler
    // reads them back from this request to update the user.
    mUploadRequest->setURLString(URLString);
    mUploadRequest->setSnapshotFrame(frame);
    mUploadRequest->setDelegate(std::static_pointer_cast<ZRPacketSendDelegate>(me()));
    center->sendPacket(mUploadRequest);
}

// Sends nothing yet. The request goes out from alertViewClickedButtonAtIndex() once the user
// confirms.
void ZRVideoCardViewController::onDelete() {
    auto alert = pf::UIAlertView::createWithTitle(pf::localizedString("DELETE_VIDEO"),
                                                  pf::localizedString("DELETE_PERSONAL_VIDEO_PROMPT"),
                                                  std::static_pointer_cast<pf::UIAlertViewDelegate>(me()),
                                                  pf::localizedString("CANCEL"), {pf::localizedString("OK")});
    if (alert) {
        alert->show();
    }
}

void ZRVideoCardViewController::alertViewClickedButtonAtIndex(pf::UIAlertView&, long index) {
    // Index 0 is cancel and 1 is OK. A second confirmation while a deletion is still pending is
    // ignored, so one request at a time is out.
    if (index != 1 || mDeleteRequest) {
        return;
    }
    auto center = NFNetworkCenter::sharedCenter();
    if (!center) {
        return;
    }
    startWaiting();
    mDeleteRequest = ZRPacketDeletePersonalVideoSend::create();
    mDeleteRequest->setDelegate(std::static_pointer_cast<ZRPacketSendDelegate>(me()));
    center->sendPacket(mDeleteRequest);
}

void ZRVideoCardViewController::onPlay() {
    auto user = ZRCoreServices::currentUser();
    if (!user || !mSnapshotView) {
        return;
    }
    ZRFullScreenMovieView::playMovieWithURLString(user->videoURL().value_or(std::string()), mSnapshotView.get(),
                                                  mSnapshotView->image());
}

// Looking at others requires a video of one's own and no running upload. The video is checked
// first, so a user whose very first video is still uploading sees the "NO_VIDEO" alert and not the
// "UPLOADING" one.
void ZRVideoCardViewController::onSeek() {
    if (!hasPersonalVideo(ZRCoreServices::currentUser())) {
        alertWithTitle(pf::localizedString("NO_VIDEO"), pf::localizedString("ADD_PERSONAL_VIDEO_PROMPT"));
        return;
    }
    if (mTransferItem) {
        alertWithTitle(pf::localizedString("UPLOADING"), pf::localizedString("WAITING_PROMPT"));
        return;
    }
    auto encounter = ZREncounterUserViewController::createWithGender(mGender);
    auto* navigation = navigationController();
    if (!encounter || !navigation) {
        return;
    }
    navigation->pushViewController(encounter, true);
    encounter->discover();
}

void ZRVideoCardViewController::onGenderChanged(pf::UIControl& sender, pf::UIEvent*) {
    std::weak_ptr<ZRVideoCardViewController> weak = me();
    // The menu opens on the present choice and hands the new one back through the callback. The
    // screen is held weakly because it may be gone by the time the user chooses.
    ZRPresentGenderMenu(sender, *mGender, weak, [weak](unsigned gender) {
        if (auto screen = weak.lock()) {
            screen->setSelectedGender(gender);
        }
    });
}

// Each tap moves one page on and stores the new number at once, so help broken off halfway
// continues there next time. If kHelpPageCount were 3, the third tap would make the number 3,
// close the help and store 3, after which loadHelpView() returns early.
void ZRVideoCardViewController::onNextHelp() {
    ++mCurrentHelpPage;
    if (mCurrentHelpPage >= kHelpPageCount) {
        closeHelp();
    } else if (mHelpView) {
        mHelpView->setImage(pf::UIImage::imageNamed(helpImageName(mCurrentHelpPage)));
    }
    auto defaults = pf::UserDefaults::standard();
    defaults->setInteger(mCurrentHelpPage, kHelpPageKey);
    defaults->synchronize();
}

// Clearing mHelpView also tells viewWillAppear() that there is nothing left to fade in.
void ZRVideoCardViewController::closeHelp() {
    if (mHelpWindow) {
        mHelpWindow->setHidden(true);
    }
    mHelpWindow.reset();
    mHelpView.reset();
}

// ---- a recording handed over by the video picker

void ZRVideoCardViewController::videoPickerControllerDidFinishPickingVideoWithInfo(
    ZRVideoPickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    std::string path;
    pf::UIImageRef image;
    std::int32_t frame = 0;
    // Without info or a url entry the path stays empty, and no upload starts. An earlier transfer
    // is dropped all the same, and the picker still closes.
    if (info) {
        if (auto url = pf::as<pf::String>(info->objectForKey(std::string_view("url")))) {
            path = url->utf8();
        }
        image = pf::as<pf::UIImage>(info->objectForKey(std::string_view("image")));
        frame = static_cast<std::int32_t>(pf::intValue(info->objectForKey(std::string_view("frame"))));
    }
    // A new upload replaces one still running, which this screen no longer follows.
    stopTransfer();
    if (auto item = path.empty() ? nullptr : ZRVideoTransferItem::initPrivateWithPath(path)) {
        // Kept until the file has been uploaded, because transferItemDidUploadFile() reads the
        // snapshot frame from it.
        mTransferingInfo = info;
        mTransferItem = item;
        // The order matters: the callbacks ignore any item other than mTransferItem, so the member
        // is set first, then the delegate is attached, and the upload starts last. The ring
        // appears with the next reloadViews(), for instance when this screen appears again.
        item->attachDelegate(std::static_pointer_cast<ZRVideoTransferItemDelegate>(me()));
        item->setTitle(std::nullopt);
        item->setSnsTypes({});
        item->setSnapshot(image, frame);
        item->startUploadingFile();
    }
    picker.dismissViewControllerAnimated(true);
}

void ZRVideoCardViewController::transferItemDidUpdate(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    // Callbacks from a transfer that has since been replaced are dropped. Both pointers are
    // compared as the interface type, so the same object gives the same address.
    if (!mTransferItem || item.get() != static_cast<ZRVideoTransferItemInterface*>(mTransferItem.get())) {
        return;
    }
    // There may be no ring, for example after releaseUI(). Nothing is lost then, because a new
    // ring takes its progress from the item.
    if (mProgressView) {
        mProgressView->setProgress(mTransferItem->progress());
    }
}

void ZRVideoCardViewController::transferItemDidUploadFile(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    if (!mTransferItem || item.get() != static_cast<ZRVideoTransferItemInterface*>(mTransferItem.get())) {
        return;
    }
    // The address is the base from the bundle's settings followed directly by the file name, so
    // any separator must already be in one of them. The name is read here because stopTransfer()
    // lets the item go.
    const std::string url =
        pf::Bundle::main()->infoString(ZRMessage::kPrivateBucketBaseKey) + mTransferItem->fileName();
    const auto frame = mTransferingInfo ? pf::intValue(mTransferingInfo->objectForKey(std::string_view("frame"))) : 0;
    // A negative frame becomes 0 before the cast; -5 would otherwise turn into 4294967291 as an
    // unsigned number.
    sendUploadRequestWithURLString(url, static_cast<std::uint32_t>(std::max(0, static_cast<int>(frame))));
    // The transfer is dropped before the reload, so the reload removes the ring and enables the
    // buttons again. The page still shows the old state of the user until the upload request is
    // accepted.
    stopTransfer();
    reloadViews();
}

void ZRVideoCardViewController::transferItemDidFail(const std::shared_ptr<ZRVideoTransferItemInterface>& item) {
    if (!mTransferItem || item.get() != static_cast<ZRVideoTransferItemInterface*>(mTransferItem.get())) {
        return;
    }
    // A failed file upload sends no request, so the user's present video stays as it was. The ring
    // goes and the buttons work again.
    stopTransfer();
    reloadViews();
}

// ---- replies

void ZRVideoCardViewController::packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                                         const std::shared_ptr<ZRPacketRecvBase>& response) {
    // An unreadable reply (none) counts as a refusal.
    const bool accepted = response && response->status() == 0;
    // Replies are matched by identity with the pending requests, and one that fits none is
    // ignored. The test for a null packet is needed because null would equal an empty member.
    if (packet && packet == mUploadRequest) {
        // Moving the request out empties the member, which allows the next upload, while the local
        // pointer keeps the address and frame readable below.
        auto request = std::move(mUploadRequest);
        request->setDelegate(nullptr);
        if (accepted) {
            if (auto user = ZRCoreServices::currentUser()) {
                // The new values come from the request and not from the reply, which contributes
                // only its status. They are set before reloadViews(), so a first video swaps the
                // add button for the card right away.
                user->setVideoURL(request->URLString().value_or(std::string()));
                user->setSnapshotFrame(request->snapshotFrame());
                if (auto client = ZRCoreServices::client()) {
                    client->save();
                }
            }
        }
        reloadViews();
        stopWaitingWithTitle(pf::localizedString(accepted ? "UPDATE_SUCCEEDED" : "UPDATE_FAILED"));
    } else if (packet && packet == mDeleteRequest) {
        auto request = std::move(mDeleteRequest);
        request->setDelegate(nullptr);
        if (accepted) {
            if (auto user = ZRCoreServices::currentUser()) {
                // An empty address is what hasPersonalVideo() takes as no video, so the reload
                // below removes the card and brings back the add button. A refused deletion leaves
                // the user and the card unchanged.
                user->setVideoURL(std::string());
                user->setSnapshotFrame(0);
                if (auto client = ZRCoreServices::client()) {
                    client->save();
                }
            }
        }
        reloadViews();
        stopWaitingWithTitle(pf::localizedString(accepted ? "DELETE_SUCCEEDED" : "DELETE_FAILED"));
    } else if (packet && packet == mGetCharmRequest) {
        // This request was sent in the background, so no waiting view has to be ended and a
        // refusal passes without a message. After acceptance the reload lets showCard() read the
        // charm from the current user again.
        mGetCharmRequest->setDelegate(nullptr);
        mGetCharmRequest.reset();
        if (accepted) {
            reloadViews();
        }
    }
}

/*
 * Runs the publish screen: loadView builds the views around the movie dictionary given at
 * creation, and onPublish turns the title, the selected share buttons and that dictionary into one
 * upload. The text view itself holds the title, so typing, faces, themes and the caller's campaign
 * title all meet there, and the selected state of the share buttons is likewise the sole record of
 * the choice. Typed text is checked before it goes in and again shortly after, while appended text
 * is cut before it is set. Button, gesture, timer and authorization callbacks hold the screen
 * weakly and do nothing once it is gone. initWithMovieInfo has to run before loadView, which reads
 * the dictionary without a null check.
 */
#include "app/recording/ZRActivityInputViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITextInput.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/controls/ShareButton.h"
#include "widgets/text/UIPlaceHolderTextView.h"
#include "widgets/text/ZRFaceTable.h"
#include "widgets/util/NSString+Match.h"

namespace {

// Null when there is no SDK, so both callers test the result before using it.
std::shared_ptr<ZRSocialAuthorizationInterface> socialAuthorization() {
    auto sdk = ZRCoreServices::cloudSDK();
    return sdk ? sdk->getAuthorization() : nullptr;
}

} // namespace

// A failed init gives null, so a caller never holds a screen that is only half set up.
std::shared_ptr<ZRActivityInputViewController> ZRActivityInputViewController::createWithMovieInfo(
    const std::shared_ptr<pf::Dictionary>& info) {
    auto screen = std::make_shared<ZRActivityInputViewController>();
    if (!screen->initWithMovieInfo(info)) {
        return nullptr;
    }
    return screen;
}

bool ZRActivityInputViewController::initWithMovieInfo(const std::shared_ptr<pf::Dictionary>& info) {
    if (!init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height);
    setTitle(pf::localizedString("PUBLISH"));
    // Works on a copy, not on the caller's object. Without info an empty dictionary stands in, so
    // mVideoInfo is not null from here on; onPlay, onPublish and loadView rely on that.
    mVideoInfo = info ? pf::as<pf::Dictionary>(info->copy()) : nullptr;
    if (!mVideoInfo) {
        mVideoInfo = pf::MutableDictionary::create();
    }
    return true;
}

ZRActivityInputViewController::~ZRActivityInputViewController() {
    // The delayed length check is scheduled with this object as its key, and the same key drops it
    // here.
    if (auto loop = pf::RunLoop::main()) {
        loop->cancelPreviousPerformRequests(this);
    }
    // The panel is a window of its own and not a subview of this screen, so it would not vanish
    // with the views; it has to be hidden here.
    if (mCampaignThemesPanel) {
        mCampaignThemesPanel->setDelegate(nullptr);
        mCampaignThemesPanel->setHidden(true);
    }
    // Inside a destructor these virtual calls resolve to this class's own versions, which then
    // call the base ones.
    releaseUI();
    releaseOthers();
}

std::shared_ptr<ZRActivityInputViewController> ZRActivityInputViewController::me() {
    return std::static_pointer_cast<ZRActivityInputViewController>(selfRef());
}

// ---- the title

std::string ZRActivityInputViewController::cutToLength(const std::string& text, std::size_t limit) {
    // Whole characters only: a face (two units) that would be split goes entirely.
    return pf::composedPrefix(text, limit);
}

// Finds the first and the last character that is not a space and keeps what lies between, inner
// spaces included. For "  a b " these are at 2 and 4, so 4 - 2 + 1 = 3 characters stay: "a b".
std::string ZRActivityInputViewController::trimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Empty text or spaces alone: substr would throw for a start of npos, so this case has to
    // leave first.
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string ZRActivityInputViewController::titleText() const {
    return mTextView ? mTextView->text() : std::string();
}

// Without a text view the text is dropped, not kept for later. A campaign title outlasts that,
// because it has its own member and loadView shows it.
void ZRActivityInputViewController::setTitleText(const std::string& text) {
    if (mTextView) {
        mTextView->setText(text);
    }
}

void ZRActivityInputViewController::setCampaignTitle(const std::optional<std::string>& title) {
    if (title == mCampaignTitle) {
        return;
    }
    // Stored before it is shown: when the views do not exist yet, showCampaignTitle returns at
    // once and loadView calls it again later.
    mCampaignTitle = title;
    showCampaignTitle();
}

void ZRActivityInputViewController::showCampaignTitle() {
    if (!mTextView) {
        return;
    }
    // Replaces the whole text, not just an earlier theme. An unset or empty title leaves the text
    // as it is, though the cursor still moves.
    if (mCampaignTitle && !mCampaignTitle->empty()) {
        mTextView->setText("#" + *mCampaignTitle + "#");
    }
    // With the cursor at 0, what the user types next lands in front of the theme.
    mTextView->setSelectedRange(pf::Range{0, 0});
}

void ZRActivityInputViewController::appendText(const std::string& text) {
    const std::string current = titleText();
    // The text goes to the end, wherever the cursor is. With 39 units present, a face of two units
    // would make 41; it cannot be split, so it goes whole and the title stays at 39.
    setTitleText(cutToLength(current.empty() ? text : current + text, kMaxTitleLength));
}

void ZRActivityInputViewController::calculateTextLength() {
    const std::string text = titleText();
    // Writes back only when the text is too long, so a title within the limit keeps its cursor and
    // selection.
    if (pf::utf16Length(text) > kMaxTitleLength) {
        setTitleText(cutToLength(text, kMaxTitleLength));
    }
}

bool ZRActivityInputViewController::textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range,
                                                                    const std::string& text) {
    // A newline acts as the confirm key: the replacement is refused as a whole, and publishing
    // starts if the box already holds text. With an empty box nothing happens, not even the alert.
    if (NSString_Match::holdsNewline(text)) {
        if (!textView.text().empty()) {
            onPublish();
        }
        return false;
    }
    // The length the title would have after the change, counted in UTF-16 units like the limit.
    // With 38 units, replacing 3 by 5 gives 40 and passes; replacing 3 by 6 gives 41 and is
    // refused. Signed 64-bit values keep the subtraction from wrapping around.
    const std::int64_t length = std::int64_t(pf::utf16Length(textView.text())) +
                                std::int64_t(pf::utf16Length(text)) - std::int64_t(range.length);
    if (length > std::int64_t(kMaxTitleLength)) {
        return false;
    }
    // Follows the text as it will be, not as it is: deleting the last single unit gives 1 + 0 - 1
    // = 0 and disables the button.
    if (mPublishButton) {
        mPublishButton->setEnabled(length > 0);
    }
    return true;
}

void ZRActivityInputViewController::textViewDidChange(pf::UITextView&) {
    auto loop = pf::RunLoop::main();
    if (!loop) {
        return;
    }
    // Each change drops the check still waiting and starts a new one, so a burst of typing ends in
    // a single check after the last change.
    loop->cancelPreviousPerformRequests(this);
    std::weak_ptr<ZRActivityInputViewController> weak = me();
    // The check runs from the run loop and not inside the text view's own callback, so cutting the
    // text does not replace it in the middle of a change.
    loop->performAfterDelay(
        [weak] {
            if (auto screen = weak.lock()) {
                screen->calculateTextLength();
            }
        },
        kLengthCheckDelay, {pf::kDefaultRunLoopMode}, this);
}

// ---- faces and themes

void ZRActivityInputViewController::faceKeyboardDidChooseFace(uint32_t index) {
    const std::string_view face = ZRFaceTable::faceString(index);
    // An index that yields no face string leaves the title alone.
    if (!face.empty()) {
        appendText(std::string(face));
    }
}

void ZRActivityInputViewController::faceKeyboardDidBackspace() {
    const std::string text = titleText();
    if (text.empty()) {
        return;
    }
    // Deletes from the end of the title, one whole character at a time. For "ab" followed by a
    // face of two units the length is 4, the last character begins at 2, and units 0 to 2 remain:
    // "ab".
    const pf::Range last = pf::composedCharacterRangeBefore(text, pf::utf16Length(text));
    setTitleText(pf::utf16Substring(text, pf::Range{0, last.location}));
}

void ZRActivityInputViewController::campaignThemesPanelDidSelectThemeWithTitle(KMCampaignThemesPanel&,
                                                                               const std::string& title) {
    // The panel's title already carries its number signs, unlike mCampaignTitle, which is stored
    // bare and wrapped when shown.
    appendText(title);
}

void ZRActivityInputViewController::campaignThemesPanelDidDismiss(KMCampaignThemesPanel& panel) {
    // A panel other than the current one must not clear the member.
    if (mCampaignThemesPanel.get() == &panel) {
        // The panel is inside its own completion: it goes once that is over.
        auto going = std::move(mCampaignThemesPanel);
        // The block does nothing itself; the pointer it captured keeps the old panel alive until
        // the loop has run it. The member is already empty by then, so a tap on the theme button
        // in between makes a new panel.
        pf::RunLoop::main()->perform([going] {});
    }
}

void ZRActivityInputViewController::onTheme() {
    hideFaceKeyboard();
    // A panel that has not yet reported its end is used again, so there are never two of them.
    if (!mCampaignThemesPanel) {
        mCampaignThemesPanel = KMCampaignThemesPanel::create();
        if (!mCampaignThemesPanel) {
            return;
        }
        // The panel keeps its delegate weakly, so this screen can own the panel without a
        // reference cycle.
        mCampaignThemesPanel->setDelegate(me());
    }
    mCampaignThemesPanel->show();
}

// ---- the face keyboard

void ZRActivityInputViewController::moveFaceKeyboard(bool up) {
    if (!mFaceKeyboard) {
        return;
    }
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    pf::UIViewAnimation::beginAnimations("ZRFaceKeyboard", nullptr);
    pf::UIViewAnimation::setAnimationCurve(static_cast<pf::UIViewAnimationCurve>(gKeyboardAnimationCurve));
    pf::UIViewAnimation::setAnimationDuration(gKeyboardAnimationDuration);
    // Up, the keyboard's lower edge meets the bottom of the screen: for a height of 480 its top is
    // at 480 - 216 = 264. Down, its top is at 480, just out of sight, where loadView also places
    // it.
    mFaceKeyboard->setFrame(pf::CGRectMake(0, up ? H - kFaceKeyboardHeight : H, W, kFaceKeyboardHeight));
    pf::UIViewAnimation::commitAnimations();
}

void ZRActivityInputViewController::faceKeyboardShowUp() {
    // The flag tells whether the keyboard is up, so repeated taps start no second animation.
    if (mFacekeyboardDisplayed) {
        return;
    }
    mFacekeyboardDisplayed = true;
    moveFaceKeyboard(true);
}

void ZRActivityInputViewController::hideFaceKeyboard() {
    // onTheme and backgroundTap call this without looking at the state, so a keyboard already down
    // must be no error.
    if (!mFacekeyboardDisplayed) {
        return;
    }
    mFacekeyboardDisplayed = false;
    moveFaceKeyboard(false);
}

void ZRActivityInputViewController::backgroundTap() {
    if (mTextView) {
        mTextView->resignFirstResponder();
    }
    hideFaceKeyboard();
}

// ---- play, share, publish

void ZRActivityInputViewController::onPlay() {
    if (!mPlayButton) {
        return;
    }
    // The cover is read back from the button, where loadView put it, and not from the movie info.
    ZRFullScreenMovieView::playMovieWithURLString(mVideoInfo->textForKey("url"), mPlayButton.get(),
                                                  mPlayButton->backgroundImageForState(pf::UIControlStateNormal));
}

// Null for an unknown platform, and also when the views have been released, which can happen while
// an authorization is under way.
ShareButton* ZRActivityInputViewController::buttonOfPlatform(const std::string& platform) const {
    if (platform == kSinaWeiboPlatform) {
        return mSinaWeiBoButton.get();
    }
    if (platform == kZozirovWeiboPlatform) {
        return mZozirovWeiBoButton.get();
    }
    return nullptr;
}

void ZRActivityInputViewController::onShareButtonClick(ShareButton& sender) {
    // loadView connects just these two buttons to this method, so a sender that is not the first
    // is taken for the second.
    const std::string platform = &sender == mSinaWeiBoButton.get() ? kSinaWeiboPlatform : kZozirovWeiboPlatform;
    // Switching a platform off needs no authorization.
    if (sender.isSelected()) {
        sender.setSelected(false);
        return;
    }
    auto authorization = socialAuthorization();
    if (!authorization) {
        return;
    }
    if (authorization->isAuthorizationInfoValidWithPlatform(platform)) {
        sender.setSelected(true);
        return;
    }
    std::weak_ptr<ZRActivityInputViewController> weak = me();
    // The button stays unselected while the user signs in. Of the three callbacks just the last
    // one selects it; the other two leave it as it is.
    authorization->authorizeWithPlatform(
        platform, std::nullopt, kPortraitOrientations, false, [] {}, [](int, const std::string&) {},
        [weak, platform] {
            if (auto screen = weak.lock()) {
                // The button is looked up again by platform instead of being captured, since the
                // views may have been released or rebuilt in the meantime.
                if (auto* button = screen->buttonOfPlatform(platform)) {
                    button->setSelected(true);
                }
            }
        });
}

void ZRActivityInputViewController::onPublish() {
    // The publish button, a typed newline, the text view's confirm and the leave question can all
    // end up here; once the queue has taken the movie, a further call must not upload it again.
    if (mPublished || !mTextView) {
        return;
    }
    // Holds the screen until the method ends, since dismissing the road may let go of the last
    // other reference to it.
    auto keep = selfRef();
    const std::string title = trimSpaces(titleText());
    // The trimmed title goes back into the box, so the user sees what is sent; a title of spaces
    // alone leaves an empty box beneath the alert.
    setTitleText(title);
    if (title.empty()) {
        alertWithTitle(pf::localizedString("PLZINPUTVIDEOCOMMENT"));
        return;
    }
    std::vector<std::string> snsTypes;
    if (mSinaWeiBoButton && mSinaWeiBoButton->isSelected()) {
        snsTypes.push_back(kSinaWeiboPlatform);
    }
    if (mZozirovWeiBoButton && mZozirovWeiBoButton->isSelected()) {
        snsTypes.push_back(kZozirovWeiboPlatform);
    }
    // Only a movie the queue took is gone from here: otherwise the screen stays, with the movie, and says so.
    auto manager = ZRVideoTransferManager::sharedManager();
    // No manager counts as a refusal. mPublished is still false on this path, so the user can try
    // again with the same title and choices.
    if (!manager || !manager->uploadVideoAtPath(mVideoInfo->textForKey("url"), title,
                                                std::int32_t(mVideoInfo->intForKey("frame")), snsTypes)) {
        alertWithTitle(pf::localizedString("TRANSFERING_FAILED"));
        return;
    }
    // Set before the dismissal begins, so that a second tap during the animation returns at the
    // top and onBack no longer asks.
    mPublished = true;
    if (auto* road = navigationController()) {
        // This screen hides the status bar, so it is brought back once the dismissal has
        // completed.
        road->dismissViewControllerAnimated(true, [] {
            pf::UIApplication::sharedApplication().setStatusBarHidden(false, pf::UIStatusBarAnimationNone);
        });
    }
    pf::NotificationCenter::defaultCenter().postNotification(kDidPublishNotification);
    pf::UserDefaults::standard()->setBool(true, kCameraHelpDisplayedKey);
}

void ZRActivityInputViewController::onBack() {
    // Made on the first use and kept for later ones; onPublish is the method it runs for the
    // "Publish" answer.
    if (!mLeaveQuestion) {
        mLeaveQuestion = ZRMakeLeaveQuestion(me(), &ZRActivityInputViewController::onPublish);
    }
    // The campaign's theme the screen began with is no one's typing.
    const std::string given = mCampaignTitle && !mCampaignTitle->empty() ? "#" + *mCampaignTitle + "#" : "";
    const std::string title = titleText();
    // Given the campaign "cat", an untouched "#cat#" leaves without a question, while "hi#cat#"
    // asks. An empty title or a movie already handed over does not ask either.
    mLeaveQuestion->back(!mPublished && !title.empty() && title != given,
                         pf::localizedString("PUBLISH_LEAVE_PROMPT"), pf::localizedString("DONT_PUBLISH"),
                         pf::localizedString("PUBLISH"));
}

// ---- views

std::shared_ptr<pf::UIButton> ZRActivityInputViewController::makeButton(pf::CGRect frame,
                                                                        void (ZRActivityInputViewController::*action)()) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(frame);
    std::weak_ptr<ZRActivityInputViewController> weak = me();
    // The member pointer is called through a locked reference: a tap after the screen is gone does
    // nothing, and during the action the screen stays alive.
    button->addTarget(
        weak,
        [weak, action](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                ((*screen).*action)();
            }
        },
        pf::UIControlEventTouchUpInside);
    return button;
}

void ZRActivityInputViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    const pf::CGFloat B = bounds().size.height;
    auto self = me();
    std::weak_ptr<ZRActivityInputViewController> weak = self;
    mWrapperView->setBackgroundColor(gColorBackground);

    mBackButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mBackButton->setFrame(pf::CGRectMake(0, 0, 44, 44));
    mBackButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onBack();
            }
        },
        pf::UIControlEventTouchUpInside);
    mBackButton->setImage(pf::UIImage::imageNamed("camera/nav_btn_back_1.png"), pf::UIControlStateNormal);
    mBackButton->setImage(pf::UIImage::imageNamed("camera/nav_btn_back_2.png"), pf::UIControlStateHighlighted);
    mWrapperView->addSubview(mBackButton);

    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(80, 0, 160, 44));
    mTitleLabel->setBackgroundColor(gColorBackground);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTitleLabel->setTextColor(gColorWhite);
    mTitleLabel->setFont(gBoldFont19);
    mTitleLabel->setText(pf::localizedString("PUBLISH"));
    mWrapperView->addSubview(mTitleLabel);

    // Begins below the bar of 44, so the positions of the views inside it count from there.
    mContentView = pf::UIView::create(pf::CGRectMake(0, 44, W, H - 44));
    mContentView->setBackgroundColor(gColorBackground);
    auto tap = pf::UITapGestureRecognizer::create();
    tap->setCancelsTouchesInView(true);
    tap->addTarget(weak, [weak](pf::UIGestureRecognizer& recognizer) {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        // A tap on the title box starts typing; anywhere else it puts the keyboards away.
        if (auto* text = screen->mTextView.get();
            text && pf::CGRectContainsPoint(text->bounds(), recognizer.locationInView(text))) {
            text->becomeFirstResponder();
            return;
        }
        screen->backgroundTap();
    });
    mContentView->addGestureRecognizer(tap);
    mWrapperView->addSubview(mContentView);

    // Spans 8 to 148 from the top, the same as the play button that is added over it; change both
    // heights together.
    mMovieStrip = pf::UIView::create(pf::CGRectMake(0, 8, W, 140));
    mMovieStrip->setBackgroundColor(gColorTint);
    mContentView->addSubview(mMovieStrip);

    mPlayButton = makeButton(pf::CGRectMake(8, 8, 140, 140), &ZRActivityInputViewController::onPlay);
    // The cover is the background and the play sign the image, so the sign is drawn over the
    // cover.
    mPlayButton->setBackgroundImage(pf::as<pf::UIImage>(mVideoInfo->objectForKey("image")), pf::UIControlStateNormal);
    mPlayButton->setImage(pf::UIImage::imageNamed("user_center/play_d.png"), pf::UIControlStateNormal);
    mContentView->addSubview(mPlayButton);

    // Starts 8 past the cover's right edge at 148 and leaves 8 at the right: for a width of 320 it
    // runs from 156 to 312.
    mTextView = UIPlaceHolderTextView::create(pf::CGRectMake(156, 8, W - 164, 100));
    mTextView->setBackgroundColor(gColorClear);
    mTextView->setTextColor(gColorWhite);
    mTextView->setPlaceholderColor(gColorTextLightGray);
    mTextView->setPlaceholder(pf::localizedString("PUBLISH_TITLE_PLACE_HOLDER"));
    mTextView->setFont(gFont16);
    mTextView->setDelegate(self);
    mContentView->addSubview(mTextView);

    mFaceButton = makeButton(pf::CGRectMake(W - 120, 116, 32, 32), &ZRActivityInputViewController::faceKeyboardShowUp);
    mFaceButton->setImage(pf::UIImage::imageNamed("comment_icon_face_1.png"), pf::UIControlStateNormal);
    mFaceButton->setImage(pf::UIImage::imageNamed("comment_icon_face_2.png"), pf::UIControlStateHighlighted);
    mContentView->addSubview(mFaceButton);

    // For a width of 320 it spans 240 to 312, 8 to the right of the face button at 200 to 232.
    // Their heights differ, 24 and 32, but both are centred on 132.
    mThemeButton = makeButton(pf::CGRectMake(W - 80, 120, 72, 24), &ZRActivityInputViewController::onTheme);
    mThemeButton->setBackgroundColor(gColorLink);
    mThemeButton->layer()->setCornerRadius(5);
    mThemeButton->setClipsToBounds(true);
    mThemeButton->titleLabel()->setFont(gFont16);
    mThemeButton->setTitleColor(gColorWhite, pf::UIControlStateNormal);
    mThemeButton->setTitleColor(gColorTextLightGray, pf::UIControlStateHighlighted);
    mThemeButton->setTitle(pf::localizedString("JOIN_CAMPAIGN"), pf::UIControlStateNormal);
    mContentView->addSubview(mThemeButton);

    mShareView = pf::UIView::create(pf::CGRectMake(0, 156, W, B - 156));
    mShareView->setBackgroundColor(gColorBackground);
    mContentView->addSubview(mShareView);

    mPromptLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(15, 15, 100, 20));
    mPromptLabel->setBackgroundColor(gColorClear);
    mPromptLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mPromptLabel->setFont(gFont16);
    mPromptLabel->setTextColor(gColorTextLightGray);
    mPromptLabel->setText(pf::localizedString("SHARE_PL"));
    mShareView->addSubview(mPromptLabel);

    mShareBox = pf::UIView::create(pf::CGRectMake(10, 40, 300, 55));
    mShareBox->setBackgroundColor(gColorClear);
    auto boxPicture = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 0, 300, 55));
    // The caps of 20 keep the picture's edges unstretched while its middle fills the box. If the
    // picture cannot be loaded, the box simply has none.
    if (auto picture = pf::UIImage::imageNamed("camera/video_share_bg.png")) {
        boxPicture->setImage(picture->stretchableImageWithLeftCapWidth(20, 20));
    }
    mShareBox->addSubview(boxPicture);
    mShareView->addSubview(mShareBox);

    // One action serves both share buttons; the cast recovers the button that was tapped, and
    // onShareButtonClick tells the two apart by address.
    auto shareAction = [weak](pf::UIControl& control, pf::UIEvent*) {
        if (auto screen = weak.lock()) {
            if (auto* button = dynamic_cast<ShareButton*>(&control)) {
                screen->onShareButtonClick(*button);
            }
        }
    };
    mSinaWeiBoButton = ShareButton::create(pf::CGRectMake(5, 7.5, 145, 43), pf::localizedString("SINA_WEIBO"),
                                           "camera/video_snsicon_weibo_1.png", "camera/video_snsicon_weibo_2.png");
    mZozirovWeiBoButton =
        ShareButton::create(pf::CGRectMake(150, 7.5, 145, 43), pf::localizedString("ZOZIROV_WEIBO"),
                            "camera/video_snsicon_qweibo_1.png", "camera/video_snsicon_qweibo_2.png");
    for (const auto& button : {mSinaWeiBoButton, mZozirovWeiBoButton}) {
        button->setBackgroundColor(gColorClear);
        // The platform names take the button's whole width beside the icon.
        button->shareTitleLabel()->setFrame(pf::CGRectMake(45, 10, 100, 23));
        button->shareTitleLabel()->setFont(gFont14);
        button->addTarget(weak, shareAction, pf::UIControlEventTouchUpInside);
        mShareBox->addSubview(button);
    }
    // The buttons meet at 5 + 145 = 150, so a line one point wide starts at 149.5 to sit centred
    // on the seam.
    auto divider = pf::UIView::create(pf::CGRectMake(149.5, 7.5, 1, 43));
    divider->setBackgroundColor(gColorListSeparator);
    mShareBox->addSubview(divider);

    mPublishButton = makeButton(pf::CGRectMake(15, 275, 290, 43), &ZRActivityInputViewController::onPublish);
    if (auto picture = pf::UIImage::imageNamed("sign/login_btn_blue_1.png")) {
        const pf::CGSize size = picture->size();
        mPublishButton->setBackgroundImage(
            picture->resizableImageWithCapInsets(
                pf::UIEdgeInsetsMake(size.height / 2, size.width / 2, size.height / 2, size.width / 2)),
            pf::UIControlStateNormal);
    }
    mPublishButton->titleLabel()->setFont(gBoldFont19);
    mPublishButton->setTitleColor(gColorWhite, pf::UIControlStateNormal);
    mPublishButton->setTitle(pf::localizedString("PUBLISH"), pf::UIControlStateNormal);
    mContentView->addSubview(mPublishButton);

    mFaceKeyboard = ZRFaceKeyboard::create(pf::CGRectMake(0, H, W, kFaceKeyboardHeight));
    mFaceKeyboard->setDelegate(self);
    // Added after the content view and to the same parent, so it slides up over the content.
    mWrapperView->addSubview(mFaceKeyboard);
    // Has to agree with the frame just given, which is below the screen; otherwise the first call
    // to show it would be ignored.
    mFacekeyboardDisplayed = false;

    // Needs the text view, so it comes after its creation; this is where a campaign title set
    // before loading appears.
    showCampaignTitle();
    // The editor takes the keyboard once the screen is in its window.
    mWantsFirstResponder = true;
    mSinaWeiBoButton->setSelected(false);
    mZozirovWeiBoButton->setSelected(false);
    // The first share button starts selected if the user last signed in through that platform and
    // its authorization still holds. The second one starts unselected in any case.
    const auto lastSignIn = ZRUserDefaultsManager::sharedInstance()->thirdPartyUserType();
    if (lastSignIn && *lastSignIn == kSinaWeiboPlatform) {
        if (auto authorization = socialAuthorization();
            authorization && authorization->isAuthorizationInfoValidWithPlatform(kSinaWeiboPlatform)) {
            mSinaWeiBoButton->setSelected(true);
        }
    }
    // Enabled even while the title is empty, in which case onPublish answers with its alert. From
    // the first accepted edit on, textViewShouldChangeTextInRange decides.
    mPublishButton->setEnabled(true);
}

void ZRActivityInputViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mWantsFirstResponder && mTextView) {
        // Cleared on first use, so coming back to the screen later does not raise the keyboard
        // again.
        mWantsFirstResponder = false;
        mTextView->becomeFirstResponder();
    }
}

// May run before the views were loaded and again from the destructor, hence the null tests. The
// delegates are detached first, because a view that something else still holds would otherwise
// keep reporting here.
void ZRActivityInputViewController::releaseUI() {
    if (mTextView) {
        mTextView->setDelegate(nullptr);
    }
    if (mFaceKeyboard) {
        mFaceKeyboard->setDelegate(nullptr);
    }
    mBackButton.reset();
    mTitleLabel.reset();
    mContentView.reset();
    mMovieStrip.reset();
    mPlayButton.reset();
    mTextView.reset();
    mFaceButton.reset();
    mThemeButton.reset();
    mShareView.reset();
    mPromptLabel.reset();
    mShareBox.reset();
    mSinaWeiBoButton.reset();
    mZozirovWeiBoButton.reset();
    mPublishButton.reset();
    mFaceKeyboard.reset();
    // A keyboard built by a later loadView starts below the screen, so the flag goes back with it.
    mFacekeyboardDisplayed = false;
    ZRViewController::releaseUI();
}

void ZRActivityInputViewController::releaseOthers() {
    // An empty dictionary and not null, to keep the rule that mVideoInfo can be read without a
    // check.
    mVideoInfo = pf::MutableDictionary::create();
    mCampaignTitle.reset();
    ZRViewController::releaseOthers();
}

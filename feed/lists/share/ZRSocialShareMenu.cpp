/*
 * Slides a sheet with five share targets, an accessory button and a cancel button over the screen,
 * in a window of its own, and reports the choice to a weakly held delegate. One menu is in use at
 * a time: displayWithDelegate makes it or shows it again, and a static pointer keeps it alive.
 * Every way out passes through dismissWithCompletionHandler, which slides the sheet away, runs the
 * handler and then drops that pointer. The dismissing flag goes up at the start, so the first way
 * out wins and later taps are ignored.
 */
#include "feed/lists/share/ZRSocialShareMenu.h"

#include <cmath>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/UIBottomIconButton.h"

namespace {

// The position is the button's tag and the index the delegate receives, so changing the order
// changes what each index means to the delegate.
const ZRSocialShareMenu::Target kTargets[ZRSocialShareMenu::kTargetCount] = {
    {"WEIXIN_TIMELINE", "buttons/list_icon_share_pyq.png", "weixin_timeline"},
    {"WEIXIN_SESSION", "buttons/list_icon_share_wx.png", "weixin_session"},
    {"SINA_WEIBO", "buttons/list_icon_share_wb.png", "sinaweibo"},
    {"QZONE", "buttons/list_icon_share_qzone.png", "qqdenglu"},
    {"QQ", "buttons/list_icon_share_qq.png", "qqfriend"},
};

// The dimming behind the sheet, black at this alpha; the dimming view's own alpha fades it in and out.
constexpr pf::CGFloat kDimmingAlpha = 0.498f;
// The ideographic space in front of the accessory button's word, so it stands clear of the icon.
constexpr const char* kIdeographicSpace = "\u3000";

// The menu in use: set when a menu is made, cleared when its dismissal ends.
std::shared_ptr<ZRSocialShareMenu>& menuInUse() {
    // A strong reference, since the window has no parent view to keep it alive. It is returned by
    // reference so that callers can set and clear it.
    static std::shared_ptr<ZRSocialShareMenu> menu;
    return menu;
}

} // namespace

const ZRSocialShareMenu::Target* ZRSocialShareMenu::targetAtIndex(unsigned index) {
    return index < kTargetCount ? &kTargets[index] : nullptr;
}

std::shared_ptr<ZRSocialShareMenu>
ZRSocialShareMenu::displayWithDelegate(std::weak_ptr<ZRSocialShareMenuDelegate> delegate, bool forOtherUser) {
    // The delegate and the kind of accessory button are taken only when a menu is made. A call
    // while one is open slides the same menu in again with the delegate and button it already has.
    auto& menu = menuInUse();
    if (!menu) {
        menu = initForOtherUser(forOtherUser);
        if (!menu) {
            return nullptr;
        }
        menu->setDelegate(std::move(delegate));
    } else if (menu->isDismissing()) {
        // On its way out it takes the whole screen, so no tap reaches a button that would ask for it again; a
        // call from code gets the menu as it is and the next call a new one.
        return menu;
    }
    menu->show();
    return menu;
}

// Null when no menu is in use; during the slide-out it still gives the menu that is leaving.
std::shared_ptr<ZRSocialShareMenu> ZRSocialShareMenu::currentMenu() {
    return menuInUse();
}

std::shared_ptr<ZRSocialShareMenu> ZRSocialShareMenu::initForOtherUser(bool forOtherUser) {
    auto menu = std::make_shared<ZRSocialShareMenu>();
    // Has to be set before build, which picks the accessory button's picture and word by it.
    menu->mForOtherUser = forOtherUser;
    if (!menu->initWithFrame(gScreenBounds)) {
        return nullptr;
    }
    menu->build();
    return menu;
}

bool ZRSocialShareMenu::initWithFrame(pf::CGRect frame) {
    (void)frame;
    // The frame passed in is ignored: the window covers the whole screen, so touches beside the
    // sheet reach it too.
    if (!pf::UIWindow::initWithFrame(gScreenBounds)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setWindowLevel(pf::UIWindowLevelStatusBar);
    setUserInteractionEnabled(true);
    return true;
}

void ZRSocialShareMenu::build() {
    const pf::CGFloat W = gScreenBounds.size.width;
    const pf::CGFloat H = gScreenBounds.size.height;
    // The menu owns the buttons and they keep their blocks, so the blocks hold the menu weakly.
    std::weak_ptr<ZRSocialShareMenu> weakSelf = std::static_pointer_cast<ZRSocialShareMenu>(shared_from_this());

    mBackgroundView = pf::UIView::create(pf::CGRectMake(0, 0, W, H));
    mBackgroundView->setBackgroundColor(gColorBlack.colorWithAlphaComponent(kDimmingAlpha));
    mBackgroundView->setAlpha(0);
    addSubview(mBackgroundView);

    // Starts just below the screen's lower edge. This field records where the sheet should be, and
    // show and the dismissal move it before animating to it.
    mLayoutFrame = pf::CGRectMake(0, H, W, kSheetHeight);
    mLayoutView = pf::UIView::create(mLayoutFrame);
    mLayoutView->setBackgroundColor(gColorBackground);

    auto titleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(110, 5, 100, 20));
    titleLabel->setBackgroundColor(gColorClear);
    titleLabel->setTextColor(gColorTextLightGray);
    titleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    titleLabel->setFont(gFont14);
    titleLabel->setText(pf::localizedString("SHARE_TO"));
    mLayoutView->addSubview(titleLabel);

    const auto shareBackground = pf::UIImage::imageNamed("buttons/list_icon_share_bg.png");
    for (unsigned i = 0; i < kTargetCount; ++i) {
        // Centres the 80-point buttons in three equal columns, rounded down to whole points: on a
        // width of 320 they start at 13, 120 and 226.
        const pf::CGFloat x = std::floor(W / 6 - 40 + (W / 3) * pf::CGFloat(i % 3));
        // The integer division gives the row: buttons 0 to 2 sit at 50, buttons 3 and 4 at 150.
        // The second row ends at 230, above the accessory button at 260.
        const pf::CGFloat y = 100 * pf::CGFloat(i / 3) + 50;
        auto button = pf::UIView::create<UIBottomIconButton>(pf::CGRectMake(x, y, 80, 80));
        button->setBackgroundImage(shareBackground, pf::UIControlStateHighlighted);
        button->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentCenter);
        button->setContentVerticalAlignment(pf::UIControlContentVerticalAlignmentCenter);
        button->setImage(pf::UIImage::imageNamed(kTargets[i].imageName), pf::UIControlStateNormal);
        button->titleLabel()->setFont(gFont14);
        button->titleLabel()->setTextAlignment(pf::UITextAlignmentCenter);
        button->setTitleColor(gColorTextLightGray, pf::UIControlStateNormal);
        button->setTitle(pf::localizedString(kTargets[i].titleKey), pf::UIControlStateNormal);
        button->setTag(long(i));
        button->addTarget(
            weakSelf,
            [weakSelf](pf::UIControl& sender, pf::UIEvent*) {
                if (auto menu = weakSelf.lock()) {
                    menu->buttonPressed(static_cast<pf::UIButton&>(sender));
                }
            },
            pf::UIControlEventTouchUpInside);
        mLayoutView->addSubview(button);
        mShareButtons[i] = std::move(button);
    }

    mAccessoryButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mAccessoryButton->setFrame(pf::CGRectMake(20, 260, W - 40, 40));
    mAccessoryButton->setBackgroundImage(pf::UIImage::imageNamed("buttons/share_btnbg_delete_1.png"),
                                         pf::UIControlStateNormal);
    mAccessoryButton->setBackgroundImage(pf::UIImage::imageNamed("buttons/share_btnbg_delete_2.png"),
                                         pf::UIControlStateHighlighted);
    mAccessoryButton->setImage(pf::UIImage::imageNamed(mForOtherUser ? "buttons/list_icon_share_jubao.png"
                                                                     : "buttons/list_icon_share_shanchu.png"),
                               pf::UIControlStateNormal);
    mAccessoryButton->titleLabel()->setFont(gFont14);
    mAccessoryButton->titleLabel()->setTextAlignment(pf::UITextAlignmentCenter);
    mAccessoryButton->setTitleColor(gColorPink, pf::UIControlStateNormal);
    mAccessoryButton->setTitle(std::string(kIdeographicSpace) +
                                   pf::localizedString(mForOtherUser ? "REPORT" : "DELETE"),
                               pf::UIControlStateNormal);
    mAccessoryButton->addTarget(
        weakSelf,
        [weakSelf](pf::UIControl&, pf::UIEvent*) {
            if (auto menu = weakSelf.lock()) {
                menu->onDelete();
            }
        },
        pf::UIControlEventTouchUpInside);
    mLayoutView->addSubview(mAccessoryButton);

    mCancelButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    mCancelButton->setFrame(pf::CGRectMake(0, 320, W, 40));
    mCancelButton->setBackgroundImage(pf::UIImage::imageNamed("buttons/share_btnbg_cancel_1.png"),
                                      pf::UIControlStateNormal);
    mCancelButton->setBackgroundImage(pf::UIImage::imageNamed("buttons/share_btnbg_cancel_2.png"),
                                      pf::UIControlStateHighlighted);
    mCancelButton->titleLabel()->setFont(gFont14);
    mCancelButton->titleLabel()->setTextAlignment(pf::UITextAlignmentCenter);
    mCancelButton->setTitleColor(gColorTextLightGray, pf::UIControlStateNormal);
    mCancelButton->setTitle(pf::localizedString("CANCEL"), pf::UIControlStateNormal);
    mCancelButton->addTarget(
        weakSelf,
        [weakSelf](pf::UIControl&, pf::UIEvent*) {
            if (auto menu = weakSelf.lock()) {
                menu->dismiss();
            }
        },
        pf::UIControlEventTouchUpInside);
    mLayoutView->addSubview(mCancelButton);

    // Added after the dimming view, so the sheet lies above it.
    addSubview(mLayoutView);
}

pf::UIButton* ZRSocialShareMenu::shareButtonAtIndex(unsigned index) const {
    return index < kTargetCount ? mShareButtons[index].get() : nullptr;
}

// Calling this on an open menu is harmless, as the sheet is sent to the place it already has. A
// menu on its way out is not brought back.
void ZRSocialShareMenu::show() {
    if (mDismissing) {
        return;
    }
    // A window starts out hidden and would not appear without this.
    setHidden(false);
    mLayoutFrame.origin.y = gScreenBounds.size.height - kSheetHeight;
    // The block takes the two views and a copy of the frame, so a later change to the field does
    // not alter this animation.
    auto sheet = mLayoutView;
    auto dimming = mBackgroundView;
    const pf::CGRect frame = mLayoutFrame;
    pf::UIView::animateWithDuration(kSlideDuration, [sheet, dimming, frame] {
        sheet->setFrame(frame);
        dimming->setAlpha(1);
    });
}

// When a dismissal is already running, the new handler is dropped without being called, so callers
// can't count on it in that case.
void ZRSocialShareMenu::dismissWithCompletionHandler(std::function<void()> handler) {
    if (mDismissing) {
        return;
    }
    // Raised before the animation starts, so taps made during the slide find it set.
    mDismissing = true;
    mLayoutFrame.origin.y = gScreenBounds.size.height;
    // Keeps the menu alive until the completion block has run, even if every other owner lets go
    // during the slide.
    auto self = std::static_pointer_cast<ZRSocialShareMenu>(shared_from_this());
    auto sheet = mLayoutView;
    auto dimming = mBackgroundView;
    const pf::CGRect frame = mLayoutFrame;
    pf::UIView::animateWithDuration(
        kSlideDuration,
        [sheet, dimming, frame] {
            sheet->setFrame(frame);
            dimming->setAlpha(0);
        },
        [self, handler = std::move(handler)](bool) {
            self->setHidden(true);
            // The handler runs while this is still the menu in use, so a request for a menu made
            // from inside it gets this leaving one and not a new one.
            if (handler) {
                handler();
            }
            // Only this menu is forgotten.
            if (menuInUse() == self) {
                menuInUse().reset();
            }
        });
}

void ZRSocialShareMenu::dismiss() {
    if (mDismissing) {
        return;
    }
    auto self = std::static_pointer_cast<ZRSocialShareMenu>(shared_from_this());
    // The delegate is looked up when the slide has ended, not at the tap, so one that has gone by
    // then is simply not called. The block's hold on the menu ends with the completion.
    dismissWithCompletionHandler([self] {
        if (auto delegate = self->delegate()) {
            delegate->socialShareMenuDidDismiss(*self);
        }
    });
}

void ZRSocialShareMenu::buttonPressed(pf::UIButton& button) {
    // The tag is checked while still signed, before the conversion to unsigned below.
    if (mDismissing || button.tag() < 0 || button.tag() >= long(kTargetCount)) {
        return;
    }
    const auto index = unsigned(button.tag());
    auto self = std::static_pointer_cast<ZRSocialShareMenu>(shared_from_this());
    // The choice is reported after the sheet has gone, so whatever the delegate presents does not
    // compete with the slide. The order is selection first, then the end of the dismissal.
    dismissWithCompletionHandler([self, index] {
        if (auto delegate = self->delegate()) {
            delegate->socialShareMenuDidSelectIndex(*self, index);
        }
        // The delegate may have gone while it shared.
        if (auto delegate = self->delegate()) {
            delegate->socialShareMenuDidDismiss(*self);
        }
    });
}

// Unlike a share button, this tells the delegate at once, while the sheet is still up; the notice
// of the dismissal follows after the slide.
void ZRSocialShareMenu::onDelete() {
    if (mDismissing) {
        return;
    }
    auto self = std::static_pointer_cast<ZRSocialShareMenu>(shared_from_this());
    if (auto delegate = this->delegate()) {
        delegate->socialShareMenuDidClickAccessoryButton(*self);
    }
    // Does nothing if the delegate has already started a dismissal during the call above.
    dismiss();
}

// Touches that no button takes climb to the window through the responder chain, so a touch on the
// dimming or on a bare part of the sheet closes the menu just as the cancel button does.
void ZRSocialShareMenu::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    (void)touch;
    (void)event;
    dismiss();
}

/*
 * Keeps a user and a title and shows one centred line of text over the whole view. create() stores
 * both, and viewDidLoad reads them once to fill the label.
 */
#include "app/main/standins/ZRStandInTitledViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/model/ZRUser.h"
#include "platform/ui/kit/UILabel.h"

std::shared_ptr<ZRStandInTitledViewController> ZRStandInTitledViewController::create(const std::string& title,
                                                                                     std::shared_ptr<ZRUser> user) {
    auto screen = pf::UIViewController::create<ZRStandInTitledViewController>();
    if (screen) {
        screen->mUser = std::move(user);
        screen->setTitle(title);
    }
    return screen;
}

void ZRStandInTitledViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    mLabel = pf::UIView::create<pf::UILabel>(bounds());
    mLabel->setBackgroundColor(gColorClear);
    mLabel->setTextColor(gColorTextLightGray);
    mLabel->setFont(gFont16);
    mLabel->setTextAlignment(pf::UITextAlignmentCenter);
    // The nick name wins; without a user or a nick name the screen's title is shown instead.
    mLabel->setText(mUser && mUser->nickName() ? *mUser->nickName() : title());
    view()->addSubview(mLabel);
}

void ZRStandInTitledViewController::layoutSubviews() {
    // The label exists only between viewDidLoad and releaseUI; the user is kept beyond that, so a
    // reloaded view can show it again.
    if (mLabel) {
        mLabel->setFrame(bounds());
    }
}

void ZRStandInTitledViewController::releaseUI() {
    mLabel.reset();
    ZRViewController::releaseUI();
}

/*
 * Adds a way to change the theme picture to the shared header. Control runs in steps: the
 * recognizer's delegate check admits the touch, the tap handler checks its position and shows the
 * sheet, and the sheet's callback asks the screen for an image picker. The screen can be gone by
 * the time a step runs, so the handlers fetch it anew and do without it when it is missing.
 */
#include "social/usercenter/ZRMyUserCenterHeaderView.h"

#include "app/shell/ZRViewController.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "platform/ui/kit/UITouch.h"
#include "social/notices/NoticeViewController.h"
#include "social/profile/UserSettingsViewController.h"

bool ZRMyUserCenterHeaderView::initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                                             const std::shared_ptr<ZRViewController>& viewController,
                                             const std::shared_ptr<ZRUser>& user) {
    // The shared part has to come first, because it creates mContentView, to which the tap is
    // attached below.
    if (!ZRUserCenterHeaderView::initWithFrame(frame, themeHeight, viewController, user)) {
        return false;
    }
    auto self = std::static_pointer_cast<ZRMyUserCenterHeaderView>(me());
    std::weak_ptr<ZRMyUserCenterHeaderView> weak = self;
    // The recognizer is held by this header and by its content view, so a strong capture here
    // would keep the header alive through itself.
    mThemeTap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer& recognizer) {
        if (auto header = weak.lock()) {
            header->onContentViewTapped(recognizer);
        }
    });
    mThemeTap->setDelegate(self);
    mThemeTap->setCancelsTouchesInView(false);
    mContentView->addGestureRecognizer(mThemeTap);
    return true;
}

bool ZRMyUserCenterHeaderView::gestureRecognizerShouldReceiveTouch(pf::UIGestureRecognizer&, pf::UITouch& touch) {
    return touch.view() == mContentView.get();
}

void ZRMyUserCenterHeaderView::onContentViewTapped(pf::UIGestureRecognizer& recognizer) {
    const pf::CGPoint location = recognizer.locationInView(this);
    // The content view also lies over the cover, so the point is tested in this header's
    // coordinates: with a theme height of 170, y from 0 to 170 passes and 171 does not.
    if (location.y < 0 || location.y > mCoverView->frame().origin.y) {
        return;
    }
    auto controller = viewControllerPtr();
    if (!controller) {
        return;
    }
    // With no destructive button, the two titles at the end take indexes 0 and 1 in this order;
    // actionSheetClickedButtonAtIndex depends on it.
    auto sheet = pf::UIActionSheet::createWithTitle(
        pf::localizedString("UPDATE_THEME"), std::static_pointer_cast<ZRMyUserCenterHeaderView>(me()),
        pf::localizedString("CANCEL"), std::nullopt,
        {pf::localizedString("TAKE_PHOTO"), pf::localizedString("PICK_FROM_LIBRARY")});
    if (!sheet) {
        return;
    }
    // Over the tab bar when there is one, else over the screen's navigation or the screen itself.
    std::shared_ptr<pf::UIView> host;
    if (auto* tabs = controller->tabBarController()) {
        host = tabs->view();
    } else if (auto* navigation = controller->navigationController()) {
        host = navigation->view();
    } else {
        host = controller->view();
    }
    if (host) {
        sheet->showInView(host);
    }
}

void ZRMyUserCenterHeaderView::actionSheetClickedButtonAtIndex(pf::UIActionSheet&, long index) {
    auto controller = viewControllerPtr();
    if (!controller) {
        return;
    }
    if (index == 0) {
        controller->showImagePickerWithType(pf::UIImagePickerControllerSourceTypeCamera);
    } else if (index == 1) {
        controller->showImagePickerWithType(pf::UIImagePickerControllerSourceTypePhotoLibrary);
    }
}

void ZRMyUserCenterHeaderView::onSettings() {
    auto controller = viewControllerPtr();
    if (controller && controller->navigationController()) {
        if (auto editor = UserSettingsViewController::create()) {
            controller->navigationController()->pushViewController(editor, true);
        }
    }
}

void ZRMyUserCenterHeaderView::onNotices() {
    auto controller = viewControllerPtr();
    if (controller && controller->navigationController()) {
        if (auto notices = pf::UIViewController::create<NoticeViewController>()) {
            controller->navigationController()->pushViewController(notices, true);
        }
    }
    // The count is cleared on the current user even when no notice screen was pushed above.
    if (auto user = ZRCoreServices::currentUser()) {
        user->clearNoticeCount();
    }
}

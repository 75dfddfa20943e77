#pragma once

#include <memory>

#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "social/usercenter/ZRUserCenterHeaderView.h"

// The header of the own user centre: a tap on the theme area (the content view itself, above the grey cover) offers
// to take a photo or pick one from the library for a new theme picture; the picker's answer goes to the screen.
// Taps on the avatar, the counts, the labels and the style switch never reach it. Main thread only.
class ZRMyUserCenterHeaderView : public ZRUserCenterHeaderView,
                                 public pf::UIActionSheetDelegate,
                                 public pf::UIGestureRecognizerDelegate {
public:
    bool initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                       const std::shared_ptr<ZRViewController>& viewController,
                       const std::shared_ptr<ZRUser>& user) override;
    using ZRUserCenterHeaderView::initWithFrame;

    // Only touches on the content view itself.
    bool gestureRecognizerShouldReceiveTouch(pf::UIGestureRecognizer& recognizer, pf::UITouch& touch) override;
    // Within the theme area: the sheet "UPDATE_THEME" with "TAKE_PHOTO" and "PICK_FROM_LIBRARY".
    void onContentViewTapped(pf::UIGestureRecognizer& recognizer);
    // 0 the camera, 1 the photo library, the cancel button nothing.
    void actionSheetClickedButtonAtIndex(pf::UIActionSheet& sheet, long index) override;

    // No view offers these: the profile editor, and the notice centre (clearing the notice count).
    void onSettings();
    void onNotices();

    pf::UIGestureRecognizer* themeTapRecognizer() const { return mThemeTap.get(); }

    const char* className() const override { return "ZRMyUserCenterHeaderView"; }

private:
    std::shared_ptr<pf::UIGestureRecognizer> mThemeTap;
};

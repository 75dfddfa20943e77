#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UIViewController.h"
#include "widgets/controls/ZRActivityView.h"

class ZRTitleView;
class ZRUser;

// The base of the app's screens.
//
// Frames: the page frame (bounds()) is where a screen lays out its content: below the 64-point bar area from init(),
// the whole screen from initForFullScreenLayout(). The controller's view is the wrapper view, as wide as the screen
// and as tall as the page bottom (page offset + page height, kept in 12 bits: 0 for a page bottom at or below 0,
// 4095 for one beyond). A subclass changes pageOffsetY / pageHeight, then calls layoutIfNeeded(): the wrapper takes
// the new height and layoutSubviews() runs once.
//
// Views: a subclass builds its views inside mWrapperView in loadView() (calling the base first), releases them in
// releaseUI() and its other objects in releaseOthers(), each ending with the base hook. A memory warning while the
// screen is not visible drops the views; the next appearance builds them again.
//
// Every appearance is reported to the analytics as a page view named by className(), so every screen class answers
// its own className(). One waiting indicator is shared by all screens; the screen that made it is its delegate until
// it goes away. Main thread only.
class ZRViewController : public pf::UIViewController,
                         public ZRActivityViewDelegate,
                         public pf::UIImagePickerControllerDelegate {
public:
    // A controller made with initForFullScreenLayout() (null when it declines).
    template <class T = ZRViewController> static std::shared_ptr<T> createForFullScreenLayout() {
        auto controller = std::make_shared<T>();
        if (!controller->initForFullScreenLayout()) {
            return nullptr;
        }
        return controller;
    }

    ZRViewController();
    // Stops observing notifications, detaches from the shared indicator, then the base releaseUI and releaseOthers
    // (a subclass releases its own in its destructor).
    ~ZRViewController() override;

    // A 320 x 44 title view as the navigation item's title view; page frame (0, 64, screen width, screen height -
    // 64); wrapper height = screen height.
    bool init() override;
    // No title view; page frame (0, 0, screen width, screen height); wrapper height = screen height.
    virtual bool initForFullScreenLayout();

    // The title view's title (empty without a title view).
    std::string title() const;
    void setTitle(const std::string& title) override;
    ZRTitleView* titleView() const { return mTitleView.get(); }

    // ---- views
    // Wrapper height = page bottom; makes the wrapper when there is none (screen width x wrapper height, the app's
    // background colour, clipping, no autoresizing) and makes it the view.
    void loadView() override;
    void viewDidUnload() override;
    // When not visible: releaseUI() and no view.
    void didReceiveMemoryWarning() override;
    // Takes the wrapper out of its superview and forgets it.
    virtual void releaseUI();
    // Forgets the title view.
    virtual void releaseOthers();

    // ---- appearance
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Between viewWillAppear and viewWillDisappear.
    bool isVisible() const { return mExtendedFlags.visible != 0; }

    // ---- the page frame and its layout
    pf::CGRect bounds() const { return mBounds; }
    pf::CGFloat pageHeight() const { return mBounds.size.height; }
    void setPageHeight(pf::CGFloat height);
    pf::CGFloat pageOffsetY() const { return mBounds.origin.y; }
    void setPageOffsetY(pf::CGFloat offset);
    unsigned wrapperHeight() const { return mExtendedFlags.wrapperHeight; }
    bool needsLayout() const { return mExtendedFlags.needsLayout != 0; }
    // After a change of the page frame: wrapper height = page bottom and, with the view loaded, the wrapper
    // resized and layoutSubviews() called. Otherwise nothing.
    void layoutIfNeeded();
    // Lays out the content in the page frame; empty here.
    virtual void layoutSubviews() {}

    // ---- alerts
    // A system alert with the title and message and one cancel button, "OK" localized, shown at once.
    void alertWithTitle(const std::string& title, const std::optional<std::string>& message);
    void alertWithTitle(const std::string& title) { alertWithTitle(title, std::nullopt); }

    // ---- the shared waiting indicator
    void startWaitingWithTitle(const std::optional<std::string>& title);
    void startWaiting() { startWaitingWithTitle(std::string()); }
    // Dismisses the shared indicator; nothing when there is none.
    void stopWaiting();
    // Shows the title as a short last message on the indicator (made when there is none), then dismisses it.
    void stopWaitingWithTitle(const std::optional<std::string>& title);
    // Shows the indicator without its box; later waits keep that look until the indicator is released.
    void startWaitingWithoutBackground();
    // The shared indicator; null when there is none.
    static std::shared_ptr<ZRActivityView> sharedActivityView();
    // Forgets the shared indicator (a test's end).
    static void resetSharedActivityViewForTesting();
    void activityViewDidDismiss(ZRActivityView& activityView) override;

    // ---- containment and pickers
    // willMoveToParentViewController(nullptr), the view out of its superview, then the standard removal.
    void removeFromParentViewController() override;
    // Presents a system image picker (this controller its delegate, editing allowed) from the navigation
    // controller.
    void showImagePickerWithType(pf::UIImagePickerControllerSourceType sourceType);

    // ---- user centres
    // Pops to the root, selects the mine tab when it is not selected, and pushes the own centre there.
    void pushMyUserCenter();
    // Push another user's centre, only while the signed-in user is authorized.
    void pushUserCenterWithUser(const std::shared_ptr<ZRUser>& user);
    void pushUserCenterWithUserId(std::uint32_t userId);
    void pushUserCenterWithNickName(const std::string& nickName);
    // Shows the centre of the user tapped: nothing for 0 or the centre shown; back to a centre of that user lower
    // in the stack; else the own centre or a new one.
    void navigateToUserCenterWithUserId(std::uint32_t userId);
    void navigateToUserCenterWithNickName(const std::string& nickName);

    const char* className() const override { return "ZRViewController"; }

protected:
    // The controller's view while it is loaded.
    std::shared_ptr<pf::UIView> mWrapperView;
    std::shared_ptr<ZRTitleView> mTitleView;

private:
    void applyFullScreenLayoutSettings();
    void storeWrapperHeight();
    ZRActivityView& ensureActivityView();
    // A user centre of the stack (below the top) showing the user, cut back to; true when found.
    bool returnToUserCenter(const std::function<bool(const ZRUser&)>& matches);

    pf::CGRect mBounds{};
    struct ExtendedFlags {
        std::uint16_t visible : 1;
        std::uint16_t needsLayout : 1;
        std::uint16_t wrapperHeight : 12;
    } mExtendedFlags{0, 0, 0};
};

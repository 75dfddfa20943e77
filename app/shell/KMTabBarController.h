#pragma once

#include <memory>

#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/KMTabBar.h"
#include "platform/ui/kit/UITabBarController.h"

class CustomBadge;

// The main screen of a signed-in user: the home and mine tabs (each a navigation controller over the screen the
// screen factory makes) behind the app's own bar, which replaces the system bar's items and carries the shoot
// button between them. The shoot button presents a new recording road; its result goes on to the publish screen
// inside the road. A badge on the bar shows the unread chat messages ("99+" above 99), or empty while only notices
// wait. Portrait only. Main thread only.
class KMTabBarController : public pf::UITabBarController,
                           public KMTabBarDelegate,
                           public ZRVideoPickerControllerDelegate {
public:
    static constexpr const char* kUnreadMsgCountNotification = "kUnreadMsgCountNotification";
    static constexpr const char* kNoticeCountNotification = "noticeCount";
    static constexpr const char* kHostUserDidSetupNotification = "kHostUserDidSetup";

    static std::shared_ptr<KMTabBarController> create();

    KMTabBarController();
    ~KMTabBarController() override;

    // The two tabs; observes the unread and notice counts.
    bool init() override;
    // The custom bar (once) with its hidden badge, put on the system bar over its hidden items.
    void viewDidLoad() override;
    // Takes the custom bar off the system bar and forgets it and the badge.
    void releaseUI();
    // While not visible: releaseUI and no view (the next appearance builds them again).
    void didReceiveMemoryWarning() override;
    // Hides the system items again, the app's status-bar style (shown), the solo ambient audio category.
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool isVisible() const { return mVisible; }

    // Hides every subview of the system bar but the custom bar.
    void hideOriginalTabBarItems();
    // The platform's selection, then the custom bar's.
    void setSelectedIndex(unsigned long index) override;
    // Shows the current user's counts on the badge.
    void updateBadge();

    // ---- the custom bar
    void tabBarDidSelectItemAtIndex(KMTabBar& bar, unsigned index) override;
    // Presents a new recording road (no animation), finishing with "NEXT_STEP".
    void tabBarDidSelectShootItem(KMTabBar& bar) override;

    // ---- the recording road
    bool respondsToDidFinishPickingVideoWithInfo() const override { return true; }
    // Pushes the publish screen over the result onto the road.
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    bool respondsToDidCancel() const override { return true; }
    void videoPickerControllerDidCancel(ZRVideoPickerController& picker) override;

    // ---- portrait only, the app's status bar
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    pf::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    pf::UIStatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override { return false; }

    const std::shared_ptr<KMTabBar>& customizedTabBar() const { return mCustomizedTabBar; }
    const std::shared_ptr<CustomBadge>& badge() const { return mBadge; }

    const char* className() const override { return "KMTabBarController"; }

private:
    std::shared_ptr<KMTabBar> mCustomizedTabBar;
    std::shared_ptr<CustomBadge> mBadge;
    bool mVisible = false;
};

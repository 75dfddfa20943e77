/*
 * Puts the library's buttons, text fields, title view and snapping bars on one screen and compares
 * it with stored goldens, once as a text description and once as an image at scale 2. The
 * controller builds everything in viewDidLoad from fixed frames and test images, and the test
 * hosts it in a navigation controller inside a window. Moving a frame, changing a caption or
 * adding a widget alters the screen, so the goldens have to change with it.
 */
#include <gtest/gtest.h>

#include "WidgetsTestSupport.h"
#include "app/globals/ZRGlobals.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/InsetsTextField.h"
#include "widgets/controls/KMNavBarView.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ShareButton.h"
#include "widgets/controls/UIBottomIconButton.h"
#include "widgets/controls/UIRightIconButton.h"
#include "widgets/controls/UnderlineButton.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRTitleView.h"
#include "widgets/controls/ZRToolbarButton.h"

namespace {

using pf::CGRectMake;
using namespace widgets_test;

// The buttons, fields and title view of the widgets library on one screen, in the app's dark palette.
class GalleryController : public pf::UIViewController {
public:
    // Lays the widgets out in rows from top to bottom, mostly in two columns, 10 to 150 and 160 to
    // 300. The actions passed to the factories are empty, as the screen is looked at and not
    // operated.
    void viewDidLoad() override {
        auto view = this->view();
        view->setBackgroundColor(gColorBackground);
        auto title = pf::UIView::create<ZRTitleView>(CGRectMake(60, 0, 200, 44));
        title->setTitle("Widgets");
        navigationItem().setTitleView(title);
        navigationItem().setLeftBarButtonItem(barButtonItemWithImages("test/back.png", "test/back_on.png", {}, {}));
        navigationItem().setRightBarButtonItem(AppUtils::createDefaultBarButtonItemWithTitle("Save", {}, {}));

        auto weibo = ShareButton::create(CGRectMake(10, 10, 140, 44), "Weibo", "test/star.png", "test/star_on.png");
        auto moments =
            ShareButton::create(CGRectMake(160, 10, 140, 44), "Moments", "test/star.png", "test/star_on.png");
        // Both share buttons get the same pair of images and differ in selection, so one picture
        // covers the two states.
        moments->setSelected(true);
        view->addSubview(weibo);
        view->addSubview(moments);

        // One image object serves the three icon buttons below.
        auto star = pf::UIImage::imageNamed("test/star.png");
        auto toolbar = pf::UIView::create<ZRToolbarButton>(CGRectMake(10, 64, 140, 40));
        toolbar->setImage(star, pf::UIControlStateNormal);
        toolbar->setTitle("Follow", pf::UIControlStateNormal);
        toolbar->setBackgroundColor(gColorTint);
        view->addSubview(toolbar);
        // Same size, image and background as the button beside it, so a difference in how icon and
        // title are arranged comes from the two classes.
        auto right = pf::UIView::create<UIRightIconButton>(CGRectMake(160, 64, 140, 40));
        right->setImage(star, pf::UIControlStateNormal);
        right->setTitle("Popular", pf::UIControlStateNormal);
        right->setBackgroundColor(gColorTint);
        view->addSubview(right);

        auto bottom = pf::UIView::create<UIBottomIconButton>(CGRectMake(10, 114, 80, 64));
        bottom->setImage(star, pf::UIControlStateNormal);
        bottom->setTitle("Share", pf::UIControlStateNormal);
        bottom->titleLabel()->setFont(gFont13);
        bottom->titleLabel()->setTextAlignment(pf::UITextAlignmentCenter);
        bottom->setBackgroundColor(gColorTint);
        view->addSubview(bottom);
        auto underline = pf::UIView::create<UnderlineButton>(CGRectMake(100, 114, 200, 30));
        underline->setTitle("Forgot password?", pf::UIControlStateNormal);
        underline->setTitleColor(gColorLink, pf::UIControlStateNormal);
        underline->titleLabel()->setFont(gFont14);
        view->addSubview(underline);
        auto signIn =
            AppUtils::createButtonWithTitle("Sign in", gBoldFont16, "test/pill.png", "test/pill_on.png", {}, {});
        // The factory chooses the button's height, and the next line keeps it while replacing
        // origin and width. From y 148 there are 44 points before the account field at 192; a
        // taller button would run under that field, which is added later and so lies on top.
        signIn->setAutoresizingMask(pf::UIViewAutoresizingNone);
        signIn->setFrame(CGRectMake(100, 148, 200, signIn->frame().size.height));
        view->addSubview(signIn);

        auto account =
            AppUtils::createTextField(CGRectMake(10, 192, 300, 40), "ann@example.test", std::string("Account"), gFont16,
                                      pf::UIReturnKeyNext, pf::UIControlContentVerticalAlignmentCenter, {});
        account->setBackgroundColor(gColorWhite);
        view->addSubview(account);
        auto password = pf::UIView::create<KMTextField>(CGRectMake(10, 240, 300, 40));
        password->setPlaceholder("Password");
        password->setFont(gFont16);
        password->setBackgroundColor(gColorLightGray);
        view->addSubview(password);
        auto inset = pf::UIView::create<InsetsTextField>(CGRectMake(10, 288, 300, 40));
        // The text below names this number, so change the two together.
        inset->setBorderSpace(32);
        inset->setText("Inset by 32 points");
        inset->setFont(gFont16);
        inset->setBackgroundColor(gColorWhite);
        view->addSubview(inset);

        // The bar's own frame starts at x 12 and the second one's at 170. The labels are children
        // placed at (0, 0), so a bar that moves itself takes its caption along, and the goldens
        // record where both end up.
        auto navBar = pf::UIView::create<KMNavBarView>(CGRectMake(12, 340, 140, 36));
        navBar->setBackgroundColor(gColorAccent);
        auto navLabel = AppUtils::createLabel(CGRectMake(0, 0, 140, 36), "Snapped left", pf::UITextAlignmentCenter,
                                              gBoldFont14, gColorWhite, gColorClear);
        navBar->addSubview(navLabel);
        view->addSubview(navBar);
        auto navRight = pf::UIView::create<KMNavBarView>(CGRectMake(170, 340, 140, 36));
        navRight->setBackgroundColor(gColorPink);
        auto rightLabel = AppUtils::createLabel(CGRectMake(0, 0, 140, 36), "Snapped right", pf::UITextAlignmentCenter,
                                                gBoldFont14, gColorWhite, gColorClear);
        navRight->addSubview(rightLabel);
        view->addSubview(navRight);
    }
};

TEST(WidgetsGallery, ButtonsFieldsAndTheTitleViewOnABar) {
    pf::UIDriver driver;
    TestBundle bundle;
    // viewDidLoad reads global colours and fonts, so this has to run before the controller's view
    // is loaded.
    ZRSetUpGlobals();
    auto window = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
    auto nav =
        pf::UINavigationController::createWithRootViewController(pf::UIViewController::create<GalleryController>());
    // Bar settings are made before the window is shown, so the first layout already uses an opaque
    // bar in the tint colour.
    nav->navigationBar()->setTranslucent(false);
    nav->navigationBar()->setBarTintColor(gColorTint);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Lets pending work such as layout finish; the description and the rendering then see the same
    // settled screen.
    driver.drain();
    KM_EXPECT_TEXT_GOLDEN(goldens(), "gallery", driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "gallery@2", pf::Renderer::render(2));
    driver.screenshot("gallery", 2);
}

} // namespace

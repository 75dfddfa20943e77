/*
 * Drives the login form from end to end against a local fake server. A test calls start() to
 * request a protected page, form() to wait until the resulting dialog has a controller on screen,
 * then types and taps through the driver or cancels, and finish() to wait for the request to end.
 * The fixture's Outcome is the link between the request's callbacks and these waits. Sessions,
 * cookies, pooled connections, the presenter and the device profile are process-wide, so setup and
 * teardown reset them around each test. The windowless test skips form(), since no form can appear
 * there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "WidgetsTestSupport.h"
#include "app/globals/ZRGlobals.h"
#include "http/HTAuthenticationDialog.h"
#include "http/HTRequest.h"
#include "http/HTRequestDelegate.h"
#include "platform/base/OperationQueue.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/HTAuthenticationDialogController.h"
#include "widgets/controls/HTAuthenticationDialogViewPresenter.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using pf::FakeHttpServer;
using namespace widgets_test;

// Records how the request ended, so that a waiting test can poll it. The flags are never cleared,
// so a second request needs a new Outcome or done() would be true from the start.
class Outcome : public HTRequestDelegate {
public:
    bool finished = false, failed = false;
    void requestFinished(HTRequest&) override { finished = true; }
    void requestFailed(HTRequest&) override { failed = true; }
    bool done() const { return finished || failed; }
};

// The app's screen beneath the form: a root controller in a shown key window.
class HomeController : public pf::UIViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(gColorBackground); }
};

// Holds what a login needs: a driver, a server and a shown key window. The constructor body sets
// the device profile after the members below are built but before SetUp runs, so the window
// created there takes its size from the chosen device.
class LoginFormTest : public ::testing::Test {
protected:
    explicit LoginFormTest(bool pad = false) {
        // For the phone just the machine name and processor count are set and the other values
        // stay at the profile's defaults; the pad also needs its idiom, model and 768 by 1024
        // screen.
        pf::DeviceProfile profile;
        profile.machine = pad ? "iPad4,1" : "iPhone6,1";
        profile.cpuCount = 2;
        if (pad) {
            profile.idiom = pf::UserInterfaceIdiom::Pad;
            profile.model = "iPad";
            profile.screenWidth = 768;
            profile.screenHeight = 1024;
        }
        pf::DeviceProfile::setCurrent(profile);
    }
    // Stored credentials or cookies from an earlier test could answer the challenge without a
    // form, so they are cleared before anything is requested. The window is made key and the loop
    // drained before the presenter is installed, which gives the form a settled screen to appear
    // on.
    void SetUp() override {
        pf::unsetProxyEnvironment();
        HTRequest::clearSession();
        HTRequest::resetPersistentConnectionsForTesting();
        pf::HTTPCookieStorage::shared().removeAllCookies();
        ZRSetUpGlobals();
        window = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
        window->setRootViewController(pf::UIViewController::create<HomeController>());
        window->makeKeyAndVisible();
        driver.drain();
        presenter = HTAuthenticationDialogViewPresenter::install();
        server.route("/secret", FakeHttpServer::Response::text(200, "welcome"));
    }
    // The order matters: the request queue finishes first, then the loop runs out of work and the
    // clock moves on a second to end any dismissal still running. After that the presenter can be
    // removed and the shared state cleared without a live request or form still using them.
    void TearDown() override {
        HTRequest::sharedQueue()->waitUntilAllOperationsAreFinished();
        driver.loop().waitUntilIdle();
        driver.advance(1);
        HTAuthenticationDialog::setPresenter(nullptr);
        HTRequest::resetPersistentConnectionsForTesting();
        HTRequest::clearSession();
        pf::DeviceProfile::resetCurrent();
    }

    // Protects /secret with the given scheme, in realm "vault" for user "ann", and requests it. An
    // empty domain suits Basic; NTLM passes one. The delegate and the dialog setting are in place
    // before the start, so no callback or challenge can come ahead of them.
    std::shared_ptr<HTRequest> start(const std::string& scheme, const std::string& domain = {}) {
        server.requireAuthentication("/secret",
                                     FakeHttpServer::Challenge::make(scheme, "vault", "ann", "s3cret", domain));
        auto request = HTRequest::requestWithURL(pf::URL::create(server.url("/secret")));
        request->setDelegate(outcome);
        request->setShouldPresentAuthenticationDialog(true);
        request->startAsynchronous();
        return request;
    }
    // Waits for the form and lets its presentation finish.
    std::shared_ptr<HTAuthenticationDialogController> form() {
        // Both conditions are needed: a current dialog may exist before the presenter has made its
        // controller.
        bool shown = driver.loop().runMainUntil(
            [&] {
                auto dialog = HTAuthenticationDialog::currentDialog();
                return dialog && presenter->controllerForDialog(dialog.get());
            },
            0);
        // A fatal assertion needs a function returning void, so the failure is recorded here and
        // null returned; callers stop on it with ASSERT_TRUE.
        if (!shown) {
            ADD_FAILURE() << "no login form";
            return nullptr;
        }
        driver.advance(0.5);
        return presenter->controllerForDialog(HTAuthenticationDialog::currentDialog().get());
    }
    // True means that the request ended, whether well or badly, so callers go on to check which
    // flag was set.
    bool finish() {
        return driver.loop().runMainUntil([&] { return outcome->done(); }, 0);
    }

    pf::UIDriver driver;
    pf::TempHome home;
    FakeHttpServer server;
    std::shared_ptr<pf::UIWindow> window;
    std::shared_ptr<HTAuthenticationDialogViewPresenter> presenter;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

TEST_F(LoginFormTest, ABasicChallengeOverHttpIsAnsweredThroughTheForm) {
    auto request = start("Basic");
    auto controller = form();
    ASSERT_TRUE(controller);
    auto* bar = controller->navigationBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->items().front()->title(), "127.0.0.1");
    EXPECT_EQ(bar->items().front()->prompt(), "Login to this secure server.");
    // The prompt makes the bar 74 high, against 44 without it, and the table starts exactly at the
    // bar's lower edge.
    EXPECT_EQ(bar->frame().size.height, 74);
    ZRTableView* table = controller->tableView();
    EXPECT_EQ(table->style(), pf::UITableViewStyleGrouped);
    EXPECT_EQ(table->frame().origin.y, 74);
    ASSERT_TRUE(driver.findText("Cancel"));
    ASSERT_TRUE(driver.findText("Login"));
    ASSERT_TRUE(driver.findText("vault"));
    ASSERT_TRUE(driver.findText("Password will be sent in the clear."));
    KMTextField* user = controller->textFieldInRow(0, 0);
    KMTextField* password = controller->textFieldInRow(1, 0);
    ASSERT_TRUE(user && password);
    // The arguments are row and section. Section 0 holds user and password; a domain field would
    // be row 0 of section 1, which Basic does not have.
    EXPECT_FALSE(controller->textFieldInRow(0, 1));
    EXPECT_EQ(user->placeholder(), "User");
    EXPECT_EQ(password->placeholder(), "Password");
    EXPECT_EQ(user->attributedPlaceholder()->foregroundColor, gColorTextLightGray);
    EXPECT_FALSE(user->isSecureTextEntry());
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_EQ(user->autocapitalizationType(), pf::UITextAutocapitalizationTypeNone);
    EXPECT_EQ(user->autocorrectionType(), pf::UITextAutocorrectionTypeNo);
    // The user field has the focus and the keyboard keeps the table's bottom clear.
    EXPECT_TRUE(user->isFirstResponder());
    EXPECT_EQ(table->contentInset(), pf::UIEdgeInsetsMake(0, 0, 216, 0));
    EXPECT_EQ(table->scrollIndicatorInsets(), pf::UIEdgeInsetsMake(0, 0, 216, 0));
    KM_EXPECT_TEXT_GOLDEN(goldens(), "login-form", driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "login-form@2", pf::Renderer::render(2));
    driver.screenshot("login-form", 2);

    // Typing goes to the field in focus. The user field has it already, while the password field
    // must be given it first.
    driver.type("ann");
    ASSERT_TRUE(driver.focus(*password));
    driver.type("s3cret");
    driver.tap(*driver.findText("Login"));
    ASSERT_TRUE(finish());
    EXPECT_TRUE(outcome->finished);
    EXPECT_EQ(request->responseString(), "welcome");
    EXPECT_EQ(request->username(), "ann");
    EXPECT_EQ(request->password(), "s3cret");
    // The form leaves the screen and lets its dialog go.
    driver.advance(0.5);
    EXPECT_FALSE(HTAuthenticationDialog::currentDialog());
    // The local pointer keeps the controller alive, so its dialog can still be looked up to show
    // that the presenter has forgotten it. The view stays loaded too, but belongs to no window.
    EXPECT_FALSE(presenter->controllerForDialog(controller->dialog().get()));
    EXPECT_FALSE(controller->viewIfLoaded()->window());
    EXPECT_EQ(pf::UIApplication::sharedApplication().keyWindow(), window);
}

TEST_F(LoginFormTest, NTLMAsksForADomainTooAndCancelGivesUp) {
    struct Case {
        bool login;
    } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login ? "login" : "cancel");
        // Both rounds share one fixture. Without this, the login accepted in the first round could
        // answer the second challenge and no form would come; without the new Outcome, finish()
        // would return at once on the old result.
        HTRequest::clearSession();
        outcome = std::make_shared<Outcome>();
        auto request = start("NTLM", "CORP");
        auto controller = form();
        ASSERT_TRUE(controller);
        ASSERT_TRUE(controller->textFieldInRow(0, 1));
        EXPECT_EQ(controller->textFieldInRow(0, 1)->placeholder(), "Domain");
        EXPECT_FALSE(controller->textFieldInRow(0, 1)->isSecureTextEntry());
        ASSERT_TRUE(driver.findText("Password will be sent securely."));
        if (c.login) {
            driver.type("ann");
            ASSERT_TRUE(driver.focus(*controller->textFieldInRow(1, 0)));
            driver.type("s3cret");
            ASSERT_TRUE(driver.focus(*controller->textFieldInRow(0, 1)));
            driver.type("CORP");
            KM_EXPECT_TEXT_GOLDEN(goldens(), "login-form-ntlm", driver.describe());
            driver.tap(*driver.findText("Login"));
        } else {
            driver.tap(*driver.findText("Cancel"));
        }
        ASSERT_TRUE(finish());
        // finish() has already shown that the request ended, so a false value in the cancel round
        // means that it failed.
        EXPECT_EQ(outcome->finished, c.login);
        if (c.login) {
            EXPECT_EQ(request->domain(), "CORP");
        } else {
            ASSERT_TRUE(request->error());
            // A cancel by the user gives the same code as a dialog cancelled for want of a window.
            EXPECT_EQ(request->error()->code(), 3);
        }
        driver.advance(0.5);
        EXPECT_FALSE(HTAuthenticationDialog::currentDialog());
    }
}

TEST_F(LoginFormTest, TurningThePhoneDropsThePromptAndTurnsTheForm) {
    start("Basic");
    auto controller = form();
    ASSERT_TRUE(controller);
    auto view = controller->view();
    EXPECT_TRUE(controller->didEnableRotationNotifications());
    driver.rotate(pf::UIDeviceOrientationLandscapeLeft);
    // The device turned left puts the interface's right side up: a quarter turn clockwise.
    EXPECT_EQ(pf::UIApplication::sharedApplication().statusBarOrientation(), pf::UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(controller->navigationBar()->items().front()->prompt(), "");
    EXPECT_EQ(controller->navigationBar()->frame().size.height, 44);
    const pf::CGRect app = pf::UIScreen::mainScreen().applicationFrame();
    // The transform turns the view, so its own width is the application frame's height and the
    // reverse.
    EXPECT_EQ(view->bounds().size, pf::CGSizeMake(app.size.height, app.size.width));
    const pf::CGAffineTransform turned = pf::CGAffineTransformMakeRotation(pf::CGFloat(M_PI / 2));
    // For a quarter turn b is the sine, 1, and a the cosine, 0. In floating point the cosine comes
    // out merely close to 0, hence the tolerance.
    EXPECT_NEAR(view->transform().b, turned.b, 1e-5);
    EXPECT_NEAR(view->transform().a, turned.a, 1e-5);
    EXPECT_EQ(controller->tableView()->frame().origin.y, 44);
    EXPECT_EQ(controller->tableView()->frame().size.width, app.size.height);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "login-form-landscape", driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "login-form-landscape@2", pf::Renderer::render(2));
    driver.screenshot("login-form-landscape", 2);

    // Back upright, the turn takes 0.3 s and the prompt returns.
    pf::UIDevice::currentDevice().setOrientation(pf::UIDeviceOrientationPortrait);
    pf::UIViewController::attemptRotationToDeviceOrientation();
    driver.advance(0.29);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*view));
    driver.advance(0.02);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*view));
    driver.advance(0.2);
    EXPECT_EQ(controller->navigationBar()->items().front()->prompt(), "Login to this secure server.");
    EXPECT_TRUE(pf::CGAffineTransformIsIdentity(view->transform()));
    // The application frame was read while the phone was turned; the upright view must match that
    // same rectangle.
    EXPECT_EQ(view->frame(), app);
    // The request is still waiting for an answer, so it is cancelled here to let the queue empty
    // before TearDown waits on it.
    controller->dialog()->cancelAuthenticationFromDialog();
    ASSERT_TRUE(finish());
}

TEST_F(LoginFormTest, WithoutAWindowTheDialogIsCancelledRatherThanLeftWaiting) {
    // The fixture's pointer is given up and the loop drained so that the window really goes; the
    // assertion below makes sure of it, as the test means nothing with a window left.
    window.reset();
    driver.drain();
    ASSERT_TRUE(pf::UIApplication::sharedApplication().windows().empty());
    auto request = start("Basic");
    ASSERT_TRUE(finish());
    EXPECT_TRUE(outcome->failed);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), 3);
    driver.advance(0.1);
    EXPECT_FALSE(HTAuthenticationDialog::currentDialog());
}

// TEST_F builds its fixture without arguments, so the choice of the pad needs a class of its own.
class PadLoginFormTest : public LoginFormTest {
protected:
    PadLoginFormTest() : LoginFormTest(true) {}
};

TEST_F(PadLoginFormTest, APadShowsTheFormAsASheet) {
    start("Basic");
    auto controller = form();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->modalPresentationStyle(), pf::UIModalPresentationFormSheet);
    // The 540 by 620 sheet is centred on the screen: (768 - 540) / 2 = 114 across and (1024 - 620)
    // / 2 = 202 down.
    EXPECT_EQ(controller->view()->frame(), pf::CGRectMake((768 - 540) / 2, (1024 - 620) / 2, 540, 620));
    EXPECT_FALSE(controller->didEnableRotationNotifications());
    // Unlike on the phone, where the table gets 216 at the bottom for the keyboard, the sheet's
    // table keeps zero insets.
    EXPECT_EQ(controller->tableView()->contentInset(), pf::UIEdgeInsets{});
    EXPECT_EQ(controller->dialog()->heightForHeaderInSection(0), 54);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "login-form-pad", driver.describe());
    driver.screenshot("login-form-pad", 1);
    controller->dialog()->cancelAuthenticationFromDialog();
    ASSERT_TRUE(finish());
}

} // namespace

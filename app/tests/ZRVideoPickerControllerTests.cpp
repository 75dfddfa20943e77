/*
 * Drives a video-picking road, a navigation controller presented over a home screen, and checks
 * which screen it opens first, how it ends, when it hides the status bar and which orientations it
 * takes. Creating a road asks the shared screen factory for its first screen, so the fixture
 * installs a recording factory before a test body runs. A cancel or a saved draft starts the
 * dismissal, and settling the fixture lets it finish and the delegate hear of it. The delegate
 * logs each call as text with whether the road was still up, so one string comparison checks both
 * the call and its timing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRShellServices.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/String.h"
#include "platform/testing/LogCapture.h"
#include "platform/ui/kit/UIApplication.h"

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

namespace {

// Stand-ins for the road's first screens, recording what was asked for.
class StandInRecordingScreens : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override {
        requests.push_back("camera");
        return StandInScreen::make("ZRVideoCameraViewController");
    }
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) override {
        requests.push_back("effects " + moviePath);
        return StandInScreen::make("ZRVideoFilterViewController");
    }
    std::vector<std::string> requests;
};

// A delegate answering the operations it is told to, writing each call to the log with whether the road was still
// presented at that moment.
class RecordingDelegate : public ZRVideoPickerControllerDelegate {
public:
    // The flags set what the respondsTo methods answer and do not gate the calls themselves: a
    // call made without asking first is still logged and breaks a case that expects an empty log.
    RecordingDelegate(bool finish, bool draft, bool cancel) : mFinish(finish), mDraft(draft), mCancel(cancel) {}

    bool respondsToDidFinishPickingVideoWithInfo() const override { return mFinish; }
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override {
        calls.push_back(std::string("finished ") + info->textForKey("url") + where(picker));
    }
    bool respondsToDidSaveDraft() const override { return mDraft; }
    void videoPickerControllerDidSaveDraft(ZRVideoPickerController& picker) override {
        calls.push_back("draft" + where(picker));
    }
    bool respondsToDidCancel() const override { return mCancel; }
    void videoPickerControllerDidCancel(ZRVideoPickerController& picker) override {
        calls.push_back("cancelled" + where(picker));
    }

    std::vector<std::string> calls;

private:
    // Looks at the road during the call, since afterwards an early and a late call could not be
    // told apart. A cancel reported while the road is still presented reads "cancelled, road up"
    // and fails against "cancelled, road gone".
    static std::string where(ZRVideoPickerController& picker) {
        return picker.presentingViewController() ? ", road up" : ", road gone";
    }
    bool mFinish, mDraft, mCancel;
};

class ZRVideoPickerControllerTest : public ::testing::Test {
protected:
    ZRVideoPickerControllerTest() {
        // The member initializer of `screens` has already run when this body starts, so the
        // factory installed here exists.
        ZRRecordingScreenFactory::setShared(screens);
        fx.show(StandInScreen::make("KMHomeViewController"));
    }
    // The shared factory outlives the fixture unless it is cleared here, and a later test could
    // otherwise create roads from this one's screens.
    ~ZRVideoPickerControllerTest() override { ZRRecordingScreenFactory::setShared(nullptr); }

    // Returns once the presentation has settled, so an ending that follows does not start in the
    // middle of it.
    void present(const std::shared_ptr<ZRVideoPickerController>& road, bool animated = true) {
        fx.navigation->presentViewController(road, animated);
        fx.settle();
    }
    // Compares addresses, so a different controller presented in the road's place counts as not
    // shown.
    bool shown(const ZRVideoPickerController& road) const { return fx.navigation->presentedViewController() == &road; }

    ShellScreenFixture fx;
    std::shared_ptr<StandInRecordingScreens> screens = std::make_shared<StandInRecordingScreens>();
};

TEST_F(ZRVideoPickerControllerTest, ANewRoadStartsAtTheCameraAndADraftAtTheEffectsScreenWithoutABar) {
    auto road = ZRVideoPickerController::create();
    ASSERT_TRUE(road);
    // An ASSERT, because front() on an empty stack is undefined and the test must stop before
    // reaching it.
    ASSERT_EQ(road->viewControllers().size(), 1u);
    EXPECT_STREQ(road->viewControllers().front()->className(), "ZRVideoCameraViewController");
    EXPECT_TRUE(road->isNavigationBarHidden());

    auto draft = ZRVideoPickerController::createWithDraftPath("/drafts/3.mp4");
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->viewControllers().size(), 1u);
    EXPECT_STREQ(draft->viewControllers().front()->className(), "ZRVideoFilterViewController");
    EXPECT_TRUE(draft->isNavigationBarHidden());
    // Exact equality also shows that neither road asked for the other's screen or asked twice.
    EXPECT_EQ(screens->requests, (std::vector<std::string>{"camera", "effects /drafts/3.mp4"}));
    EXPECT_TRUE(road->finishText().empty());
    road->setFinishText("NEXT_STEP");
    EXPECT_EQ(road->finishText(), "NEXT_STEP");

    // Before the road's screens are registered it opens nothing, says so, and still ends as a road.
    ZRRecordingScreenFactory::setShared(nullptr);
    // The capture has to exist and the log be enabled before the road is created, because the
    // message is written during creation.
    pf::LogCapture log;
    pf::Logger::setEnabled(ZRShellServices::kLogName, true);
    auto bare = ZRVideoPickerController::create();
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->viewControllers().empty());
    EXPECT_NE(log.all().find("camera screen"), std::string::npos) << log.all();
    auto delegate = std::make_shared<RecordingDelegate>(true, true, true);
    bare->setVideoPickerDelegate(delegate);
    present(bare);
    bare->cancel();
    fx.settle();
    EXPECT_FALSE(shown(*bare));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"cancelled, road gone"});
}

TEST_F(ZRVideoPickerControllerTest, EachRoadEndsOnceAndTellsOnlyADelegateThatAnswers) {
    struct Case {
        const char* name;
        bool finish, draft, cancel; // what the delegate answers
        const char* ending;         // "finish", "draft", "cancel", "back" (a draft root's back button)
        // The whole log expected after settling, so an extra call fails a case just as a missing
        // one does.
        std::vector<std::string> calls;
        // True for the "finish" cases: the road hands over the result and stays presented until
        // the delegate dismisses it.
        bool roadUp;
    };
    const Case cases[] = {
        {"all, finished", true, true, true, "finish", {"finished /m/mixed.mp4, road up"}, true},
        {"all, draft", true, true, true, "draft", {"draft, road gone"}, false},
        {"all, cancelled", true, true, true, "cancel", {"cancelled, road gone"}, false},
        {"all, back from a draft root", true, true, true, "back", {}, false},
        {"none, finished", false, false, false, "finish", {}, true},
        {"none, draft", false, false, false, "draft", {}, false},
        {"none, cancelled", false, false, false, "cancel", {}, false},
        {"cancel only, draft", false, false, true, "draft", {}, false},
        {"cancel only, cancelled", false, false, true, "cancel", {"cancelled, road gone"}, false},
        {"draft and finish, cancelled", true, true, false, "cancel", {}, false},
        {"draft and finish, finished", true, true, false, "finish", {"finished /m/mixed.mp4, road up"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ending = c.ending;
        auto road = ending == "back" ? ZRVideoPickerController::createWithDraftPath("/drafts/1.mp4")
                                     : ZRVideoPickerController::create();
        auto delegate = std::make_shared<RecordingDelegate>(c.finish, c.draft, c.cancel);
        road->setVideoPickerDelegate(delegate);
        present(road);
        ASSERT_TRUE(shown(*road));
        auto info = pf::Dictionary::create({{"url", pf::String::create("/m/mixed.mp4")}});
        if (ending == "finish") {
            road->finishWithInfo(info);
        } else if (ending == "draft") {
            // The first ending wins. In "cancel only, draft" the delegate does not answer the
            // draft, and the cancel that follows must not be reported in its place, so the log
            // stays empty.
            road->draftDidSave();
            road->draftDidSave(); // a second tap while the road leaves
            road->cancel();
        } else if (ending == "cancel") {
            road->cancel();
            road->cancel();
            // A result that comes after a cancel is dropped even when the delegate answers it:
            // "all, cancelled" expects the single entry "cancelled, road gone".
            road->finishWithInfo(info);
        } else {
            // The front screen is the root, with nothing below it to return to, so going back
            // takes the whole road down. The delegate is told nothing, though it answers all three
            // operations.
            UIViewController_ZR::backToPreviousPage(*road->viewControllers().front());
        }
        EXPECT_TRUE(delegate->calls.empty() || ending == "finish"); // the endings wait for the dismissal
        fx.settle();
        EXPECT_EQ(delegate->calls, c.calls);
        EXPECT_EQ(shown(*road), c.roadUp);
        // The next case presents from the same navigation controller, so a road left up has to
        // come down first.
        if (c.roadUp) {
            fx.navigation->dismissViewControllerAnimated(false); // the delegate's part
            fx.settle();
        }
        // Nothing more arrives later.
        fx.driver.advance(1);
        EXPECT_EQ(delegate->calls, c.calls);
    }
}

TEST_F(ZRVideoPickerControllerTest, ADelegateGoneBeforeTheEndHearsNothingAndTheRoadStillLeaves) {
    auto road = ZRVideoPickerController::create();
    auto delegate = std::make_shared<RecordingDelegate>(true, true, true);
    road->setVideoPickerDelegate(delegate);
    present(road);
    road->cancel();
    // Drops the test's own reference between the cancel and the end of the dismissal, while the
    // report is still pending. A road reaching its delegate through a raw pointer would then call
    // a destroyed object.
    delegate.reset();
    fx.settle();
    EXPECT_FALSE(shown(*road));
}

TEST_F(ZRVideoPickerControllerTest, TheStatusBarHidesForTheWholeRoadOnEverySystem) {
    struct Case {
        const char* systemVersion;
        bool animated;
        bool hiddenAtOnce; // before the 0.4 s presentation ends
        int style;
    };
    const Case cases[] = {
        {"6.1", true, true, 2},   // slides away as the road comes up
        {"6.1", false, true, 2},  // at once
        {"7.0", true, false, 1},  // once the road is up
        {"7.0", false, true, 1},
    };
    auto& application = pf::UIApplication::sharedApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.systemVersion) + (c.animated ? " animated" : ""));
        // Works on a copy of the profile and installs it before the globals are set up and the
        // road is created, so both run under this case's system version.
        auto profile = *pf::DeviceProfile::current();
        profile.systemVersion = c.systemVersion;
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        // The application object is shared by all cases, so each starts from a visible bar
        // whatever the one before left.
        application.setStatusBarHidden(false);

        auto road = ZRVideoPickerController::create();
        EXPECT_EQ(road->preferredStatusBarStyle(), pf::UIStatusBarStyle(c.style));
        // Presents directly, because present() settles and would run past the moment that
        // hiddenAtOnce describes. For "7.0" animated the bar must still be visible after the drain
        // and hidden after the settle.
        fx.navigation->presentViewController(road, c.animated);
        fx.driver.drain();
        EXPECT_EQ(application.isStatusBarHidden(), c.hiddenAtOnce);
        fx.settle();
        EXPECT_TRUE(application.isStatusBarHidden());

        // Steps pushed and popped inside the road keep it hidden.
        road->pushViewController(StandInScreen::make("ZRVideoCoverViewController"), true);
        fx.settle();
        road->popViewControllerAnimated(true);
        fx.settle();
        EXPECT_TRUE(application.isStatusBarHidden());

        // A screen the road presents over itself leaves it hidden too; dismissing the road shows it again.
        road->presentViewController(StandInScreen::make("ZRMusicPickerController"), true);
        fx.settle();
        // Dismissing from a controller that presents another takes down the presented one, so the
        // road stays up here and the cancel below ends it.
        road->dismissViewControllerAnimated(true);
        fx.settle();
        EXPECT_TRUE(application.isStatusBarHidden());
        road->cancel();
        fx.settle();
        EXPECT_FALSE(shown(*road));
        EXPECT_FALSE(application.isStatusBarHidden());
    }
}

TEST_F(ZRVideoPickerControllerTest, TheRoadIsPortraitOnly) {
    auto road = ZRVideoPickerController::create();
    // Orientation is asked in two ways, by a mask and by one orientation at a time, and both
    // answers have to agree on portrait.
    EXPECT_FALSE(road->shouldAutorotate());
    EXPECT_EQ(road->supportedInterfaceOrientations(), unsigned(pf::UIInterfaceOrientationMaskPortrait));
    EXPECT_EQ(road->preferredInterfaceOrientationForPresentation(), pf::UIInterfaceOrientationPortrait);
    EXPECT_TRUE(road->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortrait));
    EXPECT_FALSE(road->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationLandscapeLeft));
}

} // namespace

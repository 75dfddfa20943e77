/*
 * Drives the video camera screen inside its recording road with simulated touches and virtual
 * time, then compares what it counted, drew, joined and sent. A fixture presents the road, finds
 * the camera screen in it and plays short touch scripts against the screen's buttons and preview.
 * After a script the tests compare segment ticks with the progress bar, the camera's clips and the
 * frames that reached the app server. A finished join puts the effects screen on top and unloads
 * the camera screen's views, so checks that need the bar run before a join or after coming back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRFocusView.h"
#include "app/recording/ZRMovieProgressView.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRRecordingScreens.h"
#include "app/recording/ZRVideoCameraViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ChatVideoTransfer.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "media/capture/ZRVideoCamera.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/base/DispatchQueue.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"

using apptest::CameraRoadScreens;
using apptest::ShellScreenFixture;
using apptest::StandInScreen;

namespace {

// Counts how often the road reports that it was left. Tests that open several roads set the count
// back to 0 between them, so that 1 means this road told its delegate once.
class CancelCounter : public ZRVideoPickerControllerDelegate {
public:
    bool respondsToDidCancel() const override { return true; }
    void videoPickerControllerDidCancel(ZRVideoPickerController&) override { ++cancels; }
    int cancels = 0;
};

class CameraScreenTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so fx and screens already exist when the road is
    // set up. The frame size is limited before that, ahead of any capture.
    CameraScreenTest() {
        // Small frames: the clips and joins of many seconds stay quick.
        pf::FakeMediaBackend::install()->setMaxFrameSide(8);
        apptest::setUpCameraRoad(fx, screens);
    }
    // Runs before the members are destroyed, so fx and road are still whole here. A test may
    // already have reset road, in which case an empty pointer is handed over.
    ~CameraScreenTest() override {
        apptest::tearDownCameraRoad(fx, road);
    }

    // Presents a new road and waits for the camera screen to be ready to record.
    void open(bool expectReady = true) {
        // A second call replaces road, so tests that open several roads dismiss and reset the old
        // one first and check that its screen is gone.
        road = ZRVideoPickerController::create();
        road->setVideoPickerDelegate(delegate);
        fx.navigation->presentViewController(road, true);
        fx.settle(1);
        // Only a raw pointer is kept: the fixture does not own the screen, so the tests can check
        // that it is released with its road. After a road is reset, screen must not be used until
        // the next open().
        screen = screens->camera.lock().get();
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // check screen themselves or wrap the call in ASSERT_NO_FATAL_FAILURE. With expectReady
        // false, screen may be null or have no camera.
        if (expectReady) {
            ASSERT_TRUE(screen);
            ASSERT_TRUE(screen->videoCamera());
            ASSERT_TRUE(screen->recordButton() && screen->recordButton()->isEnabled());
        }
    }

    // The result is in the coordinates that the touch driver takes, which is why the conversion
    // goes to a null view instead of a parent.
    pf::CGPoint centreOf(const pf::UIView& view) const {
        auto bounds = view.bounds();
        return view.convertPointToView(pf::CGPointMake(bounds.size.width / 2, bounds.size.height / 2), nullptr);
    }

    // A touch script, steps separated by spaces: D finger down on the record button, U finger up, P / Q finger
    // down / up on the preview, X a tap on the delete button, N a tap on Next, +s virtual time passes (s seconds).
    void run(const std::string& steps) {
        std::istringstream in(steps);
        std::string step;
        while (in >> step) {
            switch (step[0]) {
            case 'D':
                finger = centreOf(*screen->recordButton());
                fx.driver.touchDown(finger);
                break;
            case 'P':
                finger = centreOf(*screen->mediaView());
                fx.driver.touchDown(finger);
                break;
            case 'U':
            case 'Q':
                // Where the finger came down (the screen may have gone on meanwhile).
                fx.driver.touchUp(finger);
                break;
            case 'X':
                fx.driver.touchDown(centreOf(*screen->deleteButton()));
                fx.driver.touchUp(centreOf(*screen->deleteButton()));
                break;
            case 'N':
                fx.driver.touchDown(centreOf(*screen->nextButton()));
                fx.driver.touchUp(centreOf(*screen->nextButton()));
                break;
            case '+':
                fx.driver.advance(std::stod(step.substr(1)));
                break;
            default:
                ADD_FAILURE() << "unknown step " << step;
            }
        }
        fx.driver.drain();
    }

    // Includes the segment being recorded, whose count may still be 0; checkInvariants allows for
    // that.
    std::vector<std::uint32_t> segments() const {
        std::vector<std::uint32_t> ticks;
        for (unsigned i = 0; i < screen->numberOfSegments(); ++i) {
            ticks.push_back(screen->progressInSegment(i));
        }
        return ticks;
    }

    int clips() const {
        int count = 0;
        auto camera = screen->videoCamera();
        // The count is read on the camera's own capture queue, not from the test's thread. The
        // lambda writes to a local variable by reference, so this relies on sync returning only
        // once the block has run.
        camera->captureQueue()->sync([&] { count = camera->numberOfClips(); });
        return count;
    }

    // What holds after every step.
    void checkInvariants(const std::string& where) {
        SCOPED_TRACE(where);
        auto ticks = segments();
        const bool recording = screen->isRecording();
        auto* bar = screen->progressView();
        ASSERT_TRUE(bar);
        // The total is kept in three places: per segment, in the screen's counter and in the bar.
        // Deleting a segment must lower them together.
        EXPECT_EQ(std::accumulate(ticks.begin(), ticks.end(), 0u), screen->timeCounter());
        EXPECT_EQ(bar->totalProgress(), screen->timeCounter());
        // The bar learns of a segment at its first tick.
        const bool unticked = recording && !ticks.empty() && ticks.back() == 0;
        EXPECT_EQ(bar->numberOfSegments(), ticks.size() - (unticked ? 1 : 0));
        // A finished segment has at least one tick. While recording, the bound stops one short, so
        // with {12, 0} only the 12 is checked.
        for (size_t i = 0; i + (recording ? 1 : 0) < ticks.size(); ++i) {
            EXPECT_GE(ticks[i], 1u) << "segment " << i;
        }
        // A clip counts once its segment has ended: {12, 7} gives 2 clips when idle and 1 while
        // the 7 is still growing.
        EXPECT_EQ(clips(), int(ticks.size()) - (recording ? 1 : 0));
        // The tick timer runs exactly while the camera records a segment, and the bar shines only in between.
        const auto status = screen->videoCamera()->cameraStatus();
        // A start that is still pending counts as recording too, since the screen already says so
        // before the camera has started.
        EXPECT_EQ(recording, status == ZRVideoCamera::kStatusRecording || status == ZRVideoCamera::kStatusStartPending)
            << "camera status " << status;
        EXPECT_EQ(recording, !bar->isShining());
        EXPECT_LE(screen->timeCounter(), ZRVideoCameraViewController::kMaxTicks);
        EXPECT_LE(screen->numberOfSegments(), ZRVideoCameraViewController::kMaxSegments);
    }

    // After a join: the effects screen on top, the screen back under it.
    bool effectsOnTop() const {
        auto* top = road->topViewController();
        return top && std::string(top->className()) == "ZRVideoFilterViewController";
    }
    // Call it only while the effects screen is on top, since it pops whatever is there. The joined
    // file has to go before another join: AFailedJoinReportsItDismissesTheRoadThenSaysSo shows
    // that a file at that path makes the export fail.
    void comeBack() {
        road->popViewControllerAnimated(true);
        fx.settle(1);
        // The effects screen deletes the joined movie as it goes.
        pf::FileUtil::remove(screen->videoCamera()->joinedMoviePath());
    }

    // Bodies of the MovieState frames received since the last clearFrames(), in the order the
    // server lists them. The tests expect type 1 after a finished join and type 2 after a failed
    // one.
    std::vector<std::string> movieStates() const {
        std::vector<std::string> bodies;
        for (const auto& frame : fx.appServer.frames(ZRCommand::MovieState)) {
            bodies.push_back(frame.body);
        }
        return bodies;
    }

    // Has to stay the first member: members are built in the order of declaration, and photos
    // takes its folder from fx.home.
    ShellScreenFixture fx;
    // The joined movies are filed in a photo library of the test's own.
    pf::PhotoLibraryFixture photos{fx.home.file("photos")};
    pf::InfoKey appName{"CFBundleName", "Zozirov"};
    std::shared_ptr<CameraRoadScreens> screens = std::make_shared<CameraRoadScreens>();
    std::shared_ptr<CancelCounter> delegate = std::make_shared<CancelCounter>();
    std::shared_ptr<ZRVideoPickerController> road;
    ZRVideoCameraViewController* screen = nullptr;
    pf::CGPoint finger{};
};

// Each row gets a road of its own and plays one script. Rows that end in a join are checked
// through the effects screen and the server frame, the others through the counters, because a join
// takes the bar away.
TEST_F(CameraScreenTest, TouchScriptsCountWholeTicksPerSegment) {
    struct Case {
        const char* name;
        std::string steps;
        std::vector<std::uint32_t> segments;
        bool deleting;
        bool tooShortAlert;
        bool joining;
    };
    // The start comes 0.1 s after the press, the ticks every 0.1 s after it; a release takes effect at the next tick.
    const std::string s30 = "D +3.05 U +0.5";
    // One tick more than s30: 30 ticks by 3.1, then the 31st at 3.2 after the release at 3.15.
    // This is the shortest recording that Next accepts.
    const std::string s31 = "D +3.15 U +0.5";
    std::string oneTickSegments;
    // The release at 0.15 s falls between the start at 0.1 and the first tick at 0.2, so that tick
    // is counted and ends the segment. The further 0.1 s carries the clock past it before the next
    // press. The ticks add up to 150 as well.
    for (int i = 0; i < 150; ++i) {
        oneTickSegments += "D +0.15 U +0.1 ";
    }
    // The rows trace in the same way. A press of 0.35 s has ticks at 0.2, 0.3 and, after the
    // release, 0.4, which makes 3. Released at 0.35 and pressed again at 0.37, the finger is back
    // before the tick at 0.4, so the segment runs on to 0.7 and has 6. Held for 16 s, recording
    // reaches its 150th tick at 15.1 s, before the finger is lifted.
    const Case cases[] = {
        {"a touch shorter than a tick records nothing", "D +0.05 U +0.5", {}, false, false, false},
        {"a release within a tick ends the segment at its end", "D +0.35 U +0.5", {3}, false, false, false},
        {"a press again within that tick keeps the segment going", "D +0.35 U +0.02 D +0.3 U +0.5", {6}, false, false,
         false},
        {"two segments", "D +0.35 U +0.5 D +0.55 U +0.5", {3, 5}, false, false, false},
        {"the preview records like the button", "P +0.35 Q +0.5", {3}, false, false, false},
        {"150 ticks stop and join by themselves", "D +16 U +0.5", {150}, false, false, true},
        {"150 segments stop and join by themselves", oneTickSegments, std::vector<std::uint32_t>(150, 1),
         false, false, true},
        {"30 ticks are too short", s30 + " N", {30}, false, true, false},
        // Held for exactly 3.0 s: recording starts 0.1 s after the press, so 29 whole ticks; 30 ticks (3.0 s) or
        // fewer are too short, as the alert says ("more than 3 seconds").
        {"a hold of exactly 3.0 s is too short", "D +3.0 U +0.5 N", {29}, false, true, false},
        {"31 ticks go on", s31 + " N", {31}, false, false, true},
        {"the first tap marks the last segment", "D +0.35 U +0.5 D +0.55 U +0.5 X", {3, 5}, true, false, false},
        {"the second tap deletes it", "D +0.35 U +0.5 D +0.55 U +0.5 X X", {3}, false, false, false},
        {"a new segment between the taps cancels the first", "D +0.35 U +0.5 X D +0.35 U +0.5 X", {3, 3}, true,
         false, false},
        // The segment being recorded is not deleted; Next while it records follows its last tick.
        {"delete taps while a segment records do nothing", "D +0.35 U X X +0.5", {3}, false, false, false},
        {"Next while a segment records ends it, then joins", "D +3.15 U N +0.5", {31}, false, false, true},
        {"a short touch between the taps deletes the recorded segment", "D +0.35 U +0.5 X D +0.05 U +0.5 X", {}, false,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // open() returns on its own failures, so without this check run() would go on with a null
        // screen.
        ASSERT_TRUE(screen);
        run(c.steps);
        EXPECT_EQ(segments(), c.segments);
        // After a join the bar is gone with the views; that counts as not deleting.
        EXPECT_EQ(screen->progressView() ? screen->progressView()->isDeleting() : false, c.deleting);
        EXPECT_FALSE(screen->isRecording());
        auto alert = pf::UIAlertView::frontAlert();
        EXPECT_EQ(alert != nullptr, c.tooShortAlert);
        if (alert) {
            EXPECT_EQ(alert->title(), "Too short");
            // The alert is closed within the row, so the next row does not find it in front.
            fx.driver.alert().tap("OK");
        }
        if (c.joining) {
            // The join ends some time after the script, so it is waited for, up to a limit of 5,
            // before its results are read.
            EXPECT_TRUE(fx.driver.waitFor([&] { return effectsOnTop(); }, 5));
            EXPECT_EQ(screens->effects.size(), 1u);
            if (!screens->effects.empty()) {
                EXPECT_EQ(screens->effects.back(), screen->videoCamera()->joinedMoviePath());
            }
            EXPECT_TRUE(fx.appServer.waitFor([&] { return movieStates().size() == 1; }));
            EXPECT_EQ(movieStates(), std::vector<std::string>{R"({"type":1})"});
        } else {
            EXPECT_FALSE(screen->blockView());
            EXPECT_TRUE(screens->effects.empty());
            checkInvariants("after the script");
        }
        road->dismissViewControllerAnimated(false);
        road.reset();
        fx.settle();
        // Shows that nothing keeps the old camera screen alive once its road is dismissed and
        // released.
        EXPECT_TRUE(screens->camera.expired());
        // The lists of effects paths and server frames outlive a road. Left full, they would break
        // the counts of 0 and 1 that the next row expects.
        screens->effects.clear();
        fx.appServer.clearFrames();
    }
}

// Three taps, three results: the first marks the segment and changes the picture, the second
// deletes it and puts the picture back, and only the third, which finds nothing left, disables the
// button.
TEST_F(CameraScreenTest, DeletingTheOnlySegmentDisablesTheButtonOnTheNextTap) {
    open();
    run("D +0.35 U +0.5");
    EXPECT_TRUE(screen->deleteButton()->isEnabled());
    run("X");
    EXPECT_EQ(screen->deleteButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/deleteBackward_active.png"));
    run("X");
    EXPECT_EQ(screen->numberOfSegments(), 0u);
    EXPECT_EQ(screen->deleteButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/deleteBackward.png"));
    EXPECT_TRUE(screen->deleteButton()->isEnabled());
    run("X");
    EXPECT_FALSE(screen->deleteButton()->isEnabled());
    checkInvariants("all deleted");
}

TEST_F(CameraScreenTest, NextDuringTheJoinDoesNothingAndComingBackKeepsTheSegments) {
    open();
    // The segments have 20 and 15 ticks, 35 in all and so above the 30 that are too short. No time
    // is given after the two taps, so the join is still running at the checks below.
    run("D +2.05 U +0.5 D +1.55 U +0.5 N N");
    EXPECT_TRUE(screen->blockView());
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    ASSERT_TRUE(fx.driver.waitFor([&] { return effectsOnTop(); }, 5));
    fx.settle(1);
    EXPECT_EQ(screens->effects.size(), 1u);
    EXPECT_TRUE(fx.appServer.waitFor([&] { return movieStates().size() == 1; }));
    // The screen's views went with it; the counters stay.
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_EQ(segments(), (std::vector<std::uint32_t>{20, 15}));

    comeBack();
    ASSERT_TRUE(screen->progressView());
    EXPECT_FALSE(screen->blockView());
    // The views were unloaded, so this bar has to be filled again from the counters that the
    // screen kept.
    EXPECT_EQ(screen->progressView()->numberOfSegments(), 2u);
    EXPECT_EQ(screen->timeCounter(), 35u);
    EXPECT_TRUE(screen->deleteButton()->isEnabled());
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    checkInvariants("back");
    run("D +0.35 U +0.5");
    EXPECT_EQ(segments(), (std::vector<std::uint32_t>{20, 15, 3}));
    checkInvariants("recorded more");
    run("N");
    // The count of 2 shows that a second join took place after coming back; the first one left its
    // own entry in the list.
    ASSERT_TRUE(fx.driver.waitFor([&] { return effectsOnTop() && screens->effects.size() == 2; }, 5));
    EXPECT_TRUE(fx.appServer.waitFor([&] { return movieStates().size() == 2; }));
}

TEST_F(CameraScreenTest, ASeededRandomScriptKeepsTheCountsTogether) {
    open();
    // The fixed seed makes a failing step repeatable with the same standard library; the
    // distributions may give other values in another one. Adding, removing or reordering draws
    // changes the whole script after that point.
    std::mt19937 random(20261213);
    bool down = false;
    int joins = 0;
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
    for (int step = 0; step < 260; ++step) {
        std::string action;
        if (down) {
            action = chance(0.5) ? "U" : "+" + std::to_string(std::uniform_real_distribution<double>(0.01, 0.45)(random));
            // The chances are tried one after the other. With the finger up, D comes in 35% of the
            // steps, X in 0.65 * 0.25, about 16%, N in 0.65 * 0.75 * 0.06, about 3%, and a wait in
            // the remaining 46% or so.
            down = action != "U";
        } else if (chance(0.35)) {
            action = "D";
            down = true;
        } else if (chance(0.25)) {
            action = "X";
        } else if (chance(0.06)) {
            action = "N";
        } else {
            action = "+" + std::to_string(std::uniform_real_distribution<double>(0.01, 0.3)(random));
        }
        run(action);
        if (pf::UIAlertView::frontAlert()) {
            fx.driver.alert().tap("OK");
        }
        // A join can start from a tap on Next or from reaching a limit while the finger is still
        // down. Either way the views are about to go, so the script comes back to the screen
        // before the invariants are checked.
        if (screen->blockView()) {
            ASSERT_TRUE(fx.driver.waitFor([&] { return effectsOnTop(); }, 5)) << "step " << step;
            ++joins;
            comeBack();
            // The script begins again with the finger up, because the old touch belongs to views
            // that were unloaded.
            down = false;
        }
        checkInvariants("step " + std::to_string(step) + " " + action);
        // Later steps build on the state of earlier ones, so after the first failure they would
        // only add noise. A fatal failure inside checkInvariants does not end this loop by itself.
        if (HasFailure()) {
            break;
        }
    }
    if (down) {
        // A release takes effect at the next tick, at most 0.1 s away, so 0.2 s is enough to end
        // the segment.
        run("U +0.2");
    }
    checkInvariants("end");
    // Makes sure the script really passed through a join and the way back; a sequence without one
    // would leave that path untested.
    EXPECT_GT(joins, 0);
}

TEST_F(CameraScreenTest, CameraAccessIsAskedFromSystemSevenOnAndARefusalLeavesTheRoad) {
    struct Case {
        const char* system;
        bool cameraAnswer, microphoneAnswer;
        bool cameraMade, recordsAudio;
    };
    // In the last row both answers are no and yet camera and sound are there, which shows that the
    // answers are not consulted before 7.0.
    const Case cases[] = {
        {"7.0", true, true, true, true},
        {"7.0", true, false, true, false},
        {"7.0", false, true, false, false},
        // Before 7.0 nothing is asked: camera and microphone are taken as granted.
        {"6.1", false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + (c.cameraAnswer ? " camera" : "") + (c.microphoneAnswer ? " mic" : ""));
        // A copy is changed and then made current. The system version and the access answers must
        // be in place before open(), because the road acts on them as it appears.
        auto profile = *pf::DeviceProfile::current();
        profile.systemVersion = c.system;
        pf::DeviceProfile::setCurrent(profile);
        pf::SimulatedDevices::shared().reset();
        pf::SimulatedDevices::shared().setAccessAnswer(pf::AVMediaTypeVideo, c.cameraAnswer);
        pf::SimulatedDevices::shared().setAccessAnswer(pf::AVMediaTypeAudio, c.microphoneAnswer);
        // Switched on beforehand so that a refused camera can be seen to switch it off again.
        ChatVideoTransfer::shareTransfer()->setIsTransfer(true);
        delegate->cancels = 0;
        open(c.cameraMade);
        EXPECT_EQ(pf::AVAudioSession::sharedInstance().category(), pf::AVAudioSessionCategoryRecord);
        if (c.cameraMade) {
            ASSERT_TRUE(screen && screen->videoCamera());
            EXPECT_EQ(screen->audioGranted(), c.recordsAudio);
            EXPECT_EQ(screen->videoCamera()->recordsAudio(), c.recordsAudio);
            EXPECT_EQ(delegate->cancels, 0);
            EXPECT_TRUE(road->presentingViewController());
            // Without sound it records on.
            run("D +0.35 U +0.5");
            EXPECT_EQ(segments(), std::vector<std::uint32_t>{3});
            road->dismissViewControllerAnimated(false);
        } else {
            // Holds both when there is no screen and when there is one without a camera. The road
            // has already left by itself here, so this branch does not dismiss it.
            EXPECT_FALSE(screen && screen->videoCamera());
            EXPECT_EQ(delegate->cancels, 1);
            EXPECT_FALSE(road->presentingViewController());
            EXPECT_FALSE(ChatVideoTransfer::shareTransfer()->isTransfer());
        }
        road.reset();
        fx.settle();
    }
}

TEST_F(CameraScreenTest, CloseAsksFirstAndOkLeavesTheRoad) {
    open();
    ChatVideoTransfer::shareTransfer()->setIsTransfer(true);
    run("D +0.35 U +0.5");
    fx.driver.tap(*screen->closeButton());
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), "Discard this recording?");
    // Cancel must keep the transfer mark as well as the road.
    alert.tap("Cancel");
    fx.settle();
    EXPECT_TRUE(road->presentingViewController());
    EXPECT_TRUE(ChatVideoTransfer::shareTransfer()->isTransfer());
    // Escape takes Cancel: the recording stays.
    fx.driver.tap(*screen->closeButton());
    fx.driver.drain();
    EXPECT_TRUE(fx.driver.pressEscape());
    fx.settle();
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_TRUE(road->presentingViewController());

    fx.driver.tap(*screen->closeButton());
    fx.driver.alert().tap("OK");
    fx.settle();
    EXPECT_FALSE(road->presentingViewController());
    // Exactly one call: neither Cancel nor Escape told the delegate anything, only OK did.
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_FALSE(ChatVideoTransfer::shareTransfer()->isTransfer());
}

TEST_F(CameraScreenTest, CloseWithNothingRecordedLeavesWithoutAsking) {
    struct Case {
        const char* what;
        const char* script;
    };
    // In the second row more than 0.1 s passes altogether, but each press is shorter than that.
    // The wait for the start counts from each press anew, so no segment comes about.
    const Case cases[] = {
        {"no touch", ""},
        {"rapid taps, each shorter than a tick", "D +0.03 U +0.02 D +0.04 U +0.02 D +0.01 U +0.5"},
        {"the only segment deleted", "D +0.35 U +0.5 X +0.1 X +0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stops the whole test if the screen is not ready, since the lines after it use screen
        // without a check.
        ASSERT_NO_FATAL_FAILURE(open());
        run(c.script);
        ASSERT_EQ(screen->numberOfSegments(), 0u);
        fx.driver.tap(*screen->closeButton());
        fx.driver.drain();
        EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr) << "nothing to discard";
        fx.settle();
        EXPECT_FALSE(road->presentingViewController());
        EXPECT_EQ(delegate->cancels, 1);
        road.reset();
        delegate->cancels = 0;
        fx.settle();
    }
}

TEST_F(CameraScreenTest, AFailedJoinReportsItDismissesTheRoadThenSaysSo) {
    open();
    // Gives 32 ticks, more than 30, so Next goes on to the join instead of showing the alert for a
    // short recording.
    run("D +3.25 U +0.5");
    // The joined movie's file is in the way: the export fails.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(screen->videoCamera()->joinedMoviePath(), "old"));
    run("N");
    ASSERT_TRUE(fx.driver.waitFor([&] { return pf::UIAlertView::frontAlert() != nullptr; }, 5));
    // Checked as soon as the alert is seen, so the road must be gone by the time the message
    // appears. The fixture still holds road, which keeps it valid to ask.
    EXPECT_FALSE(road->presentingViewController());
    EXPECT_EQ(pf::UIAlertView::frontAlert()->title(), "The video could not be made. Please try again.");
    EXPECT_TRUE(screens->effects.empty());
    EXPECT_TRUE(fx.appServer.waitFor([&] { return movieStates().size() == 1; }));
    EXPECT_EQ(movieStates(), std::vector<std::string>{R"({"type":2})"});
    fx.driver.alert().tap("OK");
}

TEST_F(CameraScreenTest, HelpPagesFollowTheRecordedTime) {
    auto helpImage = [&] { return screen->helpView() ? screen->helpView()->image() : nullptr; };
    // The pictures are numbered from 1 and currentHelpPage() from 0, so page 1 goes with picture
    // 2.
    auto page = [](int n) { return pf::UIImage::imageNamed("guide/jiaocheng_shoot_" + std::to_string(n) + ".png"); };
    open();
    ASSERT_TRUE(screen->helpView());
    EXPECT_EQ(screen->helpView()->frame(), pf::CGRectMake(0, 301, 320, 48));
    fx.driver.screenshot("help_first_page", 2);
    EXPECT_EQ(helpImage(), page(1));
    // Ticks from 0.2 to 2.9 s make 28. The step after it brings the 29th at 3.0, and the release
    // at 3.05 is followed by the 30th at 3.1.
    run("D +2.95");
    EXPECT_EQ(screen->timeCounter(), 28u);
    EXPECT_EQ(helpImage(), page(1));
    run("+0.1 U +0.5");
    EXPECT_EQ(screen->timeCounter(), 30u);
    EXPECT_EQ(screen->currentHelpPage(), 1);
    EXPECT_EQ(helpImage(), page(2));
    // Deleted back below 3 s: the first picture again, the page stays.
    run("X X");
    EXPECT_EQ(screen->timeCounter(), 0u);
    EXPECT_EQ(helpImage(), page(1));
    EXPECT_EQ(screen->currentHelpPage(), 1);
    // Past 3 s a release turns to the last page, which goes after 2 s.
    run("D +3.25 U");
    EXPECT_EQ(screen->currentHelpPage(), 2);
    EXPECT_EQ(helpImage(), page(3));
    run("+1.9");
    EXPECT_TRUE(screen->helpView());
    // That is 2.1 s after the release, just past the 2 s for which the last page stays.
    run("+0.2");
    EXPECT_FALSE(screen->helpView());
    EXPECT_EQ(screen->currentHelpPage(), 3);
    checkInvariants("help gone");
}

TEST_F(CameraScreenTest, NoHelpAfterTheFirstPublication) {
    // Has to be set before open(), as the screen is expected to come up without help. It is
    // removed at the end so that the setting does not outlast the test.
    pf::UserDefaults::standard()->setBool(true, ZRVideoCameraViewController::kHelpDisplayedKey);
    open();
    EXPECT_FALSE(screen->helpView());
    pf::UserDefaults::standard()->removeObjectForKey(ZRVideoCameraViewController::kHelpDisplayedKey);
}

TEST_F(CameraScreenTest, FocusModeTurnsPreviewTouchesIntoFocusPoints) {
    open();
    auto back = pf::AVCaptureDevice::defaultDeviceWithMediaType(pf::AVMediaTypeVideo);
    ASSERT_TRUE(back);
    // The starting point is the centre, so the values checked after the tap cannot be left over
    // from before.
    EXPECT_EQ(back->focusPointOfInterest(), (pf::CapturePoint{0.5, 0.5}));
    EXPECT_TRUE(screen->focusButton()->isHidden());
    // Focus and flash are behind this menu button: the focus button is hidden until it is tapped.
    fx.driver.tap(*screen->switchButton());
    EXPECT_TRUE(screen->menuOpened());
    EXPECT_FALSE(screen->focusButton()->isHidden());
    EXPECT_FALSE(screen->flashButton()->isHidden());
    EXPECT_EQ(screen->switchButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/video_btn_seting_open.png"));

    fx.driver.tap(*screen->focusButton());
    EXPECT_TRUE(screen->focusEnabled());
    EXPECT_EQ(screen->focusButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/video_btn_af_2.png"));
    // A tap at (80, 64) of the preview: a quarter across, a fifth down; the sensor's frame is landscape, so the
    // device is given (0.2, 0.75). No recording.
    const pf::CGPoint inPreview = pf::CGPointMake(80, 64);
    const pf::CGPoint onScreen = screen->mediaView()->convertPointToView(inPreview, nullptr);
    fx.driver.touchDown(onScreen);
    // Held well beyond the 0.1 s after which a press starts recording, so having no segments
    // afterwards shows that the touch was used for focus alone.
    fx.driver.advance(0.5);
    fx.driver.touchUp(onScreen);
    fx.driver.advance(0.5);
    EXPECT_NEAR(back->focusPointOfInterest().x, 0.2, 1e-6);
    EXPECT_NEAR(back->focusPointOfInterest().y, 0.75, 1e-6);
    EXPECT_EQ(screen->focusView()->center(), inPreview);
    EXPECT_EQ(screen->numberOfSegments(), 0u);

    // Mode off again: the preview records.
    fx.driver.tap(*screen->focusButton());
    EXPECT_FALSE(screen->focusEnabled());
    run("P +0.35 Q +0.5");
    EXPECT_EQ(segments(), std::vector<std::uint32_t>{3});
}

TEST_F(CameraScreenTest, TorchAndCameraSwitch) {
    open();
    fx.driver.tap(*screen->switchButton());
    EXPECT_TRUE(screen->flashButton()->isEnabled());
    fx.driver.tap(*screen->flashButton());
    EXPECT_EQ(screen->videoCamera()->torchMode(), pf::AVCaptureTorchModeOn);
    EXPECT_EQ(screen->flashButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/video_btn_lightning_on.png"));
    fx.driver.tap(*screen->flashButton());
    EXPECT_EQ(screen->videoCamera()->torchMode(), pf::AVCaptureTorchModeOff);
    EXPECT_EQ(screen->flashButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed("camera/video_btn_lightning_off.png"));

    // Torch and focus cannot be used with the front camera, so both buttons are disabled until the
    // back camera is in use again.
    fx.driver.tap(*screen->positionButton());
    EXPECT_EQ(screen->devicePosition(), pf::AVCaptureDevicePositionFront);
    EXPECT_FALSE(screen->flashButton()->isEnabled());
    EXPECT_FALSE(screen->focusButton()->isEnabled());
    // A camera that cannot be switched to keeps the current one.
    pf::SimulatedDevices::shared().setInputFailure(pf::SimulatedDevices::kBackCameraID, true);
    fx.driver.tap(*screen->positionButton());
    EXPECT_EQ(screen->devicePosition(), pf::AVCaptureDevicePositionFront);
    pf::SimulatedDevices::shared().setInputFailure(pf::SimulatedDevices::kBackCameraID, false);
    fx.driver.tap(*screen->positionButton());
    EXPECT_EQ(screen->devicePosition(), pf::AVCaptureDevicePositionBack);
    EXPECT_TRUE(screen->flashButton()->isEnabled());
}

TEST_F(CameraScreenTest, TheLibraryButtonShowsThePosterAndOpensTheAlbumList) {
    open();
    EXPECT_FALSE(screen->libraryButton()->imageForState(pf::UIControlStateNormal));
    // A video arrives in the library: the scan's poster shows on the button.
    const std::string clip = fx.home.file("clip.mp4");
    pf::MediaFixtures::Clip frames;
    frames.frames = 30;
    ASSERT_TRUE(pf::MediaFixtures::writeCameraClip(clip, frames));
    photos.addVideo(clip, 1.0, "Zozirov");
    // The library is scanned on request; the button takes its picture from the poster that the
    // scan leaves in the manager.
    ALAssetsLibraryManager::sharedManager()->startUpdating();
    fx.settle(1);
    ASSERT_TRUE(ALAssetsLibraryManager::sharedManager()->posterImage());
    EXPECT_EQ(screen->libraryButton()->imageForState(pf::UIControlStateNormal),
              ALAssetsLibraryManager::sharedManager()->posterImage());
    EXPECT_TRUE(screen->libraryButton()->isEnabled());
    fx.driver.tap(*screen->libraryButton());
    fx.settle(1);
    EXPECT_STREQ(road->topViewController()->className(), "ZRAssetsGroupsViewController");
}

TEST_F(CameraScreenTest, TornDownWhileRecordingLeavesNothingBehind) {
    open();
    // A weak pointer, so that the test itself does not keep the camera alive.
    std::weak_ptr<ZRVideoCamera> camera = screen->videoCamera();
    run("D +0.55");
    ASSERT_TRUE(screen->isRecording());
    // The road goes at once, the finger still down.
    road->dismissViewControllerAnimated(false);
    road.reset();
    // The raw pointer would point at a destroyed screen from here on.
    screen = nullptr;
    // Time for ten tick intervals: a timer left running would fire during them, after its screen
    // is gone.
    fx.driver.advance(1);
    fx.settle();
    EXPECT_TRUE(screens->camera.expired());
    EXPECT_TRUE(camera.expired());
}

TEST_F(CameraScreenTest, TheFactoryMakesTheCameraAndEffectsScreens) {
    // The shared factory is fetched after this registration, which is to provide it.
    ZRRecordingScreens::registerShared();
    auto factory = ZRRecordingScreenFactory::shared();
    ASSERT_TRUE(factory);
    EXPECT_STREQ(factory->makeCameraScreen()->className(), "ZRVideoCameraViewController");
    EXPECT_STREQ(factory->makeEffectsScreen(fx.home.tmp() + "/m.mp4")->className(), "ZRVideoFilterViewController");
}

TEST_F(CameraScreenTest, Goldens) {
    open();
    // Gives 12, 7 and 20 ticks by the same count as above, and the X marks the last segment. The
    // counts and the mark are asserted before the picture is compared, so a wrong script is not
    // mistaken for a drawing error.
    run("D +1.25 U +0.5 D +0.75 U +0.5 D +2.05 U +0.5 X");
    ASSERT_EQ(segments(), (std::vector<std::uint32_t>{12, 7, 20}));
    fx.settle(3);
    ASSERT_TRUE(screen->progressView()->isDeleting());
    fx.expectGoldens("camera_three_segments_deleting");
}

} // namespace

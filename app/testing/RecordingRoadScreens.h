#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoCameraViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/packets/ZRCommand.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/sim/SimulatedDevices.h"

namespace apptest {

// The recording road's screens for the camera tests: the real camera screen, and a stand-in for the effects screen
// that records the movie it was given.
class CameraRoadScreens : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override {
        auto screen = ZRVideoCameraViewController::create();
        camera = screen;
        return screen;
    }
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) override {
        effects.push_back(moviePath);
        return StandInScreen::make("ZRVideoFilterViewController");
    }
    std::weak_ptr<ZRVideoCameraViewController> camera;
    std::vector<std::string> effects;
};

// The recording road's first screens as stand-ins, recording the movie each effects screen was made for.
class StandInRoadScreens : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override {
        return StandInScreen::make("ZRVideoCameraViewController");
    }
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) override {
        movies.push_back(moviePath);
        return StandInScreen::make("ZRVideoFilterViewController");
    }
    std::vector<std::string> movies;
};

// The camera tests' scene, once the media backend is installed: fresh simulated devices, the screens as the road's,
// the movie state the camera screen reports answered, and a home screen shown under the road to come.
inline void setUpCameraRoad(ShellScreenFixture& fx, const std::shared_ptr<ZRRecordingScreenFactory>& screens) {
    pf::SimulatedDevices::shared().reset();
    ZRRecordingScreenFactory::setShared(screens);
    fx.appServer.setReply(ZRCommand::MovieState, "{}");
    fx.show(StandInScreen::make("KMHomeViewController"));
}

// Undoes it: the road dismissed when still presented and let go, then the screens, the devices, the photo library's
// manager and the media backend reset.
inline void tearDownCameraRoad(ShellScreenFixture& fx, std::shared_ptr<ZRVideoPickerController>& road) {
    if (road && road->presentingViewController()) {
        road->dismissViewControllerAnimated(false);
    }
    road.reset();
    fx.settle();
    ZRRecordingScreenFactory::setShared(nullptr);
    pf::SimulatedDevices::shared().reset();
    ALAssetsLibraryManager::resetSharedManager();
    pf::MediaBackend::setShared(nullptr);
}

} // namespace apptest

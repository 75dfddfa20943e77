#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoCameraViewController.h"
#include "app/testing/ShellScreenFixture.h"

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

} // namespace apptest

#pragma once

#include <memory>
#include <string>

#include "app/recording/ZRRecordingScreenFactory.h"

// The app's own recording screens for the road controller: the camera screen of a new recording and the effects
// screen over a movie. Main thread only.
class ZRRecordingScreens : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override;
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) override;

    // Makes one and registers it as the shared recording-screen factory (the app's start-up does so).
    static void registerShared();
};

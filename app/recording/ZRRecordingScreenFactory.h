#pragma once

#include <memory>
#include <string>

namespace pf {
class UIViewController;
}

// Makes the screens of the recording road that the road controller opens as its root: the camera screen of a new
// recording and the effects screen of a resumed draft. The screens register theirs at start-up
// (ZRRecordingScreenFactory::setShared); a factory may answer null for a screen it does not have. Main thread only.
class ZRRecordingScreenFactory {
public:
    virtual ~ZRRecordingScreenFactory() = default;

    // The camera screen, first step of a new recording.
    virtual std::shared_ptr<pf::UIViewController> makeCameraScreen() = 0;
    // The effects screen over the movie at the path, first step of a resumed draft.
    virtual std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) = 0;

    // The factory in force; null until registered (the road then opens no root and logs it).
    static std::shared_ptr<ZRRecordingScreenFactory> shared();
    static void setShared(std::shared_ptr<ZRRecordingScreenFactory> factory);
};

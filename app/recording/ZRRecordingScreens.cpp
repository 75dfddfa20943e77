/*
 * Builds the camera and effects screens through their own create functions and, once
 * registerShared has run, serves them through the shared factory; a null camera screen is passed
 * on as it is.
 */
#include "app/recording/ZRRecordingScreens.h"

#include "app/recording/ZRVideoCameraViewController.h"
#include "app/recording/ZRVideoFilterViewController.h"

std::shared_ptr<pf::UIViewController> ZRRecordingScreens::makeCameraScreen() {
    return ZRVideoCameraViewController::create();
}

std::shared_ptr<pf::UIViewController> ZRRecordingScreens::makeEffectsScreen(const std::string& moviePath) {
    return ZRVideoFilterViewController::createWithPath(moviePath);
}

void ZRRecordingScreens::registerShared() {
    ZRRecordingScreenFactory::setShared(std::make_shared<ZRRecordingScreens>());
}

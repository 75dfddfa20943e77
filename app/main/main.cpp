// The program: the GL shader cache stays off, FFmpeg becomes the media backend (its libraries loading on a thread of
// their own), the shared start-up fills the app's slots, then the application runs with its delegate.
#include <cstdlib>
#include <memory>

#include "app/main/startup/ZRAppStartup.h"
#include "app/shell/AppDelegate.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/ffmpeg/FFmpegLibraries.h"
#include "platform/ui/kit/UIApplication.h"

int main(int argc, char** argv) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    pf::registerFFmpegBackend();
    // The first screen opens a sound file: FFmpeg loads meanwhile.
    pf::preloadFFmpegLibraries();
    ZRAppStartup::run();
    return pf::UIApplicationMain(argc, argv, std::make_shared<AppDelegate>());
}

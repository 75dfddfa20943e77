// The program: the GL shader cache stays off, FFmpeg becomes the media backend, the shared start-up fills the app's
// slots, then the application runs with its delegate.
#include <cstdlib>
#include <memory>

#include "app/main/startup/ZRAppStartup.h"
#include "app/shell/AppDelegate.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/ui/kit/UIApplication.h"

int main(int argc, char** argv) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    pf::registerFFmpegBackend();
    ZRAppStartup::run();
    return pf::UIApplicationMain(argc, argv, std::make_shared<AppDelegate>());
}

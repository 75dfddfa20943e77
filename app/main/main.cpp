// The program: the desktop window shows it (platform/ui/display; without a display it says so and ends), the GL
// shader cache stays off, FFmpeg becomes the media backend (its libraries loading on a thread of
// their own once the first screen is drawn), the shared start-up fills the app's slots, then the application runs
// with its delegate.
#include <cstdlib>
#include <memory>

#include "app/main/startup/ZRAppStartup.h"
#include "app/shell/AppDelegate.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/ffmpeg/FFmpegLibraries.h"
#include "platform/ui/kit/UIApplication.h"
#if defined(KM_DESKTOP_DISPLAY)
#include "platform/ui/display/DesktopDisplay.h"
#endif

int main(int argc, char** argv) {
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    pf::registerFFmpegBackend();
    // Nothing on the first screen plays or reads media: FFmpeg's libraries (nearly a hundred shared objects) load
    // after it, not beside it, where they would hold the dynamic linker and the processors the start-up needs. A
    // call into FFmpeg before then loads them itself.
    AppDelegate::afterFirstFrame(pf::preloadFFmpegLibraries);
#if defined(KM_DESKTOP_DISPLAY)
    if (int status = pf::DesktopDisplay::install(argc, argv); status != 0) {
        return status;
    }
    // At rest only with no picture on its way (tests that drive the window wait for rest).
    pf::DesktopDisplay::setRestCheck(MCWebCacheManager::sharedPicturesIn);
#endif
    ZRAppStartup::run();
    return pf::UIApplicationMain(argc, argv, std::make_shared<AppDelegate>());
}

#pragma once
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIViewController.h"

namespace pf {

class AVPlayer;
class HTTPReadStream;
class URL;

// A full-screen controller that plays one movie once: a file URL at once, a remote one (http, https) after it has
// been fetched to a temporary file through an HTTP stream (the player opens files only). Playback starts when the
// view has appeared. When the movie has played to its end, or cannot be fetched or opened, the controller dismisses
// itself from its presenter. The fetch stops and the temporary file goes when the controller goes.
class MPMoviePlayerViewController : public UIViewController {
public:
    static std::shared_ptr<MPMoviePlayerViewController> createWithContentURL(std::shared_ptr<URL> contentURL);
    MPMoviePlayerViewController();
    ~MPMoviePlayerViewController() override;

    const std::shared_ptr<URL>& contentURL() const { return mContentURL; }
    // The player once the movie is open; null while it is fetched or after a failure.
    const std::shared_ptr<AVPlayer>& player() const { return mPlayer; }
    // The file played (the temporary copy of a remote movie once fetched; empty for a library movie).
    const std::string& moviePath() const { return mPath; }

    // A black view whose layer shows the player, the picture fitted.
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    const char* className() const override { return "MPMoviePlayerViewController"; }

private:
    void fetch();
    void fetchEvent(HTTPReadStream& stream, unsigned event);
    void play(const std::shared_ptr<URL>& url);
    void done();

    std::shared_ptr<URL> mContentURL;
    std::string mPath;
    std::string mTemporaryPath; // removed with the controller
    std::shared_ptr<HTTPReadStream> mStream;
    std::string mBody;
    std::shared_ptr<AVPlayer> mPlayer;
    ObserverToken mEndObserver;
    bool mStarted = false;
    bool mDone = false;
};

// Presents the movie player full screen, animated (the controller's own presentation).
void presentMoviePlayerViewControllerAnimated(UIViewController& presenter,
                                              const std::shared_ptr<MPMoviePlayerViewController>& moviePlayer);
// Dismisses the movie player the controller presents, animated.
void dismissMoviePlayerViewControllerAnimated(UIViewController& presenter);

} // namespace pf

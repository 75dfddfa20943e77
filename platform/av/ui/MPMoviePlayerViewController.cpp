/*
 * Takes one movie from its URL to its own dismissal. The first appearance of the view picks the
 * path: a local URL goes straight to play(), while an http or https one is read into memory by
 * fetch() and fetchEvent(), written to a temporary file and then played from there. Failures on
 * either path and the end of the movie meet in done(), which acts once. The stream and the end
 * notification call back through weak references, so a pending callback doesn't keep the
 * controller alive.
 */
#include "platform/av/ui/MPMoviePlayerViewController.h"

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/playback/AVPlayer.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

// The view that shows the player.
class MoviePlayerView : public UIView {
protected:
    // loadView() casts this view's layer to AVPlayerLayer without a check, which holds because the
    // layer is made here.
    std::shared_ptr<CALayer> makeLayer() const override { return AVPlayerLayer::layer(); }
};

bool isRemote(const URL& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

// The extension keeps its dot, and the dot counts towards the limit of five characters.
// "/a/clip.mp4" has its dot at 7 of 11, so the last 4 characters, ".mp4", are returned.
// "/a.b/clip" has its last dot before the last slash, so the dot belongs to a directory and the
// default is used.
std::string extensionOf(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || path.size() - dot > 5) {
        return ".mp4";
    }
    return path.substr(dot);
}

} // namespace

std::shared_ptr<MPMoviePlayerViewController>
MPMoviePlayerViewController::createWithContentURL(std::shared_ptr<URL> contentURL) {
    // A null URL is accepted here; it ends in done() when the view first appears.
    auto controller = UIViewController::create<MPMoviePlayerViewController>();
    if (controller) {
        controller->mContentURL = std::move(contentURL);
    }
    return controller;
}

MPMoviePlayerViewController::MPMoviePlayerViewController() = default;

// The player is paused before its file is removed. mTemporaryPath is set only while a fetched copy
// has been written, so a local movie's own file is never deleted here.
MPMoviePlayerViewController::~MPMoviePlayerViewController() {
    if (mEndObserver) {
        NotificationCenter::defaultCenter().removeObserver(mEndObserver);
    }
    if (mStream) {
        mStream->setClient(0, nullptr);
        mStream->close();
    }
    if (mPlayer) {
        mPlayer->pause();
    }
    if (!mTemporaryPath.empty()) {
        FileUtil::remove(mTemporaryPath);
    }
}

void MPMoviePlayerViewController::loadView() {
    auto view = UIView::create<MoviePlayerView>(UIScreen::mainScreen().bounds());
    view->setBackgroundColor(UIColor::blackColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    static_cast<AVPlayerLayer*>(view->layer())->setVideoGravity(AVLayerVideoGravityResizeAspect);
    setView(view);
}

void MPMoviePlayerViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // A later appearance resumes what viewWillDisappear() paused. If the fetch is still running
    // there is no player yet, and play() starts it when the file is ready.
    if (mStarted) {
        if (mPlayer) {
            mPlayer->play();
        }
        return;
    }
    mStarted = true;
    if (mContentURL && isRemote(*mContentURL)) {
        fetch();
        return;
    }
    mPath = mContentURL ? filePathOfURL(*mContentURL) : std::string();
    play(mContentURL);
}

void MPMoviePlayerViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    // Only playback stops here. A running fetch goes on, and mStarted stays set so that the next
    // appearance doesn't fetch again.
    if (mPlayer) {
        mPlayer->pause();
    }
}

void MPMoviePlayerViewController::fetch() {
    auto message = HTTPMessage::createRequest("GET", mContentURL, HTTPMessage::kHTTPVersion1_1);
    mStream = message ? HTTPReadStream::create(message) : nullptr;
    if (!mStream) {
        done();
        return;
    }
    // The controller owns the stream and the stream holds this callback, so a strong reference
    // would form a cycle and the destructor, which closes the stream, would not run.
    std::weak_ptr<Object> weak = weak_from_this();
    mStream->setClient(HTTPReadStream::kEventHasBytesAvailable | HTTPReadStream::kEventErrorOccurred |
                           HTTPReadStream::kEventEndEncountered,
                       [weak](HTTPReadStream& stream, HTTPReadStream::Event event) {
                           if (auto self = std::static_pointer_cast<MPMoviePlayerViewController>(weak.lock())) {
                               self->fetchEvent(stream, event);
                           }
                       });
    // The client and the run loop are in place before open(), so events that follow from opening
    // have somewhere to go.
    mStream->scheduleInRunLoop(RunLoop::current(), kDefaultRunLoopMode);
    if (!mStream->open()) {
        mStream.reset();
        done();
    }
}

void MPMoviePlayerViewController::fetchEvent(HTTPReadStream& stream, unsigned event) {
    // Once the transfer has ended mStream is null, so a late event from that stream is dropped
    // here.
    if (&stream != mStream.get()) {
        return;
    }
    if (event == HTTPReadStream::kEventHasBytesAvailable) {
        uint8_t buffer[16384];
        long n;
        // Takes what is there in pieces of up to 16384 bytes. A zero or negative count just leaves
        // the loop; success or failure is decided by the end or error event below.
        while ((n = stream.read(buffer, sizeof buffer)) > 0) {
            mBody.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        }
        return;
    }
    auto response = stream.responseHeader();
    // Reaching the end isn't enough: a 404 answer with a text body also ends normally, and the
    // status range keeps it from being saved as a movie.
    bool ok = event == HTTPReadStream::kEventEndEncountered && response && response->statusCode() >= 200 &&
              response->statusCode() < 300 && !mBody.empty();
    // The local pointer keeps the stream alive while it is closed, and emptying mStream first
    // makes the check at the top reject further events.
    auto finished = std::move(mStream);
    finished->setClient(0, nullptr);
    finished->close();
    if (ok) {
        // The random part gives each controller its own file, so one that goes away can't delete
        // the copy another is playing.
        mTemporaryPath =
            Paths::temporaryDirectory() + "/movie-" + Uuid::randomString() + extensionOf(mContentURL->path());
        ok = FileUtil::createDirectories(Paths::temporaryDirectory()) &&
             FileUtil::writeFileAtomically(mTemporaryPath, mBody);
        // Forgets the name after a failed write, so the destructor has nothing to remove.
        if (!ok) {
            mTemporaryPath.clear();
        }
    }
    mBody.clear();
    if (!ok) {
        done();
        return;
    }
    mPath = mTemporaryPath;
    play(URL::create("file://" + mPath));
}

void MPMoviePlayerViewController::play(const std::shared_ptr<URL>& url) {
    auto player = url ? AVPlayer::playerWithURL(url) : nullptr;
    // The status is read once, straight after creation: a player that isn't ready by then counts
    // as a failure, and mPlayer stays null.
    if (!player || player->status() != AVPlayerStatusReadyToPlay) {
        done();
        return;
    }
    mPlayer = player;
    if (auto* layer = dynamic_cast<AVPlayerLayer*>(view()->layer())) {
        layer->setPlayer(mPlayer);
    }
    std::weak_ptr<Object> weak = weak_from_this();
    // Observing this player's own item keeps the end of some other movie from dismissing this
    // controller.
    mEndObserver = NotificationCenter::defaultCenter().addObserverForName(
        AVPlayerItemDidPlayToEndTimeNotification, mPlayer->currentItem(), nullptr, [weak](const Notification&) {
            if (auto self = std::static_pointer_cast<MPMoviePlayerViewController>(weak.lock())) {
                self->done();
            }
        });
    // A fetch can finish while the view is away. The player then waits, and viewDidAppear() starts
    // it.
    if (isAppeared()) {
        mPlayer->play();
    }
}

void MPMoviePlayerViewController::done() {
    // Failure, the end of the movie and repeated notifications can all lead here; the flag keeps a
    // second call from dismissing again.
    if (mDone) {
        return;
    }
    mDone = true;
    if (mEndObserver) {
        NotificationCenter::defaultCenter().removeObserver(mEndObserver);
        // The emptied token tells the destructor that the observer is already gone.
        mEndObserver = ObserverToken{};
    }
    if (presentingViewController() != nullptr) {
        dismissViewControllerAnimated(true);
    }
}

void presentMoviePlayerViewControllerAnimated(UIViewController& presenter,
                                              const std::shared_ptr<MPMoviePlayerViewController>& moviePlayer) {
    if (moviePlayer) {
        moviePlayer->setModalPresentationStyle(UIModalPresentationFullScreen);
        presenter.presentViewController(moviePlayer, true);
    }
}

void dismissMoviePlayerViewControllerAnimated(UIViewController& presenter) {
    // Another kind of presented controller is left alone, and a null one fails the cast too, so
    // nothing happens when nothing is presented.
    if (dynamic_cast<MPMoviePlayerViewController*>(presenter.presentedViewController()) != nullptr) {
        presenter.dismissViewControllerAnimated(true);
    }
}

} // namespace pf

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/av/core/CMTime.h"
#include "platform/foundation/Object.h"

class AQPlayer;
class GLXImageContext;
class GLXImageMovie;
class GLXImageMovieWriter;
class GLXImagePicture;
class GLXImagePictureSeries;

// Drives one filter graph through time. It owns the sources of a run: the main movie (whose frames set the clock),
// the overlay movies, the still pictures and the ending frame series. Every frame time is pushed to every source
// once, in this order: main movie, ending series, overlays in the order added, pictures in the order added.
//
// Two ways to run: a looping preview paced against the shared clock (passes are timed performs on the GL thread's
// run loop; late frames are read and dropped, at most 17 reads a pass, and each loop starts over from the first
// frame) with the main movie's sound and the music played by two audio-queue players, and an export that hands the movie writer a video and an audio block, run whenever its encoder asks.
// Every call runs on the GL thread; made with std::make_shared.
class GLXImageMovieDirector : public pf::Object {
public:
    static constexpr double kLeadThreshold = 0.01;
    static constexpr double kEarlyWakeUp = 0.005;
    static constexpr int kMaxReadsPerPass = 17;

    explicit GLXImageMovieDirector(const std::shared_ptr<GLXImageContext>& context);
    ~GLXImageMovieDirector() override;

    void setMajorMovie(std::shared_ptr<GLXImageMovie> movie) { mMajorMovie = std::move(movie); }
    void setEndingPictureSeries(std::shared_ptr<GLXImagePictureSeries> series) { mEndingPictures = std::move(series); }
    // Nothing when the path is the current one; otherwise the music player goes, and the next preview plays the new
    // file (none for an empty path).
    void setMusicPath(const std::string& path);
    // Appended unless present already.
    void addMinorMovie(const std::shared_ptr<GLXImageMovie>& movie);
    void addPicture(const std::shared_ptr<GLXImagePicture>& picture);

    // False when the main movie has no next frame; otherwise the ending series and the overlays read theirs too.
    bool readNextVideoFrame();
    void discardCurrentVideoFrames();

    // Starts the preview, or restarts its loop (a pass already scheduled is cancelled first).
    void startProcessingAtActualSpeed();
    // Starts a preview loop from the first frame.
    void processAtActualSpeed();
    // One pacing pass.
    void processVideoFramesAtActualSpeed();
    // Starts an export into the writer: its blocks read and push the main movie's frames at their own times, and
    // hand it the main movie's sound.
    void startProcessingWithWriter(const std::shared_ptr<GLXImageMovieWriter>& writer);
    // Reads the main movie's next frame and pushes its time to the main movie and the overlays only.
    bool processNextVideoSamples();

    void pauseProcessing();
    void continueProcessing();
    void cancelProcessing();

    const std::shared_ptr<GLXImageMovie>& majorMovie() const { return mMajorMovie; }
    const std::shared_ptr<GLXImagePictureSeries>& endingPictureSeries() const { return mEndingPictures; }
    const std::vector<std::shared_ptr<GLXImageMovie>>& minorMovies() const { return mMinorMovies; }
    const std::vector<std::shared_ptr<GLXImagePicture>>& pictures() const { return mPictures; }
    const std::string& musicPath() const { return mMusicPath; }
    // The players of the preview: the main movie's own sound and the music (each made at a preview start).
    const std::shared_ptr<AQPlayer>& originalAudioPlayer() const { return mOriginalAudioPlayer; }
    const std::shared_ptr<AQPlayer>& musicPlayer() const { return mMusicPlayer; }
    bool isProcessing() const { return mProcessing; }
    bool isPaused() const { return mPaused; }
    // The most frames a single pacing pass has read so far.
    int mostReadsInAPass() const { return mMostReadsInAPass; }

    const char* className() const override { return "GLXImageMovieDirector"; }

private:
    void startSources();
    void pushFrameTime(pf::CMTime time);
    void schedule(void (GLXImageMovieDirector::*step)(), double delay);
    void cancelScheduled();
    // Each player there is: prepareToPlay, play, pause or stop.
    void players(void (AQPlayer::*operation)());
    // The end of a preview loop: the players stop and the loop starts over.
    void endLoop();
    // Wall-clock seconds of the shared clock, to the microsecond.
    static double now();

    std::weak_ptr<GLXImageContext> mContext;
    std::shared_ptr<GLXImageMovie> mMajorMovie;
    std::shared_ptr<GLXImagePictureSeries> mEndingPictures;
    std::vector<std::shared_ptr<GLXImageMovie>> mMinorMovies;
    std::vector<std::shared_ptr<GLXImagePicture>> mPictures;
    std::shared_ptr<AQPlayer> mOriginalAudioPlayer;
    std::shared_ptr<AQPlayer> mMusicPlayer;
    std::string mMusicPath;
    pf::CMTime mStartFrameTime = pf::kCMTimeInvalid;
    pf::CMTime mCurrentFrameTime = pf::kCMTimeInvalid;
    double mStartProcessTime = 0;
    bool mProcessAtActualSpeed = false;
    bool mProcessing = false;
    bool mPaused = false;
    int mMostReadsInAPass = 0;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/av/core/CMTime.h"

namespace pf {
class Bundle;
class UIImage;
} // namespace pf

class GLXImageContext;
class GLXImageFilter;
class GLXImageInput;
class GLXImageMovie;
class GLXImageMovieDirector;
class GLXImageMovieWriter;
class GLXImageNormalBlendFilter;
class GLXImagePicture;
class GLXImagePictureSeries;

// The chosen index of each effect kind (0: none).
struct ZREffectChoice {
    int light = 0;
    int mask = 0;
    int word = 0;
    int filter = 0;
};

// The bundle resources of a choice: a path per kind (empty when none is chosen or the resource is missing) and how
// many kinds were chosen, found or not.
struct ZREffectPaths {
    std::string filter;
    std::string light;
    std::string word;
    std::string mask;
    int kinds = 0;
    bool maskUsed = false;
};

// What one build of the graph is given.
struct ZREffectRun {
    enum Mode { kFinal = 0, kLive = 1, kPreRender = 2, kPlayMixed = 3 };

    std::string sourcePath;  // the recorded movie
    std::string outputPath;  // "mixing.mp4": the target of a render
    std::string musicPath;   // empty: no music
    std::string endingPath;  // the ending frame series
    ZREffectPaths effects;
    int mode = kFinal;
    bool preview = false;
};

// Effect media opened ahead of a build, by path: the movies with their first frames read (prerolled), the colour
// filter's picture decoded, and the writer of a pre-render started on its file. build() takes what it finds here
// and opens the rest itself.
struct ZREffectMedia {
    std::map<std::string, std::shared_ptr<GLXImageMovie>> movies;
    std::map<std::string, std::shared_ptr<GLXImagePicture>> pictures;
    std::shared_ptr<GLXImageMovieWriter> writer;
    std::string writerPath;
    std::string writerMusicPath;
};

// The sources of a graph's effects (the colour filter's picture and the light, word and mask movies with their
// mattes, as the graph takes them), each as whether its last push had its picture or a frame of its movie to lay on.
using ZREffectSources = std::vector<std::function<bool()>>;

// What a build made: the last blend (feeding the view or the writer) and the writer of a render, whether the
// director runs, and the first effect kind whose media did not open (left out of the graph; -1: none).
struct ZREffectGraph {
    std::shared_ptr<GLXImageNormalBlendFilter> finalBlend;
    std::shared_ptr<GLXImageMovieWriter> writer;
    bool running = false;
    int failedKind = -1;
};

// The effects step's processing: the graph from the recorded movie, the chosen light, word and mask movies, the
// colour-filter picture, the ending series and the music, built on the GL thread and either played live into the
// on-screen view or rendered into "mixing.mp4" (then copied to "mixed.mp4" for the next step). The overlay movies
// (a few seconds each, made to loop seamlessly) loop, so every effect lasts as long as the recording. Devices
// without the capable-device flag never mix two or more kinds live: they render once and play the mixed movie.
//
// Every start of a run (a choice, play, "next") makes a new run number; what the GL thread or the writer reports
// for an older run (a render cancelled by a newer choice, a render that ended just as another choice was made) is
// dropped, so the last choice is what shows. A pre-render shows its first frame in the view at once and holds it
// while the rest is written, then the mixed movie takes over in the same view. The view gets only whole frames: one
// in which a source of the run's effects had nothing to lay on (its picture not uploaded, its movie without a frame
// read) is withheld, so the view keeps the frame it showed last, the old choice's look until the new one is wholly
// there; a run that never makes a whole frame stalls and says so. The loading mark, over the picture alone (the kinds and the strip stay touchable), comes
// up only while the picture is slow to show the choice and goes once it shows it. A run that cannot show anything or
// leaves an effect out tells the screen (loadDidFail); so does one that stalls (kFirstFrameTimeout), and a preview slow
// to show brings the loading mark up meanwhile: a choice always ends in its picture or a message.
//
// A choice shows quickly: nothing waits on purpose (the touch, the build, the GL thread's first frame and the window's
// present of it take what a busy machine leaves of the target), the GL thread opens the run's media first
// (startProcessing), the blends of choices' graphs are readied and the filter pictures decoded once while the first
// preview plays (readyNextBlend), and a render cut into turns lets a newer choice's build in between its frames.
//
// The effects screen owns one and wires the callbacks; every call but build() is made on the main thread.
class ZREffectChain : public std::enable_shared_from_this<ZREffectChain> {
public:
    // How long a preview's build waits after its choice: none beyond the main loop's next turn, so that choices made
    // within one turn end in one build.
    static constexpr double kPreviewDelay = 0;
    // A preview whose first frame has not shown this long after its build was asked for brings the loading mark up;
    // one that shows nothing for kFirstFrameTimeout, or a pre-render that shows but writes no frame for
    // kRenderStallTimeout (longer than the writer's own waits for its file), has stalled: it is stopped, the play
    // button comes back and the screen is told (loadDidFail(-1, 0)).
    static constexpr double kLoadingMarkDelay = 0.3;
    static constexpr double kFirstFrameTimeout = 4;
    static constexpr double kRenderStallTimeout = 20;
    static constexpr int kRenderSize = 480;
    static constexpr int kEndingFrames = 30;
    // One frame time, 33,333,333 ns.
    static pf::CMTime frameTime();

    // The kinds of effect, in the order of the effects screen's kinds.
    enum Kind { kLight = 0, kMask = 1, kWord = 2, kFilter = 3 };
    // The resource of effect `index` of a kind in the bundle: "n.mp4" in "mv/light", "mv/mask", "mv/word", "n.png" in
    // "mv/filter"; empty for index 0 (none), an unknown kind, or a resource the bundle lacks.
    static std::string resourcePath(int kind, int index, const pf::Bundle& bundle);
    // The resources of a choice in the bundle.
    static ZREffectPaths resourcePaths(const ZREffectChoice& choice, const pf::Bundle& bundle);
    // The mode of a run: nullopt when not previewing and the mixed movie exists (the next step goes on at once).
    static std::optional<int> modeFor(bool preview, int currentMode, int kinds, bool capableDevice, bool mixedExists);

    // Builds the graph of the run on the GL thread and starts the director on it (mode 3 plays `mixedMovie` alone
    // into the view). `majorMovie` is reused, or made from the source path when null; `ending` is the ending series
    // (its targets are the caller's to clear between runs). A render's outcome goes to `completion` (on any thread),
    // once, also when the writer cannot be made or the recording does not open (then nothing starts). A pre-render
    // also feeds the view, when there is one. Effect media that do not open are left out (failedKind). Media opened
    // ahead (`media`, may be null) are taken out of it and used. `effectSources` (may be null) gets the sources of
    // the effects the graph lays on, before the director starts.
    static ZREffectGraph build(GLXImageMovieDirector& director, std::shared_ptr<GLXImageMovie>& majorMovie,
                               const std::shared_ptr<GLXImagePictureSeries>& ending,
                               const std::shared_ptr<GLXImageMovie>& mixedMovie, const ZREffectRun& run,
                               const std::shared_ptr<GLXImageInput>& view, std::function<void(bool)> completion,
                               ZREffectMedia* media = nullptr, ZREffectSources* effectSources = nullptr);

    // The screen's side of a run.
    struct Callbacks {
        std::function<void(bool hidden)> setPlayButtonHidden;
        std::function<void()> showBusyCover;
        // The loading mark of a preview slow to show its choice: over the picture only, taking no touches.
        std::function<void()> showLoading;
        // Takes the busy cover and the loading mark away.
        std::function<void()> stopBusyAnimation;
        // A run showed nothing or left an effect out: the kind and index of that effect, or -1 and 0 when the
        // recording or the render itself failed.
        std::function<void(int kind, int index)> loadDidFail;
        std::function<void()> showView;
        // The mixed movie's picture for the snapshot view, just before the next step.
        std::function<void(std::shared_ptr<const pf::UIImage>)> showSnapshot;
        std::function<void()> navigateToNextPage;
    };

    // The work directory holds "mixing.mp4" and "mixed.mp4"; `context` is the screen's 480 x 480 GL context.
    ZREffectChain(std::shared_ptr<GLXImageContext> context, std::string sourcePath, std::string workDirectory);
    ~ZREffectChain();
    ZREffectChain(const ZREffectChain&) = delete;
    ZREffectChain& operator=(const ZREffectChain&) = delete;

    void setCallbacks(Callbacks callbacks) { mCallbacks = std::move(callbacks); }
    // The end node of previews (the screen's GLXImageView).
    void setView(std::shared_ptr<GLXImageInput> view) { mView = std::move(view); }
    void setChoice(const ZREffectChoice& choice) { mChoice = choice; }
    const ZREffectChoice& choice() const { return mChoice; }
    // The "path" of the chosen music; empty: none.
    void setMusicPath(std::string path) { mMusicPath = std::move(path); }
    void setPreview(bool preview) { mPreview = preview; }
    bool preview() const { return mPreview; }

    // Mode 0; stopProcessing; then process, after kPreviewDelay when previewing, else at once. Before the build the
    // GL thread opens what the run will need (the recording and the effect movies with their first frames read, the
    // picture, a pre-render's writer), so that the run starts on them.
    void startProcessing();
    // Cancels a pending process and, on the GL thread without waiting, the director.
    void stopProcessing();
    // Decides the mode and hands the build to the GL thread.
    void process();
    // The director paused and continued (the app going to the background and back), on the GL thread.
    void pauseProcessing();
    void continueProcessing();
    // Waits for the GL thread: the director cancelled and released with the ending, the source and mixed movies.
    // The context is the owner's to invalidate afterwards.
    void tearDown();

    int previewMode() const { return mPreviewMode; }
    // The number of the latest run started (0: none), and of the latest whose first frame the view has drawn.
    std::uint64_t runNumber() const { return mRunNumber; }
    std::uint64_t shownRunNumber() const { return mShownRunNumber; }
    bool maskUsed() const { return mMaskUsed; }
    std::string mixingPath() const;
    std::string mixedPath() const;
    // Builds handed to the GL thread so far.
    int buildCount() const { return mBuildCount.load(); }
    // The director (made on the first build); touch it on the GL thread only.
    const std::shared_ptr<GLXImageMovieDirector>& director() const { return mDirector; }

    // The current run's render outcome, on the main thread: on success "mixed.mp4" replaced by the render, then
    // either the mixed movie played in the view that showed the render's first frame (mode 2: the view stays up and
    // the play button away, so no picture without the effects shows in between) or the finishing action and the next
    // step (mode 0). A failed render or copy ends in the finishing action and says so (loadDidFail).
    void renderDidFinish(bool ok);
    // A render's outcome as the writer reports it, for the run it belongs to: dropped unless that is the latest run.
    void runRenderDidFinish(std::uint64_t run, bool ok);

    // The blends a choice's graph is made of, readied ahead (see readyNextBlend); how many have been made so far.
    int readiedBlendCount() const { return mReadiedBlends.load(); }
    static int blendsToReady();

private:
    // GL thread: readies one more of the blends that choices' graphs use, or once they are all ready decodes one more
    // of the bundle's filter pictures or opens one more of its effect movies, then queues the next behind other work.
    // A renderer readies the draw of each blend and input layout on its first draw (with a software renderer, tens
    // of milliseconds each), a filter picture takes a decode of its file and a draw into pixels, and a movie a look
    // into its file; done one at a time while the first preview plays, every graph a choice builds later finds its
    // blends' programs ready in the context (GLXImageContext::takeProgram), its filter picture decoded (pictureAt)
    // and its movies open (effectMovieAt), so a choice reads only the first frames of its movies.
    void readyNextBlend();
    // GL thread: the filter picture at the path, decoded once and kept for every later run (nullptr for a file that
    // does not decode, which is not kept).
    std::shared_ptr<GLXImagePicture> pictureAt(const std::string& path);
    // GL thread: the effect movie (or matte) at the path, opened once and kept for every later run; one that does
    // not open is made anew each time (and left out of the graph).
    std::shared_ptr<GLXImageMovie> effectMovieAt(const std::string& path);
    // The run of the current choice, its mode and preview not set.
    ZREffectRun currentRun() const;
    // GL thread: the director and the ending series, made once.
    void makeDirector(const std::string& endingPath);
    // GL thread: opens the media of the run ahead of its build (mPrepared).
    void prepare(const ZREffectRun& run);
    // GL thread: what was opened ahead and not taken goes (a writer is cancelled).
    void dropPrepared();
    // The run's watch (loading mark, first-frame time-out) ends and the run counts as finished.
    void endRun();
    // endRun, and the play button back, the loading mark away.
    void finish();
    // What the GL thread reports of a run, on the main thread; dropped for any run but the latest.
    void buildDidEnd(std::uint64_t run, bool running, int failedKind, const ZREffectChoice& choice);
    void firstFrameDidShow(std::uint64_t run);
    // Watches a preview run (see kLoadingMarkDelay); `frames` counts the frames it has made.
    void watchRun(std::uint64_t run, std::shared_ptr<std::atomic<long>> frames);
    void runDidStall();

    std::shared_ptr<GLXImageContext> mContext;
    std::string mSourcePath;
    std::string mWorkDirectory;
    Callbacks mCallbacks;
    std::shared_ptr<GLXImageInput> mView;
    ZREffectChoice mChoice;
    std::string mMusicPath;
    bool mPreview = false;
    int mPreviewMode = ZREffectRun::kFinal;
    bool mMaskUsed = false;
    // The busy cover or the loading mark is up.
    bool mBusy = false;
    std::uint64_t mRunNumber = 0;
    std::uint64_t mShownRunNumber = 0;
    // A run of the current choice has shown its first frame: the picture shows the choice.
    bool mChoiceShows = false;
    // The run whose finishing action ran last.
    std::uint64_t mFinishedRunNumber = 0;
    // The target of the watch's delayed looks, and the look itself (it schedules itself again).
    char mWatchToken = 0;
    std::shared_ptr<std::function<void()>> mWatchLook;
    // "mixed.mp4" was written anew since the mixed movie was made.
    bool mMixedChanged = false;
    std::atomic<int> mBuildCount{0};
    std::atomic<int> mReadiedBlends{0};
    // Set by a choice until its build runs: no readying starts meanwhile.
    std::atomic<bool> mChoicePending{false};
    // GL-thread state.
    ZREffectMedia mPrepared;
    // The director was cancelled since it last ran: the next build starts it as it is (its sources prerolled).
    bool mDirectorIdle = false;
    bool mReadyingStarted = false;
    bool mReadyingDeferred = false;
    bool mTornDown = false;
    std::vector<std::shared_ptr<GLXImageFilter>> mReadyingBlends;
    // The bundle's filter pictures and effect movies with their mattes (read on the main thread when the chain is
    // made), and those decoded or opened so far (nullptr: tried, did not decode).
    std::vector<std::string> mFilterPaths;
    std::vector<std::string> mMoviePaths;
    std::map<std::string, std::shared_ptr<GLXImagePicture>> mPictures;
    std::map<std::string, std::shared_ptr<GLXImageMovie>> mMovies;
    std::shared_ptr<GLXImageMovieDirector> mDirector;
    std::shared_ptr<GLXImagePictureSeries> mEndingPictures;
    std::shared_ptr<GLXImageMovie> mOriginalMovie;
    std::shared_ptr<GLXImageMovie> mMixedMovie;
    ZREffectGraph mGraph;
};

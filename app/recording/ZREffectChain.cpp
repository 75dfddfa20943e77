#include "app/recording/ZREffectChain.h"

#include <cstdio>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "media/gl/GLXImageAddBlendFilter.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageMaskFilter.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieDirector.h"
#include "media/gl/GLXImageMovieWriter.h"
#include "media/gl/GLXImageMultiplyBlendFilter.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImagePicture.h"
#include "media/gl/GLXImagePictureSeries.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "widgets/controls/UtilFunctions+Views.h"

namespace {

constexpr const char* kMixingName = "mixing.mp4";
constexpr const char* kMixedName = "mixed.mp4";

// Whether the movie opened: a file that is no movie has no valid duration.
bool opens(const GLXImageMovie& movie) {
    const pf::CMTime duration = movie.duration();
    return pf::CMTIME_IS_VALID(duration) && pf::CMTimeGetSeconds(duration) > 0;
}

// An overlay movie and, when its matte ("-f.mp4") is there, the matte cutting it out: laid on the chain by a
// normal blend; without a matte by `plain` (the chain first, then the overlay). The new end of the chain.
// A movie that does not open leaves the chain as it was (nullptr).
template <typename PlainBlend>
std::shared_ptr<GLXImageOutput> layOverlay(GLXImageMovieDirector& director, const std::shared_ptr<GLXImageOutput>& chain,
                                           const std::string& path) {
    auto movie = std::make_shared<GLXImageMovie>(path);
    if (!opens(*movie)) return nullptr;
    director.addMinorMovie(movie);
    std::string mattePath = path;
    if (mattePath.size() >= 4 && mattePath.compare(mattePath.size() - 4, 4, ".mp4") == 0)
        mattePath.replace(mattePath.size() - 4, 4, "-f.mp4");
    auto matte = mattePath != path && pf::FileUtil::isRegularFile(mattePath)
                     ? std::make_shared<GLXImageMovie>(mattePath)
                     : nullptr;
    if (matte && opens(*matte)) {
        director.addMinorMovie(matte);
        auto mask = std::make_shared<GLXImageMaskFilter>();
        movie->addTarget(mask);
        matte->addTarget(mask);
        auto normal = std::make_shared<GLXImageNormalBlendFilter>();
        chain->addTarget(normal);
        mask->addTarget(normal);
        return normal;
    }
    auto blend = std::make_shared<PlainBlend>();
    chain->addTarget(blend);
    movie->addTarget(blend);
    return blend;
}

bool exists(const std::string& path) {
    return !path.empty() && pf::FileUtil::exists(path);
}

// The view's feed for one run: every frame, or only the first (a pre-render's, held while the rest is written).
// `shown` is told once, after the view has drawn the run's first frame. GL thread only, as the view's side is.
class RunFeed : public GLXImageInput {
public:
    RunFeed(std::shared_ptr<GLXImageInput> view, bool firstOnly, std::function<void()> shown)
        : mView(std::move(view)), mFirstOnly(firstOnly), mShown(std::move(shown)) {}

    void didAddToImageOutput(GLXImageOutput& output) override { mView->didAddToImageOutput(output); }
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) override {
        if (!holding()) mView->setInputFramebuffer(framebuffer, output);
    }
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override {
        if (holding()) return;
        mView->newFrameReadyAtTime(time, output);
        ++mFrames;
        if (mFrames == 1 && mShown) std::exchange(mShown, nullptr)();
    }
    void prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) override {
        mView->prepareToProcessWithContext(context);
    }
    bool finishProcessing() override { return mView->finishProcessing(); }
    void cancelProcessing() override { mView->cancelProcessing(); }

private:
    bool holding() const { return mFirstOnly && mFrames > 0; }

    std::shared_ptr<GLXImageInput> mView;
    bool mFirstOnly;
    std::function<void()> mShown;
    long mFrames = 0;
};

} // namespace

pf::CMTime ZREffectChain::frameTime() {
    return pf::CMTimeMake(33333333, 1000000000);
}

std::string ZREffectChain::resourcePath(int kind, int index, const pf::Bundle& bundle) {
    static constexpr const char* kDirectories[] = {"mv/light", "mv/mask", "mv/word", "mv/filter"};
    if (index <= 0 || kind < kLight || kind > kFilter) return {};
    return bundle.pathForResource(std::to_string(index), kind == kFilter ? "png" : "mp4", kDirectories[kind]);
}

ZREffectPaths ZREffectChain::resourcePaths(const ZREffectChoice& choice, const pf::Bundle& bundle) {
    ZREffectPaths paths;
    auto look = [&](int kind, int index, std::string& path) {
        if (index == 0) return;
        ++paths.kinds;
        path = resourcePath(kind, index, bundle);
    };
    look(kLight, choice.light, paths.light);
    look(kMask, choice.mask, paths.mask);
    paths.maskUsed = choice.mask != 0;
    look(kWord, choice.word, paths.word);
    look(kFilter, choice.filter, paths.filter);
    return paths;
}

std::optional<int> ZREffectChain::modeFor(bool preview, int currentMode, int kinds, bool capableDevice,
                                          bool mixedExists) {
    if (!preview) {
        if (mixedExists) return std::nullopt;
        return ZREffectRun::kFinal;
    }
    if (currentMode == ZREffectRun::kPlayMixed) return ZREffectRun::kPlayMixed;
    if (kinds >= 2 && !capableDevice) return mixedExists ? ZREffectRun::kPlayMixed : ZREffectRun::kPreRender;
    return ZREffectRun::kLive;
}

ZREffectGraph ZREffectChain::build(GLXImageMovieDirector& director, std::shared_ptr<GLXImageMovie>& majorMovie,
                                   const std::shared_ptr<GLXImagePictureSeries>& ending,
                                   const std::shared_ptr<GLXImageMovie>& mixedMovie, const ZREffectRun& run,
                                   const std::shared_ptr<GLXImageInput>& view, std::function<void(bool)> completion) {
    ZREffectGraph graph;
    if (run.mode == ZREffectRun::kPlayMixed) {
        if (!mixedMovie || !opens(*mixedMovie)) return graph;
        director.setMajorMovie(mixedMovie);
        director.setMusicPath(run.musicPath);
        if (view) mixedMovie->addTarget(view);
        director.startProcessingAtActualSpeed();
        graph.running = true;
        return graph;
    }

    if (!majorMovie) majorMovie = std::make_shared<GLXImageMovie>(run.sourcePath);
    const pf::CMTime duration = majorMovie->duration();
    if (!pf::CMTIME_IS_VALID(duration) || pf::CMTimeGetSeconds(duration) <= 0) {
        // A recording that does not open has nothing to show: a render of it fails rather than making an empty movie.
        std::fprintf(stderr, "ZREffectChain: cannot read %s\n", majorMovie->path().c_str());
        if (!(run.preview && run.mode != ZREffectRun::kPreRender) && completion) completion(false);
        return graph;
    }
    director.setMajorMovie(majorMovie);
    director.setMusicPath(run.musicPath);
    if (ending) {
        const pf::CMTime span = pf::CMTimeMultiply(frameTime(), kEndingFrames);
        ending->setTimeRange(pf::CMTimeRangeMake(pf::CMTimeSubtract(duration, span), span));
        director.setEndingPictureSeries(ending);
    }
    if (pf::FileUtil::exists(run.outputPath)) (void)pf::FileUtil::remove(run.outputPath);

    std::shared_ptr<GLXImageOutput> chain = majorMovie;
    // An effect whose media do not open is left out, and the first such kind is reported.
    auto leftOut = [&graph](int kind) {
        if (graph.failedKind < 0) graph.failedKind = kind;
    };
    if (exists(run.effects.filter)) {
        auto picture = std::make_shared<GLXImagePicture>(run.effects.filter);
        if (picture->isDecoded()) {
            auto cover = std::make_shared<GLXImageCoverBlendFilter>();
            director.addPicture(picture);
            chain->addTarget(cover);
            picture->addTarget(cover);
            chain = cover;
        } else {
            leftOut(kFilter);
        }
    }
    if (exists(run.effects.light)) {
        auto light = std::make_shared<GLXImageMovie>(run.effects.light);
        if (opens(*light)) {
            auto add = std::make_shared<GLXImageAddBlendFilter>();
            director.addMinorMovie(light);
            chain->addTarget(add);
            light->addTarget(add);
            chain = add;
        } else {
            leftOut(kLight);
        }
    }
    if (exists(run.effects.word)) {
        if (auto laid = layOverlay<GLXImageAddBlendFilter>(director, chain, run.effects.word)) chain = laid;
        else leftOut(kWord);
    }
    if (exists(run.effects.mask)) {
        if (auto laid = layOverlay<GLXImageMultiplyBlendFilter>(director, chain, run.effects.mask)) chain = laid;
        else leftOut(kMask);
    }
    graph.finalBlend = std::make_shared<GLXImageNormalBlendFilter>();
    chain->addTarget(graph.finalBlend);
    if (ending) ending->addTarget(graph.finalBlend);

    if (run.preview && run.mode != ZREffectRun::kPreRender) {
        if (view) graph.finalBlend->addTarget(view);
        director.startProcessingAtActualSpeed();
        graph.running = true;
        return graph;
    }
    graph.writer = GLXImageMovieWriter::initWithPath(run.outputPath, run.musicPath,
                                                     pf::CGSize{double(kRenderSize), double(kRenderSize)});
    if (!graph.writer) {
        std::fprintf(stderr, "ZREffectChain: cannot write %s\n", run.outputPath.c_str());
        if (completion) completion(false);
        return graph;
    }
    graph.writer->setCompletionHandler(std::move(completion));
    // A pre-render shows what it makes: its first frame is in the view long before the movie is written.
    if (run.preview && view) graph.finalBlend->addTarget(view);
    graph.finalBlend->addTarget(graph.writer);
    director.startProcessingWithWriter(graph.writer);
    graph.running = true;
    return graph;
}

ZREffectChain::ZREffectChain(std::shared_ptr<GLXImageContext> context, std::string sourcePath,
                             std::string workDirectory)
    : mContext(std::move(context)), mSourcePath(std::move(sourcePath)), mWorkDirectory(std::move(workDirectory)) {}

ZREffectChain::~ZREffectChain() {
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
}

std::string ZREffectChain::mixingPath() const {
    return pf::FileUtil::join(mWorkDirectory, kMixingName);
}

std::string ZREffectChain::mixedPath() const {
    return pf::FileUtil::join(mWorkDirectory, kMixedName);
}

void ZREffectChain::startProcessing() {
    mPreviewMode = ZREffectRun::kFinal;
    // Whatever an earlier run still reports is of no use from now on.
    ++mRunNumber;
    stopProcessing();
    if (!mPreview) {
        process();
        return;
    }
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto self = weak.lock()) self->process();
        },
        kPreviewDelay, {pf::kDefaultRunLoopMode}, this);
}

void ZREffectChain::stopProcessing() {
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    mContext->runAsynchronously([weak] {
        auto self = weak.lock();
        if (self && self->mDirector) self->mDirector->cancelProcessing();
    });
}

void ZREffectChain::process() {
    if (mCallbacks.setPlayButtonHidden) mCallbacks.setPlayButtonHidden(true);
    ZREffectRun run;
    run.sourcePath = mSourcePath;
    run.outputPath = mixingPath();
    run.musicPath = mMusicPath;
    auto bundle = pf::Bundle::main();
    run.endingPath = bundle->pathForResource("ending", "rpx", "mv");
    run.effects = resourcePaths(mChoice, *bundle);
    mMaskUsed = run.effects.maskUsed;

    auto mode = modeFor(mPreview, mPreviewMode, run.effects.kinds, gIsCapableDevice,
                        pf::FileUtil::isRegularFile(mixedPath()));
    if (!mode) {
        if (mCallbacks.navigateToNextPage) mCallbacks.navigateToNextPage();
        return;
    }
    mPreviewMode = *mode;
    run.mode = mPreviewMode;
    run.preview = mPreview;
    const std::uint64_t number = ++mRunNumber;
    if (run.mode == ZREffectRun::kFinal && mCallbacks.showBusyCover) {
        mCallbacks.showBusyCover();
        mBusy = true;
    } else if (run.mode == ZREffectRun::kPreRender && mCallbacks.showLoading) {
        mCallbacks.showLoading();
        mBusy = true;
    } else if (mBusy) {
        // An earlier pre-render's loading mark goes with the run it belonged to.
        mBusy = false;
        if (mCallbacks.stopBusyAnimation) mCallbacks.stopBusyAnimation();
    }

    // A mixed movie left by an earlier run (gone on to the next step and come back), or just rendered, is played
    // from its file; the movie is made on the GL thread, which opens it.
    const bool reloadMixed = std::exchange(mMixedChanged, false);
    ++mBuildCount;
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    const ZREffectChoice choice = mChoice;
    mContext->runAsynchronously([weak, run, number, choice, reloadMixed] {
        auto self = weak.lock();
        if (!self) return;
        if (self->mDirector) {
            self->mDirector->cancelProcessing();
            if (self->mEndingPictures) self->mEndingPictures->removeAllTargets();
        } else {
            self->mDirector = std::make_shared<GLXImageMovieDirector>(self->mContext);
            self->mEndingPictures = std::make_shared<GLXImagePictureSeries>(run.endingPath);
        }
        if (run.mode == ZREffectRun::kPlayMixed && (!self->mMixedMovie || reloadMixed))
            self->mMixedMovie = std::make_shared<GLXImageMovie>(self->mixedPath());
        // The writer's outcome, moved to the main queue with the run it belongs to.
        auto completion = [weak, number](bool ok) {
            pf::DispatchQueue::main()->async([weak, number, ok] {
                if (auto chain = weak.lock()) chain->runRenderDidFinish(number, ok);
            });
        };
        std::shared_ptr<GLXImageInput> feed;
        if (self->mView && run.preview) {
            feed = std::make_shared<RunFeed>(self->mView, run.mode == ZREffectRun::kPreRender, [weak, number] {
                pf::DispatchQueue::main()->async([weak, number] {
                    if (auto chain = weak.lock()) chain->firstFrameDidShow(number);
                });
            });
        }
        self->mGraph = build(*self->mDirector, self->mOriginalMovie, self->mEndingPictures,
                             run.mode == ZREffectRun::kPlayMixed ? self->mMixedMovie : nullptr, run, feed,
                             completion);
        // Only plain values go back: the graph's nodes stay on the GL thread.
        pf::DispatchQueue::main()->async(
            [weak, number, running = self->mGraph.running, failedKind = self->mGraph.failedKind, choice] {
                if (auto chain = weak.lock()) chain->buildDidEnd(number, running, failedKind, choice);
            });
    });
    // The GL thread's work comes first while a run is on.
    if (auto main = pf::Thread::main()) main->setPriority(0.01);
}

void ZREffectChain::buildDidEnd(std::uint64_t run, bool running, int failedKind, const ZREffectChoice& choice) {
    // A run already ended (a render that could not start) keeps its play button.
    if (run != mRunNumber || run == mFinishedRunNumber || !mPreview) return;
    if (mCallbacks.showView) mCallbacks.showView();
    if (!running && mPreviewMode != ZREffectRun::kPreRender) {
        // Nothing plays (the recording or the mixed movie does not open): the play button comes back, and says why.
        finish();
        if (mCallbacks.loadDidFail) mCallbacks.loadDidFail(-1, 0);
        return;
    }
    if (failedKind >= kLight && failedKind <= kFilter && mCallbacks.loadDidFail) {
        const int indexes[] = {choice.light, choice.mask, choice.word, choice.filter};
        mCallbacks.loadDidFail(failedKind, indexes[failedKind]);
    }
}

void ZREffectChain::firstFrameDidShow(std::uint64_t run) {
    if (run == mRunNumber) mShownRunNumber = run;
}

void ZREffectChain::finish() {
    mBusy = false;
    mFinishedRunNumber = mRunNumber;
    if (mCallbacks.setPlayButtonHidden) mCallbacks.setPlayButtonHidden(false);
    if (mCallbacks.stopBusyAnimation) mCallbacks.stopBusyAnimation();
}

void ZREffectChain::runRenderDidFinish(std::uint64_t run, bool ok) {
    // A render cancelled by a newer run, or one that ended just as a newer run started, changes nothing.
    if (run == mRunNumber) renderDidFinish(ok);
}

void ZREffectChain::renderDidFinish(bool ok) {
    finish();
    auto fail = [this] {
        if (mCallbacks.loadDidFail) mCallbacks.loadDidFail(-1, 0);
    };
    if (!ok) {
        fail();
        return;
    }
    const std::string mixed = mixedPath();
    if (pf::FileUtil::exists(mixed)) (void)pf::FileUtil::remove(mixed);
    std::string error;
    if (!pf::FileUtil::copy(mixingPath(), mixed, &error)) {
        // Without "mixed.mp4" there is nothing to play or to go on with: the render counts as failed.
        std::fprintf(stderr, "ZREffectChain: %s\n", error.c_str());
        fail();
        return;
    }
    mMixedChanged = true;
    if (mPreviewMode == ZREffectRun::kPreRender) {
        mPreviewMode = ZREffectRun::kPlayMixed;
        std::weak_ptr<ZREffectChain> weak = weak_from_this();
        pf::RunLoop::main()->performAfterDelay(
            [weak] {
                if (auto self = weak.lock()) self->process();
            },
            0, {pf::kDefaultRunLoopMode}, this);
        return;
    }
    if (mCallbacks.showSnapshot) mCallbacks.showSnapshot(videoThumbnailAtPath(mixed));
    if (mCallbacks.navigateToNextPage) mCallbacks.navigateToNextPage();
}

void ZREffectChain::pauseProcessing() {
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    mContext->runAsynchronously([weak] {
        auto self = weak.lock();
        if (self && self->mDirector) self->mDirector->pauseProcessing();
    });
}

void ZREffectChain::continueProcessing() {
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    mContext->runAsynchronously([weak] {
        auto self = weak.lock();
        if (self && self->mDirector) self->mDirector->continueProcessing();
    });
}

void ZREffectChain::tearDown() {
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    mContext->runSynchronously([this] {
        if (mDirector) mDirector->cancelProcessing();
        mDirector = nullptr;
        mEndingPictures = nullptr;
        mOriginalMovie = nullptr;
        mMixedMovie = nullptr;
        mGraph = {};
    });
}

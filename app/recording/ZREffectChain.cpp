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

// An overlay movie and, when its matte ("-f.mp4") is there, the matte cutting it out: laid on the chain by a
// normal blend; without a matte by `plain` (the chain first, then the overlay). The new end of the chain.
template <typename PlainBlend>
std::shared_ptr<GLXImageOutput> layOverlay(GLXImageMovieDirector& director, const std::shared_ptr<GLXImageOutput>& chain,
                                           const std::string& path) {
    auto movie = std::make_shared<GLXImageMovie>(path);
    director.addMinorMovie(movie);
    std::string mattePath = path;
    if (mattePath.size() >= 4 && mattePath.compare(mattePath.size() - 4, 4, ".mp4") == 0)
        mattePath.replace(mattePath.size() - 4, 4, "-f.mp4");
    if (mattePath != path && pf::FileUtil::isRegularFile(mattePath)) {
        auto matte = std::make_shared<GLXImageMovie>(mattePath);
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
        if (!mixedMovie) return graph;
        director.setMajorMovie(mixedMovie);
        director.setMusicPath(run.musicPath);
        if (view) mixedMovie->addTarget(view);
        director.startProcessingAtActualSpeed();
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
    if (exists(run.effects.filter)) {
        auto cover = std::make_shared<GLXImageCoverBlendFilter>();
        auto picture = std::make_shared<GLXImagePicture>(run.effects.filter);
        director.addPicture(picture);
        chain->addTarget(cover);
        picture->addTarget(cover);
        chain = cover;
    }
    if (exists(run.effects.light)) {
        auto add = std::make_shared<GLXImageAddBlendFilter>();
        auto light = std::make_shared<GLXImageMovie>(run.effects.light);
        director.addMinorMovie(light);
        chain->addTarget(add);
        light->addTarget(add);
        chain = add;
    }
    if (exists(run.effects.word)) chain = layOverlay<GLXImageAddBlendFilter>(director, chain, run.effects.word);
    if (exists(run.effects.mask)) chain = layOverlay<GLXImageMultiplyBlendFilter>(director, chain, run.effects.mask);
    graph.finalBlend = std::make_shared<GLXImageNormalBlendFilter>();
    chain->addTarget(graph.finalBlend);
    if (ending) ending->addTarget(graph.finalBlend);

    if (run.preview && run.mode != ZREffectRun::kPreRender) {
        if (view) graph.finalBlend->addTarget(view);
        director.startProcessingAtActualSpeed();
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
    graph.finalBlend->addTarget(graph.writer);
    director.startProcessingWithWriter(graph.writer);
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
    if ((run.mode == ZREffectRun::kFinal || run.mode == ZREffectRun::kPreRender) && mCallbacks.showBusyCover)
        mCallbacks.showBusyCover();

    // A mixed movie left by an earlier run (gone on to the next step and come back) is played from its file.
    if (run.mode == ZREffectRun::kPlayMixed && !mMixedMovie) mMixedMovie = std::make_shared<GLXImageMovie>(mixedPath());
    ++mBuildCount;
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    // The main thread owns the mixed movie object; the build takes the one of this run.
    mContext->runAsynchronously([weak, run, mixedMovie = mMixedMovie] {
        auto self = weak.lock();
        if (!self) return;
        if (self->mDirector) {
            self->mDirector->cancelProcessing();
            if (self->mEndingPictures) self->mEndingPictures->removeAllTargets();
        } else {
            self->mDirector = std::make_shared<GLXImageMovieDirector>(self->mContext);
            self->mEndingPictures = std::make_shared<GLXImagePictureSeries>(run.endingPath);
        }
        // The writer's outcome, moved to the main queue.
        auto completion = [weak](bool ok) {
            pf::DispatchQueue::main()->async([weak, ok] {
                if (auto chain = weak.lock()) chain->renderDidFinish(ok);
            });
        };
        self->mGraph = build(*self->mDirector, self->mOriginalMovie, self->mEndingPictures, mixedMovie, run,
                             self->mView, completion);
        if (run.preview) {
            pf::DispatchQueue::main()->async([weak] {
                auto chain = weak.lock();
                if (chain && chain->mCallbacks.showView) chain->mCallbacks.showView();
            });
        }
    });
    // The GL thread's work comes first while a run is on.
    if (auto main = pf::Thread::main()) main->setPriority(0.01);
}

void ZREffectChain::finish() {
    if (mCallbacks.setPlayButtonHidden) mCallbacks.setPlayButtonHidden(false);
    if (mCallbacks.stopBusyAnimation) mCallbacks.stopBusyAnimation();
}

void ZREffectChain::renderDidFinish(bool ok) {
    finish();
    if (!ok) return;
    const std::string mixed = mixedPath();
    if (pf::FileUtil::exists(mixed)) (void)pf::FileUtil::remove(mixed);
    std::string error;
    if (!pf::FileUtil::copy(mixingPath(), mixed, &error)) {
        // Without "mixed.mp4" there is nothing to play or to go on with: the render counts as failed.
        std::fprintf(stderr, "ZREffectChain: %s\n", error.c_str());
        return;
    }
    mMixedMovie = nullptr;
    if (mPreviewMode == ZREffectRun::kPreRender) {
        mPreviewMode = ZREffectRun::kPlayMixed;
        mMixedMovie = std::make_shared<GLXImageMovie>(mixed);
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

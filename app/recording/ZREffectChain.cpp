#include "app/recording/ZREffectChain.h"

#include <cstdio>
#include <utility>

#include "app/globals/ZRGlobals.h"
#include "media/gl/GLXImageAddBlendFilter.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageFilter.h"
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

// The matte of an overlay movie: "n-f.mp4" beside "n.mp4" (empty when the name does not end so, or no such file is
// there).
std::string mattePathOf(const std::string& path) {
    std::string mattePath = path;
    if (mattePath.size() < 4 || mattePath.compare(mattePath.size() - 4, 4, ".mp4") != 0) return {};
    mattePath.replace(mattePath.size() - 4, 4, "-f.mp4");
    return pf::FileUtil::isRegularFile(mattePath) ? mattePath : std::string();
}

// The source at the path: the one opened ahead when there is one (taken out of `opened`), else a new one.
template <typename Source>
std::shared_ptr<Source> takeOrMake(const std::string& path, std::map<std::string, std::shared_ptr<Source>>* opened) {
    if (opened) {
        auto found = opened->find(path);
        if (found != opened->end()) {
            auto source = std::move(found->second);
            opened->erase(found);
            if (source) return source;
        }
    }
    return std::make_shared<Source>(path);
}

// An effect's overlay movie (a light, a word, a mask or a matte): short, made to loop seamlessly, it plays over and
// over for as long as the recording lasts.
std::shared_ptr<GLXImageMovie> movieAt(const std::string& path, ZREffectMedia* media) {
    auto movie = takeOrMake(path, media ? &media->movies : nullptr);
    movie->setLoops(true);
    return movie;
}

// Whether the movie's last push had a frame to lay on (see ZREffectSources).
std::function<bool()> hasFrame(const std::shared_ptr<GLXImageMovie>& movie) {
    return [weak = std::weak_ptr<GLXImageMovie>(movie)] {
        auto source = weak.lock();
        return source && source->lastPushHadFrame();
    };
}
// Whether the picture's last push had it to lay on.
std::function<bool()> hasFrame(const std::shared_ptr<GLXImagePicture>& picture) {
    return [weak = std::weak_ptr<GLXImagePicture>(picture)] {
        auto source = weak.lock();
        return source && source->lastPushHadPicture();
    };
}

// An overlay movie and, when its matte ("-f.mp4") is there, the matte cutting it out: laid on the chain by a
// normal blend; without a matte by `plain` (the chain first, then the overlay). The new end of the chain.
// A movie that does not open leaves the chain as it was (nullptr).
template <typename PlainBlend>
std::shared_ptr<GLXImageOutput> layOverlay(GLXImageMovieDirector& director, const std::shared_ptr<GLXImageOutput>& chain,
                                           const std::string& path, ZREffectMedia* media, ZREffectSources& sources) {
    auto movie = movieAt(path, media);
    if (!opens(*movie)) return nullptr;
    director.addMinorMovie(movie);
    sources.push_back(hasFrame(movie));
    const std::string mattePath = mattePathOf(path);
    auto matte = !mattePath.empty() ? movieAt(mattePath, media) : nullptr;
    if (matte && opens(*matte)) {
        director.addMinorMovie(matte);
        sources.push_back(hasFrame(matte));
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

// The view's feed for one run: every whole frame, or only the first (a pre-render's, held while the rest is
// written). A frame is whole when every source of the run's effects (`effects`, filled by the build before the first
// frame) had its picture or a frame of its movie in it; any other frame is withheld, so the view keeps what it showed
// last.
// `shown` is told once, after the view has drawn the run's first frame; `frames` counts every frame of the run, shown
// or held (how far a render has got). GL thread only, as the view's side is.
class RunFeed : public GLXImageInput {
public:
    RunFeed(std::shared_ptr<GLXImageInput> view, bool firstOnly, std::function<void()> shown,
            std::shared_ptr<std::atomic<long>> frames, std::shared_ptr<const ZREffectSources> effects)
        : mView(std::move(view)), mFirstOnly(firstOnly), mShown(std::move(shown)), mRunFrames(std::move(frames)),
          mEffects(std::move(effects)) {}

    void didAddToImageOutput(GLXImageOutput& output) override { mView->didAddToImageOutput(output); }
    void setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput& output) override {
        if (!holding() && whole()) mView->setInputFramebuffer(framebuffer, output);
    }
    void newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) override {
        ++*mRunFrames;
        if (holding() || !whole()) return;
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
    // Every effect's source handed its picture to the frame being pushed (each is pushed before the frame reaches
    // the end of the graph).
    bool whole() const {
        for (const auto& hadSomething : *mEffects) {
            if (!hadSomething()) return false;
        }
        return true;
    }

    std::shared_ptr<GLXImageInput> mView;
    bool mFirstOnly;
    std::function<void()> mShown;
    std::shared_ptr<std::atomic<long>> mRunFrames;
    std::shared_ptr<const ZREffectSources> mEffects;
    long mFrames = 0;
};

// A stand-in source whose frames have a given layout: a blend readied ahead is added to two of them, so that it
// readies the draw for the layouts of the graph it will be part of.
class LayoutSource : public GLXImageOutput {
public:
    explicit LayoutSource(GLenum format) : mFormat(format) {}
    GLenum outputTextureFormat() const override { return mFormat; }

private:
    GLenum mFormat;
};

// The blends of choices' graphs, in the layouts of their inputs there (the recording, an effect movie and the
// colour-filter picture are BGRA; a blend's output and the ending series are RGBA), each group as many at once as
// one graph may hold, groups in the order choices need them: each kind alone, then kinds beside one another.
struct BlendGroup {
    std::shared_ptr<GLXImageFilter> (*make)();
    GLenum first;
    GLenum second;
    int count;
};

template <typename Blend>
std::shared_ptr<GLXImageFilter> makeBlend() {
    return std::make_shared<Blend>();
}

constexpr GLenum kB = GL_BGRA;
constexpr GLenum kR = GL_RGBA;
const BlendGroup kBlendGroups[] = {
    {makeBlend<GLXImageNormalBlendFilter>, kR, kR, 1},   // the last blend behind any effect
    {makeBlend<GLXImageCoverBlendFilter>, kB, kB, 1},    // a colour filter
    {makeBlend<GLXImageAddBlendFilter>, kB, kB, 1},      // a light, words without a matte
    {makeBlend<GLXImageMaskFilter>, kB, kB, 1},          // words or a mask with a matte
    {makeBlend<GLXImageMultiplyBlendFilter>, kB, kB, 1}, // a mask without a matte
    {makeBlend<GLXImageAddBlendFilter>, kR, kB, 1},      // the same beside another kind
    {makeBlend<GLXImageMultiplyBlendFilter>, kR, kB, 1},
    {makeBlend<GLXImageNormalBlendFilter>, kR, kR, 2},
    {makeBlend<GLXImageMaskFilter>, kB, kB, 2},
    {makeBlend<GLXImageAddBlendFilter>, kR, kB, 2},
    {makeBlend<GLXImageNormalBlendFilter>, kR, kR, 3},
};

} // namespace

int ZREffectChain::blendsToReady() {
    int count = 0;
    for (const auto& group : kBlendGroups) count += group.count;
    return count;
}

std::shared_ptr<GLXImagePicture> ZREffectChain::pictureAt(const std::string& path) {
    auto found = mPictures.find(path);
    if (found != mPictures.end()) return found->second;
    auto picture = std::make_shared<GLXImagePicture>(path);
    if (!picture->isDecoded()) return nullptr;
    mPictures[path] = picture;
    return picture;
}

std::shared_ptr<GLXImageMovie> ZREffectChain::effectMovieAt(const std::string& path) {
    auto found = mMovies.find(path);
    if (found != mMovies.end() && found->second) return found->second;
    auto movie = std::make_shared<GLXImageMovie>(path);
    if (opens(*movie)) mMovies[path] = movie;
    return movie;
}

void ZREffectChain::readyNextBlend() {
    if (mTornDown) return;
    if (mChoicePending.load()) {
        // A choice waits for its build: that goes first, the readying after it.
        mReadyingDeferred = true;
        return;
    }
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    auto again = [this, weak] {
        mContext->runAfterQueued([weak] {
            if (auto self = weak.lock()) self->readyNextBlend();
        });
    };
    if (mReadiedBlends.load() >= blendsToReady()) {
        // The filter pictures, then the effect movies, one a turn.
        for (const auto& path : mFilterPaths) {
            if (mPictures.count(path)) continue;
            (void)pictureAt(path);
            mPictures.emplace(path, nullptr); // one that does not decode is not tried again
            again();
            return;
        }
        for (const auto& path : mMoviePaths) {
            if (mMovies.count(path)) continue;
            (void)effectMovieAt(path);
            mMovies.emplace(path, nullptr); // one that does not open is not tried again here
            again();
            return;
        }
        return;
    }
    int step = mReadiedBlends.load();
    for (const auto& group : kBlendGroups) {
        if (step >= group.count) {
            step -= group.count;
            continue;
        }
        auto blend = group.make();
        auto first = std::make_shared<LayoutSource>(group.first);
        auto second = std::make_shared<LayoutSource>(group.second);
        first->addTarget(blend);
        second->addTarget(blend);
        // Takes a kept program of these layouts, or makes one, and draws once with them.
        blend->prepareToProcessWithContext(mContext);
        first->removeAllTargets();
        second->removeAllTargets();
        // A group's blends are held together, so each is readied on a program of its own; then the context keeps them.
        mReadyingBlends.push_back(std::move(blend));
        if (step + 1 == group.count) mReadyingBlends.clear();
        ++mReadiedBlends;
        again();
        return;
    }
}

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
                                   const std::shared_ptr<GLXImageInput>& view, std::function<void(bool)> completion,
                                   ZREffectMedia* media, ZREffectSources* effectSources) {
    ZREffectGraph graph;
    ZREffectSources unused;
    ZREffectSources& sources = effectSources ? *effectSources : unused;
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
        auto picture = takeOrMake(run.effects.filter, media ? &media->pictures : nullptr);
        if (picture->isDecoded()) {
            auto cover = std::make_shared<GLXImageCoverBlendFilter>();
            director.addPicture(picture);
            sources.push_back(hasFrame(picture));
            chain->addTarget(cover);
            picture->addTarget(cover);
            chain = cover;
        } else {
            leftOut(kFilter);
        }
    }
    if (exists(run.effects.light)) {
        auto light = movieAt(run.effects.light, media);
        if (opens(*light)) {
            auto add = std::make_shared<GLXImageAddBlendFilter>();
            director.addMinorMovie(light);
            sources.push_back(hasFrame(light));
            chain->addTarget(add);
            light->addTarget(add);
            chain = add;
        } else {
            leftOut(kLight);
        }
    }
    if (exists(run.effects.word)) {
        auto laid = layOverlay<GLXImageAddBlendFilter>(director, chain, run.effects.word, media, sources);
        if (laid) chain = laid;
        else leftOut(kWord);
    }
    if (exists(run.effects.mask)) {
        auto laid = layOverlay<GLXImageMultiplyBlendFilter>(director, chain, run.effects.mask, media, sources);
        if (laid) chain = laid;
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
    if (media && media->writer &&
        (media->writerPath != run.outputPath || media->writerMusicPath != run.musicPath)) {
        // Started for other files: it goes before another writer takes the same temporary file.
        std::exchange(media->writer, nullptr)->cancelProcessing();
    }
    graph.writer = media && media->writer ? std::exchange(media->writer, nullptr)
                                          : GLXImageMovieWriter::initWithPath(
                                                run.outputPath, run.musicPath,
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
    : mContext(std::move(context)), mSourcePath(std::move(sourcePath)), mWorkDirectory(std::move(workDirectory)) {
    auto bundle = pf::Bundle::main();
    for (int kind : {kFilter, kLight, kWord, kMask}) {
        for (int index = 1;; ++index) {
            std::string path = resourcePath(kind, index, *bundle);
            if (path.empty()) break;
            if (kind == kFilter) {
                mFilterPaths.push_back(std::move(path));
                continue;
            }
            std::string matte = mattePathOf(path);
            mMoviePaths.push_back(std::move(path));
            if (!matte.empty()) mMoviePaths.push_back(std::move(matte));
        }
    }
}

ZREffectChain::~ZREffectChain() {
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    pf::RunLoop::main()->cancelPreviousPerformRequests(&mWatchToken);
}

std::string ZREffectChain::mixingPath() const {
    return pf::FileUtil::join(mWorkDirectory, kMixingName);
}

std::string ZREffectChain::mixedPath() const {
    return pf::FileUtil::join(mWorkDirectory, kMixedName);
}

void ZREffectChain::startProcessing() {
    mPreviewMode = ZREffectRun::kFinal;
    mChoicePending = true;
    mChoiceShows = false;
    // Whatever an earlier run still reports is of no use from now on.
    ++mRunNumber;
    stopProcessing();
    if (!mPreview) {
        process();
        return;
    }
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    // What the run will need is opened on the GL thread ahead of its build. (The run decides its mode again when it
    // starts: a change in between leaves what was opened unused, never wrong.)
    ZREffectRun run = currentRun();
    const auto mode = modeFor(true, ZREffectRun::kFinal, run.effects.kinds, gIsCapableDevice,
                              pf::FileUtil::isRegularFile(mixedPath()));
    if (mode && *mode != ZREffectRun::kPlayMixed) {
        run.mode = *mode;
        run.preview = true;
        mContext->runAsynchronously([weak, run] {
            if (auto self = weak.lock()) self->prepare(run);
        });
    }
    pf::RunLoop::main()->performAfterDelay(
        [weak] {
            if (auto self = weak.lock()) self->process();
        },
        kPreviewDelay, {pf::kDefaultRunLoopMode}, this);
}

void ZREffectChain::stopProcessing() {
    pf::RunLoop::main()->cancelPreviousPerformRequests(this);
    pf::RunLoop::main()->cancelPreviousPerformRequests(&mWatchToken);
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    mContext->runAsynchronously([weak] {
        auto self = weak.lock();
        if (self && self->mDirector) {
            self->mDirector->cancelProcessing();
            self->mDirectorIdle = true;
        }
    });
}

ZREffectRun ZREffectChain::currentRun() const {
    ZREffectRun run;
    run.sourcePath = mSourcePath;
    run.outputPath = mixingPath();
    run.musicPath = mMusicPath;
    auto bundle = pf::Bundle::main();
    run.endingPath = bundle->pathForResource("ending", "rpx", "mv");
    run.effects = resourcePaths(mChoice, *bundle);
    return run;
}

void ZREffectChain::makeDirector(const std::string& endingPath) {
    if (mDirector) return;
    mDirector = std::make_shared<GLXImageMovieDirector>(mContext);
    mEndingPictures = std::make_shared<GLXImagePictureSeries>(endingPath);
    mDirectorIdle = true;
}

void ZREffectChain::prepare(const ZREffectRun& run) {
    if (mTornDown) return;
    dropPrepared();
    makeDirector(run.endingPath);
    // The recording from its first frame (with its sound for a render), unless a run still reads it.
    if (!mOriginalMovie) mOriginalMovie = std::make_shared<GLXImageMovie>(run.sourcePath);
    if (mDirectorIdle) {
        mOriginalMovie->setShouldProcessAudio(run.mode != ZREffectRun::kLive);
        mOriginalMovie->prerollWithContext(mContext);
    }
    auto open = [this](const std::string& path) {
        if (!exists(path) || mPrepared.movies.count(path)) return;
        auto movie = effectMovieAt(path);
        if (opens(*movie)) movie->prerollWithContext(mContext);
        mPrepared.movies[path] = std::move(movie);
    };
    open(run.effects.light);
    for (const auto& path : {run.effects.word, run.effects.mask}) {
        open(path);
        const std::string matte = mattePathOf(path);
        if (!matte.empty()) open(matte);
    }
    if (exists(run.effects.filter)) mPrepared.pictures[run.effects.filter] = pictureAt(run.effects.filter);
    if (run.mode == ZREffectRun::kPreRender) {
        // The encoder starts now; the render's frames go to it once the run starts.
        if (pf::FileUtil::exists(run.outputPath)) (void)pf::FileUtil::remove(run.outputPath);
        mPrepared.writer = GLXImageMovieWriter::initWithPath(run.outputPath, run.musicPath,
                                                             pf::CGSize{double(kRenderSize), double(kRenderSize)});
        if (mPrepared.writer) {
            mPrepared.writer->prepareToProcessWithContext(mContext);
            mPrepared.writerPath = run.outputPath;
            mPrepared.writerMusicPath = run.musicPath;
        }
    }
}

void ZREffectChain::dropPrepared() {
    if (mPrepared.writer) mPrepared.writer->cancelProcessing();
    mPrepared = {};
}

void ZREffectChain::process() {
    if (mCallbacks.setPlayButtonHidden) mCallbacks.setPlayButtonHidden(true);
    ZREffectRun run = currentRun();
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
    } else if (mBusy) {
        // An earlier run's loading mark goes with the run it belonged to.
        mBusy = false;
        if (mCallbacks.stopBusyAnimation) mCallbacks.stopBusyAnimation();
    }
    // A preview is watched until it shows (a pre-render until it ends): the mark comes up only while it is slow to
    // show, and one that stalls ends in a message.
    auto frames = std::make_shared<std::atomic<long>>(0);
    if (run.preview) watchRun(number, frames);

    // A mixed movie left by an earlier run (gone on to the next step and come back), or just rendered, is played
    // from its file; the movie is made on the GL thread, which opens it.
    const bool reloadMixed = std::exchange(mMixedChanged, false);
    ++mBuildCount;
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    const ZREffectChoice choice = mChoice;
    mContext->runAsynchronously([weak, run, number, choice, reloadMixed, frames] {
        auto self = weak.lock();
        if (!self) return;
        self->makeDirector(run.endingPath);
        // A director cancelled since it last ran keeps the sources opened for this run.
        if (!std::exchange(self->mDirectorIdle, false)) self->mDirector->cancelProcessing();
        if (self->mEndingPictures) self->mEndingPictures->removeAllTargets();
        // The last graph goes before the next is built: its programs, readied, serve the new nodes.
        self->mGraph = {};
        if (run.mode == ZREffectRun::kPlayMixed && (!self->mMixedMovie || reloadMixed))
            self->mMixedMovie = std::make_shared<GLXImageMovie>(self->mixedPath());
        // The writer's outcome, moved to the main queue with the run it belongs to.
        auto completion = [weak, number](bool ok) {
            pf::DispatchQueue::main()->async([weak, number, ok] {
                if (auto chain = weak.lock()) chain->runRenderDidFinish(number, ok);
            });
        };
        std::shared_ptr<GLXImageInput> feed;
        auto effects = std::make_shared<ZREffectSources>();
        if (self->mView && run.preview) {
            feed = std::make_shared<RunFeed>(
                self->mView, run.mode == ZREffectRun::kPreRender,
                [weak, number] {
                    pf::DispatchQueue::main()->async([weak, number] {
                        if (auto chain = weak.lock()) chain->firstFrameDidShow(number);
                    });
                },
                frames, effects);
        }
        self->mGraph = build(*self->mDirector, self->mOriginalMovie, self->mEndingPictures,
                             run.mode == ZREffectRun::kPlayMixed ? self->mMixedMovie : nullptr, run, feed,
                             completion, &self->mPrepared, effects.get());
        self->dropPrepared();
        // Once the first preview plays, the blends of later choices are readied, one at a time behind other work.
        self->mChoicePending = false;
        if (!std::exchange(self->mReadyingStarted, true) || std::exchange(self->mReadyingDeferred, false)) {
            self->mContext->runAfterQueued([weak] {
                if (auto chain = weak.lock()) chain->readyNextBlend();
            });
        }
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
    if (run != mRunNumber) return;
    mShownRunNumber = run;
    if (mPreviewMode == ZREffectRun::kFinal) return;
    // The picture shows the choice: the mark its slow start brought up goes, and does not come back for the mixed
    // movie a pre-render of it goes on to. A preview that plays is watched no more; a pre-render is, while it writes
    // the rest.
    mChoiceShows = true;
    if (mPreviewMode != ZREffectRun::kPreRender) pf::RunLoop::main()->cancelPreviousPerformRequests(&mWatchToken);
    if (mBusy) {
        mBusy = false;
        if (mCallbacks.stopBusyAnimation) mCallbacks.stopBusyAnimation();
    }
}

void ZREffectChain::watchRun(std::uint64_t run, std::shared_ptr<std::atomic<long>> frames) {
    auto main = pf::RunLoop::main();
    main->cancelPreviousPerformRequests(&mWatchToken);
    std::weak_ptr<ZREffectChain> weak = weak_from_this();
    main->performAfterDelay(
        [weak, run] {
            auto self = weak.lock();
            if (!self || run != self->mRunNumber || self->mShownRunNumber == run ||
                self->mFinishedRunNumber == run || self->mBusy || self->mChoiceShows)
                return;
            if (self->mCallbacks.showLoading) self->mCallbacks.showLoading();
            self->mBusy = true;
        },
        kLoadingMarkDelay, {pf::kDefaultRunLoopMode}, &mWatchToken);
    // Frames seen at the last look: a render that moves on is not stalled.
    auto seen = std::make_shared<long>(-1);
    auto look = std::make_shared<std::function<void()>>();
    *look = [weak, run, frames, seen, look = std::weak_ptr<std::function<void()>>(look)] {
        auto self = weak.lock();
        if (!self || run != self->mRunNumber || self->mFinishedRunNumber == run) return;
        const bool shown = self->mShownRunNumber == run;
        const long now = frames->load();
        if (shown && self->mPreviewMode != ZREffectRun::kPreRender) return; // it plays
        if (shown && now != *seen) {
            // A render on its way: looked at again later.
            *seen = now;
            if (auto again = look.lock())
                pf::RunLoop::main()->performAfterDelay(*again, kRenderStallTimeout, {pf::kDefaultRunLoopMode},
                                                       &self->mWatchToken);
            return;
        }
        self->runDidStall();
    };
    mWatchLook = look;
    main->performAfterDelay(*look, kFirstFrameTimeout, {pf::kDefaultRunLoopMode}, &mWatchToken);
}

void ZREffectChain::runDidStall() {
    std::fprintf(stderr, "ZREffectChain: run %llu showed nothing in time\n", static_cast<unsigned long long>(mRunNumber));
    // Whatever the stalled run still reports is dropped.
    ++mRunNumber;
    stopProcessing();
    finish();
    if (mCallbacks.loadDidFail) mCallbacks.loadDidFail(-1, 0);
}

void ZREffectChain::endRun() {
    pf::RunLoop::main()->cancelPreviousPerformRequests(&mWatchToken);
    mFinishedRunNumber = mRunNumber;
}

void ZREffectChain::finish() {
    endRun();
    mBusy = false;
    if (mCallbacks.setPlayButtonHidden) mCallbacks.setPlayButtonHidden(false);
    if (mCallbacks.stopBusyAnimation) mCallbacks.stopBusyAnimation();
}

void ZREffectChain::runRenderDidFinish(std::uint64_t run, bool ok) {
    // A render cancelled by a newer run, or one that ended just as a newer run started, changes nothing.
    if (run == mRunNumber) renderDidFinish(ok);
}

void ZREffectChain::renderDidFinish(bool ok) {
    const std::string mixed = mixedPath();
    bool copied = false;
    if (ok) {
        if (pf::FileUtil::exists(mixed)) (void)pf::FileUtil::remove(mixed);
        std::string error;
        copied = pf::FileUtil::copy(mixingPath(), mixed, &error);
        // Without "mixed.mp4" there is nothing to play or to go on with: the render counts as failed.
        if (!copied) std::fprintf(stderr, "ZREffectChain: %s\n", error.c_str());
        else mMixedChanged = true;
    }
    if (copied && mPreviewMode == ZREffectRun::kPreRender) {
        // The preview goes on with the mixed movie in the same view. The view stays up and the play button away: the
        // render's first frame stays on screen until the movie's first frame replaces it, and the snapshot beneath
        // (the recording without its effects) never shows in between.
        endRun();
        mPreviewMode = ZREffectRun::kPlayMixed;
        std::weak_ptr<ZREffectChain> weak = weak_from_this();
        pf::RunLoop::main()->performAfterDelay(
            [weak] {
                if (auto self = weak.lock()) self->process();
            },
            0, {pf::kDefaultRunLoopMode}, this);
        return;
    }
    finish();
    if (!copied) {
        if (mCallbacks.loadDidFail) mCallbacks.loadDidFail(-1, 0);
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
    pf::RunLoop::main()->cancelPreviousPerformRequests(&mWatchToken);
    mContext->runSynchronously([this] {
        if (mDirector) mDirector->cancelProcessing();
        mDirector = nullptr;
        mEndingPictures = nullptr;
        mOriginalMovie = nullptr;
        mMixedMovie = nullptr;
        mGraph = {};
        mReadyingBlends.clear();
        dropPrepared();
        mPictures.clear();
        mMovies.clear();
        mTornDown = true;
    });
}

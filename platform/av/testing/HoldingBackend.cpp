/*
 * Wraps another backend so that a test can stop its muxers in mid-write and see which settings
 * they were given. createMuxer() puts a HoldingMuxer around the inner muxer, and this calls
 * passHoldPoint() before each write, packet copy and finish. A test calls hold(), starts the work
 * on another thread, calls waitUntilHeld(), checks what it needs and then calls release(). One
 * mutex guards the state, and mChanged carries news both ways: a writer has stopped, or a hold was
 * lifted.
 */
#include "platform/av/testing/HoldingBackend.h"

namespace pf {
namespace {

// Forwards to the inner muxer, stopping first where data would be written. It shares ownership of
// the backend, so the mutex and condition it may be waiting on outlive the wait.
class HoldingMuxer : public MediaMuxer {
public:
    HoldingMuxer(std::unique_ptr<MediaMuxer> inner, std::shared_ptr<HoldingBackend> backend, std::string path)
        : mInner(std::move(inner)), mBackend(std::move(backend)), mPath(std::move(path)) {}

    MediaMuxer& inner() { return *mInner; }
    void holdPoint() { mBackend->passHoldPoint(mPath); }

    bool addVideo(const VideoEncoderSettings& s) override {
        // Recorded before the inner muxer answers, so settings it refuses are listed as well.
        mBackend->recordVideo(s);
        return mInner->addVideo(s);
    }
    bool addVideoPassthrough(const std::string& p, const MediaTrackInfo& t, const CGAffineTransform& m) override {
        return mInner->addVideoPassthrough(p, t, m);
    }
    bool addAudio(const AudioEncoderSettings& s) override {
        mBackend->recordAudio(s);
        return mInner->addAudio(s);
    }
    bool addAudioPassthrough(const std::string& p, const MediaTrackInfo& t) override {
        return mInner->addAudioPassthrough(p, t);
    }
    bool begin(std::string* e) override { return mInner->begin(e); }
    // Preparing, copying and drawing frames isn't held, so that work can go on while a write
    // waits.
    std::shared_ptr<PreparedVideoFrame> prepareVideoFrame(const CVPixelBuffer& f) override {
        return mInner->prepareVideoFrame(f);
    }
    std::shared_ptr<PreparedVideoFrame> copyVideoFrame(const CVPixelBuffer& f) override {
        return mInner->copyVideoFrame(f);
    }
    std::shared_ptr<PreparedVideoFrame> drawVideoFrame(const DecodedVideoFrame* f, const CGAffineTransform& t, float o,
                                                       uint32_t bg, int w, int h) override {
        return mInner->drawVideoFrame(f, t, o, bg, w, h);
    }
    bool writeVideoFrame(const std::shared_ptr<PreparedVideoFrame>& f, CMTime pts) override {
        // The hold comes before the call, so while it lasts the inner muxer has not received this
        // frame.
        holdPoint();
        return mInner->writeVideoFrame(f, pts);
    }
    bool writeAudio(const AudioStreamBasicDescription& fmt, const uint8_t* d, long n, CMTime pts) override {
        holdPoint();
        return mInner->writeAudio(fmt, d, n, pts);
    }
    bool copyVideoPackets(const std::string& p, int32_t id, CMTimeRange r, CMTime at) override {
        holdPoint();
        return mInner->copyVideoPackets(p, id, r, at);
    }
    bool copyAudioPackets(const std::string& p, int32_t id, CMTimeRange r, CMTimeRange to) override {
        holdPoint();
        return mInner->copyAudioPackets(p, id, r, to);
    }
    bool finish(std::string* e) override {
        holdPoint();
        return mInner->finish(e);
    }
    int64_t framesEncoded() const override { return mInner->framesEncoded(); }

private:
    std::unique_ptr<MediaMuxer> mInner;
    std::shared_ptr<HoldingBackend> mBackend;
    std::string mPath;
};

} // namespace

HoldingBackend::HoldingBackend(std::shared_ptr<MediaBackend> inner) : mInner(std::move(inner)) {}

std::shared_ptr<HoldingBackend> HoldingBackend::install() {
    // Wraps the backend shared at this moment, so the one to be wrapped must be installed first.
    // If there was none, mInner is null, which the methods below check for.
    auto backend = std::make_shared<HoldingBackend>(MediaBackend::shared());
    MediaBackend::setShared(backend);
    return backend;
}

void HoldingBackend::hold() {
    std::lock_guard<std::mutex> lock(mMutex);
    // This holds each path, whether named or not, and release(path) doesn't lift it; that takes
    // release() without a path.
    mHoldAll = true;
}

void HoldingBackend::hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(mMutex);
    mHeldPaths.insert(path);
}

void HoldingBackend::release() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHoldAll = false;
        mHeldPaths.clear();
    }
    // Notified after the lock is dropped, so that woken writers don't run straight into a locked
    // mutex. All are woken, as several may wait on different paths.
    mChanged.notify_all();
}

void HoldingBackend::release(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Lifts the hold on this path alone; writers on other held paths wake, test their own path
        // and go back to waiting.
        mHeldPaths.erase(path);
    }
    mChanged.notify_all();
}

void HoldingBackend::waitUntilHeld(const std::string& path) {
    std::unique_lock<std::mutex> lock(mMutex);
    // An empty path means any writer. The condition is tested before sleeping, so a writer that
    // stopped earlier is noticed at once. There is no time limit: if no writer reaches a hold
    // point, this doesn't return.
    mChanged.wait(lock, [&] { return path.empty() ? !mWaiting.empty() : mWaiting.contains(path); });
}

int HoldingBackend::heldCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Counts waiting calls, not paths: two threads held on the same file give 2.
    return static_cast<int>(mWaiting.size());
}

// The caller must hold mMutex.
bool HoldingBackend::isHeldLocked(const std::string& path) const {
    return mHoldAll || mHeldPaths.contains(path);
}

void HoldingBackend::passHoldPoint(const std::string& path) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!isHeldLocked(path)) {
        return;
    }
    // The same path may be in here more than once, so the iterator is kept to remove just this
    // call's entry later.
    auto waiting = mWaiting.insert(path);
    // Wakes waitUntilHeld(), which can go on once the wait below gives up the mutex.
    mChanged.notify_all();
    // The hold is tested again after each wake-up, so a hold set anew before this thread runs
    // keeps it here.
    mChanged.wait(lock, [&] { return !isHeldLocked(path); });
    // The entry stays until this thread has the mutex back, so heldCount() may still include it
    // shortly after release().
    mWaiting.erase(waiting);
}

void HoldingBackend::recordVideo(const VideoEncoderSettings& settings) {
    std::lock_guard<std::mutex> lock(mMutex);
    mVideo.push_back(settings);
}

void HoldingBackend::recordAudio(const AudioEncoderSettings& settings) {
    std::lock_guard<std::mutex> lock(mMutex);
    mAudio.push_back(settings);
}

std::vector<VideoEncoderSettings> HoldingBackend::videoSettings() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Returns a copy made under the lock, so a test can go through it while muxers keep recording.
    return mVideo;
}

std::vector<AudioEncoderSettings> HoldingBackend::audioSettings() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAudio;
}

std::vector<std::string> HoldingBackend::muxerPaths() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPaths;
}

bool HoldingBackend::probe(const std::string& path, MediaFileInfo& info, std::string* error) {
    if (!mInner) {
        if (error != nullptr) {
            *error = "no media backend";
        }
        return false;
    }
    return mInner->probe(path, info, error);
}

std::unique_ptr<VideoFrameSource> HoldingBackend::openVideo(const std::string& path, int32_t trackID,
                                                            CMTimeRange range) {
    return mInner ? mInner->openVideo(path, trackID, range) : nullptr;
}

std::unique_ptr<AudioSampleSource> HoldingBackend::openAudio(const std::string& path, int32_t trackID,
                                                             CMTimeRange range, int sampleRate, int channels) {
    return mInner ? mInner->openAudio(path, trackID, range, sampleRate, channels) : nullptr;
}

std::unique_ptr<AudioSampleSource> HoldingBackend::openAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                                         int32_t videoTrackID, CMTimeRange range,
                                                                         int sampleRate, int channels,
                                                                         MediaMuxer& muxer, CMTime destinationStart) {
    if (!mInner) {
        return nullptr;
    }
    // The inner backend copies into its own muxer; ours holds first, as a write does.
    if (auto* ours = dynamic_cast<HoldingMuxer*>(&muxer)) {
        ours->holdPoint();
        // The inner backend gets the muxer it made itself, since it may depend on that type; the
        // wrapper would be foreign to it.
        return mInner->openAudioCopyingVideo(path, audioTrackID, videoTrackID, range, sampleRate, channels,
                                             ours->inner(), destinationStart);
    }
    // A muxer that isn't wrapped has no path to hold on, so it goes straight through.
    return mInner->openAudioCopyingVideo(path, audioTrackID, videoTrackID, range, sampleRate, channels, muxer,
                                         destinationStart);
}

bool HoldingBackend::copyClip(const std::string& path, int32_t videoTrackID, CMTimeRange videoRange,
                              int32_t audioTrackID, CMTimeRange audioRange, CMTimeRange destination,
                              MediaMuxer& muxer) {
    if (!mInner) {
        return false;
    }
    if (auto* ours = dynamic_cast<HoldingMuxer*>(&muxer)) {
        // The whole clip passes a single hold point: once the copy has started, a new hold doesn't
        // stop it.
        ours->holdPoint();
        return mInner->copyClip(path, videoTrackID, videoRange, audioTrackID, audioRange, destination,
                                ours->inner());
    }
    return mInner->copyClip(path, videoTrackID, videoRange, audioTrackID, audioRange, destination, muxer);
}

std::unique_ptr<MediaMuxer> HoldingBackend::createMuxer(const std::string& path, const std::string& fileType,
                                                        std::string* error) {
    if (!mInner) {
        if (error != nullptr) {
            *error = "no media backend";
        }
        return nullptr;
    }
    auto inner = mInner->createMuxer(path, fileType, error);
    // A failed creation leaves no entry in muxerPaths().
    if (!inner) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPaths.push_back(path);
    }
    // shared_from_this() needs a backend already owned by a shared_ptr, as install() makes it.
    return std::make_unique<HoldingMuxer>(std::move(inner), shared_from_this(), path);
}

bool HoldingBackend::readPackets(const std::string& path, int32_t trackID, std::vector<MediaPacket>& packets) {
    return mInner && mInner->readPackets(path, trackID, packets);
}

bool HoldingBackend::isKeyFrameAt(const std::string& path, int32_t trackID, CMTime time) {
    return mInner && mInner->isKeyFrameAt(path, trackID, time);
}

bool HoldingBackend::isCompatible(const MediaFileInfo& info) const {
    // Without an inner backend the base class decides, where the other calls report failure.
    return mInner ? mInner->isCompatible(info) : MediaBackend::isCompatible(info);
}

bool HoldingBackend::drawsDecodedFrames() const {
    // Has to be the inner backend's answer, because drawVideoFrame() ends up in its muxer.
    return mInner && mInner->drawsDecodedFrames();
}

} // namespace pf

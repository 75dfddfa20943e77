/*
 * Keeps movies as uncompressed records in a single file and plays them back from memory. A
 * FakeMuxer collects the records in a string, which finish() writes out; readMovie() parses such a
 * file whole, and each call that opens, probes or copies a movie loads it again. The layout is the
 * magic, the transform, then 'V' and 'A' records in any order, so the writing code and readMovie()
 * have to change together. A muxer needs its tracks added before begin(), and begin() before the
 * first write, because begin() stores the transform and the records use the track settings.
 */
#include "platform/av/testing/FakeMediaBackend.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/foundation/FileUtil.h"

namespace pf {
namespace {

constexpr char kMagic[8] = {'K', 'M', 'F', 'A', 'K', 'E', 'M', 'V'};

struct Frame {
    CMTime pts;
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
};

struct Movie {
    std::vector<Frame> frames;
    int rate = 0, channels = 0;
    std::vector<float> audio; // interleaved, from sample 0
    CGAffineTransform transform;
};

// Appends the raw bytes of a value in the machine's own layout. The type must be trivially
// copyable and as large as the one take() reads back.
template <typename T> void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Reads what put() wrote and moves the position on; a failure leaves both position and value as
// they were. The position must not be past the end, or the unsigned subtraction would wrap around.
template <typename T> bool take(const std::string& in, size_t& at, T& value) {
    if (in.size() - at < sizeof(T)) {
        return false;
    }
    std::memcpy(&value, in.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

// Reads a movie; false for anything else (or a damaged one).
bool readMovie(const std::string& path, Movie& movie) {
    auto contents = FileUtil::readFile(path);
    if (!contents) {
        return false;
    }
    const std::string& in = *contents;
    // The size is checked first so that the comparison doesn't read past a shorter file.
    if (in.size() < sizeof kMagic || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    size_t at = sizeof kMagic;
    if (!take(in, at, movie.transform)) {
        return false;
    }
    while (at < in.size()) {
        char kind = in[at++];
        if (kind == 'V') {
            Frame f;
            int64_t value;
            int32_t scale;
            if (!take(in, at, value) || !take(in, at, scale) || !take(in, at, f.width) || !take(in, at, f.height) ||
                f.width <= 0 || f.height <= 0 || f.width > 4096 || f.height > 4096) {
                return false;
            }
            // With sides of at most 4096 a frame takes no more than 64 MiB, and the product is
            // made in size_t so that it can't overflow an int.
            size_t bytes = static_cast<size_t>(f.width) * f.height * 4;
            // Comparing with the bytes left, before anything is copied, rejects a record cut off
            // in the middle.
            if (in.size() - at < bytes) {
                return false;
            }
            f.pts = CMTimeMake(value, scale);
            f.bgra.assign(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + bytes));
            at += bytes;
            movie.frames.push_back(std::move(f));
        } else if (kind == 'A') {
            int32_t rate, channels, count;
            if (!take(in, at, rate) || !take(in, at, channels) || !take(in, at, count) || rate <= 0 || channels <= 0 ||
                channels > 8 || count < 0) {
                return false;
            }
            size_t bytes = static_cast<size_t>(count) * channels * sizeof(float);
            if (in.size() - at < bytes) {
                return false;
            }
            // Audio blocks are joined end to end under a single rate and channel count, those of
            // the last block, so the blocks of a movie have to agree on them.
            movie.rate = rate;
            movie.channels = channels;
            size_t old = movie.audio.size();
            movie.audio.resize(old + static_cast<size_t>(count) * channels);
            std::memcpy(movie.audio.data() + old, in.data() + at, bytes);
            at += bytes;
        } else {
            return false;
        }
    }
    // A header without frames or samples doesn't count as a movie, so a file finished before
    // anything was written can't be opened.
    return !movie.frames.empty() || !movie.audio.empty();
}

// Frames store no duration, so the last one is taken to last as long as the gap before it: frames
// at 0, 1/30 and 2/30 s end at 3/30 s. A single frame lasts 1/30 s.
CMTime videoEnd(const Movie& movie) {
    if (movie.frames.empty()) {
        return kCMTimeZero;
    }
    CMTime last = movie.frames.back().pts;
    CMTime step =
        movie.frames.size() > 1 ? CMTimeSubtract(last, movie.frames[movie.frames.size() - 2].pts) : CMTimeMake(1, 30);
    return CMTimeAdd(last, step);
}

// Hands out the frames that are on screen during the range, in stored order, from its own copy of
// the movie.
class FakeVideoSource : public VideoFrameSource {
public:
    FakeVideoSource(Movie movie, CMTimeRange range) : mMovie(std::move(movie)), mRange(range) {}
    bool next(CVPixelBufferRef& frame, CMTime& pts) override {
        CMTime end = CMTimeRangeGetEnd(mRange);
        while (mIndex < mMovie.frames.size()) {
            const Frame& f = mMovie.frames[mIndex++];
            // mIndex already points to the following frame, whose start is the end of this one.
            CMTime frameEnd = mIndex < mMovie.frames.size() ? mMovie.frames[mIndex].pts : videoEnd(mMovie);
            if (CMTimeCompare(f.pts, end) >= 0) {
                return false;
            }
            // Skips frames that are over when the range starts, but keeps the one still showing
            // then. With frames at 0, 0.1 and 0.2 s and a range from 0.15 s, the first frame
            // delivered is the one at 0.1 s, and its pts lies before the range.
            if (CMTimeCompare(frameEnd, mRange.start) <= 0) {
                continue;
            }
            CVPixelBufferCreate(nullptr, f.width, f.height, kCVPixelFormatType_32BGRA, nullptr, &frame);
            std::memcpy(frame->baseAddress(), f.bgra.data(), f.bgra.size());
            pts = f.pts;
            return true;
        }
        return false;
    }
    bool failed() const override { return false; }

private:
    Movie mMovie;
    CMTimeRange mRange;
    size_t mIndex = 0;
};

// Serves the sample frames from mPosition up to mEnd, both counted from the start of the movie.
// The constructor divides by the movie's channel count, so the movie must have audio; openAudio()
// checks that.
class FakeAudioSource : public AudioSampleSource {
public:
    FakeAudioSource(Movie movie, CMTimeRange range, int channels) : mMovie(std::move(movie)), mChannels(channels) {
        int64_t total = static_cast<int64_t>(mMovie.audio.size()) / mMovie.channels;
        // Converts the start to a sample frame, for example 0.5 s at 48000 Hz to 24000. Clamping
        // makes a range beyond the audio empty instead of out of bounds.
        mPosition = std::clamp<int64_t>(
            CMTimeConvertScale(range.start, mMovie.rate, kCMTimeRoundingMethod_Default).value, 0, total);
        CMTime end = CMTimeRangeGetEnd(range);
        // An end that is no ordinary number, such as that of an endless range, means up to the
        // last sample.
        mEnd = CMTIME_IS_NUMERIC(end)
                   ? std::clamp<int64_t>(CMTimeConvertScale(end, mMovie.rate, kCMTimeRoundingMethod_Default).value, 0,
                                         total)
                   : total;
    }
    long read(float* out, long maxFrames, CMTime& pts) override {
        long n = static_cast<long>(std::min<int64_t>(maxFrames, mEnd - mPosition));
        // The end of the range is reported as 0 frames, with pts left untouched.
        if (n <= 0) {
            return 0;
        }
        for (long i = 0; i < n; ++i) {
            for (int c = 0; c < mChannels; ++c) {
                // Output channels beyond the movie's own repeat its last one, so mono fills both
                // sides of a stereo buffer. With fewer outputs the extra channels are dropped, not
                // mixed in.
                int source = std::min(c, mMovie.channels - 1);
                out[i * mChannels + c] = mMovie.audio[static_cast<size_t>(mPosition + i) * mMovie.channels + source];
            }
        }
        // The time is taken before the position moves on, and counts from the start of the movie,
        // not of the range.
        pts = CMTimeMake(mPosition, mMovie.rate);
        mPosition += n;
        return n;
    }
    bool failed() const override { return false; }

private:
    Movie mMovie;
    int mChannels;
    int64_t mPosition = 0;
    int64_t mEnd = 0;
};

// Pixels already scaled to the output size, so that writing a frame is just an append under the
// lock.
class FakePrepared : public PreparedVideoFrame {
public:
    std::vector<uint8_t> bgra;
};

// As the FFmpeg muxer, it takes writes from several threads at once (a pass-through join writes audio from a worker
// while the export thread copies video packets): one lock guards the record and the settings.
class FakeMuxer : public MediaMuxer {
public:
    FakeMuxer(std::string path, int maxSide) : mPath(std::move(path)), mMaxSide(maxSide) {
        mOut.append(kMagic, sizeof kMagic);
    }
    bool addVideo(const VideoEncoderSettings& s) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mWidth = s.width;
        mHeight = s.height;
        // Taken before the sizes change, because both divisions need the original longer side.
        // With a limit of 8, 1920 × 1080 becomes 8 × 4 (4.5 rounded down); the minimum of 1 keeps
        // a very narrow frame from vanishing.
        const int longer = std::max(mWidth, mHeight);
        if (mMaxSide > 0 && longer > mMaxSide) {
            mWidth = std::max(1, mWidth * mMaxSide / longer);
            mHeight = std::max(1, mHeight * mMaxSide / longer);
        }
        mTransform = s.transform;
        return mWidth > 0 && mHeight > 0;
    }
    bool addVideoPassthrough(const std::string&, const MediaTrackInfo& source, const CGAffineTransform& t) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // The source size is taken without the side limit: copied frames keep their pixels, and
        // the size in each record has to match them.
        mWidth = source.width;
        mHeight = source.height;
        mTransform = t;
        return true;
    }
    bool addAudio(const AudioEncoderSettings& s) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mRate = s.sampleRate;
        mChannels = s.channels;
        return true;
    }
    bool begin(std::string*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // readMovie() expects the transform right after the magic, so this must run once, after
        // the video track is added and before any record.
        put(mOut, mTransform);
        return true;
    }
    std::shared_ptr<PreparedVideoFrame> prepareVideoFrame(const CVPixelBuffer& frame) override {
        int width = 0, height = 0;
        {
            // Only the size is read under the lock; the scaling runs outside it, so other threads
            // can write in the meantime.
            std::lock_guard<std::mutex> lock(mMutex);
            width = mWidth;
            height = mHeight;
        }
        // Nearest neighbour, centred crop (aspect fill).
        auto p = std::make_shared<FakePrepared>();
        p->bgra.resize(static_cast<size_t>(width) * height * 4);
        // The larger ratio fills the output, and what sticks out is cut equally on both sides. A
        // 16 × 8 frame for an 8 × 8 output has scale 1 and x0 = 4, so columns 4 to 11 are kept.
        double scale =
            std::max(static_cast<double>(width) / frame.width(), static_cast<double>(height) / frame.height());
        double x0 = (frame.width() - width / scale) / 2, y0 = (frame.height() - height / scale) / 2;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Adding 0.5 samples at the middle of each output pixel, and the minimum keeps
                // rounding from stepping past the last column.
                size_t sx = std::min<size_t>(frame.width() - 1, static_cast<size_t>(x0 + (x + 0.5) / scale));
                size_t sy = std::min<size_t>(frame.height() - 1, static_cast<size_t>(y0 + (y + 0.5) / scale));
                std::memcpy(&p->bgra[(static_cast<size_t>(y) * width + x) * 4],
                            frame.baseAddress() + sy * frame.bytesPerRow() + sx * 4, 4);
            }
        }
        return p;
    }
    bool writeVideoFrame(const std::shared_ptr<PreparedVideoFrame>& frame, CMTime pts) override {
        // A null frame, or one of another type, fails here instead of being misread.
        auto* p = dynamic_cast<FakePrepared*>(frame.get());
        if (p == nullptr) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        writeFrameLocked(p->bgra, pts);
        return true;
    }
    bool writeAudio(const AudioStreamBasicDescription& format, const uint8_t* data, long frames, CMTime pts) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // mRate stays 0 until addAudio(), so audio without a track is refused. The channel check
        // protects the subtraction of 1 below, which would wrap around at zero.
        if (mRate <= 0 || format.mFormatID != kAudioFormatLinearPCM || format.mChannelsPerFrame == 0) {
            return false;
        }
        bool isFloat = (format.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
        std::vector<float> samples(static_cast<size_t>(frames) * mChannels);
        for (long i = 0; i < frames; ++i) {
            for (int c = 0; c < mChannels; ++c) {
                // Input is interleaved, and missing channels repeat the last one, as in
                // FakeAudioSource::read().
                size_t k = static_cast<size_t>(i) * format.mChannelsPerFrame +
                           std::min<uint32_t>(c, format.mChannelsPerFrame - 1);
                // Samples not marked as float are read as 16-bit integers and scaled to -1 up to
                // just under 1: 16384 becomes 0.5.
                samples[static_cast<size_t>(i) * mChannels + c] =
                    isFloat ? reinterpret_cast<const float*>(data)[k]
                            : reinterpret_cast<const int16_t*>(data)[k] / 32768.0f;
            }
        }
        (void)pts; // samples are laid end to end
        // The order of the fields is the one readMovie() takes them in. The count is in frames, so
        // the data holds count × channels floats.
        mOut.push_back('A');
        put(mOut, static_cast<int32_t>(mRate));
        put(mOut, static_cast<int32_t>(mChannels));
        put(mOut, static_cast<int32_t>(frames));
        mOut.append(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
        return true;
    }
    bool copyVideoPackets(const std::string& path, int32_t, CMTimeRange range, CMTime at) override {
        Movie movie;
        // The file is loaded before the lock is taken, so a long read doesn't hold up a thread
        // writing audio.
        if (!readMovie(path, movie)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& f : movie.frames) {
            // Frames are chosen by their start time, so one that began before the range is left
            // out even if it is still showing, unlike in FakeVideoSource.
            if (CMTimeRangeContainsTime(range, f.pts)) {
                // Moves the frame from source time to movie time: with a range from 2 s placed at
                // 5 s, a frame at 2.5 s lands at 5.5 s.
                writeFrameLocked(f.bgra, CMTimeAdd(at, CMTimeSubtract(f.pts, range.start)));
            }
        }
        return true;
    }
    bool finish(std::string*) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // Nothing reaches the disk before this point. An existing file is replaced, and a path
        // that can't be opened makes the result false.
        std::ofstream file(mPath, std::ios::binary | std::ios::trunc);
        file.write(mOut.data(), static_cast<std::streamsize>(mOut.size()));
        return static_cast<bool>(file);
    }
    int64_t framesEncoded() const override {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }

private:
    // Appends a frame record; mMutex is held.
    void writeFrameLocked(const std::vector<uint8_t>& bgra, CMTime pts) {
        // Times are stored in units of 1/90000 s, so 1/30 s becomes 3000; times that don't fit
        // this scale are rounded.
        CMTime t = CMTimeConvertScale(pts, 90000, kCMTimeRoundingMethod_Default);
        mOut.push_back('V');
        put(mOut, static_cast<int64_t>(t.value));
        put(mOut, static_cast<int32_t>(90000));
        put(mOut, static_cast<int32_t>(mWidth));
        put(mOut, static_cast<int32_t>(mHeight));
        mOut.append(reinterpret_cast<const char*>(bgra.data()), bgra.size());
        // Copied frames count too, since copyVideoPackets() also comes through here.
        ++mFrames;
    }
    const std::string mPath;
    const int mMaxSide;
    mutable std::mutex mMutex;
    std::string mOut;
    int mWidth = 0, mHeight = 0, mRate = 0, mChannels = 0;
    CGAffineTransform mTransform;
    int64_t mFrames = 0;
};

} // namespace

std::shared_ptr<FakeMediaBackend> FakeMediaBackend::install() {
    auto backend = std::make_shared<FakeMediaBackend>();
    MediaBackend::setShared(backend);
    return backend;
}

bool FakeMediaBackend::probe(const std::string& path, MediaFileInfo& info, std::string* error) {
    Movie movie;
    if (!readMovie(path, movie)) {
        if (error != nullptr) {
            *error = "not a movie";
        }
        return false;
    }
    // Clears whatever the caller's info held, so that tracks from an earlier probe don't remain.
    info = MediaFileInfo{};
    info.formatName = "mp4";
    info.duration = kCMTimeZero;
    if (!movie.frames.empty()) {
        MediaTrackInfo t;
        // Video is track 1 and audio track 2, even if the movie has just one of them. The methods
        // that open or copy a track ignore the number.
        t.trackID = 1;
        t.mediaType = kCMMediaType_Video;
        t.codecName = "h264";
        t.width = movie.frames[0].width;
        t.height = movie.frames[0].height;
        t.timeRange = CMTimeRangeFromTimeToTime(kCMTimeZero, videoEnd(movie));
        // Frames divided by duration: 3 frames ending at 0.1 s give 30. The lower bound avoids a
        // division by zero when all the times are equal.
        t.nominalFrameRate = movie.frames.size() / std::max(CMTimeGetSeconds(t.timeRange.duration), 1e-9);
        t.preferredTransform = movie.transform;
        info.tracks.push_back(t);
        info.duration = t.timeRange.duration;
    }
    if (!movie.audio.empty()) {
        MediaTrackInfo t;
        t.trackID = 2;
        t.mediaType = kCMMediaType_Audio;
        t.codecName = "aac";
        t.audioFormat = makeLinearPCMFormat(movie.rate, static_cast<uint32_t>(movie.channels), true, 32);
        t.timeRange = CMTimeRangeMake(
            kCMTimeZero, CMTimeMake(static_cast<int64_t>(movie.audio.size()) / movie.channels, movie.rate));
        info.tracks.push_back(t);
        // The movie lasts as long as its longer track.
        info.duration = CMTimeMaximum(info.duration, t.timeRange.duration);
    }
    return true;
}

std::unique_ptr<VideoFrameSource> FakeMediaBackend::openVideo(const std::string& path, int32_t, CMTimeRange range) {
    Movie movie;
    if (!readMovie(path, movie) || movie.frames.empty()) {
        return nullptr;
    }
    return std::make_unique<FakeVideoSource>(std::move(movie), range);
}

std::unique_ptr<AudioSampleSource> FakeMediaBackend::openAudio(const std::string& path, int32_t, CMTimeRange range,
                                                               int sampleRate, int channels) {
    Movie movie;
    // A rate of 0 or less accepts the movie's own.
    if (!readMovie(path, movie) || movie.audio.empty() || (sampleRate > 0 && sampleRate != movie.rate)) {
        return nullptr; // no resampling here
    }
    return std::make_unique<FakeAudioSource>(std::move(movie), range, channels > 0 ? channels : movie.channels);
}

std::unique_ptr<MediaMuxer> FakeMediaBackend::createMuxer(const std::string& path, const std::string&, std::string*) {
    // The side limit is read once here, so changing it later doesn't affect a muxer that already
    // exists.
    return std::make_unique<FakeMuxer>(path, mMaxFrameSide.load());
}

bool FakeMediaBackend::readPackets(const std::string& path, int32_t, std::vector<MediaPacket>& packets) {
    Movie movie;
    if (!readMovie(path, movie)) {
        return false;
    }
    // All the audio becomes one packet of raw float bytes, added to what the caller's list already
    // holds. A movie without audio gives an empty packet of 0 frames, and its channel count of 0
    // is why the division is guarded.
    MediaPacket p;
    p.data.assign(reinterpret_cast<const uint8_t*>(movie.audio.data()),
                  reinterpret_cast<const uint8_t*>(movie.audio.data() + movie.audio.size()));
    p.frames = movie.channels > 0 ? static_cast<int64_t>(movie.audio.size()) / movie.channels : 0;
    packets.push_back(std::move(p));
    return true;
}

bool FakeMediaBackend::isKeyFrameAt(const std::string&, int32_t, CMTime) {
    // Each frame is stored whole and depends on no other, so a copy can start anywhere.
    return true;
}

bool FakeMediaBackend::isCompatible(const MediaFileInfo& info) const {
    return !info.tracks.empty();
}

} // namespace pf

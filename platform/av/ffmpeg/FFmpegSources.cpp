/*
 * Decodes one track of a media file within a time range, handing out pictures or interleaved float
 * samples on demand. StreamDecoder pulls packets and turns them into frames; the video source
 * picks the frames that show in the range, and the audio source resamples and trims to exact
 * sample bounds. A source has to be opened successfully before it is read, and a false or zero
 * result then means the end or a failure, told apart by failed(). Audio decoders and resamplers
 * pass from one source to the next through thread-local slots. Packets of other streams can go to
 * a handler, so one pass over a file can decode its audio and copy its video.
 */
#include "platform/av/ffmpeg/FFmpegSources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/av/ffmpeg/FFmpegInput.h"
#include "platform/av/ffmpeg/FFmpegMuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace pf {
namespace {

// An opened audio decoder kept for the next source on the same thread with the same configuration: a join opens
// one per clip, and opening one costs more than decoding a short clip.
struct KeptAudioDecoder {
    // Null while a source has borrowed the decoder, so the other fields describe something usable
    // only when this is set.
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    ::AVCodecID id = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    std::vector<uint8_t> extradata;

    // The codec, rate, channel count and setup bytes all have to agree, because a kept decoder is
    // not configured again. The size test comes first so memcmp reads equal lengths, and empty
    // extradata skips it, as the pointer may then be null.
    bool matches(const AVCodecParameters* par) const {
        return codec && par->codec_id == id && par->sample_rate == sampleRate &&
               par->ch_layout.nb_channels == channels && par->extradata_size == static_cast<int>(extradata.size()) &&
               (extradata.empty() || std::memcmp(par->extradata, extradata.data(), extradata.size()) == 0);
    }
};
// One slot per thread, so taking and returning the decoder needs no lock. It is filled by
// ~StreamDecoder and emptied by StreamDecoder::open.
thread_local KeptAudioDecoder tKeptAudioDecoder;

// What a resampler converts: decoded frames of one kind into samples at one rate and channel count.
struct ResamplerKey {
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout{};
    int outRate = 0;
    int outChannels = 0;

    ResamplerKey() = default;
    // The layout is deep-copied because a custom channel order can own memory that the frame would
    // release on its next reuse.
    ResamplerKey(const AVFrame* f, int rate, int channels)
        : inFormat(f->format), inRate(f->sample_rate), outRate(rate), outChannels(channels) {
        av_channel_layout_copy(&inLayout, &f->ch_layout);
    }
    // A plain member copy would leave two keys releasing the same layout memory, so a key can only
    // be moved.
    ResamplerKey(const ResamplerKey&) = delete;
    ResamplerKey& operator=(ResamplerKey&& other) noexcept {
        // The old layout is released before being overwritten, and the other key's is emptied
        // after the handover, so each allocation is released once.
        av_channel_layout_uninit(&inLayout);
        inFormat = other.inFormat;
        inRate = other.inRate;
        inLayout = other.inLayout;
        other.inLayout = AVChannelLayout{};
        outRate = other.outRate;
        outChannels = other.outChannels;
        return *this;
    }
    ~ResamplerKey() { av_channel_layout_uninit(&inLayout); }

    bool operator==(const ResamplerKey& other) const {
        return inFormat == other.inFormat && inRate == other.inRate && outRate == other.outRate &&
               outChannels == other.outChannels && av_channel_layout_compare(&inLayout, &other.inLayout) == 0;
    }
};

// A resampler kept for the next source on the same thread, as the decoder is: making one costs more than
// converting a short clip's samples.
struct KeptResampler {
    // Owned by the slot while set; setUpResampler nulls it when a source takes the resampler over,
    // and the key then no longer describes anything.
    SwrContext* swr = nullptr;
    ResamplerKey key;

    ~KeptResampler() { swr_free(&swr); }
};
thread_local KeptResampler tKeptResampler;

// Reads the packets of one stream and decodes them: the part both sources share.
class StreamDecoder {
public:
    StreamDecoder() = default;
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;
    ~StreamDecoder() {
        // A sound audio decoder, reset, waits for the next source.
        if (mCodec && mStream != nullptr && mStream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !mFailed) {
            // The parameters belong to mInput, which is still open here because members are
            // destroyed only after this body.
            const AVCodecParameters* par = mStream->codecpar;
            // Flushing also lifts the drained state a decoder is in after reaching the end,
            // without which it would refuse the next source's packets.
            avcodec_flush_buffers(mCodec.get());
            tKeptAudioDecoder.codec = std::move(mCodec);
            tKeptAudioDecoder.id = par->codec_id;
            tKeptAudioDecoder.sampleRate = par->sample_rate;
            tKeptAudioDecoder.channels = par->ch_layout.nb_channels;
            tKeptAudioDecoder.extradata.assign(par->extradata, par->extradata + par->extradata_size);
        }
    }

    // Packets of the file's other streams, when wanted (taken over; false stops the reading as a failure).
    using OtherPackets = std::function<bool(AVPacket* packet, const AVStream* stream)>;

    // Opens the file, checks that the track is of the wanted type, then takes a decoder from the
    // slot or opens a new one. On false the object must not be read from.
    bool open(const std::string& path, int32_t trackID, ::AVMediaType type, OtherPackets others = nullptr) {
        mOthers = std::move(others);
        mInput = openMediaInput(path, nullptr);
        if (!mInput) {
            return false;
        }
        mStream = streamForTrack(mInput.get(), trackID);
        if (mStream == nullptr || mStream->codecpar->codec_type != type) {
            return false;
        }
        if (type == AVMEDIA_TYPE_AUDIO && tKeptAudioDecoder.matches(mStream->codecpar)) {
            mCodec = std::move(tKeptAudioDecoder.codec);
            // The time base is not part of the match, so it is set again: two files with equal
            // codec settings may count their timestamps in different units.
            mCodec->pkt_timebase = mStream->time_base;
            mFrame.reset(av_frame_alloc());
            mPacket.reset(av_packet_alloc());
            return mFrame && mPacket;
        }
        const AVCodec* codec = avcodec_find_decoder(mStream->codecpar->codec_id);
        if (codec == nullptr) {
            return false;
        }
        mCodec.reset(avcodec_alloc_context3(codec));
        if (!mCodec || avcodec_parameters_to_context(mCodec.get(), mStream->codecpar) < 0) {
            return false;
        }
        mCodec->pkt_timebase = mStream->time_base;
        if (type == AVMEDIA_TYPE_VIDEO) {
            // As many threads as the cores (libavcodec decodes on one thread by default), over the slices of a
            // frame: threads that each decode a frame of their own hand out the first frame only once every one of
            // them has been fed one, so a reader opened for its first frame (a preview starting on a choice of
            // effect) would decode a frame per thread before it, and on busy cores wait for each.
            mCodec->thread_count = 0;
            mCodec->thread_type = FF_THREAD_SLICE;
        }
        if (avcodec_open2(mCodec.get(), codec, nullptr) < 0) {
            return false;
        }
        mFrame.reset(av_frame_alloc());
        mPacket.reset(av_packet_alloc());
        return mFrame && mPacket;
    }

    // Seeks to the key frame at or before t.
    void seek(CMTime t) {
        if (CMTimeCompare(t, streamStart(mStream)) <= 0) {
            return;
        }
        av_seek_frame(mInput.get(), mStream->index, streamTimeFrom(t, mStream), AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(mCodec.get());
    }

    // The next decoded frame in mFrame; false at the end or on an error (then mFailed).
    bool nextFrame() {
        while (true) {
            // The decoder is asked for output before it is given more input, since one packet can
            // yield several frames. EAGAIN means it needs another packet, which feed supplies
            // before the loop asks again.
            int rc = avcodec_receive_frame(mCodec.get(), mFrame.get());
            if (rc == 0) {
                return true;
            }
            if (rc == AVERROR_EOF) {
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                mFailed = true;
                return false;
            }
            if (mDrained) {
                return false;
            }
            if (!feed()) {
                return false;
            }
        }
    }

    // Reads the rest of the file for the other streams' packets; false when their handler failed.
    bool readOthersToEnd() {
        if (!mOthers) {
            return true;
        }
        while (!mDrained && !mFailed) {
            int rc = av_read_frame(mInput.get(), mPacket.get());
            if (rc < 0) {
                break;
            }
            if (mPacket->stream_index != mStream->index) {
                if (!mOthers(mPacket.get(), mInput->streams[mPacket->stream_index])) {
                    mFailed = true;
                }
            }
            av_packet_unref(mPacket.get());
        }
        // Nothing is left to feed after this, so a later nextFrame can only hand out what the
        // decoder already holds.
        mDrained = true;
        return !mFailed;
    }

    AVStream* stream() const { return mStream; }
    AVCodecContext* codec() const { return mCodec.get(); }
    AVFrame* frame() const { return mFrame.get(); }
    bool failed() const { return mFailed; }

private:
    // Reads until one packet of the decoder's stream has been sent or the input ends, giving
    // packets of other streams to the handler on the way. True means the decoder is worth asking
    // again, which includes the end of input.
    bool feed() {
        while (true) {
            int rc = av_read_frame(mInput.get(), mPacket.get());
            if (rc < 0) {
                mDrained = true;
                // A null packet starts draining: the decoder gives up the frames it still holds
                // back, then reports AVERROR_EOF.
                avcodec_send_packet(mCodec.get(), nullptr);
                return true;
            }
            if (mPacket->stream_index != mStream->index) {
                if (mOthers && !mOthers(mPacket.get(), mInput->streams[mPacket->stream_index])) {
                    av_packet_unref(mPacket.get());
                    mFailed = true;
                    return false;
                }
                av_packet_unref(mPacket.get());
                continue;
            }
            rc = avcodec_send_packet(mCodec.get(), mPacket.get());
            av_packet_unref(mPacket.get());
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                mFailed = true;
                return false;
            }
            if (rc == AVERROR_INVALIDDATA) {
                mFailed = true;
                return false;
            }
            return true;
        }
    }

    FormatContextPtr mInput;
    OtherPackets mOthers;
    // Borrowed from mInput and valid only as long as that is open.
    AVStream* mStream = nullptr;
    std::unique_ptr<AVCodecContext, CodecCloser> mCodec;
    std::unique_ptr<AVFrame, FrameCloser> mFrame;
    std::unique_ptr<AVPacket, PacketCloser> mPacket;
    bool mDrained = false;
    // Stays set once raised, and keeps the decoder from being passed on to another source.
    bool mFailed = false;
};

class FFmpegVideoSource : public VideoFrameSource {
public:
    bool open(const std::string& path, int32_t trackID, CMTimeRange range) {
        if (!mDecoder.open(path, trackID, AVMEDIA_TYPE_VIDEO)) {
            return false;
        }
        mRange = range;
        // The end is exclusive: a frame starting exactly on it is not handed out.
        mEnd = CMTimeMinimum(CMTimeRangeGetEnd(range), streamEnd(mDecoder.stream()));
        mDecoder.seek(range.start);
        return true;
    }

    // Converts to BGRA here rather than in nextFrame, so callers of nextDecoded don't pay for it.
    bool next(CVPixelBufferRef& frame, CMTime& pts) override {
        FramePtr decoded;
        if (!nextFrame(decoded, pts)) {
            return false;
        }
        frame = reusableBuffer(decoded->width, decoded->height);
        if (!frame || !mConverter.convert(decoded.get(), *frame)) {
            frame.reset();
            mFailed = true;
            return false;
        }
        return true;
    }

    bool nextDecoded(std::shared_ptr<DecodedVideoFrame>& frame, CMTime& pts) override {
        FramePtr decoded;
        if (!nextFrame(decoded, pts)) {
            return false;
        }
        auto out = std::make_shared<FFmpegDecodedFrame>();
        out->frame = std::move(decoded);
        frame = std::move(out);
        return true;
    }

    bool failed() const override { return mFailed || mDecoder.failed(); }

private:
    using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

    // The next decoded picture within the range (a reference to the decoder's frame), converted only once handed out.
    bool nextFrame(FramePtr& frame, CMTime& pts) {
        while (true) {
            // Set only when the previous call handed out the frame before the range's start, so it
            // goes out before the decoder is asked again.
            if (mHeld) {
                // A frame showing at the range's start, followed by one past it.
                frame = std::move(mHeld);
                pts = mHeldPts;
                return true;
            }
            if (!mDecoder.nextFrame()) {
                return false;
            }
            AVFrame* f = mDecoder.frame();
            int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            CMTime t = timeFromStream(ts, mDecoder.stream());
            if (!CMTIME_IS_NUMERIC(t)) {
                continue;
            }
            // Frames come in presentation order, so the first one at or past the end finishes the
            // reading.
            if (CMTimeCompare(t, mEnd) >= 0) {
                return false;
            }
            const bool sized = f->width > 0 && f->height > 0;
            if (CMTimeCompare(t, mRange.start) < 0) {
                // Only the latest frame before the start is kept, as it may still be showing when
                // the range begins. The clone takes its own reference, because the decoder's frame
                // is reused on the next call.
                mBefore.reset(sized ? av_frame_clone(f) : nullptr);
                mBeforePts = t;
                continue;
            }
            FramePtr current(sized ? av_frame_clone(f) : nullptr);
            if (!current) {
                mFailed = true;
                return false;
            }
            // With frames at 0, 40 and 80 ms and a range from 50 ms, the 40 ms frame is on screen
            // at the start. It goes out first with its own time, 40 ms, which lies before the
            // range, and the 80 ms frame is held for the next call. With a range from exactly 80
            // ms the earlier frame is dropped and the 80 ms one goes out directly.
            if (mBefore && CMTimeCompare(t, mRange.start) > 0) {
                frame = std::move(mBefore);
                pts = mBeforePts;
                mHeld = std::move(current);
                mHeldPts = t;
                return true;
            }
            mBefore.reset();
            frame = std::move(current);
            pts = t;
            return true;
        }
    }

    // A picture for the next frame: one of the last few handed out that nobody holds any more (each is fully
    // overwritten), else a new one. A decoder goes through a few hundred 720p pictures a clip; each new one costs
    // its clearing and page faults.
    CVPixelBufferRef reusableBuffer(int width, int height) {
        for (auto& kept : mKept) {
            // A use count of one means only this array still refers to the picture. One that is
            // locked, hooked, backed by an IOSurface or of another size is passed over.
            if (kept && kept.use_count() == 1 && !kept->hasLockHook() && !kept->isIOSurfaceBacked() &&
                kept->lockCount() == 0 && kept->width() == static_cast<size_t>(width) &&
                kept->height() == static_cast<size_t>(height)) {
                return kept;
            }
        }
        CVPixelBufferRef out;
        if (CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, nullptr, &out) != kCVReturnSuccess) {
            return nullptr;
        }
        // The slots are replaced in turn, 0, 1, 2, 3 and then 0 again. A replaced picture lives on
        // for whoever still holds it.
        mKept[mNextKept] = out;
        mNextKept = (mNextKept + 1) % mKept.size();
        return out;
    }

    StreamDecoder mDecoder;
    CMTimeRange mRange = kCMTimeRangeInvalid;
    CMTime mEnd = kCMTimeInvalid;
    BGRAConverter mConverter;
    std::array<CVPixelBufferRef, 4> mKept;
    size_t mNextKept = 0;
    FramePtr mBefore;
    CMTime mBeforePts = kCMTimeInvalid;
    FramePtr mHeld;
    CMTime mHeldPts = kCMTimeInvalid;
    bool mFailed = false;
};

class FFmpegAudioSource : public AudioSampleSource {
public:
    // A rate or channel count of zero or less means the decoder's own. The range becomes sample
    // positions at the output rate: 1.5 s to 2 s at 44100 Hz is 66150 up to but not including
    // 88200, or 22050 frames.
    bool open(const std::string& path, int32_t trackID, CMTimeRange range, int sampleRate, int channels,
              StreamDecoder::OtherPackets others = nullptr) {
        if (!mDecoder.open(path, trackID, AVMEDIA_TYPE_AUDIO, std::move(others))) {
            return false;
        }
        AVCodecContext* c = mDecoder.codec();
        mRate = sampleRate > 0 ? sampleRate : c->sample_rate;
        mChannels = channels > 0 ? channels : c->ch_layout.nb_channels;
        if (mRate <= 0 || mChannels <= 0 || mChannels > 8) {
            return false;
        }
        CMTime end = CMTimeMinimum(CMTimeRangeGetEnd(range), streamEnd(mDecoder.stream()));
        CMTime start = CMTimeMaximum(range.start, kCMTimeZero);
        mStartSample = CMTimeConvertScale(start, mRate, kCMTimeRoundingMethod_Default).value;
        mEndSample = CMTimeConvertScale(end, mRate, kCMTimeRoundingMethod_Default).value;
        mDecoder.seek(start);
        return true;
    }

    // Passes the resampler and its key to the slot together, freeing the one kept there before.
    // After a failure it is freed instead. The decoder goes to its own slot afterwards, when
    // mDecoder is destroyed.
    ~FFmpegAudioSource() override {
        if (mSwr != nullptr && !failed()) {
            swr_free(&tKeptResampler.swr);
            tKeptResampler.swr = mSwr;
            tKeptResampler.key = std::move(mSwrKey);
            return;
        }
        swr_free(&mSwr);
    }

    // Returns up to maxFrames interleaved frames, often fewer, as it decodes only when nothing is
    // pending. Zero without failed() is the end.
    long read(float* out, long maxFrames, CMTime& pts) override {
        // One decode may add nothing, for example when its samples all lie before the range's
        // start, so it repeats until something is pending or the end is reached.
        while (mPending.size() / mChannels == 0 && !mEnded) {
            decodeMore();
        }
        long available = static_cast<long>(mPending.size() / mChannels);
        long frames = std::min(available, maxFrames);
        if (frames <= 0) {
            // The audio is finished, but packets of other streams may remain in the file, and
            // their handler has to see them before the end is reported.
            if (!mDecoder.readOthersToEnd()) {
                mFailed = true;
            }
            return 0;
        }
        std::memcpy(out, mPending.data(), frames * mChannels * sizeof(float));
        mPending.erase(mPending.begin(), mPending.begin() + frames * mChannels);
        pts = CMTimeMake(mPendingStart, mRate);
        // Times are counted in samples rather than taken from packets: after 1024 frames from
        // 66150, the next block starts at 67174.
        mPendingStart += frames;
        return frames;
    }

    bool failed() const override { return mFailed || mDecoder.failed(); }

private:
    // The first decoded frame decides the input format, so this runs from decodeMore rather than
    // from open. Later calls return at once.
    bool setUpResampler(const AVFrame* f) {
        if (mSwr != nullptr) {
            return true;
        }
        mSwrKey = ResamplerKey(f, mRate, mChannels);
        if (tKeptResampler.swr != nullptr && tKeptResampler.key == mSwrKey) {
            // Initialised again, so nothing of the last source's samples stays in it.
            mSwr = tKeptResampler.swr;
            // Emptying the slot makes this source the sole owner, so the resampler can't be freed
            // twice.
            tKeptResampler.swr = nullptr;
            if (swr_init(mSwr) < 0) {
                swr_free(&mSwr);
                return false;
            }
            return true;
        }
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, mChannels);
        // A copy first frees what the layout copied into held: it starts empty.
        AVChannelLayout inLayout{};
        av_channel_layout_copy(&inLayout, &f->ch_layout);
        int rc = swr_alloc_set_opts2(&mSwr, &outLayout, AV_SAMPLE_FMT_FLT, mRate, &inLayout,
                                     static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&inLayout);
        if (rc < 0 || swr_init(mSwr) < 0) {
            swr_free(&mSwr);
            return false;
        }
        return true;
    }

    // Appends converted samples at output position `position`, keeping only [mStartSample, mEndSample).
    void accept(const float* samples, long frames, int64_t position) {
        if (!mPositionKnown) {
            mPosition = position;
            mPositionKnown = true;
        }
        int64_t first = mPosition;
        mPosition += frames;
        int64_t from = std::max<int64_t>(first, mStartSample);
        int64_t to = std::min<int64_t>(first + frames, mEndSample);
        if (to <= from) {
            // A block without overlap lies either before the start, where decoding has to go on,
            // or past the end, where it can stop.
            if (first >= mEndSample) {
                mEnded = true;
            }
            return;
        }
        // Samples added to a non-empty buffer follow on from those in it, so the start changes
        // only when it was empty.
        if (mPending.empty()) {
            mPendingStart = from;
        }
        mPending.insert(mPending.end(), samples + (from - first) * mChannels, samples + (to - first) * mChannels);
        if (to >= mEndSample) {
            mEnded = true;
        }
    }

    // A null frame flushes the samples the resampler still holds back.
    void convertAndAccept(const AVFrame* f, int64_t position) {
        // An upper bound that includes samples held from earlier calls; swr_convert returns the
        // real count, and only that many are accepted.
        int maxOut = swr_get_out_samples(mSwr, f ? f->nb_samples : 0);
        if (maxOut <= 0) {
            return;
        }
        std::vector<float> converted(static_cast<size_t>(maxOut) * mChannels);
        // The output format is packed float, so all channels share a single plane.
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(converted.data())};
        int got = swr_convert(mSwr, dst, maxOut, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
        if (got > 0) {
            accept(converted.data(), got, position);
        }
    }

    void decodeMore() {
        if (!mDecoder.nextFrame()) {
            // The decoder has no more frames, but a rate conversion can still hold a short tail.
            // It continues at mPosition and is fetched once.
            if (mSwr != nullptr && !mFlushed) {
                mFlushed = true;
                convertAndAccept(nullptr, mPosition);
            }
            mEnded = true;
            return;
        }
        AVFrame* f = mDecoder.frame();
        if (!setUpResampler(f)) {
            mFailed = true;
            mEnded = true;
            return;
        }
        int64_t position = mPosition;
        // Timestamps are consulted only until the position is known, and a first frame without one
        // counts as time zero.
        if (!mPositionKnown) {
            int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
            CMTime t = timeFromStream(ts == AV_NOPTS_VALUE ? 0 : ts, mDecoder.stream());
            position = CMTimeConvertScale(t, mRate, kCMTimeRoundingMethod_Default).value;
        }
        convertAndAccept(f, position);
    }

    StreamDecoder mDecoder;
    SwrContext* mSwr = nullptr;
    ResamplerKey mSwrKey;
    int mRate = 0;
    int mChannels = 0;
    int64_t mStartSample = 0;
    int64_t mEndSample = 0;
    int64_t mPosition = 0;
    bool mPositionKnown = false;
    std::vector<float> mPending;
    // Output position of the first frame in mPending, on the same scale as mStartSample.
    int64_t mPendingStart = 0;
    bool mEnded = false;
    bool mFlushed = false;
    bool mFailed = false;
};

} // namespace

// The video is copied as a side effect of reading: packets reach the muxer from within read(), so
// the source has to be read until it returns zero for the copy to be complete. The muxer is held
// by reference and must outlive the source.
std::unique_ptr<AudioSampleSource> openFFmpegAudioCopyingVideo(const std::string& path, int32_t audioTrackID,
                                                               int32_t videoTrackID, CMTimeRange range, int sampleRate,
                                                               int channels, MediaMuxer& muxer,
                                                               CMTime destinationStart) {
    auto source = std::make_unique<FFmpegAudioSource>();
    bool pastEnd = false;
    // The lambda is mutable with its own pastEnd, kept between packets in the std::function that
    // the decoder stores.
    auto copy = [&muxer, range, destinationStart, videoTrackID, pastEnd](AVPacket* packet,
                                                                         const AVStream* stream) mutable {
        // Track IDs are one above stream indexes, so track 1 is stream 0. Returning true for an
        // unwanted packet lets the reading go on.
        if (pastEnd || stream->index != videoTrackID - 1) {
            return true;
        }
        // copyVideoPacket takes over the packet it is given, while the decoder still releases its
        // own after the handler returns, so it gets a separate reference.
        AVPacket* owned = av_packet_clone(packet);
        if (owned == nullptr) {
            return false;
        }
        PacketCopy copied = copyVideoPacket(muxer, owned, stream, range, destinationStart);
        av_packet_free(&owned);
        pastEnd = copied == PacketCopy::PastEnd;
        // A skipped packet or one past the end is a normal outcome; only a failed copy stops the
        // reading and makes the source report failure.
        return copied != PacketCopy::Failed;
    };
    if (!source->open(path, audioTrackID, range, sampleRate, channels, copy)) {
        return nullptr;
    }
    return source;
}

std::unique_ptr<VideoFrameSource> openFFmpegVideo(const std::string& path, int32_t trackID, CMTimeRange range) {
    auto source = std::make_unique<FFmpegVideoSource>();
    if (!source->open(path, trackID, range)) {
        return nullptr;
    }
    return source;
}

std::unique_ptr<AudioSampleSource> openFFmpegAudio(const std::string& path, int32_t trackID, CMTimeRange range,
                                                   int sampleRate, int channels) {
    auto source = std::make_unique<FFmpegAudioSource>();
    if (!source->open(path, trackID, range, sampleRate, channels)) {
        return nullptr;
    }
    return source;
}

} // namespace pf

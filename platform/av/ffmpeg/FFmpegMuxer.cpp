/*
 * Writes a mov or mp4 file with at most one video and one audio stream, each either encoded here
 * (H.264 through libx264, AAC) or copied packet by packet from source files. The order of calls is
 * create, the add functions, begin, which writes the header, then frames, samples or packets, and
 * finish, which flushes what is pending and writes the trailer. Encoded video goes from a BGRA or
 * decoded picture to a pooled YUV frame, the encoder and a one-packet hold that supplies
 * durations; encoded audio goes through a resampler and a FIFO that cuts it into encoder frames.
 * Copied packets get new times on the output's time line and pass through similar holds. Separate
 * mutexes guard the output file, the converter with its frame pool, and the copy pool, so video
 * and audio can come from different threads.
 */
#include "platform/av/ffmpeg/FFmpegMuxer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/av/core/AVVideoComposition.h"
#include "platform/av/ffmpeg/FFmpegInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pf {
namespace {

// Movie time scale: a multiple of 90,000 and 44,100, so edit lists keep durations exact.
constexpr int kMovieTimescale = 4410000;
// Ticks per second of the video times here, whole for common rates: a frame lasts 3000 ticks at 30
// frames a second, 3600 at 25 and 3750 at 24.
constexpr int kVideoTimescale = 90000;
// The encoder takes one or two channels.
constexpr size_t kMaxAudioChannels = 2;

using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

std::string errorText(int rc) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return text;
}

using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

// The part of a source picture that fills the output: centred crop (fill), whole (resize), or whole into a centred
// box of the output (fit).
struct Placement {
    // The source rectangle is in source pixels, the destination one in luma pixels of the output.
    // The output's sides are even and place() keeps a fitted box even, so the destination values
    // can be halved exactly for the chroma planes.
    int srcX = 0, srcY = 0, srcW = 0, srcH = 0;
    int dstX = 0, dstY = 0, dstW = 0, dstH = 0;
};

// A frame for the encoder: converted already, or a copy of the source's shown part, converted when written.
class FFmpegPreparedFrame : public PreparedVideoFrame {
public:
    // Empty while the picture exists only as a copy; writeVideoFrame then converts the copy into
    // it and lets the copy go.
    FramePtr frame;
    AVBufferRef* copy = nullptr; // BGRA rows of copyPlacement's source part, copyStride bytes apart
    int copyStride = 0;
    Placement copyPlacement;

    // A frame dropped without being written gives its copy back to the pool here; after a write
    // the pointer is null already and this does nothing.
    ~FFmpegPreparedFrame() override { av_buffer_unref(&copy); }
};

// Maps a w by h source onto a W by H output, both with positive sides. Without one of the two
// aspect modes the whole source is stretched over the whole output, which is what the initial
// value says.
Placement place(int w, int h, int W, int H, VideoScalingMode mode) {
    Placement p{0, 0, w, h, 0, 0, W, H};
    if (mode == VideoScalingMode::ResizeAspectFill) {
        // The larger ratio covers the output, and the source is cropped to what stays visible.
        // 1920x1080 into 1080x1080: the ratios are 0.5625 and 1, so the scale is 1, the crop
        // 1080x1080 and srcX (1920 - 1080) / 2 = 420. The min keeps rounding from reaching past
        // the source.
        double scale = std::max(static_cast<double>(W) / w, static_cast<double>(H) / h);
        p.srcW = std::min(w, static_cast<int>(std::lround(W / scale)));
        p.srcH = std::min(h, static_cast<int>(std::lround(H / scale)));
        p.srcX = (w - p.srcW) / 2;
        p.srcY = (h - p.srcH) / 2;
    } else if (mode == VideoScalingMode::ResizeAspect) {
        // The smaller ratio keeps the whole source in view. 1920x1080 into 720x720: the scale is
        // 0.375, the height 405 is cut to the even 404, and dstY is (720 - 404) / 2 = 158. Sizes
        // and offsets are made even because a chroma sample covers two luma pixels each way.
        double scale = std::min(static_cast<double>(W) / w, static_cast<double>(H) / h);
        p.dstW = std::min(W, static_cast<int>(std::lround(w * scale)) & ~1);
        p.dstH = std::min(H, static_cast<int>(std::lround(h * scale)) & ~1);
        p.dstX = ((W - p.dstW) / 2) & ~1;
        p.dstY = ((H - p.dstH) / 2) & ~1;
    }
    return p;
}

// The state decides which calls are accepted: mVideo and mAudio exist when a stream is encoded,
// mPassthrough and mAudioPassthrough are set when it is copied, and each kind of write checks for
// its own along with mHeaderWritten. A stream can be added once, one way or the other.
class FFmpegMuxer : public MediaMuxer {
public:
    ~FFmpegMuxer() override {
        if (mOutput) {
            // A muxer dropped after begin() but before finish() still gets its trailer, without
            // which an mp4 or mov file has no index. The FIFO, the encoders and the held packets
            // are not flushed on this path; finish() does that.
            if (mHeaderWritten && !mFinished) {
                av_write_trailer(mOutput);
            }
            // Formats flagged AVFMT_NOFILE do their own input and output and have no file to
            // close. avio_closep nulls the pointer, so after finish() has closed the file this is
            // a no-op.
            if (!(mOutput->oformat->flags & AVFMT_NOFILE)) {
                avio_closep(&mOutput->pb);
            }
            avformat_free_context(mOutput);
        }
        sws_freeContext(mSws);
        av_buffer_pool_uninit(&mFramePool); // frequently still held by prepared frames: freed with the last
        av_buffer_pool_uninit(&mCopyPool);
        swr_free(&mSwr);
        if (mFifo != nullptr) {
            av_audio_fifo_free(mFifo);
        }
        av_channel_layout_uninit(&mSwrInLayout);
    }

    // Sets up the output context for the container and remembers the path; the file itself is
    // opened in begin(), so a muxer that gets no further leaves nothing on disk.
    bool create(const std::string& path, const std::string& fileType, std::string* error) {
        // Any type but QuickTime's is written as mp4.
        const char* format = fileType == "com.apple.quicktime-movie" ? "mov" : "mp4";
        int rc = avformat_alloc_output_context2(&mOutput, nullptr, format, path.c_str());
        if (rc < 0 || mOutput == nullptr) {
            if (error != nullptr) {
                *error = errorText(rc);
            }
            return false;
        }
        mPath = path;
        return true;
    }

    // Opens the encoder first and adds the stream afterwards, because the stream's parameters are
    // read from the opened encoder. Fails when a video stream exists already, copied or encoded.
    bool addVideo(const VideoEncoderSettings& settings) override {
        if (mVideoStream != nullptr || settings.width <= 0 || settings.height <= 0) {
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            return false;
        }
        mVideoSettings = settings;
        // 4:2:0 chroma has half the luma's size each way, so an odd side loses a pixel: 721
        // becomes 720. From here on the rounded size in mVideoSettings counts, not the one asked
        // for.
        mVideoSettings.width &= ~1;
        mVideoSettings.height &= ~1;
        mVideo.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = mVideo.get();
        c->width = mVideoSettings.width;
        c->height = mVideoSettings.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = AVRational{1, kVideoTimescale};
        // The rate, 30 when none is given, guides the encoder; the real frame times are the ones
        // writeVideoFrame sets in ticks of the time base.
        double fps = settings.frameRate > 0 ? settings.frameRate : 30;
        c->framerate = av_d2q(fps, 100000);
        if (settings.averageBitRate > 0) {
            c->bit_rate = settings.averageBitRate;
        }
        c->gop_size = settings.maxKeyFrameInterval > 0 ? settings.maxKeyFrameInterval : 250;
        // No B-frames, which the baseline profile set below does not have anyway: packets leave
        // the encoder in display order, so the steps between their decoding times, which
        // queueVideoPacket turns into durations, are the frames' display lengths.
        c->max_b_frames = 0;
        c->level = 41;
        // BT.601 limited range. newFrameLocked tags its frames the same way, drawPlanes computes
        // the background for it, and hasEncoderColours tests decoded pictures against it, so a
        // change here has to reach all of them.
        c->color_primaries = AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        c->colorspace = AVCOL_SPC_SMPTE170M;
        c->color_range = AVCOL_RANGE_MPEG;
        av_opt_set(c->priv_data, "profile", "baseline", 0);
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        // mp4 and mov keep the codec's parameter sets in the stream's description and not in the
        // packets. The flag must be set before the encoder is opened, for it to put them in its
        // extradata.
        if (mOutput->oformat->flags & AVFMT_GLOBALHEADER) {
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(c, codec, nullptr) < 0) {
            mVideo.reset();
            return false;
        }
        mVideoStream = avformat_new_stream(mOutput, nullptr);
        if (mVideoStream == nullptr || avcodec_parameters_from_context(mVideoStream->codecpar, c) < 0) {
            return false;
        }
        // A wish only: avformat_write_header may choose another time base, which is why packets
        // are rescaled to the stream's just before they are written.
        mVideoStream->time_base = c->time_base;
        setDisplayMatrix(settings.transform);
        return true;
    }

    // Takes the codec parameters of a source track, so the packets copied later have to fit that
    // description. mVideo stays null, which makes the calls that prepare, draw or write frames
    // refuse.
    bool addVideoPassthrough(const std::string& sourcePath, const MediaTrackInfo& source,
                             const CGAffineTransform& transform) override {
        if (mVideoStream != nullptr) {
            return false;
        }
        auto input = openMediaInput(sourcePath, nullptr);
        // A source that cannot be opened gives a null context, for which streamForTrack returns
        // null too, so this one check covers both failures. The input closes on return; what is
        // needed from it has been copied.
        AVStream* in = streamForTrack(input.get(), source.trackID);
        if (in == nullptr) {
            return false;
        }
        mVideoStream = avformat_new_stream(mOutput, nullptr);
        if (mVideoStream == nullptr || avcodec_parameters_copy(mVideoStream->codecpar, in->codecpar) < 0) {
            return false;
        }
        // Zero lets the output's muxer choose the tag: the source's belongs to the source's
        // container and may not be allowed in this one.
        mVideoStream->codecpar->codec_tag = 0;
        mVideoStream->time_base = AVRational{1, kVideoTimescale};
        mPassthrough = true;
        setDisplayMatrix(transform);
        return true;
    }

    // Opens an AAC encoder for one or two channels that takes planar float samples, the format the
    // resampler and the FIFO are set up for as well. The time base is one sample, so the encoder's
    // timestamps are plain sample counts.
    bool addAudio(const AudioEncoderSettings& settings) override {
        if (mAudioStream != nullptr || settings.sampleRate <= 0 || settings.channels <= 0 || settings.channels > 2) {
            return false;
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (codec == nullptr) {
            return false;
        }
        mAudio.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = mAudio.get();
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = settings.sampleRate;
        av_channel_layout_default(&c->ch_layout, settings.channels);
        c->bit_rate = settings.bitRate > 0 ? settings.bitRate : 64000;
        c->time_base = AVRational{1, settings.sampleRate};
        // The fast coder: the default two-loop search costs several times as much for no audible gain here.
        av_opt_set(c->priv_data, "aac_coder", "fast", 0);
        if (mOutput->oformat->flags & AVFMT_GLOBALHEADER) {
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(c, codec, nullptr) < 0) {
            mAudio.reset();
            return false;
        }
        mAudioStream = avformat_new_stream(mOutput, nullptr);
        if (mAudioStream == nullptr || avcodec_parameters_from_context(mAudioStream->codecpar, c) < 0) {
            return false;
        }
        mAudioStream->time_base = c->time_base;
        // Room for four encoder frames to begin with; the FIFO grows by itself when a longer
        // buffer is written.
        mFifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, c->frame_size * 4);
        return mFifo != nullptr;
    }

    // Accepts a source whose format makeSilentPacket can reproduce, as copied audio needs silent
    // packets for its gaps and its end.
    bool addAudioPassthrough(const std::string& sourcePath, const MediaTrackInfo& source) override {
        if (mAudioStream != nullptr) {
            return false;
        }
        auto input = openMediaInput(sourcePath, nullptr);
        AVStream* in = streamForTrack(input.get(), source.trackID);
        if (in == nullptr || in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || in->codecpar->sample_rate <= 0) {
            return false;
        }
        int frameSize = 0;
        // Made before the stream is added, so that a refused source leaves the output without a
        // half-described audio stream.
        PacketPtr silence = makeSilentPacket(in->codecpar, frameSize);
        if (!silence) {
            return false;
        }
        mAudioStream = avformat_new_stream(mOutput, nullptr);
        if (mAudioStream == nullptr || avcodec_parameters_copy(mAudioStream->codecpar, in->codecpar) < 0) {
            return false;
        }
        mAudioStream->codecpar->codec_tag = 0;
        mAudioRate = in->codecpar->sample_rate;
        // Counted in samples, as the copied packets' cursor is; queueCopiedAudio still rescales,
        // since the header may settle on another time base.
        mAudioStream->time_base = AVRational{1, mAudioRate};
        mAudioFrameSize = frameSize;
        mSilence = std::move(silence);
        mAudioPassthrough = true;
        return true;
    }

    // Opens the file and writes the header, after which the set of streams is fixed. Needs one
    // stream at least, and has to succeed before any frame, sample or packet is accepted.
    bool begin(std::string* error) override {
        if (mVideoStream == nullptr && mAudioStream == nullptr) {
            if (error != nullptr) {
                *error = "no streams";
            }
            return false;
        }
        if (!(mOutput->oformat->flags & AVFMT_NOFILE)) {
            int rc = avio_open(&mOutput->pb, mPath.c_str(), AVIO_FLAG_WRITE);
            if (rc < 0) {
                if (error != nullptr) {
                    *error = errorText(rc);
                }
                return false;
            }
        }
        AVDictionary* options = nullptr;
        // 4,410,000 is 49 times 90,000 and 100 times 44,100, so one video tick and one sample at
        // 44.1 kHz are both a whole number of movie ticks.
        av_dict_set_int(&options, "movie_timescale", kMovieTimescale, 0);
        int rc = avformat_write_header(mOutput, &options);
        av_dict_free(&options);
        if (rc < 0) {
            if (error != nullptr) {
                *error = errorText(rc);
            }
            return false;
        }
        // Set as soon as the header is out, before the packets are allocated, so the destructor
        // writes the trailer even when this call fails below.
        mHeaderWritten = true;
        mPacket.reset(av_packet_alloc());
        mAudioPacket.reset(av_packet_alloc());
        return mPacket && mAudioPacket;
    }

    // Converts at once on the caller's thread, so that writeVideoFrame has only the encoding left.
    // Null for pictures other than BGRA and when no video is being encoded.
    std::shared_ptr<PreparedVideoFrame> prepareVideoFrame(const CVPixelBuffer& source) override {
        if (!mVideo || source.pixelFormatType() != kCVPixelFormatType_32BGRA) {
            return nullptr;
        }
        Placement p = place(static_cast<int>(source.width()), static_cast<int>(source.height()), mVideoSettings.width,
                            mVideoSettings.height, mVideoSettings.scalingMode);
        auto prepared = std::make_shared<FFmpegPreparedFrame>();
        // The frame holds its own pixels, so the source may be reused as soon as this returns.
        prepared->frame = convert(source.baseAddress(), static_cast<int>(source.bytesPerRow()), p);
        return prepared->frame ? prepared : nullptr;
    }

    // The cheap counterpart of prepareVideoFrame for a caller that must not wait: it copies the
    // bytes that will be shown and leaves the conversion to writeVideoFrame.
    std::shared_ptr<PreparedVideoFrame> copyVideoFrame(const CVPixelBuffer& source) override {
        if (!mVideo || source.pixelFormatType() != kCVPixelFormatType_32BGRA) {
            return nullptr;
        }
        Placement p = place(static_cast<int>(source.width()), static_cast<int>(source.height()), mVideoSettings.width,
                            mVideoSettings.height, mVideoSettings.scalingMode);
        // The copy's rows are packed, with just the shown pixels. 1920x1080 filling a 1080x1080
        // output takes rows of 4320 bytes, 4,665,600 in all, against 8,294,400 for the whole
        // picture.
        const int stride = p.srcW * 4;
        const size_t bytes = static_cast<size_t>(stride) * p.srcH;
        if (bytes == 0) {
            return nullptr;
        }
        auto prepared = std::make_shared<FFmpegPreparedFrame>();
        {
            // Copies come from a pool too: a fresh allocation of this size is a mapping of its own, page faults and
            // all, on the appending thread. Its own lock: the converter's is held while the encoder's thread converts.
            std::lock_guard<std::mutex> lock(mCopyMutex);
            // A pool hands out buffers of one size, so another picture size or crop replaces it.
            if (mCopyPool == nullptr || mCopyBytes != bytes) {
                av_buffer_pool_uninit(&mCopyPool); // buffers still held are freed with their frames
                mCopyPool = av_buffer_pool_init(bytes, nullptr);
                mCopyBytes = bytes;
            }
            prepared->copy = mCopyPool != nullptr ? av_buffer_pool_get(mCopyPool) : nullptr;
        }
        if (prepared->copy == nullptr) {
            return nullptr;
        }
        // The first shown pixel: srcY whole rows down and srcX pixels of four bytes across.
        const uint8_t* from =
            source.baseAddress() + static_cast<size_t>(p.srcY) * source.bytesPerRow() + static_cast<size_t>(p.srcX) * 4;
        // Equal strides mean full-width rows without padding, so the rows lie back to back in both
        // and one copy does; otherwise each row is copied from its own place.
        if (static_cast<size_t>(stride) == source.bytesPerRow()) {
            std::memcpy(prepared->copy->data, from, bytes);
        } else {
            for (int y = 0; y < p.srcH; ++y) {
                std::memcpy(prepared->copy->data + static_cast<size_t>(y) * stride,
                            from + static_cast<size_t>(y) * source.bytesPerRow(), static_cast<size_t>(stride));
            }
        }
        prepared->copyStride = stride;
        prepared->copyPlacement = p;
        // The copy begins at the shown part. With the old offsets kept, convert() would skip into
        // it a second time and read past its end.
        prepared->copyPlacement.srcX = 0;
        prepared->copyPlacement.srcY = 0;
        return prepared;
    }

    // Draws a decoded picture over a background of the canvas's size and returns it ready for the
    // encoder; a null picture gives the background alone. It takes the short way in YUV planes
    // when nothing needs converting or scaling to the output, and otherwise goes through BGRA.
    std::shared_ptr<PreparedVideoFrame> drawVideoFrame(const DecodedVideoFrame* picture,
                                                       const CGAffineTransform& transform, float opacity,
                                                       uint32_t background, int canvasWidth,
                                                       int canvasHeight) override {
        const AVFrame* source = nullptr;
        if (picture != nullptr) {
            // Pictures of another backend hold no AVFrame, and are refused instead of being taken
            // for an empty picture.
            const auto* decoded = dynamic_cast<const FFmpegDecodedFrame*>(picture);
            if (decoded == nullptr || !decoded->frame) {
                return nullptr;
            }
            source = decoded->frame.get();
        }
        if (!mVideo || canvasWidth <= 0 || canvasHeight <= 0) {
            return nullptr;
        }
        auto prepared = std::make_shared<FFmpegPreparedFrame>();
        // The planes can be used when the canvas is exactly the encoder's size and the picture, if
        // there is one, is opaque and in the encoder's colours. drawPlanes takes no opacity, which
        // is why a translucent picture cannot go that way.
        if (canvasWidth == mVideoSettings.width && canvasHeight == mVideoSettings.height &&
            (source == nullptr || (opacity >= 1.0f && hasEncoderColours(source)))) {
            // The picture's planes drawn straight into the encoder's, which are in the same colours.
            prepared->frame = drawPlanes(source, transform, background);
        } else {
            // Other colours, a translucent picture or another size: on a BGRA canvas, as the caller would draw it.
            if (!mCanvas || mCanvas->width() != static_cast<size_t>(canvasWidth) ||
                mCanvas->height() != static_cast<size_t>(canvasHeight)) {
                CVPixelBufferCreate(nullptr, canvasWidth, canvasHeight, kCVPixelFormatType_32BGRA, nullptr, &mCanvas);
                if (!mCanvas) {
                    return nullptr;
                }
            }
            // Every pixel is written, so nothing of the frame drawn before on this kept canvas
            // shows through. The background 0xFF112233 becomes the bytes 33 22 11 FF; the alpha
            // byte is 255 whatever the background's is.
            uint8_t* pixels = mCanvas->baseAddress();
            for (size_t i = 0; i < mCanvas->dataSize(); i += 4) {
                pixels[i] = background & 0xff;
                pixels[i + 1] = (background >> 8) & 0xff;
                pixels[i + 2] = (background >> 16) & 0xff;
                pixels[i + 3] = 255;
            }
            if (source != nullptr) {
                // The BGRA picture is kept from frame to frame and made anew when the source's
                // size changes, as the converter requires a target of exactly the frame's size.
                if (!mPicture || mPicture->width() != static_cast<size_t>(source->width) ||
                    mPicture->height() != static_cast<size_t>(source->height)) {
                    mPicture.reset();
                    CVPixelBufferCreate(nullptr, source->width, source->height, kCVPixelFormatType_32BGRA, nullptr,
                                        &mPicture);
                }
                if (!mPicture || !mConverter.convert(source, *mPicture)) {
                    return nullptr;
                }
                renderTransformed(*mPicture, transform, *mCanvas, opacity);
            }
            // The finished canvas is now treated like any BGRA source: cropped, stretched or
            // fitted to the output by the scaling mode.
            Placement p = place(canvasWidth, canvasHeight, mVideoSettings.width, mVideoSettings.height,
                                mVideoSettings.scalingMode);
            prepared->frame = convert(mCanvas->baseAddress(), static_cast<int>(mCanvas->bytesPerRow()), p);
        }
        return prepared->frame ? prepared : nullptr;
    }

    // Encodes one prepared frame at the given time and passes on whatever packets the encoder has
    // ready. Needs begin() and an encoded video stream; frames prepared by another backend are
    // refused.
    bool writeVideoFrame(const std::shared_ptr<PreparedVideoFrame>& frame, CMTime pts) override {
        auto* prepared = dynamic_cast<FFmpegPreparedFrame*>(frame.get());
        if (prepared == nullptr || !mVideo || !mHeaderWritten) {
            return false;
        }
        if (!prepared->frame && prepared->copy != nullptr) {
            prepared->frame = convert(prepared->copy->data, prepared->copyStride, prepared->copyPlacement);
            // Given back before encoding, so the pool can hand the buffer to the next
            // copyVideoFrame.
            av_buffer_unref(&prepared->copy);
        }
        if (!prepared->frame) {
            return false;
        }
        // The time in ticks, rounded: 1/30 s becomes 3000.
        int64_t ts = CMTimeConvertScale(pts, kVideoTimescale, kCMTimeRoundingMethod_Default).value;
        if (mLastVideoPts != AV_NOPTS_VALUE && ts <= mLastVideoPts) {
            return false; // out of order or repeated: the encoder needs rising times
        }
        // Taken over before the frame is sent, so a frame the encoder refuses has used up its time
        // all the same.
        mLastVideoPts = ts;
        prepared->frame->pts = ts;
        ++mFramesEncoded;
        if (avcodec_send_frame(mVideo.get(), prepared->frame.get()) < 0) {
            return false;
        }
        return drainVideo();
    }

    // Resamples a buffer to the encoder's format, sets it against the sound already queued
    // (mAudioNext) by its time, and encodes as many whole frames as the FIFO then holds. What is
    // left waits for the next buffer or for finish().
    bool writeAudio(const AudioStreamBasicDescription& format, const uint8_t* data, long frames, CMTime pts) override {
        if (!mAudio || !mHeaderWritten || frames <= 0 || !configureResampler(format)) {
            return false;
        }
        int rate = mAudio->sample_rate;
        int64_t index = CMTimeConvertScale(pts, rate, kCMTimeRoundingMethod_Default).value;
        const int channels = mAudio->ch_layout.nb_channels;
        // An upper bound that counts samples the resampler still holds from earlier buffers;
        // swr_convert returns the real number, which can be smaller.
        int maxOut = swr_get_out_samples(mSwr, static_cast<int>(frames));
        // Converted into planes kept from call to call: a join hands over its audio in hundreds of short buffers.
        std::vector<std::vector<float>>& planes = mAudioPlanes;
        planes.resize(static_cast<size_t>(channels));
        // The size is enough because addAudio accepts two channels at most.
        std::array<uint8_t*, kMaxAudioChannels> out{};
        for (int ch = 0; ch < channels; ++ch) {
            if (planes[ch].size() < static_cast<size_t>(std::max(maxOut, 1))) {
                planes[ch].resize(static_cast<size_t>(std::max(maxOut, 1)));
            }
            out[ch] = reinterpret_cast<uint8_t*>(planes[ch].data());
        }
        // One pointer, since the input formats configureResampler accepts are interleaved.
        const uint8_t* in[1] = {data};
        int got = swr_convert(mSwr, out.data(), maxOut, in, static_cast<int>(frames));
        if (got < 0) {
            return false;
        }
        // How many converted samples to drop from the front, because they lie before zero or
        // overlap sound queued already.
        int64_t skip = 0;
        // Sound before time zero is cut off: a first buffer at sample -100 sets mAudioNext to 0
        // and skips 100 samples.
        if (!mAudioStarted) {
            mAudioStarted = true;
            mAudioNext = std::max<int64_t>(index, 0);
            skip = std::max<int64_t>(-index, 0);
        } else if (index > mAudioNext + rate / 1000) {
            // A gap: silence up to the buffer's time.
            std::vector<std::vector<float>> silence(channels, std::vector<float>(index - mAudioNext, 0.0f));
            pushAudio(silence, 0, index - mAudioNext);
        } else if (index < mAudioNext) {
            skip = mAudioNext - index;
        }
        // A buffer that lies wholly within sound queued already adds nothing.
        if (skip < got) {
            pushAudio(planes, skip, got - skip);
        }
        return encodeFullAudioFrames();
    }

    // Copies a stretch of a source's video without decoding it. A stretch that yields no packet
    // counts as a failure here, unlike in copyAudioPackets, where silence can stand in.
    bool copyVideoPackets(const std::string& sourcePath, int32_t trackID, CMTimeRange sourceRange,
                          CMTime destinationStart) override {
        if (!mPassthrough || !mHeaderWritten) {
            return false;
        }
        int copied = copyTrackPackets(sourcePath, trackID, sourceRange, [&](AVPacket* packet, const AVStream* in) {
            return copyVideoPacket(packet, in, sourceRange, destinationStart);
        });
        return copied > 0;
    }

    // Reads a source's track from the range's start (seeking there when it lies after the stream's start) and hands
    // each of its packets to `copy` until one lies past the range. The number of packets copied, or -1 when the
    // track is missing or a copy failed.
    int copyTrackPackets(const std::string& sourcePath, int32_t trackID, CMTimeRange sourceRange,
                         const std::function<PacketCopy(AVPacket*, const AVStream*)>& copy) {
        auto input = openMediaInput(sourcePath, nullptr);
        AVStream* in = streamForTrack(input.get(), trackID);
        if (in == nullptr) {
            return -1;
        }
        // The backward seek lands on a key frame at or before the start, from which decoding can
        // begin; packets between it and the range's start are handed to the callback as well.
        if (CMTimeCompare(sourceRange.start, streamStart(in)) > 0) {
            av_seek_frame(input.get(), in->index, streamTimeFrom(sourceRange.start, in), AVSEEK_FLAG_BACKWARD);
        }
        PacketPtr packet(av_packet_alloc());
        int copied = 0;
        // Each call opens and reads the source by itself. The loop ends at the end of the file, on
        // a read error, or when the callback reports the range's end.
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index != in->index) {
                av_packet_unref(packet.get());
                continue;
            }
            // The callback takes over the packet's data whatever it answers, leaving the packet
            // blank for the next read.
            PacketCopy outcome = copy(packet.get(), in);
            if (outcome == PacketCopy::PastEnd) {
                break;
            }
            if (outcome == PacketCopy::Failed) {
                return -1;
            }
            // Skipped packets are read past without being counted or ending the copy.
            if (outcome == PacketCopy::Copied) {
                ++copied;
            }
        }
        return copied;
    }

    // One packet of a source's video stream (taken over): copied when it lies before the range's end.
    PacketCopy copyVideoPacket(AVPacket* packet, const AVStream* in, CMTimeRange sourceRange, CMTime destinationStart) {
        if (!mPassthrough || !mHeaderWritten) {
            av_packet_unref(packet);
            return PacketCopy::Failed;
        }
        // The range may reach past the track; the earlier of the two ends counts.
        CMTime end = CMTimeMinimum(CMTimeRangeGetEnd(sourceRange), streamEnd(in));
        CMTime t = timeFromStream(packet->pts, in);
        if (CMTimeCompare(t, end) >= 0) {
            av_packet_unref(packet);
            return PacketCopy::PastEnd;
        }
        // Moves the packet from the source's time line to the output's: with a range starting at 1
        // s and a destination of 2 s, a packet at 1.5 s goes to 2.5 s, tick 225,000.
        CMTime outTime = CMTimeAdd(destinationStart, CMTimeSubtract(t, sourceRange.start));
        int64_t ts = CMTimeConvertScale(outTime, kVideoTimescale, kCMTimeRoundingMethod_Default).value;
        CMTime dtsTime =
            CMTimeAdd(destinationStart, CMTimeSubtract(timeFromStream(packet->dts, in), sourceRange.start));
        int64_t dts = CMTimeConvertScale(dtsTime, kVideoTimescale, kCMTimeRoundingMethod_Default).value;
        // The muxer needs rising decoding times, also from one clip to the next: when the last
        // packet was at 90,000 and this one comes out at 90,000 or less, it goes to 90,001.
        if (mLastVideoDts != AV_NOPTS_VALUE && dts <= mLastVideoDts) {
            dts = mLastVideoDts + 1;
        }
        // A packet may not be shown before it is decoded, so a raised decoding time lifts the
        // display time with it.
        packet->pts = std::max(ts, dts);
        packet->dts = dts;
        // Left open here: queueVideoPacket works the duration out from the packet that follows.
        packet->duration = 0;
        packet->stream_index = mVideoStream->index;
        packet->time_base = AVRational{1, kVideoTimescale};
        mLastVideoDts = dts;
        ++mFramesEncoded;
        return queueVideoPacket(packet) ? PacketCopy::Copied : PacketCopy::Failed;
    }

    // Copies a source's audio into the destination and fills what remains with silent packets. No
    // packet copied is fine, as the whole destination then becomes silence; a missing track or a
    // failed copy is not.
    bool copyAudioPackets(const std::string& sourcePath, int32_t trackID, CMTimeRange sourceRange,
                          CMTimeRange destination) override {
        if (!mAudioPassthrough || !mHeaderWritten) {
            return false;
        }
        int copied = copyTrackPackets(sourcePath, trackID, sourceRange, [&](AVPacket* packet, const AVStream* in) {
            return copyAudioPacket(packet, in, sourceRange, destination);
        });
        return copied >= 0 && padCopiedAudio(destination);
    }

    // One packet of a source's audio stream (taken over), placed on the output's packet after packet time line so
    // the source's sound starts within half a packet of destination.start (see copyAudioPackets).
    PacketCopy copyAudioPacket(AVPacket* packet, const AVStream* in, CMTimeRange sourceRange, CMTimeRange destination) {
        if (!mAudioPassthrough || !mHeaderWritten || packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet);
            return PacketCopy::Failed;
        }
        // Copied packets can only lie end to end, so a packet's place is exact to half a packet.
        // With 1024 samples a packet, a shift of up to 512 samples is accepted and anything beyond
        // is corrected by silence or by leaving a packet out.
        const int64_t frame = mAudioFrameSize;
        const int64_t half = frame / 2;
        const int64_t start = toAudioSamples(destination.start);
        const int64_t end = toAudioSamples(CMTimeRangeGetEnd(destination));
        // The packet's first sample, counted from the start of the source's sound (a priming packet's is negative).
        const int64_t at = toAudioSamples(CMTimeSubtract(timeFromStream(packet->pts, in), sourceRange.start));
        // Stops at the end of the source's range, or when the packet would run more than half a
        // packet past the destination's end. With the end at sample 48,000 and packets of 1024,
        // the last one allowed starts at 47,488.
        if (at >= toAudioSamples(sourceRange.duration) || start + at + frame > end + half) {
            av_packet_unref(packet);
            return PacketCopy::PastEnd;
        }
        if (!mAudioCursorSet) {
            // The first packet of all, priming included: the file's edit list skips what comes before zero.
            mAudioCursor = start + at;
            // Set for the whole file, not per clip: later clips continue from where the cursor
            // stands.
            mAudioCursorSet = true;
        }
        // Fills a gap up to within half a packet of the wanted place: for 10,240 with the cursor
        // at 8192, silence goes to 8192 and 9216, and the cursor stops at 10,240. The silence
        // counts as this clip's, so its own priming packet will not displace it.
        while (mAudioCursor < start + at - half) {
            if (!writeSilentPacket(start)) {
                av_packet_unref(packet);
                return PacketCopy::Failed;
            }
        }
        // Example with packets of 1024: a clip starts at sample 10,000 and its priming packet at
        // -1024 wants 8976, but the cursor stands at 10,240. Dropping the held packet of the clip
        // before moves the cursor back to 9216, within 512 of the wanted place, so the priming
        // packet goes in there.
        if (mAudioCursor > start + at + half && at < 0 && mHeldAudio && mHeldAudioClip != start) {
            // A priming packet, which the decoder needs for the clip's first samples, takes the place of the last
            // packet before it (another clip's, not yet written).
            mHeldAudio.reset();
            mAudioCursor -= frame;
        }
        // The output is still more than half a packet ahead, so this packet's time is taken
        // already and it is left out.
        if (mAudioCursor > start + at + half) {
            av_packet_unref(packet);
            return PacketCopy::Skipped;
        }
        av_packet_free_side_data(packet); // a priming packet's skip count is the output's edit list's business
        // Demuxers set this flag on packets whose sound is to be decoded but not played; in the
        // output that choice is made by its own edit list.
        packet->flags &= ~AV_PKT_FLAG_DISCARD;
        PacketPtr copy(av_packet_alloc());
        if (!copy) {
            av_packet_unref(packet);
            return PacketCopy::Failed;
        }
        // Moves the data into a packet of its own, which can be held after the caller has reused
        // theirs.
        av_packet_move_ref(copy.get(), packet);
        return queueCopiedAudio(std::move(copy), start) ? PacketCopy::Copied : PacketCopy::Failed;
    }

    // Silence after the sound copied so far, up to within half a packet of the destination's end.
    bool padCopiedAudio(CMTimeRange destination) {
        if (!mAudioPassthrough || !mHeaderWritten) {
            return false;
        }
        // Reached with no packet queued so far in the file: the silence then begins right at the
        // destination's start.
        if (!mAudioCursorSet) {
            mAudioCursor = toAudioSamples(destination.start);
            mAudioCursorSet = true;
        }
        const int64_t start = toAudioSamples(destination.start);
        const int64_t end = toAudioSamples(CMTimeRangeGetEnd(destination));
        // With the end at 48,000 and packets of 1024, a cursor at 47,104 gets one more silent
        // packet and stops at 48,128; a cursor at 47,488 or later gets none.
        while (mAudioCursor < end - mAudioFrameSize / 2) {
            if (!writeSilentPacket(start)) {
                return false;
            }
        }
        return true;
    }

    // Flushes in the order the data flows: the held audio packet, the FIFO's rest, the audio
    // encoder, the video encoder, the held video packet, then the trailer. A step that fails makes
    // the result false but does not stop the later ones, so the file is still completed as far as
    // possible.
    bool finish(std::string* error) override {
        bool ok = writeHeldAudio();
        if (mAudio) {
            // Fewer samples than a full encoder frame are left, as writeAudio has encoded the
            // whole ones. Such a short frame is allowed only as the last.
            int remaining = av_audio_fifo_size(mFifo);
            if (remaining > 0) {
                ok = encodeAudioFrame(remaining) && ok;
            }
            // A null frame tells the encoder that no more input comes, and it gives out the
            // packets it still holds.
            ok = sendAudio(nullptr) && ok;
        }
        if (mVideo) {
            avcodec_send_frame(mVideo.get(), nullptr);
            ok = drainVideo() && ok;
        }
        // The last video frame lasts as long as the one before, or a lone frame until the audio ends.
        if (mHeldVideo) {
            int64_t duration = mLastVideoDelta;
            // No step between two frames was ever seen, so the file has a lone frame. It lasts
            // until the audio ends, or 90,000 / 30 = 3000 ticks when no audio reaches past it.
            if (duration <= 0) {
                int64_t audioEnd = 0;
                if (mAudio) {
                    audioEnd =
                        av_rescale_q(mAudioNext, AVRational{1, mAudio->sample_rate}, AVRational{1, kVideoTimescale});
                } else if (mAudioPassthrough) {
                    audioEnd = av_rescale_q(mAudioCursor, AVRational{1, mAudioRate}, AVRational{1, kVideoTimescale});
                }
                duration = audioEnd > mHeldVideo->pts ? audioEnd - mHeldVideo->pts : kVideoTimescale / 30;
            }
            ok = writeHeldVideo(duration) && ok;
        }
        // Also writes out the packets av_interleaved_write_frame still keeps back for
        // interleaving, so it has to come after the last of them was handed over.
        int rc = av_write_trailer(mOutput);
        // Set whatever the result, so the destructor does not write a second trailer.
        mFinished = true;
        if (rc < 0) {
            ok = false;
            if (error != nullptr) {
                *error = errorText(rc);
            }
        }
        if (!(mOutput->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&mOutput->pb);
        }
        return ok;
    }

    // Counts the frames given to the encoder and the packets copied by passthrough alike.
    int64_t framesEncoded() const override { return mFramesEncoded; }

private:
    // Rounds a time to samples of the passthrough audio's rate: half a second at 44,100 Hz is
    // 22,050. Needs mAudioRate, which addAudioPassthrough sets.
    int64_t toAudioSamples(CMTime time) const {
        return CMTimeConvertScale(time, mAudioRate, kCMTimeRoundingMethod_Default).value;
    }

    // A packet of silence in the source's format: one frame of zeros through an encoder of the same codec, rate and
    // channels, whose configuration must be the source's byte for byte. Null when it cannot be made so.
    PacketPtr makeSilentPacket(const AVCodecParameters* par, int& frameSize) {
        if (par->codec_id != AV_CODEC_ID_AAC || par->ch_layout.nb_channels < 1 ||
            par->ch_layout.nb_channels > static_cast<int>(kMaxAudioChannels)) {
            return nullptr;
        }
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (codec == nullptr) {
            return nullptr;
        }
        std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(codec));
        AVCodecContext* c = context.get();
        if (c == nullptr) {
            return nullptr;
        }
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = par->sample_rate;
        av_channel_layout_default(&c->ch_layout, par->ch_layout.nb_channels);
        c->bit_rate = 64000;
        c->time_base = AVRational{1, par->sample_rate};
        // Makes the encoder put its configuration into extradata, which is what the comparison
        // below needs.
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c->priv_data, "aac_coder", "fast", 0);
        // The file describes its audio once, for copied and silent packets alike, so silence of
        // another configuration or frame length could not be decoded or placed among the source's
        // packets.
        if (avcodec_open2(c, codec, nullptr) < 0 || c->frame_size <= 0 ||
            (par->frame_size > 0 && par->frame_size != c->frame_size) || c->extradata_size != par->extradata_size ||
            (c->extradata_size > 0 && std::memcmp(c->extradata, par->extradata, c->extradata_size) != 0)) {
            return nullptr;
        }
        FramePtr zeros(av_frame_alloc());
        PacketPtr packet(av_packet_alloc());
        PacketPtr silence;
        if (!zeros || !packet) {
            return nullptr;
        }
        zeros->format = AV_SAMPLE_FMT_FLTP;
        zeros->nb_samples = c->frame_size;
        zeros->sample_rate = c->sample_rate;
        if (av_channel_layout_copy(&zeros->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(zeros.get(), 0) < 0) {
            return nullptr;
        }
        for (int ch = 0; ch < c->ch_layout.nb_channels; ++ch) {
            std::memset(zeros->extended_data[ch], 0, static_cast<size_t>(c->frame_size) * sizeof(float));
        }
        // A frame past the encoder's priming: zeros on both sides of its window.
        for (int k = 0; k < 3 && !silence; ++k) {
            // Consecutive times, one frame apart; the encoder marks the packet holding its priming
            // with a time before zero, which is how the loop below tells it from a packet of plain
            // silence.
            zeros->pts = static_cast<int64_t>(k) * c->frame_size;
            if (avcodec_send_frame(c, zeros.get()) < 0) {
                return nullptr;
            }
            // Keeps the first packet at time zero or later and goes on emptying the encoder, so
            // that it can take the next frame.
            while (avcodec_receive_packet(c, packet.get()) == 0) {
                if (packet->pts >= 0 && !silence) {
                    silence.reset(av_packet_clone(packet.get()));
                }
                av_packet_unref(packet.get());
            }
        }
        if (!silence) {
            return nullptr;
        }
        // Times and stream are set for each use in queueCopiedAudio; side data meant for this one
        // encoding must not be repeated with every clone.
        av_packet_free_side_data(silence.get());
        silence->flags = AV_PKT_FLAG_KEY;
        frameSize = c->frame_size;
        return silence;
    }

    // Queues a clone, which shares the silence's data but has times of its own, so the one packet
    // serves as often as needed.
    bool writeSilentPacket(int64_t clip) {
        PacketPtr packet(av_packet_clone(mSilence.get()));
        return packet && queueCopiedAudio(std::move(packet), clip);
    }

    // A packet of passthrough audio of the clip starting at sample `clip`, placed at the cursor, which moves on by one
    // packet. The last packet is held back until the next comes (or the file ends): the next clip may take its place.
    bool queueCopiedAudio(PacketPtr packet, int64_t clip) {
        packet->pts = mAudioCursor;
        packet->dts = mAudioCursor;
        packet->duration = mAudioFrameSize;
        packet->stream_index = mAudioStream->index;
        // Times so far are in samples; the stream's time base may differ once the header is
        // written.
        av_packet_rescale_ts(packet.get(), AVRational{1, mAudioRate}, mAudioStream->time_base);
        mAudioCursor += mAudioFrameSize;
        // Writes the packet before this one, then holds this one, even when that write failed.
        bool ok = writeHeldAudio();
        mHeldAudio = std::move(packet);
        mHeldAudioClip = clip;
        return ok;
    }

    // With nothing held this counts as success, so finish() and the first queued packet need no
    // check of their own.
    bool writeHeldAudio() {
        if (!mHeldAudio) {
            return true;
        }
        std::lock_guard<std::mutex> lock(mWriteMutex);
        int rc = av_interleaved_write_frame(mOutput, mHeldAudio.get());
        mHeldAudio.reset();
        return rc >= 0;
    }

    // An encoder frame from the pool (the encoder copies each, and a fresh allocation per frame costs page faults),
    // tagged with the encoder's colours. With mSwsMutex held.
    FramePtr newFrameLocked() {
        FramePtr frame(av_frame_alloc());
        AVFrame* f = frame.get();
        if (f == nullptr) {
            return nullptr;
        }
        f->format = AV_PIX_FMT_YUV420P;
        f->width = mVideoSettings.width;
        f->height = mVideoSettings.height;
        // Rows are aligned to 32 bytes, here and in the fill below alike; the two must agree or
        // the planes would not fit the buffer. The output's size does not change, so one pool
        // serves the muxer's whole life.
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, f->width, f->height, 32);
        if (mFramePool == nullptr && bytes > 0) {
            mFramePool = av_buffer_pool_init(static_cast<size_t>(bytes), nullptr);
        }
        // The frame owns the pool's buffer through buf[0]: when its last reference goes, the
        // encoder's included, the buffer returns to the pool.
        f->buf[0] = mFramePool != nullptr ? av_buffer_pool_get(mFramePool) : nullptr;
        if (f->buf[0] == nullptr || av_image_fill_arrays(f->data, f->linesize, f->buf[0]->data, AV_PIX_FMT_YUV420P,
                                                         f->width, f->height, 32) < 0) {
            return nullptr;
        }
        f->color_primaries = AVCOL_PRI_SMPTE170M;
        f->color_trc = AVCOL_TRC_SMPTE170M;
        f->colorspace = AVCOL_SPC_SMPTE170M;
        f->color_range = AVCOL_RANGE_MPEG;
        return frame;
    }

    // The background (0xAARRGGBB) in the encoder's colours (BT.601, limited range), then a picture in the same
    // colours drawn plane by plane: luma at the output's size, each chroma plane at half of it, through the same
    // transform with its translation halved (chroma pixels are two luma pixels wide and high on both sides).
    FramePtr drawPlanes(const AVFrame* source, const CGAffineTransform& transform, uint32_t background) {
        std::lock_guard<std::mutex> lock(mSwsMutex);
        FramePtr frame = newFrameLocked();
        if (!frame) {
            return nullptr;
        }
        AVFrame* f = frame.get();
        const double r = (background >> 16) & 0xff, g = (background >> 8) & 0xff, b = background & 0xff;
        const auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
        // Limited range puts luma at 16 to 235 and chroma around 128. Black gives 16, 128, 128;
        // white adds 65.481 + 128.553 + 24.966 = 219 and gives 235, 128, 128; pure red gives 81,
        // 90, 240.
        const int y = level(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
        const int u = level(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
        const int v = level(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
        const int cw = f->width / 2, ch = f->height / 2;
        // Fills whole rows, padding included, which saves going row by row; the picture is then
        // drawn over it.
        std::memset(f->data[0], y, static_cast<size_t>(f->linesize[0]) * f->height);
        std::memset(f->data[1], u, static_cast<size_t>(f->linesize[1]) * ch);
        std::memset(f->data[2], v, static_cast<size_t>(f->linesize[2]) * ch);
        if (source != nullptr) {
            renderPlaneTransformed(source->data[0], static_cast<size_t>(source->linesize[0]), source->width,
                                   source->height, transform, f->data[0], static_cast<size_t>(f->linesize[0]), f->width,
                                   f->height);
            // Scale and rotation are the same at half size and only the shift is counted in
            // pixels: 100 luma pixels are 50 chroma pixels.
            const CGAffineTransform half{transform.a, transform.b,      transform.c,
                                         transform.d, transform.tx / 2, transform.ty / 2};
            // Decoded pictures can have odd sides, whose chroma is rounded up: 1281 pixels across
            // have 641 chroma samples. The encoder's own sides are even, so plain halves do there.
            const int sw = (source->width + 1) / 2, sh = (source->height + 1) / 2;
            for (int plane = 1; plane <= 2; ++plane) {
                renderPlaneTransformed(source->data[plane], static_cast<size_t>(source->linesize[plane]), sw, sh, half,
                                       f->data[plane], static_cast<size_t>(f->linesize[plane]), cw, ch);
            }
        }
        return frame;
    }

    // A BGRA picture (`base` at its top left, `stride` bytes a row) converted into an encoder frame as `p` places it.
    FramePtr convert(const uint8_t* base, int stride, const Placement& p) {
        // Held for the whole conversion, as the cached scaler and the frame pool are shared by the
        // threads that prepare and write frames.
        std::lock_guard<std::mutex> lock(mSwsMutex);
        FramePtr frame = newFrameLocked();
        if (!frame) {
            return nullptr;
        }
        AVFrame* f = frame.get();
        // Pooled buffers still hold an earlier picture, so the area around a fitted one must be
        // painted. 16 and 128 are black in limited range.
        if (p.dstW != f->width || p.dstH != f->height) {
            // Fit: black around the picture.
            std::memset(f->data[0], 16, static_cast<size_t>(f->linesize[0]) * f->height);
            std::memset(f->data[1], 128, static_cast<size_t>(f->linesize[1]) * (f->height / 2));
            std::memset(f->data[2], 128, static_cast<size_t>(f->linesize[2]) * (f->height / 2));
        }
        // Full-resolution chroma in: the same picture (chroma within a few levels at edges) in about half the time.
        mSws = sws_getCachedContext(mSws, p.srcW, p.srcH, AV_PIX_FMT_BGRA, p.dstW, p.dstH, AV_PIX_FMT_YUV420P,
                                    SWS_BICUBIC | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        // The cached context is reused while sizes and formats stay the same and replaced
        // otherwise; null means swscale cannot do this conversion, and the frame goes back to the
        // pool.
        if (mSws == nullptr) {
            return nullptr;
        }
        const uint8_t* src[4] = {base + static_cast<size_t>(p.srcY) * stride + static_cast<size_t>(p.srcX) * 4, nullptr,
                                 nullptr, nullptr};
        int srcStride[4] = {stride, 0, 0, 0};
        // The box's corner in each plane, with chroma offsets half the luma's: dstY 158 is chroma
        // row 79. Exact because place() gives even offsets.
        uint8_t* dst[4] = {f->data[0] + p.dstY * f->linesize[0] + p.dstX,
                           f->data[1] + (p.dstY / 2) * f->linesize[1] + p.dstX / 2,
                           f->data[2] + (p.dstY / 2) * f->linesize[2] + p.dstX / 2, nullptr};
        sws_scale(mSws, src, srcStride, 0, p.srcH, dst, f->linesize);
        return frame;
    }

    void setDisplayMatrix(const CGAffineTransform& t) {
        // Without the side data the picture is shown as stored, which is what the identity means.
        if (CGAffineTransformIsIdentity(t)) {
            return;
        }
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(mVideoStream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        if (matrix == nullptr) {
            return;
        }
        // FFmpeg's display matrix is the movie header's transposed.
        matrix[0] = static_cast<int32_t>(std::lround(t.a * 65536));
        matrix[1] = static_cast<int32_t>(std::lround(t.c * 65536));
        matrix[2] = 0;
        matrix[3] = static_cast<int32_t>(std::lround(t.b * 65536));
        matrix[4] = static_cast<int32_t>(std::lround(t.d * 65536));
        matrix[5] = 0;
        matrix[6] = static_cast<int32_t>(std::lround(t.tx * 65536));
        matrix[7] = static_cast<int32_t>(std::lround(t.ty * 65536));
        // The last entry is fixed point with 30 fraction bits, so this is 1.0; the entries above
        // have 16, where 1.0 is 65,536.
        matrix[8] = 1 << 30;
    }

    // Accepts linear PCM as 32-bit float or as 16 or 32-bit integers, with one to eight channels,
    // and readies the resampler for it. Needs the opened audio encoder, whose format is the
    // target.
    bool configureResampler(const AudioStreamBasicDescription& format) {
        if (format.mFormatID != kAudioFormatLinearPCM || format.mChannelsPerFrame == 0 ||
            format.mChannelsPerFrame > 8 || format.mSampleRate <= 0) {
            return false;
        }
        bool isFloat = (format.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
        AVSampleFormat inFormat;
        if (isFloat && format.mBitsPerChannel == 32) {
            inFormat = AV_SAMPLE_FMT_FLT;
        } else if (!isFloat && format.mBitsPerChannel == 16) {
            inFormat = AV_SAMPLE_FMT_S16;
        } else if (!isFloat && format.mBitsPerChannel == 32) {
            inFormat = AV_SAMPLE_FMT_S32;
        } else {
            return false;
        }
        // Kept while the format stays the same, not just to save time: the resampler carries
        // samples from one buffer to the next, and a new one would lose them at each join.
        if (mSwr != nullptr && format == mSwrFormat) {
            return true;
        }
        swr_free(&mSwr);
        av_channel_layout_uninit(&mSwrInLayout);
        av_channel_layout_default(&mSwrInLayout, static_cast<int>(format.mChannelsPerFrame));
        int rc = swr_alloc_set_opts2(&mSwr, &mAudio->ch_layout, AV_SAMPLE_FMT_FLTP, mAudio->sample_rate, &mSwrInLayout,
                                     inFormat, static_cast<int>(format.mSampleRate), 0, nullptr);
        if (rc < 0 || swr_init(mSwr) < 0) {
            // Leaves mSwr null, so the next buffer starts the set-up again instead of using a
            // half-made resampler.
            swr_free(&mSwr);
            return false;
        }
        mSwrFormat = format;
        return true;
    }

    // Appends count samples of each plane, from offset on, and moves mAudioNext along with them,
    // for sound and filled-in silence alike. The caller keeps offset + count within the planes.
    void pushAudio(const std::vector<std::vector<float>>& planes, int64_t offset, int64_t count) {
        std::array<void*, kMaxAudioChannels> data{};
        for (size_t ch = 0; ch < planes.size(); ++ch) {
            data[ch] = const_cast<float*>(planes[ch].data() + offset);
        }
        av_audio_fifo_write(mFifo, data.data(), static_cast<int>(count));
        mAudioNext += count;
    }

    // The encoder wants frames of exactly its own length until the last one, so a remainder stays
    // in the FIFO.
    bool encodeFullAudioFrames() {
        const int frameSize = mAudio->frame_size;
        while (av_audio_fifo_size(mFifo) >= frameSize) {
            if (!encodeAudioFrame(frameSize)) {
                return false;
            }
        }
        return true;
    }

    // One frame of the FIFO's samples to the encoder, in a frame kept from call to call (its buffer made anew only
    // when the encoder still holds it or the frame's length changes).
    bool encodeAudioFrame(int samples) {
        if (!mAudioFrame) {
            mAudioFrame.reset(av_frame_alloc());
            if (!mAudioFrame) {
                return false;
            }
        }
        AVFrame* frame = mAudioFrame.get();
        // True for the first frame, and for the shorter last one from finish().
        if (frame->buf[0] == nullptr || frame->nb_samples != samples) {
            av_frame_unref(frame);
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->nb_samples = samples;
            frame->sample_rate = mAudio->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &mAudio->ch_layout) < 0 ||
                av_frame_get_buffer(frame, 0) < 0) {
                return false;
            }
        } else if (av_frame_make_writable(frame) < 0) {
            return false;
        }
        av_audio_fifo_read(mFifo, reinterpret_cast<void**>(frame->data), samples);
        // Times run on from the samples encoded before, without a gap, in the encoder's time base
        // of one sample.
        frame->pts = mAudioEncoded;
        mAudioEncoded += samples;
        return sendAudio(frame);
    }

    // Sends one frame, or null to flush, and writes the packets that are ready. The encoder may
    // answer a frame with none or several, hence the loop.
    bool sendAudio(AVFrame* frame) {
        if (avcodec_send_frame(mAudio.get(), frame) < 0) {
            return false;
        }
        while (true) {
            int rc = avcodec_receive_packet(mAudio.get(), mAudioPacket.get());
            // EAGAIN means the encoder wants more input, and EOF that a flush is complete; both
            // are the normal end.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                return false;
            }
            av_packet_rescale_ts(mAudioPacket.get(), mAudio->time_base, mAudioStream->time_base);
            mAudioPacket->stream_index = mAudioStream->index;
            // Taken per packet and not for the encoding, so a video thread waits only while a
            // packet is being written. The write takes the packet's data over and leaves
            // mAudioPacket blank for the next.
            std::lock_guard<std::mutex> lock(mWriteMutex);
            if (av_interleaved_write_frame(mOutput, mAudioPacket.get()) < 0) {
                return false;
            }
        }
    }

    // The video counterpart of sendAudio's loop, called after each frame and after the flush.
    // Packets go to the one-packet hold instead of straight to the file.
    bool drainVideo() {
        while (true) {
            int rc = avcodec_receive_packet(mVideo.get(), mPacket.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                return false;
            }
            mPacket->time_base = mVideo->time_base;
            if (!queueVideoPacket(mPacket.get())) {
                return false;
            }
        }
    }

    // Holds each video packet until the next one gives its duration (the next time minus its own, set before the
    // packet is rescaled), so the muxer keeps the last frame's length.
    bool queueVideoPacket(AVPacket* packet) {
        if (mHeldVideo) {
            // Packets at 0 and 3000 give the first a duration of 3000. A step that is not positive
            // falls back on the last good one, and mLastVideoDelta also serves finish() for the
            // final frame.
            int64_t delta = packet->dts - mHeldVideo->dts;
            if (delta > 0) {
                mLastVideoDelta = delta;
            }
            if (!writeHeldVideo(delta > 0 ? delta : mLastVideoDelta)) {
                return false;
            }
        }
        // The clone keeps the data alive while the caller's packet is emptied for reuse, for
        // encoded and copied packets alike.
        mHeldVideo.reset(av_packet_clone(packet));
        av_packet_unref(packet);
        return static_cast<bool>(mHeldVideo);
    }

    // Needs a held packet. The duration is in ticks, at least one, and must be set before the
    // rescaling, which converts it together with the times.
    bool writeHeldVideo(int64_t duration) {
        AVPacket* p = mHeldVideo.get();
        p->duration = std::max<int64_t>(duration, 1);
        av_packet_rescale_ts(p, AVRational{1, kVideoTimescale}, mVideoStream->time_base);
        p->stream_index = mVideoStream->index;
        std::lock_guard<std::mutex> lock(mWriteMutex);
        int rc = av_interleaved_write_frame(mOutput, p);
        mHeldVideo.reset();
        return rc >= 0;
    }

    // Owned: released in the destructor, and the streams below belong to it.
    AVFormatContext* mOutput = nullptr;
    std::string mPath;
    bool mHeaderWritten = false;
    bool mFinished = false;
    PacketPtr mPacket;      // video
    PacketPtr mAudioPacket; // audio (encoded on its own thread in joins)
    std::mutex mWriteMutex; // the output file
    // Video.
    VideoEncoderSettings mVideoSettings;
    std::unique_ptr<AVCodecContext, CodecCloser> mVideo;
    AVStream* mVideoStream = nullptr;
    bool mPassthrough = false;
    std::mutex mSwsMutex; // the converter and the frame pool
    SwsContext* mSws = nullptr;
    AVBufferPool* mFramePool = nullptr;
    // Drawing decoded pictures in other colours (the caller's thread, one at a time).
    BGRAConverter mConverter;
    CVPixelBufferRef mPicture;
    CVPixelBufferRef mCanvas;
    std::mutex mCopyMutex; // the copy pool
    AVBufferPool* mCopyPool = nullptr;
    size_t mCopyBytes = 0;
    // The last time given to the encoder; the next must be greater. Passthrough keeps
    // mLastVideoDts for the same purpose.
    int64_t mLastVideoPts = AV_NOPTS_VALUE;
    int64_t mLastVideoDts = AV_NOPTS_VALUE;
    PacketPtr mHeldVideo;
    int64_t mLastVideoDelta = 0;
    int64_t mFramesEncoded = 0;
    // Audio.
    std::unique_ptr<AVCodecContext, CodecCloser> mAudio;
    AVStream* mAudioStream = nullptr;
    AVAudioFifo* mFifo = nullptr;
    SwrContext* mSwr = nullptr;
    AVChannelLayout mSwrInLayout{};
    // The input format mSwr was built for; it counts only while mSwr is not null.
    AudioStreamBasicDescription mSwrFormat;
    std::vector<std::vector<float>> mAudioPlanes; // converted samples, one plane a channel
    FramePtr mAudioFrame;                         // the encoder's next frame
    bool mAudioStarted = false;
    int64_t mAudioNext = 0;    // samples handed to the FIFO
    int64_t mAudioEncoded = 0; // samples handed to the encoder
    // Passthrough audio: packets copied one after another, each a frame long, from the cursor (in samples).
    bool mAudioPassthrough = false;
    int mAudioRate = 0;
    // Samples per copied packet; addAudioPassthrough replaces the default with the length
    // makeSilentPacket found.
    int mAudioFrameSize = 1024;
    // Made once and cloned for each silent packet.
    PacketPtr mSilence;
    int64_t mAudioCursor = 0;
    bool mAudioCursorSet = false;
    PacketPtr mHeldAudio;
    // The start sample of the clip the held packet belongs to, by which copyAudioPacket tells
    // another clip's packet, which it may drop, from its own clip's.
    int64_t mHeldAudioClip = 0;
};

} // namespace

// Lets a reader that holds only the muxer interface hand over packets it has read itself. A muxer
// of another kind fails, but the packet is released even then, so the caller finds it blank after
// any outcome.
PacketCopy copyVideoPacket(MediaMuxer& muxer, AVPacket* packet, const AVStream* source, CMTimeRange sourceRange,
                           CMTime destinationStart) {
    auto* ours = dynamic_cast<FFmpegMuxer*>(&muxer);
    if (ours == nullptr) {
        av_packet_unref(packet);
        return PacketCopy::Failed;
    }
    return ours->copyVideoPacket(packet, source, sourceRange, destinationStart);
}

// As for video. Nothing is padded here: once its packets are through, the caller ends the clip
// with padCopiedAudio.
PacketCopy copyAudioPacket(MediaMuxer& muxer, AVPacket* packet, const AVStream* source, CMTimeRange sourceRange,
                           CMTimeRange destination) {
    auto* ours = dynamic_cast<FFmpegMuxer*>(&muxer);
    if (ours == nullptr) {
        av_packet_unref(packet);
        return PacketCopy::Failed;
    }
    return ours->copyAudioPacket(packet, source, sourceRange, destination);
}

// Completes a clip whose packets came one by one through copyAudioPacket; copyAudioPackets does
// this step itself.
bool padCopiedAudio(MediaMuxer& muxer, CMTimeRange destination) {
    auto* ours = dynamic_cast<FFmpegMuxer*>(&muxer);
    return ours != nullptr && ours->padCopiedAudio(destination);
}

// Returns a muxer without streams, ready for the add functions and then begin(). Null, with the
// reason in error when one is given, if the container's context cannot be set up.
std::unique_ptr<MediaMuxer> createFFmpegMuxer(const std::string& path, const std::string& fileType,
                                              std::string* error) {
    auto muxer = std::make_unique<FFmpegMuxer>();
    if (!muxer->create(path, fileType, error)) {
        return nullptr;
    }
    return muxer;
}

} // namespace pf

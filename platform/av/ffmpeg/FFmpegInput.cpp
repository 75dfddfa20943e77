#include "platform/av/ffmpeg/FFmpegInput.h"

#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

namespace pf {
namespace {

// The bytes of the pixel blocks swscale's vector code writes a BGRA row in.
constexpr size_t kSwsBlockBytes = 64;

// The demuxers of the formats the app reads, and only local files.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,mp3,aac,wav,caf";

bool headerComplete(const AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE) {
            return false;
        }
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0)) {
            return false;
        }
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)) {
            return false;
        }
        if (context->streams[i]->duration == AV_NOPTS_VALUE) {
            return false;
        }
    }
    return context->nb_streams > 0;
}

// The demuxer a file's extension names, so opening reads the header straight away instead of probing the first
// bytes against every demuxer (most of an open of a small clip); null for other extensions.
const AVInputFormat* demuxerForExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return nullptr;
    }
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Looked up once: finding a demuxer by name walks the list of every demuxer.
    static const AVInputFormat* const kMov = av_find_input_format("mov");
    static const AVInputFormat* const kMp3 = av_find_input_format("mp3");
    static const AVInputFormat* const kWav = av_find_input_format("wav");
    static const AVInputFormat* const kCaf = av_find_input_format("caf");
    static const AVInputFormat* const kAac = av_find_input_format("aac");
    if (ext == "mp4" || ext == "mov" || ext == "m4a" || ext == "m4v" || ext == "3gp") {
        return kMov;
    }
    if (ext == "mp3") {
        return kMp3;
    }
    if (ext == "wav") {
        return kWav;
    }
    if (ext == "caf") {
        return kCaf;
    }
    if (ext == "aac") {
        return kAac;
    }
    return nullptr;
}

int openInput(AVFormatContext** context, const std::string& path, const AVInputFormat* format) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    int rc = avformat_open_input(context, ("file:" + path).c_str(), format, &options);
    av_dict_free(&options);
    return rc;
}

} // namespace

void FormatContextCloser::operator()(AVFormatContext* context) const {
    avformat_close_input(&context);
}

void CodecCloser::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

void FrameCloser::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

void PacketCloser::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

FormatContextPtr openMediaInput(const std::string& path, std::string* error) {
    AVFormatContext* raw = nullptr;
    const AVInputFormat* named = demuxerForExtension(path);
    int rc = named != nullptr ? openInput(&raw, path, named) : -1;
    if (rc < 0) {
        // A file whose content its name does not tell: probed.
        raw = nullptr;
        rc = openInput(&raw, path, nullptr);
    }
    if (rc < 0) {
        if (error != nullptr) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(rc, text, sizeof text);
            *error = text;
        }
        return nullptr;
    }
    FormatContextPtr context(raw);
    if (!headerComplete(raw) && avformat_find_stream_info(raw, nullptr) < 0) {
        if (error != nullptr) {
            *error = "unreadable stream parameters";
        }
        return nullptr;
    }
    if (raw->nb_streams == 0) {
        if (error != nullptr) {
            *error = "no streams";
        }
        return nullptr;
    }
    return context;
}

AVStream* streamForTrack(AVFormatContext* context, int32_t trackID) {
    if (context == nullptr || trackID < 1 || static_cast<unsigned>(trackID) > context->nb_streams) {
        return nullptr;
    }
    return context->streams[trackID - 1];
}

CMTime timeFromStream(int64_t ts, const AVStream* stream) {
    if (ts == AV_NOPTS_VALUE) {
        return kCMTimeInvalid;
    }
    AVRational tb = stream->time_base;
    if (tb.num == 1) {
        return CMTimeMake(ts, tb.den);
    }
    return CMTimeMultiply(CMTimeMake(ts, tb.den), tb.num);
}

int64_t streamTimeFrom(CMTime time, const AVStream* stream) {
    CMTime converted = CMTimeConvertScale(time, stream->time_base.den, kCMTimeRoundingMethod_Default);
    return stream->time_base.num == 1 ? converted.value : converted.value / stream->time_base.num;
}

CMTime streamStart(const AVStream* stream) {
    int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return timeFromStream(start, stream);
}

CMTime streamEnd(const AVStream* stream) {
    if (stream->duration == AV_NOPTS_VALUE || stream->duration < 0) {
        return streamStart(stream);
    }
    return CMTimeAdd(streamStart(stream), timeFromStream(stream->duration, stream));
}

namespace {

int swsColorspace(::AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU601;
    }
}

bool isFullRange(const AVFrame* frame) {
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

} // namespace

BGRAConverter::~BGRAConverter() {
    sws_freeContext(mSws);
}

bool BGRAConverter::convert(const AVFrame* f, CVPixelBuffer& out) {
    if (f->width <= 0 || f->height <= 0 || out.width() != static_cast<size_t>(f->width) ||
        out.height() != static_cast<size_t>(f->height)) {
        return false;
    }
    SwsContext* previous = mSws;
    mSws = sws_getCachedContext(mSws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (mSws == nullptr) {
        return false;
    }
    // The colour details rebuild the context's tables: set again only when the frames' colours change.
    int space = swsColorspace(f->colorspace);
    int fullRange = isFullRange(f) ? 1 : 0;
    if (mSws != previous || space != mSpace || fullRange != mFullRange) {
        sws_setColorspaceDetails(mSws, sws_getCoefficients(space), fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                                 1 << 16, 1 << 16);
        mSpace = space;
        mFullRange = fullRange;
    }
    // swscale's vector code writes each row in whole blocks of 16 pixels (64 bytes) wherever the row stride has room
    // for them, and with a row that ends inside a block it either writes up to 60 bytes past the row (past the end of
    // the picture on its last row) or leaves the row's last pixels unwritten. A picture whose rows are whole blocks
    // takes the rows directly; any other is converted into rows padded to whole blocks, then copied.
    const size_t rowBytes = out.bytesPerRow();
    if (rowBytes % kSwsBlockBytes == 0) {
        uint8_t* dst[4] = {out.baseAddress(), nullptr, nullptr, nullptr};
        int dstStride[4] = {static_cast<int>(rowBytes), 0, 0, 0};
        sws_scale(mSws, f->data, f->linesize, 0, f->height, dst, dstStride);
        return true;
    }
    const size_t stride = (rowBytes + kSwsBlockBytes - 1) / kSwsBlockBytes * kSwsBlockBytes;
    const size_t rows = static_cast<size_t>(f->height);
    if (mRows.size() < stride * rows) {
        mRows.resize(stride * rows);
    }
    uint8_t* dst[4] = {mRows.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    sws_scale(mSws, f->data, f->linesize, 0, f->height, dst, dstStride);
    for (size_t y = 0; y < rows; ++y) {
        std::memcpy(out.baseAddress() + y * rowBytes, mRows.data() + y * stride, rowBytes);
    }
    return true;
}

bool hasEncoderColours(const AVFrame* frame) {
    return frame->format == AV_PIX_FMT_YUV420P && frame->width > 0 && frame->height > 0 && !isFullRange(frame) &&
           swsColorspace(frame->colorspace) == SWS_CS_ITU601;
}

} // namespace pf

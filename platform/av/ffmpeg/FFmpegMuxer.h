#pragma once
#include <memory>
#include <string>

#include "platform/av/core/MediaBackend.h"

struct AVPacket;
struct AVStream;

namespace pf {

std::unique_ptr<MediaMuxer> createFFmpegMuxer(const std::string& path, const std::string& fileType, std::string* error);

enum class PacketCopy { Copied, Skipped, PastEnd, Failed };
// Copies one packet of a source's video stream (taken over) into a passthrough muxer made by createFFmpegMuxer, as
// copyVideoPackets places it; PastEnd from the first packet at or after the range's end. Safe beside writeAudio on
// another thread.
PacketCopy copyVideoPacket(MediaMuxer& muxer, AVPacket* packet, const AVStream* source, CMTimeRange sourceRange,
                           CMTime destinationStart);

// Copies one packet of a source's audio stream (taken over) into a muxer made by createFFmpegMuxer with passthrough
// audio, as copyAudioPackets places it: Skipped when it would come late, PastEnd from the first packet reaching past
// the destination's end (or the source range's). padCopiedAudio then fills silence up to the destination's end.
PacketCopy copyAudioPacket(MediaMuxer& muxer, AVPacket* packet, const AVStream* source, CMTimeRange sourceRange,
                           CMTimeRange destination);
bool padCopiedAudio(MediaMuxer& muxer, CMTimeRange destination);

} // namespace pf

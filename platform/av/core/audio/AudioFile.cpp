/*
 * Loads the first audio track of a file into memory and answers reads and property queries from
 * that copy. AudioFileOpenURL probes the file through the shared MediaBackend, joins the track's
 * packets into one byte array and builds a table with an offset and a size for each packet. After
 * that the handle is not changed: the property functions and the packet readers only look things
 * up in it. AudioFileReadPackets rests on AudioFileReadPacketData, which does the copying. The
 * caller owns the handle from a successful open until AudioFileClose deletes it.
 */
#include "platform/av/core/audio/AudioFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"

namespace pf {

// The state behind an open handle. Offset plus size of each entry in packets stays within bytes,
// because both are built from the same data at open; the readers copy on the strength of that,
// with no bounds check of their own.
struct OpaqueAudioFileID {
    AudioStreamBasicDescription format;
    AudioFileTypeID type = 0;
    std::vector<uint8_t> cookie;
    uint32_t channels = 0;
    double duration = 0;
    // Packets: offsets into `bytes`.
    std::vector<uint8_t> bytes;
    std::vector<AudioStreamPacketDescription> packets;
    // Size in bytes of the largest packet, 0 when a compressed track has no packets.
    // AudioFileReadPackets works out the caller's buffer size from it.
    uint32_t maximumPacketSize = 0;
};

namespace {

// A format name that matches none of the four is reported as M4A.
AudioFileTypeID typeOf(const std::string& format) {
    if (format == "wav") {
        return kAudioFileWAVEType;
    }
    if (format == "mp3") {
        return kAudioFileMP3Type;
    }
    if (format == "caf") {
        return kAudioFileCAFType;
    }
    if (format == "aac") {
        return kAudioFileAAC_ADTSType;
    }
    return kAudioFileM4AType;
}

// Hands out one fixed-size property. *ioDataSize is the buffer's size going in and the bytes
// written coming out, so an 8-byte buffer for a 4-byte value comes back as 4. On an error neither
// the buffer nor the size is touched.
template <typename T> OSStatus give(const T& value, uint32_t* ioDataSize, void* out) {
    if (ioDataSize == nullptr || out == nullptr || *ioDataSize < sizeof(T)) {
        return kAudioFileBadPropertySizeError;
    }
    std::memcpy(out, &value, sizeof(T));
    *ioDataSize = sizeof(T);
    return noErr;
}

} // namespace

// The permissions and the type hint are ignored; the type comes from the probed format name. On
// failure the caller's handle is left null, unless the pointer to it was itself null.
OSStatus AudioFileOpenURL(const std::shared_ptr<URL>& url, AudioFilePermissions, AudioFileTypeID,
                          AudioFileID* outAudioFile) {
    if (outAudioFile == nullptr) {
        return kAudioFileUnspecifiedError;
    }
    *outAudioFile = nullptr;
    // A null URL and a URL without a file path both end as an empty path, and so as fnfErr.
    std::string path = url ? filePathOfURL(*url) : std::string();
    if (path.empty() || !FileUtil::isRegularFile(path)) {
        return fnfErr;
    }
    auto backend = MediaBackend::shared();
    MediaFileInfo info;
    if (!backend || !backend->probe(path, info, nullptr)) {
        return kAudioFileUnsupportedFileTypeError;
    }
    // Points into info.tracks, so info must live unchanged until the fields are copied below. The
    // first audio track wins and later ones are ignored.
    const MediaTrackInfo* track = nullptr;
    for (const auto& t : info.tracks) {
        if (t.mediaType == kCMMediaType_Audio) {
            track = &t;
            break;
        }
    }
    std::vector<MediaPacket> packets;
    if (track == nullptr || !backend->readPackets(path, track->trackID, packets)) {
        return kAudioFileUnsupportedFileTypeError;
    }
    auto file = std::make_unique<OpaqueAudioFileID>();
    file->format = track->audioFormat;
    file->type = typeOf(info.formatName);
    file->cookie = track->magicCookie;
    file->channels = track->audioFormat.mChannelsPerFrame;
    file->duration = CMTimeGetSeconds(track->timeRange.duration);
    for (const auto& packet : packets) {
        file->bytes.insert(file->bytes.end(), packet.data.begin(), packet.data.end());
    }
    // For PCM the backend's packet boundaries are dropped and the joined bytes are cut again by
    // frame: 4,096 bytes in 4-byte frames give 1,024 packets, however the backend grouped them.
    // The minimum of 1 keeps the division below from dividing by zero.
    if (file->format.mFormatID == kAudioFormatLinearPCM) {
        // Linear PCM: one frame per packet.
        uint32_t frameBytes = std::max<uint32_t>(file->format.mBytesPerFrame, 1);
        // Rounds down, so a partial frame at the end gets no entry: 10 bytes in 4-byte frames give
        // 2 packets.
        size_t count = file->bytes.size() / frameBytes;
        file->packets.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            file->packets.push_back(AudioStreamPacketDescription{static_cast<int64_t>(i * frameBytes), 0, frameBytes});
        }
        file->maximumPacketSize = frameBytes;
    } else {
        // The running offset must follow the order in which the data was joined above. Packets of
        // 100, 120 and 90 bytes get offsets 0, 100 and 220, and the maximum becomes 120.
        int64_t offset = 0;
        for (const auto& packet : packets) {
            auto size = static_cast<uint32_t>(packet.data.size());
            file->packets.push_back(AudioStreamPacketDescription{offset, 0, size});
            file->maximumPacketSize = std::max(file->maximumPacketSize, size);
            offset += size;
        }
    }
    *outAudioFile = file.release();
    return noErr;
}

// A null handle is accepted, as deleting a null pointer does nothing.
OSStatus AudioFileClose(AudioFileID audioFile) {
    delete audioFile;
    return noErr;
}

// The sizes given here must agree with what AudioFileGetProperty writes for the same ID. Either
// output pointer may be null.
OSStatus AudioFileGetPropertyInfo(AudioFileID audioFile, AudioFilePropertyID propertyID, uint32_t* outDataSize,
                                  uint32_t* isWritable) {
    if (audioFile == nullptr) {
        return kAudioFileInvalidFileError;
    }
    uint32_t size = 0;
    switch (propertyID) {
    case kAudioFilePropertyFileFormat:
    case kAudioFilePropertyMaximumPacketSize:
    case kAudioFilePropertyPacketSizeUpperBound:
        size = sizeof(uint32_t);
        break;
    case kAudioFilePropertyDataFormat:
        size = sizeof(AudioStreamBasicDescription);
        break;
    case kAudioFilePropertyMagicCookieData:
        if (audioFile->cookie.empty()) {
            return kAudioFileUnsupportedPropertyError;
        }
        size = static_cast<uint32_t>(audioFile->cookie.size());
        break;
    case kAudioFilePropertyChannelLayout:
        size = sizeof(AudioChannelLayout);
        break;
    case kAudioFilePropertyAudioDataPacketCount:
        size = sizeof(uint64_t);
        break;
    case kAudioFilePropertyEstimatedDuration:
        size = sizeof(double);
        break;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
    if (outDataSize != nullptr) {
        *outDataSize = size;
    }
    if (isWritable != nullptr) {
        *isWritable = 0;
    }
    return noErr;
}

OSStatus AudioFileGetProperty(AudioFileID audioFile, AudioFilePropertyID propertyID, uint32_t* ioDataSize,
                              void* outPropertyData) {
    if (audioFile == nullptr) {
        return kAudioFileInvalidFileError;
    }
    switch (propertyID) {
    case kAudioFilePropertyFileFormat:
        return give(audioFile->type, ioDataSize, outPropertyData);
    case kAudioFilePropertyDataFormat:
        return give(audioFile->format, ioDataSize, outPropertyData);
    case kAudioFilePropertyMaximumPacketSize:
    case kAudioFilePropertyPacketSizeUpperBound:
        return give(audioFile->maximumPacketSize, ioDataSize, outPropertyData);
    case kAudioFilePropertyAudioDataPacketCount:
        return give(static_cast<uint64_t>(audioFile->packets.size()), ioDataSize, outPropertyData);
    case kAudioFilePropertyEstimatedDuration:
        return give(audioFile->duration, ioDataSize, outPropertyData);
    case kAudioFilePropertyChannelLayout: {
        AudioChannelLayout layout;
        layout.mChannelLayoutTag =
            audioFile->channels == 1 ? kAudioChannelLayoutTag_Mono : kAudioChannelLayoutTag_Stereo;
        return give(layout, ioDataSize, outPropertyData);
    }
    case kAudioFilePropertyMagicCookieData:
        if (audioFile->cookie.empty()) {
            return kAudioFileUnsupportedPropertyError;
        }
        // The cookie's length varies, so it cannot go through give, but the same size rule holds.
        if (ioDataSize == nullptr || outPropertyData == nullptr || *ioDataSize < audioFile->cookie.size()) {
            return kAudioFileBadPropertySizeError;
        }
        std::memcpy(outPropertyData, audioFile->cookie.data(), audioFile->cookie.size());
        *ioDataSize = static_cast<uint32_t>(audioFile->cookie.size());
        return noErr;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

// Copies whole packets until the count is reached, the table ends or the next packet does not fit.
// Both counts are limits going in and results coming out.
OSStatus AudioFileReadPacketData(AudioFileID audioFile, bool, uint32_t* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions, int64_t inStartingPacket,
                                 uint32_t* ioNumPackets, void* outBuffer) {
    if (audioFile == nullptr) {
        return kAudioFileInvalidFileError;
    }
    if (ioNumPackets == nullptr || ioNumBytes == nullptr || outBuffer == nullptr) {
        return kAudioFileUnspecifiedError;
    }
    if (inStartingPacket < 0) {
        return kAudioFileInvalidPacketOffsetError;
    }
    const auto total = static_cast<int64_t>(audioFile->packets.size());
    uint32_t wanted = *ioNumPackets;
    uint32_t read = 0;
    uint32_t bytes = 0;
    auto* out = static_cast<uint8_t*>(outBuffer);
    for (int64_t p = inStartingPacket; p < total && read < wanted; ++p) {
        const auto& packet = audioFile->packets[static_cast<size_t>(p)];
        // With packets of 100, 120 and 90 bytes and a 250-byte buffer, two are copied (220 bytes)
        // and the third stops the loop, as 310 is over 250.
        if (bytes + packet.mDataByteSize > *ioNumBytes) {
            break;
        }
        std::memcpy(out + bytes, audioFile->bytes.data() + packet.mStartOffset, packet.mDataByteSize);
        // Offsets are given from the start of outBuffer, not of the file's data.
        if (outPacketDescriptions != nullptr) {
            outPacketDescriptions[read] = AudioStreamPacketDescription{bytes, 0, packet.mDataByteSize};
        }
        bytes += packet.mDataByteSize;
        ++read;
    }
    *ioNumPackets = read;
    *ioNumBytes = bytes;
    // Asking for 10 packets from 95 of 100 gives 5 and noErr; asking again from 100 gives the
    // end-of-file error. A buffer too small for the first packet gives zero packets with noErr.
    return read == 0 && wanted > 0 && inStartingPacket >= total ? kAudioFileEndOfFileError : noErr;
}

OSStatus AudioFileReadPackets(AudioFileID audioFile, bool useCache, uint32_t* outNumBytes,
                              AudioStreamPacketDescription* outPacketDescriptions, int64_t inStartingPacket,
                              uint32_t* ioNumPackets, void* outBuffer) {
    if (audioFile == nullptr) {
        return kAudioFileInvalidFileError;
    }
    if (ioNumPackets == nullptr || outNumBytes == nullptr) {
        return kAudioFileUnspecifiedError;
    }
    // The caller's buffer holds the packets asked for at the maximum packet size.
    uint32_t capacity = *ioNumPackets * audioFile->maximumPacketSize;
    // capacity goes in as the limit and comes back as the bytes copied.
    OSStatus status = AudioFileReadPacketData(audioFile, useCache, &capacity, outPacketDescriptions, inStartingPacket,
                                              ioNumPackets, outBuffer);
    *outNumBytes = capacity;
    // Here the end of the file shows as noErr with zero packets, so a reading loop must test
    // *ioNumPackets.
    return status == kAudioFileEndOfFileError ? noErr : status;
}

} // namespace pf

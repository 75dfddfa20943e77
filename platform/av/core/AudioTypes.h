/*
 * Defines the constants and plain structs that describe audio data: identifiers packed from four
 * characters, format flag bits, channel layout tags and the stream description that brings format
 * and sizes together. A default description is all zeros, so its sizes must be filled in before
 * anything divides by them. The buffer structs pair a raw pointer with a byte count and do not own
 * the memory.
 */
#pragma once
#include <cstdint>

// Audio formats shared by sample buffers, the writer's settings, audio files and queues.
namespace pf {

using OSStatus = int32_t;
using AudioFormatID = uint32_t;
using AudioFormatFlags = uint32_t;
using AudioChannelLayoutTag = uint32_t;

inline constexpr OSStatus noErr = 0;

// Packs the first character into the highest byte, so "lpcm" becomes 0x6C70636D. The array of 5
// admits four characters plus the terminator; going through unsigned char stops a negative char
// from sign-extending over the other bytes.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr AudioFormatID kAudioFormatLinearPCM = fourCharCode("lpcm");
// The trailing space is part of the code; the parameter type needs exactly four characters.
inline constexpr AudioFormatID kAudioFormatMPEG4AAC = fourCharCode("aac ");
inline constexpr AudioFormatID kAudioFormatMPEGLayer3 = fourCharCode(".mp3");
inline constexpr AudioFormatID kAudioFormatAppleIMA4 = fourCharCode("ima4");

inline constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr AudioFormatFlags kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr AudioFormatFlags kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked;
inline constexpr AudioFormatFlags kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved;

// The low 16 bits hold the channel count: stereo is 101 × 65536 + 2 = 6619138.
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Mono = (100u << 16) | 1;
inline constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_Stereo = (101u << 16) | 2;

struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    AudioFormatID mFormatID = 0;
    AudioFormatFlags mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;

    // Compares every field, including mReserved, and the sample rate exactly.
    bool operator==(const AudioStreamBasicDescription&) const = default;
};

// Packed interleaved linear PCM descriptions.
AudioStreamBasicDescription makeLinearPCMFormat(double sampleRate, uint32_t channels, bool isFloat,
                                                uint32_t bitsPerChannel);

struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag = 0;
    uint32_t mChannelBitmap = 0;
    uint32_t mNumberChannelDescriptions = 0;
};

struct AudioStreamPacketDescription {
    int64_t mStartOffset = 0;
    uint32_t mVariableFramesInPacket = 0;
    uint32_t mDataByteSize = 0;
};

struct AudioBuffer {
    uint32_t mNumberChannels = 0;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

// Has inline room for one AudioBuffer, so mNumberBuffers must not exceed 1 for a plain instance.
struct AudioBufferList {
    uint32_t mNumberBuffers = 1;
    AudioBuffer mBuffers[1];
};

} // namespace pf

/*
 * Builds descriptions of uncompressed audio in which a packet is a single frame, so packet and
 * frame sizes are equal.
 */
#include "platform/av/core/AudioTypes.h"

namespace pf {

AudioStreamBasicDescription makeLinearPCMFormat(double sampleRate, uint32_t channels, bool isFloat,
                                                uint32_t bitsPerChannel) {
    AudioStreamBasicDescription d;
    d.mSampleRate = sampleRate;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = (isFloat ? kAudioFormatFlagIsFloat : kAudioFormatFlagIsSignedInteger) | kAudioFormatFlagIsPacked;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = bitsPerChannel;
    // Multiplying before dividing matters: 2 channels of 12 bits give 24 / 8 = 3 bytes, while 12 /
    // 8 first would give 2.
    d.mBytesPerFrame = channels * bitsPerChannel / 8;
    d.mFramesPerPacket = 1;
    d.mBytesPerPacket = d.mBytesPerFrame;
    return d;
}

} // namespace pf

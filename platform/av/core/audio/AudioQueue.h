#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/av/core/AudioTypes.h"

// Audio output queues on a null sink: each enqueued buffer is consumed after its duration on the shared clock (the
// n-th buffer ends at start + frames consumed / rate), then handed back through the output callback; the callbacks
// and the is-running listeners run on the run loop of the thread that made the queue.
namespace pf {

class RunLoop;
struct OpaqueAudioQueue;
using AudioQueueRef = OpaqueAudioQueue*;
using AudioQueuePropertyID = uint32_t;
using AudioQueueParameterID = uint32_t;
using AudioQueueParameterValue = float;

struct AudioQueueBuffer {
    uint32_t mAudioDataBytesCapacity = 0;
    void* mAudioData = nullptr;
    uint32_t mAudioDataByteSize = 0;
    void* mUserData = nullptr;
    uint32_t mPacketDescriptionCapacity = 0;
    AudioStreamPacketDescription* mPacketDescriptions = nullptr;
    uint32_t mPacketDescriptionCount = 0;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

using AudioQueueOutputCallback = void (*)(void* userData, AudioQueueRef queue, AudioQueueBufferRef buffer);
using AudioQueuePropertyListenerProc = void (*)(void* userData, AudioQueueRef queue, AudioQueuePropertyID property);

inline constexpr AudioQueuePropertyID kAudioQueueProperty_IsRunning = fourCharCode("aqrn");
inline constexpr AudioQueuePropertyID kAudioQueueProperty_MagicCookie = fourCharCode("aqmc");
inline constexpr AudioQueuePropertyID kAudioQueueProperty_ChannelLayout = fourCharCode("aqcl");
inline constexpr AudioQueueParameterID kAudioQueueParam_Volume = 1;

inline constexpr OSStatus kAudioQueueErr_InvalidBuffer = -66687;
inline constexpr OSStatus kAudioQueueErr_BufferEmpty = -66686;
inline constexpr OSStatus kAudioQueueErr_InvalidPropertySize = -66683;
inline constexpr OSStatus kAudioQueueErr_InvalidProperty = -66682;
inline constexpr OSStatus kAudioQueueErr_InvalidParameter = -66684;
inline constexpr OSStatus kAudioQueueErr_InvalidQueueType = -66680;
inline constexpr OSStatus kAudioQueueErr_DisposalPending = -66678;
inline constexpr OSStatus kAudioQueueErr_InvalidRunState = -66672;

// runLoop null: the calling thread's run loop.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* format, AudioQueueOutputCallback callback,
                             void* userData, const std::shared_ptr<RunLoop>& runLoop, uint32_t flags,
                             AudioQueueRef* outQueue);
OSStatus AudioQueueAllocateBuffer(AudioQueueRef queue, uint32_t byteSize, AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef queue, uint32_t byteSize,
                                                        uint32_t numberPacketDescriptions,
                                                        AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueFreeBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer);
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef queue, AudioQueueBufferRef buffer, uint32_t numPacketDescs,
                                 const AudioStreamPacketDescription* packetDescs);
OSStatus AudioQueueStart(AudioQueueRef queue, const void* startTime);
OSStatus AudioQueuePause(AudioQueueRef queue);
// immediate: stops now, handing every enqueued buffer back (also on a queue not started yet, which stays stopped);
// otherwise after the buffers already enqueued have played.
OSStatus AudioQueueStop(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueFlush(AudioQueueRef queue);
OSStatus AudioQueueDispose(AudioQueueRef queue, bool immediate);
OSStatus AudioQueueSetParameter(AudioQueueRef queue, AudioQueueParameterID id, AudioQueueParameterValue value);
OSStatus AudioQueueGetParameter(AudioQueueRef queue, AudioQueueParameterID id, AudioQueueParameterValue* value);
OSStatus AudioQueueSetProperty(AudioQueueRef queue, AudioQueuePropertyID id, const void* data, uint32_t size);
OSStatus AudioQueueGetProperty(AudioQueueRef queue, AudioQueuePropertyID id, void* data, uint32_t* ioSize);
OSStatus AudioQueueAddPropertyListener(AudioQueueRef queue, AudioQueuePropertyID id,
                                       AudioQueuePropertyListenerProc proc, void* userData);
OSStatus AudioQueueRemovePropertyListener(AudioQueueRef queue, AudioQueuePropertyID id,
                                          AudioQueuePropertyListenerProc proc, void* userData);

// What the null sink did (tests): seconds of audio consumed, the volume, stops.
struct AudioQueueSinkRecord {
    double secondsPlayed = 0;
    float volume = 1;
    int stops = 0;
    std::vector<uint8_t> magicCookie;
};
AudioQueueSinkRecord AudioQueueGetSinkRecord(AudioQueueRef queue);

} // namespace pf

#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/av/core/AudioTypes.h"

// System sounds: any audio file the backend opens (also "caf"); alert sounds; vibration. Nothing is heard: every
// call is recorded for tests.
namespace pf {

class URL;
using SystemSoundID = uint32_t;

inline constexpr SystemSoundID kSystemSoundID_Vibrate = 4095;
inline constexpr OSStatus kAudioServicesUnsupportedPropertyError = static_cast<OSStatus>(fourCharCode("pty?"));
inline constexpr OSStatus kAudioServicesBadSpecifierSizeError = static_cast<OSStatus>(fourCharCode("!siz"));
inline constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = -1500;

OSStatus AudioServicesCreateSystemSoundID(const std::shared_ptr<URL>& fileURL, SystemSoundID* outSystemSoundID);
OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID);
void AudioServicesPlaySystemSound(SystemSoundID soundID);
void AudioServicesPlayAlertSound(SystemSoundID soundID);

// The record of sounds played.
struct AudioServicesEvent {
    enum class Kind { SystemSound, AlertSound, Vibration } kind;
    SystemSoundID soundID;
    std::string path; // the sound's file (empty for vibration)
};
std::vector<AudioServicesEvent> AudioServicesRecordedEvents();
void AudioServicesClearRecord();

} // namespace pf

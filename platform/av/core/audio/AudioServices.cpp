/*
 * Turns sound calls into an in-memory log: creating a sound checks its file and stores the path
 * under a fresh id, and playing looks the id up and appends an event. One process-wide registry
 * holds the ids and the events, and each access to them takes its mutex. A sound has to be created
 * before it is played, or the play leaves no trace.
 */
#include "platform/av/core/audio/AudioServices.h"

#include <map>
#include <mutex>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/audio/AudioFile.h"
#include "platform/net/URL.h"

namespace pf {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<SystemSoundID, std::string> sounds;
    SystemSoundID next = 4096; // above the platform's own ids
    std::vector<AudioServicesEvent> events;
};

Registry& registry() {
    // Allocated once and not deleted, so calls made while statics are being destroyed at exit
    // still find it.
    static auto* r = new Registry();
    return *r;
}

void record(AudioServicesEvent::Kind kind, SystemSoundID id) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Vibration needs no registered sound, and both play calls log it as Vibration, whatever kind
    // was passed in.
    if (id == kSystemSoundID_Vibrate) {
        r.events.push_back({AudioServicesEvent::Kind::Vibration, id, {}});
        return;
    }
    auto it = r.sounds.find(id);
    // An unknown or disposed id logs nothing. The path is copied into the event, so disposing the
    // sound later leaves the log intact.
    if (it != r.sounds.end()) {
        r.events.push_back({kind, id, it->second});
    }
}

} // namespace

OSStatus AudioServicesCreateSystemSoundID(const std::shared_ptr<URL>& fileURL, SystemSoundID* outSystemSoundID) {
    if (outSystemSoundID == nullptr) {
        return kAudioServicesBadSpecifierSizeError;
    }
    *outSystemSoundID = 0;
    // Opened just to check that the file is usable audio. On failure the caller gets the status
    // and an id of 0, and no id is used up.
    AudioFileID file = nullptr;
    OSStatus status = AudioFileOpenURL(fileURL, kAudioFileReadPermission, 0, &file);
    if (status != noErr) {
        return status;
    }
    AudioFileClose(file);
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    SystemSoundID id = r.next++;
    r.sounds[id] = filePathOfURL(*fileURL);
    *outSystemSoundID = id;
    return noErr;
}

OSStatus AudioServicesDisposeSystemSoundID(SystemSoundID soundID) {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.sounds.erase(soundID) > 0 ? noErr : kAudioServicesSystemSoundUnspecifiedError;
}

void AudioServicesPlaySystemSound(SystemSoundID soundID) {
    record(AudioServicesEvent::Kind::SystemSound, soundID);
}

void AudioServicesPlayAlertSound(SystemSoundID soundID) {
    record(AudioServicesEvent::Kind::AlertSound, soundID);
}

std::vector<AudioServicesEvent> AudioServicesRecordedEvents() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.events;
}

void AudioServicesClearRecord() {
    auto& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.events.clear();
}

} // namespace pf

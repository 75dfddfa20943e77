/*
 * Keeps one process-wide record of the audio session's state, with each read and write under a
 * single mutex. Setters store what they are given without checking it and getters return copies,
 * so a change of category or activity only alters this record.
 */
#include "platform/av/core/AVAudioSession.h"

#include "platform/foundation/Error.h"

namespace pf {

AVAudioSession& AVAudioSession::sharedInstance() {
    // Allocated once and not deleted, so the session stays usable by code that runs during static
    // destruction at exit.
    static AVAudioSession* session = new AVAudioSession();
    return *session;
}

bool AVAudioSession::setCategory(const std::string& category, std::shared_ptr<Error>*) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCategory = category;
    return true;
}

std::string AVAudioSession::category() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCategory;
}

bool AVAudioSession::setActive(bool active, std::shared_ptr<Error>*) {
    std::lock_guard<std::mutex> lock(mMutex);
    mActive = active;
    return true;
}

bool AVAudioSession::isActive() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mActive;
}

double AVAudioSession::sampleRate() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSampleRate;
}

void AVAudioSession::setSampleRate(double rate) {
    std::lock_guard<std::mutex> lock(mMutex);
    mSampleRate = rate;
}

void AVAudioSession::requestRecordPermission(const std::function<void(bool)>& response) {
    bool granted;
    {
        // The answer is copied out and the lock released before the callback runs: the mutex is
        // not recursive, so a callback that calls back into the session would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mMutex);
        granted = mRecordGranted;
    }
    if (response) {
        response(granted);
    }
}

void AVAudioSession::setRecordPermissionAnswer(bool granted) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRecordGranted = granted;
}

void AVAudioSession::reset() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCategory = AVAudioSessionCategorySoloAmbient;
    mActive = false;
    mSampleRate = 44100;
    mRecordGranted = true;
}

} // namespace pf

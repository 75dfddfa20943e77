#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pf {

class Error;

inline constexpr const char* AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

// The process's audio session: the category and activity are recorded; the sample rate is 44,100 Hz unless a test
// sets another; record permission is answered by the simulated device registry.
class AVAudioSession {
public:
    static AVAudioSession& sharedInstance();

    bool setCategory(const std::string& category, std::shared_ptr<Error>* error = nullptr);
    std::string category() const;
    bool setActive(bool active, std::shared_ptr<Error>* error = nullptr);
    bool isActive() const;
    double sampleRate() const;
    // Tests and the simulated devices.
    void setSampleRate(double rate);
    // Answers on the calling thread with the registry's answer (granted unless a test denies it).
    void requestRecordPermission(const std::function<void(bool granted)>& response);
    void setRecordPermissionAnswer(bool granted);
    // Back to the defaults (tests).
    void reset();

private:
    AVAudioSession() = default;
    mutable std::mutex mMutex;
    std::string mCategory = AVAudioSessionCategorySoloAmbient;
    bool mActive = false;
    double mSampleRate = 44100;
    bool mRecordGranted = true;
};

} // namespace pf

#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/av/core/AVAssetWriterInput.h"

namespace pf {

class Error;
class Thread;
class URL;

enum class AVAssetWriterStatus { Unknown = 0, Writing = 1, Completed = 2, Failed = 3, Cancelled = 4 };

// Writes a movie file through the backend, encoding and muxing on a thread of its own.
//
// Status: unknown → writing (startWriting) → completed / failed / cancelled. An existing output file makes
// startWriting fail (AVErrorFileAlreadyExists). startSessionAtSourceTime rebases every sample's time to the session
// start. Readiness: a real-time input is ready while fewer than 8 of its samples wait for the encoder; another input
// needs fewer than 4, at most 0.5 s ahead of the other input (unless that one is finished), and fewer than 8 appends
// within one pull callback. finishWritingWithCompletionHandler calls its handler on the writer's thread; cancel
// deletes the file.
class AVAssetWriter : public std::enable_shared_from_this<AVAssetWriter> {
public:
    static std::shared_ptr<AVAssetWriter> assetWriterWithURL(const std::shared_ptr<URL>& url,
                                                             const std::string& fileType,
                                                             std::shared_ptr<Error>* error = nullptr);
    static std::shared_ptr<AVAssetWriter> assetWriterWithPath(const std::string& path, const std::string& fileType);
    ~AVAssetWriter();

    const std::string& outputPath() const { return mPath; }
    const std::string& outputFileType() const { return mFileType; }
    AVAssetWriterStatus status() const;
    std::shared_ptr<Error> error() const;

    // Stored only: plain MPEG-4 files are written (a fragmented file would lose the audio priming edit).
    CMTime movieFragmentInterval() const { return mFragmentInterval; }
    void setMovieFragmentInterval(CMTime interval) { mFragmentInterval = interval; }
    bool shouldOptimizeForNetworkUse() const { return mOptimizeForNetwork; }
    void setShouldOptimizeForNetworkUse(bool value) { mOptimizeForNetwork = value; }

    // One input of each media type, before startWriting.
    bool canAddInput(const std::shared_ptr<AVAssetWriterInput>& input) const;
    void addInput(const std::shared_ptr<AVAssetWriterInput>& input);
    std::vector<std::shared_ptr<AVAssetWriterInput>> inputs() const;

    // Opens the inputs' encoders now, on the writer's thread, without waiting: startWriting then has only the file to
    // open (it waits for the encoders when they are not open yet). The inputs are taken as they are (settings,
    // transform, real time): none can be added after. Nothing is written and no file is made before startWriting;
    // a writer dropped or cancelled before it leaves none. A second call does nothing. False (nothing done) past the
    // unknown status, without an input or a backend, or when the writer's thread cannot start.
    bool openEncodersAhead();
    bool startWriting();
    void startSessionAtSourceTime(CMTime startTime);
    void endSessionAtSourceTime(CMTime endTime);
    // The older synchronous finish: waits for the encoder; true when completed.
    bool finishWriting();
    void finishWritingWithCompletionHandler(std::function<void()> handler);
    void cancelWriting();

    // Samples of the input appended and not yet handed to the encoder.
    int backlogOf(const AVAssetWriterInput& input) const;

private:
    friend class AVAssetWriterInput;
    friend class AVAssetWriterInputPixelBufferAdaptor;
    AVAssetWriter() = default;

    struct EncoderOpening;
    bool openEncodersAheadLocked();
    bool readyLocked(const AVAssetWriterInput& input) const;
    bool appendVideo(AVAssetWriterInput& input, const CVPixelBuffer& buffer, CMTime pts, CMTime duration);
    bool appendAudio(AVAssetWriterInput& input, const CMSampleBufferRef& sample);
    void failLocked(long code, const std::string& reason);
    void afterEncode(AVAssetWriterInput& input);
    void scheduleAllPulls();
    void finishOnWriterThread(std::function<void()> handler);

    std::string mPath;
    std::string mFileType;
    CMTime mFragmentInterval = kCMTimeInvalid;
    bool mOptimizeForNetwork = false;

    mutable std::mutex mMutex;
    AVAssetWriterStatus mStatus = AVAssetWriterStatus::Unknown;
    std::shared_ptr<Error> mError;
    std::vector<std::shared_ptr<AVAssetWriterInput>> mInputs;
    std::shared_ptr<MediaMuxer> mMuxer;
    std::shared_ptr<Thread> mThread;
    std::shared_ptr<EncoderOpening> mOpening; // the encoders being opened or open, before the file starts
    bool mSessionStarted = false;
    CMTime mSessionStart = kCMTimeInvalid;
    CMTime mSessionEnd = kCMTimeInvalid;
    bool mFinishing = false;
};

} // namespace pf

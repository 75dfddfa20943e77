#pragma once

#include "media/cache/MCDownloadFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Error;
class URLConnection;
} // namespace pf

// One URL streamed into a temporary file of its own on the run loop of the thread that starts it: the base of the
// video and music downloaders. A reply whose status is not 2xx, a body shorter than announced and a failed write
// fail the download; a failure or a cancel removes the temporary file. Subclasses hear the progress, the end
// (the file complete, flushed and closed) and failures, each as the last thing the download does in that call.
class MCStreamedDownload : public std::enable_shared_from_this<MCStreamedDownload> {
public:
    // Option bit value 2: the connection runs in the common run-loop modes.
    static constexpr int kOptionCommonModes = 2;
    static constexpr double kTimeoutInterval = 15;

    virtual ~MCStreamedDownload();
    MCStreamedDownload(const MCStreamedDownload&) = delete;
    MCStreamedDownload& operator=(const MCStreamedDownload&) = delete;

    // How the file is written (by default write(2)).
    void setWriter(MCDownloadFile::Writer writer) { mFile.setWriter(std::move(writer)); }

    // Nothing while a connection exists. An unusable URL fails without error on the thread's next run-loop pass.
    void startWithURLString(const std::string& URLString, int option);
    // Stops the download, removes its temporary file and forgets the URL; nothing more is reported.
    void cancel();
    // Received over expected bytes; 0 before a reply announced its size.
    float progress() const;

    const std::string& URLString() const { return _URLString; }
    const std::string& tempPath() const { return mFile.path(); }

protected:
    MCStreamedDownload();

    // Bytes arrived (reported only when the reply announced a length).
    virtual void downloadDidUpdateProgress(float progress) = 0;
    // The whole body is in tempPath().
    virtual void downloadDidFinish() = 0;
    virtual void downloadDidFail(const std::shared_ptr<pf::Error>& error) = 0;

    // Removes the temporary file, stops the connection and reports the failure.
    void fail(const std::shared_ptr<pf::Error>& error);
    // The temporary file has been moved away: it is not removed any more.
    void keepFile() { mFile.keep(); }

private:
    class ConnectionDelegate;
    friend class ConnectionDelegate;

    void didReceiveResponse(int status, long long expectedLength);
    void didReceiveData(const std::string& chunk);
    void didFinishLoading();

    MCDownloadFile mFile;
    std::shared_ptr<pf::URLConnection> _connection;
    std::string _URLString;
    uint32_t _receivedSize = 0;
    uint32_t _totalSize = 0;
    long long mExpectedLength = -1;
    uint64_t mReceivedBytes = 0;
    uint64_t mGeneration = 0; // moves on at every start and cancel: late calls of an older download are dropped
};

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The partial file of one download, in the caches' temporary directory: the first 512 KiB are gathered in memory,
// then every chunk is written as it comes; the rest goes out, flushed to the disk, when the download ends. The file
// is removed when the download fails, is cancelled or the object goes away, unless it was kept (moved into place).
class MCDownloadFile {
public:
    // Writes bytes to the descriptor as write(2) does: the count written, or 0 or less on failure.
    using Writer = std::function<long(int fd, const char* bytes, std::size_t size)>;

    static constexpr std::size_t kBufferCapacity = 655360;
    static constexpr std::size_t kGatheredBytes = 524288;
    // Codes of the URL loading errors (in "NSURLErrorDomain") a download's file gives.
    static constexpr long kErrorCannotCreateFile = -3000;
    static constexpr long kErrorCannotWriteToFile = -3003;

    MCDownloadFile();
    ~MCDownloadFile();
    MCDownloadFile(const MCDownloadFile&) = delete;
    MCDownloadFile& operator=(const MCDownloadFile&) = delete;

    // Replaces how bytes reach the file (by default write(2)); for instrumenting and failing writes.
    void setWriter(Writer writer) { mWriter = std::move(writer); }

    // Drops any earlier file and opens a new empty one; false (and no file) when it cannot be made.
    bool open();
    // Buffers a chunk; once `received` (bytes since the response) reaches 512 KiB, writes the buffer out and then
    // each chunk as it comes, unbuffered. False once a write has failed.
    bool append(std::string_view chunk, std::size_t received);
    // Writes the rest, flushes the file to the disk and closes it. False when a write or the flush failed.
    bool finish();
    // Closes and removes the file and lets go of the buffer.
    void discard();
    // The file is the caller's from now on (after a move into place): it is no longer removed.
    void keep() { mPath.clear(); }

    const std::string& path() const { return mPath; }
    bool isOpen() const { return mFd >= 0; }

private:
    // Writes out and lets go of what was gathered.
    bool writeCachedData();
    bool writeOut(std::string_view bytes);
    void close();

    Writer mWriter;
    std::string mBuffer;
    std::string mPath;
    int mFd = -1;
    bool mFailed = false;
};

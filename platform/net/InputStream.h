#pragma once

#include "platform/foundation/UniqueFd.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pf {

// A pull stream of bytes, read in short reads. Used for HTTP request bodies.
class InputStream {
public:
    enum class Status { NotOpen, Open, AtEnd, Closed, Error };

    virtual ~InputStream() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    // Up to `length` bytes; 0 at the end, -1 on an error (see errorNumber()).
    virtual long read(uint8_t* buffer, size_t length) = 0;
    virtual Status status() const = 0;
    // errno of the last failure; 0 when none.
    virtual int errorNumber() const { return 0; }
};

// Reads a file from its start.
class FileInputStream : public InputStream {
public:
    static std::shared_ptr<FileInputStream> create(const std::string& path);
    ~FileInputStream() override;
    bool open() override;
    void close() override;
    long read(uint8_t* buffer, size_t length) override;
    Status status() const override { return mStatus; }
    int errorNumber() const override { return mErrno; }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
    UniqueFd mFd;
    int mErrno = 0;
    Status mStatus = Status::NotOpen;
};

// Reads bytes held in memory (shared, never copied).
class DataInputStream : public InputStream {
public:
    static std::shared_ptr<DataInputStream> create(std::shared_ptr<const std::string> bytes);
    bool open() override;
    void close() override;
    long read(uint8_t* buffer, size_t length) override;
    Status status() const override { return mStatus; }

private:
    std::shared_ptr<const std::string> mBytes;
    size_t mOffset = 0;
    Status mStatus = Status::NotOpen;
};

} // namespace pf

#pragma once

#include "platform/net/InputStream.h"

#include <memory>
#include <string>

class HTRequest;

// The stream a request body is read through: it wraps a file or memory stream and counts what the connection
// takes from it towards the process-wide bandwidth meter.
class HTInputStream : public pf::InputStream {
public:
    static std::shared_ptr<HTInputStream> inputStreamWithFileAtPath(const std::string& path,
                                                                    const std::shared_ptr<HTRequest>& request);
    static std::shared_ptr<HTInputStream> inputStreamWithStream(std::shared_ptr<pf::InputStream> stream,
                                                                const std::shared_ptr<HTRequest>& request);
    static std::shared_ptr<HTInputStream> inputStreamWithData(std::shared_ptr<const std::string> bytes,
                                                              const std::shared_ptr<HTRequest>& request);

    bool open() override { return mStream->open(); }
    void close() override { mStream->close(); }
    long read(uint8_t* buffer, size_t length) override;
    Status status() const override { return mStream->status(); }
    int errorNumber() const override { return mStream->errorNumber(); }

    const std::shared_ptr<pf::InputStream>& stream() const { return mStream; }
    std::shared_ptr<HTRequest> request() const { return mRequest.lock(); }

    // Bytes handed to connections since the process started (the bandwidth meter's input).
    static unsigned long long bytesRead();

private:
    std::shared_ptr<pf::InputStream> mStream;
    std::weak_ptr<HTRequest> mRequest;
};

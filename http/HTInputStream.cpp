/*
 * Meters the reads of request bodies. The factories wrap a file, a given stream or a memory
 * buffer, and read() then trims the length to the upload allowance, records it and passes the call
 * on. The meter and its lock are shared by all streams in the process, while each stream holds its
 * request weakly and so does not keep it alive.
 */
#include "http/HTInputStream.h"

#include "http/HTRequest.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
// Sums the lengths asked for, after trimming, so it can exceed the bytes really delivered.
std::atomic<unsigned long long> gBytesRead{0};
}

std::shared_ptr<HTInputStream> HTInputStream::inputStreamWithFileAtPath(const std::string& path,
                                                                        const std::shared_ptr<HTRequest>& request) {
    auto s = std::make_shared<HTInputStream>();
    s->mStream = pf::FileInputStream::create(path);
    s->mRequest = request;
    return s;
}

std::shared_ptr<HTInputStream> HTInputStream::inputStreamWithStream(std::shared_ptr<pf::InputStream> stream,
                                                                    const std::shared_ptr<HTRequest>& request) {
    auto s = std::make_shared<HTInputStream>();
    s->mStream = std::move(stream);
    s->mRequest = request;
    return s;
}

std::shared_ptr<HTInputStream> HTInputStream::inputStreamWithData(std::shared_ptr<const std::string> bytes,
                                                                  const std::shared_ptr<HTRequest>& request) {
    auto s = std::make_shared<HTInputStream>();
    s->mStream = pf::DataInputStream::create(std::move(bytes));
    s->mRequest = request;
    return s;
}

long HTInputStream::read(uint8_t* buffer, size_t length) {
    static std::mutex readLock;
    {
        // The lock covers the accounting only; the wrapped read runs outside it, so a slow stream
        // does not hold up the others.
        std::lock_guard<std::mutex> lock(readLock);
        if (HTRequest::isBandwidthThrottled()) {
            // Never 0: an allowance used up still lets one byte through, and the connection pauses.
            length = std::max<size_t>(1, std::min<size_t>(length, HTRequest::maxUploadReadLength()));
            // If the request is gone, the trimmed length still applies.
            if (auto r = mRequest.lock()) r->performThrottling();
        }
        // The length asked for is what counts as used, not what the wrapped stream gives.
        HTRequest::incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(length));
        gBytesRead += length;
    }
    return mStream->read(buffer, length);
}

unsigned long long HTInputStream::bytesRead() {
    return gBytesRead.load();
}

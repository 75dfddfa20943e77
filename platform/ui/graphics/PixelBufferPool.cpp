/*
 * Recycles large byte buffers by exact size. take() looks for a waiting buffer and allocates one
 * when none matches; the pointer it returns carries a deleter that hands the bytes to
 * State::give(), which stores or frees them. The pool and those deleters share one State through
 * shared_ptr, so a buffer can come back after the pool is gone. The waiting list, its byte total
 * and the closed flag change under the State's mutex.
 */
#include "platform/ui/graphics/PixelBufferPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace pf {
namespace {

// `size` bytes of fresh memory, faulted in with one call rather than one fault per page.
std::unique_ptr<uint8_t[]> freshBytes(std::size_t size) {
    auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so that just the whole pages inside the allocation
    // are touched; madvise needs a page-aligned start. With 4096-byte pages, bytes 5000 to 21384
    // give the range 8192 to 20480.
    const auto begin = (reinterpret_cast<uintptr_t>(bytes.get()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(bytes.get()) + size) & ~(page - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    return bytes;
}

} // namespace

struct PixelBufferPool::State {
    struct Idle {
        std::unique_ptr<uint8_t[]> bytes;
        std::size_t size;
    };

    explicit State(std::size_t capacity) : capacity(capacity) {}

    // Keeps a freed buffer for the next picture of its size, unless the pool is closed or the buffer too large.
    void give(uint8_t* bytes, std::size_t size) {
        // Ownership is taken first, so the early return below frees the buffer.
        std::unique_ptr<uint8_t[]> owned(bytes);
        std::vector<Idle> dropped; // freed outside the lock
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || size > capacity) return;
        std::size_t oldest = 0;
        // Ends before the list runs out, since size <= capacity. With capacity 100, idle buffers
        // of 40 and 50 and a new one of 30, dropping the 40 is enough.
        while (idleBytes + size > capacity) {
            idleBytes -= idle[oldest].size;
            dropped.push_back(std::move(idle[oldest++]));
        }
        idle.erase(idle.begin(), idle.begin() + std::ptrdiff_t(oldest));
        idle.push_back({std::move(owned), size});
        idleBytes += size;
    }

    const std::size_t capacity;
    std::mutex mutex;
    std::vector<Idle> idle; // oldest first
    std::size_t idleBytes = 0;
    bool closed = false;
};

PixelBufferPool::PixelBufferPool(std::size_t capacity) : mState(std::make_shared<State>(capacity)) {}

// Buffers still out are freed when they come back.
PixelBufferPool::~PixelBufferPool() {
    purge();
    std::lock_guard<std::mutex> lock(mState->mutex);
    mState->closed = true;
}

PixelBufferPool& PixelBufferPool::shared() {
    static auto* pool = new PixelBufferPool(32u << 20);
    return *pool;
}

std::shared_ptr<uint8_t> PixelBufferPool::take(std::size_t size) {
    if (size == 0) return nullptr;
    if (size < kSmallest) {
        return {std::make_unique_for_overwrite<uint8_t[]>(size).release(), [](uint8_t* p) { delete[] p; }};
    }
    std::unique_ptr<uint8_t[]> bytes;
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        auto& idle = mState->idle;
        for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
            if (it->size != size) continue;
            bytes = std::move(it->bytes);
            mState->idleBytes -= size;
            // A reverse iterator's base() is one element further on, hence the std::next before
            // it.
            idle.erase(std::next(it).base());
            break;
        }
    }
    if (!bytes) bytes = freshBytes(size);
    return {bytes.release(), [state = mState, size](uint8_t* p) { state->give(p, size); }};
}

void PixelBufferPool::purge() {
    std::vector<State::Idle> dropped;
    std::lock_guard<std::mutex> lock(mState->mutex);
    dropped.swap(mState->idle);
    mState->idleBytes = 0;
}

std::size_t PixelBufferPool::capacity() const {
    return mState->capacity;
}

std::size_t PixelBufferPool::idleBytes() const {
    std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->idleBytes;
}

} // namespace pf

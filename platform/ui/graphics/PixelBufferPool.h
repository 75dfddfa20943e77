#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pf {

// Pixel memory for decoded pictures, recycled. A freed buffer waits in the pool (up to its capacity, the oldest
// let go first) and the next picture of the same byte size takes it over: memory the process has already touched,
// where fresh memory is faulted in page by page (several times the cost of decoding a small picture on some
// virtual machines). A taken buffer's contents are undefined: the old pixels of another picture, or zeros.
// Safe to use from any thread; a buffer may outlive its pool.
class PixelBufferPool {
public:
    // Buffers smaller than this are left to the allocator's own reuse.
    static constexpr std::size_t kSmallest = 16 * 1024;

    explicit PixelBufferPool(std::size_t capacity);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    // The pool of the decoders (32 MiB, the most the allocator itself keeps freed for reuse), never destroyed.
    static PixelBufferPool& shared();

    // `size` bytes (none for 0), given back to the pool when the last reference goes.
    std::shared_ptr<uint8_t> take(std::size_t size);
    // Frees every waiting buffer (a memory warning).
    void purge();

    std::size_t capacity() const;
    // The bytes of the buffers waiting to be taken.
    std::size_t idleBytes() const;

private:
    struct State;
    std::shared_ptr<State> mState;
};

} // namespace pf

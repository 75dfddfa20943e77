#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pf {
class Error;
}

// Runs a file through a compression or decompression stream chunk by chunk into a new file, with the gzip
// helpers' error texts ("Compression of ..." / "Decompression of ...").
struct HTFileCodec {
    std::string verb; // "Compression" or "Decompression"
    // A compressor must be told where the input ends (the chunk is flagged last); a decompressor finds the end in
    // the data and is simply not called for an empty read.
    bool needsEndOfInput = false;
    std::function<bool()> ready;
    std::function<std::string(const uint8_t* bytes, size_t length, bool last, std::shared_ptr<pf::Error>* error,
                              bool* ok)>
        step;
    std::function<std::shared_ptr<pf::Error>()> close;

    bool run(const std::string& source, const std::string& destination, std::shared_ptr<pf::Error>* error) const;
};

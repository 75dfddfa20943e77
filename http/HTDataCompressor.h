#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Error;
}

// Turns bytes or a file into gzip data (deflate, window bits 31), fed in chunks on one zlib stream.
class HTDataCompressor {
public:
    static std::shared_ptr<HTDataCompressor> compressor();
    ~HTDataCompressor();

    std::shared_ptr<pf::Error> setupStream();
    std::shared_ptr<pf::Error> closeStream();
    // The compressed bytes of this chunk (finishing the gzip member when asked); nullopt-like: `ok` false on failure.
    std::string compressBytes(const uint8_t* bytes, size_t length, std::shared_ptr<pf::Error>* error, bool shouldFinish,
                              bool* ok = nullptr);
    bool streamReady() const { return mStreamReady; }

    // The whole gzip form of the bytes; `ok` false (and the error) on failure. Empty input gives empty output.
    static std::string compressData(const std::string& bytes, std::shared_ptr<pf::Error>* error, bool* ok = nullptr);
    static bool compressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                     std::shared_ptr<pf::Error>* error);
    static std::shared_ptr<pf::Error> deflateErrorWithCode(int code);

private:
    HTDataCompressor();
    struct Stream;
    std::unique_ptr<Stream> mStream;
    bool mStreamReady = false;
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Error;
}

// Turns gzip or zlib data back into plain bytes (inflate, window bits 47), fed in chunks on one zlib stream.
// The bytes one stream may produce are capped (maximumInflatedSize(), 64 MiB unless changed): data that would
// inflate beyond it fails like corrupt data, so a small body cannot exhaust memory or disk.
class HTDataDecompressor {
public:
    static std::shared_ptr<HTDataDecompressor> decompressor();
    ~HTDataDecompressor();

    std::shared_ptr<pf::Error> setupStream();
    std::shared_ptr<pf::Error> closeStream();
    std::string uncompressBytes(const uint8_t* bytes, size_t length, std::shared_ptr<pf::Error>* error,
                                bool* ok = nullptr);
    bool streamReady() const { return mStreamReady; }

    static std::string uncompressData(const std::string& bytes, std::shared_ptr<pf::Error>* error, bool* ok = nullptr);
    static bool uncompressDataFromFile(const std::string& sourcePath, const std::string& destinationPath,
                                       std::shared_ptr<pf::Error>* error);
    static std::shared_ptr<pf::Error> inflateErrorWithCode(int code);

    static uint64_t maximumInflatedSize();
    static void setMaximumInflatedSize(uint64_t bytes);

private:
    HTDataDecompressor();
    struct Stream;
    std::unique_ptr<Stream> mStream;
    bool mStreamReady = false;
    uint64_t mProduced = 0;
};

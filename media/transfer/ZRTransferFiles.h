#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/graphics/UIImage.h"

// The small file and path helpers the transfer items share.
class ZRTransferFiles {
public:
    ZRTransferFiles() = delete;

    // The id of the signed-in user the object keys are bound to; 0 when nobody is signed in.
    static std::uint32_t signedInUserId();
    // The text after the last "." of the last path component; empty when it has none.
    static std::string pathExtension(const std::string& path);
    // The name without its extension and the "." before it.
    static std::string deletingPathExtension(const std::string& name);
    // Size in bytes of a regular file; 0 when there is none.
    static std::uint64_t fileSize(const std::string& path);
    // Seconds since 1970, with microseconds, on the app's clock.
    static double currentUnixTime();
    // Writes the picture as JPEG (quality 0 to 1) or PNG, atomically; the size written, absent on failure.
    static std::optional<std::uint64_t> writeJPEG(const pf::UIImageRef& image, const std::string& path,
                                                  double quality = 1.0);
    static std::optional<std::uint64_t> writePNG(const pf::UIImageRef& image, const std::string& path);
};

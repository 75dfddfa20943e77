#pragma once

#include <cstdint>
#include <string>

// The web page of a published video.
class ZRShareLink {
public:
    // Info key of the product web site's base address (no trailing "/").
    static constexpr const char* kWebSiteBaseKey = "ZRWebSiteBaseURL";

    // "<web site>/playVideo.html#<unpadded web-safe Base64 of "id=<movie id>">".
    static std::string linkForMovieId(std::uint32_t movieId);
};

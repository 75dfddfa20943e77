#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
}

// Reads of server dictionaries into typed fields, and the picture addresses records make. A value of the wrong type
// reads as the field's default: no text, 0.
namespace ZRRecordValues {

// The text of a string value; none for anything else.
std::optional<std::string> text(const pf::Id& value);
// The integer value of a number or numeric text, cut to 32 bits; 0 for anything else.
std::uint32_t u32(const pf::Id& value);
std::int32_t i32(const pf::Id& value);
bool boolean(const pf::Id& value);
// The picture resized on the server: "<url>?imageView/1/w/<side>/h/<side>/q/100".
std::string imageViewURL(const std::string& url, int side);
// A frame of the video: "<url>?vframe/png/offset/<frame>/w/<side>/h/<side>".
std::string videoFrameURL(const std::string& url, std::int64_t frame, unsigned side);
// int(points x screen scale).
int scaledSide(double points);
// A cover URL resized when there is one, else a frame of the video (side at most 480), else none. An empty address
// counts as none.
std::optional<std::string> thumbnailURL(const std::optional<std::string>& cover,
                                        const std::optional<std::string>& video, std::int64_t frame, double points);
// Seconds since 1970 on the app's clock.
double now1970();

} // namespace ZRRecordValues

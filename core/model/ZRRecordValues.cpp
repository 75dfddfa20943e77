/*
 * Turns loosely typed dictionary values into plain fields and builds the picture addresses that
 * records show. The number readers share one type check, and thumbnailURL joins the address
 * builders with the screen scale. Nothing here keeps state.
 */
#include "core/model/ZRRecordValues.h"

#include "core/services/ZRCoreServices.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

#include <algorithm>
#include <cstdio>

namespace ZRRecordValues {

std::optional<std::string> text(const pf::Id& value) {
    if (auto s = pf::as<pf::String>(value)) return s->utf8();
    return std::nullopt;
}

static bool isNumeric(const pf::Id& value) {
    // Text passes too, so a number sent as a string is read like a real one.
    return pf::is<pf::Number>(value) || pf::is<pf::String>(value);
}

std::uint32_t u32(const pf::Id& value) {
    // The cast keeps the low 32 bits: 4294967297 reads as 1.
    return isNumeric(value) ? static_cast<std::uint32_t>(pf::longLongValue(value)) : 0;
}

std::int32_t i32(const pf::Id& value) {
    return isNumeric(value) ? static_cast<std::int32_t>(pf::longLongValue(value)) : 0;
}

bool boolean(const pf::Id& value) {
    return isNumeric(value) && pf::boolValue(value);
}

std::string imageViewURL(const std::string& url, int side) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "?imageView/1/w/%d/h/%d/q/100", side, side);
    return url + buffer;
}

std::string videoFrameURL(const std::string& url, std::int64_t frame, unsigned side) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "?vframe/png/offset/%d/w/%u/h/%u", static_cast<int>(frame), side, side);
    return url + buffer;
}

int scaledSide(double points) {
    return static_cast<int>(points * ZRCoreServices::screenScale());
}

std::optional<std::string> thumbnailURL(const std::optional<std::string>& cover,
                                        const std::optional<std::string>& video, std::int64_t frame, double points) {
    // At a screen scale of 3, 200 points make a side of 600: a cover is asked for at 600, a video
    // frame at 480.
    const int side = scaledSide(points);
    if (cover && !cover->empty()) return imageViewURL(*cover, side);
    if (video && !video->empty()) return videoFrameURL(*video, frame, static_cast<unsigned>(std::min(side, 480)));
    return std::nullopt;
}

double now1970() {
    // The clock counts from the platform's reference date, so the gap to 1970 is added.
    return pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
}

} // namespace ZRRecordValues

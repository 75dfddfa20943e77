/*
 * Stores what a load needs and compares two loads by delegate pointer and URL text; options and
 * failure count play no part.
 */
#include "media/cache/MCWebImageRequest.h"

MCWebImageRequest::MCWebImageRequest(std::string URLString, std::shared_ptr<MCWebImageManagerDelegate> delegate,
                                     int32_t options)
    : mURLString(std::move(URLString)), mDelegate(std::move(delegate)), mOptions(options) {}

bool MCWebImageRequest::isEqual(const MCWebImageRequest& other) const {
    return this == &other || (mDelegate == other.mDelegate && mURLString == other.mURLString);
}

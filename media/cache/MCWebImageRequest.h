#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MCWebImageManagerDelegate;

// Option bits of an image load.
inline constexpr int kMCWebImageRetryFailed = 1;        // load a URL that failed before; a failure does not mark it
inline constexpr int kMCWebImageCommonRunLoopModes = 2; // the download runs in the read thread's common modes
inline constexpr int kMCWebImageNotToDisk = 4;          // the stored entry says toDisk NO

// One image load: a URL for a delegate, which the request keeps alive for as long as it lives.
class MCWebImageRequest {
public:
    MCWebImageRequest(std::string URLString, std::shared_ptr<MCWebImageManagerDelegate> delegate, int32_t options);

    const std::string& URLString() const { return mURLString; }
    const std::shared_ptr<MCWebImageManagerDelegate>& delegate() const { return mDelegate; }
    int32_t options() const { return mOptions; }
    uint32_t failedTimes() const { return mFailedTimes; }

    // The same object, or the same delegate (by identity) with an equal URL.
    bool isEqual(const MCWebImageRequest& other) const;

    void detachDelegate() { mDelegate.reset(); }
    void increaseFailedTimes() { ++mFailedTimes; }

private:
    std::string mURLString;
    std::shared_ptr<MCWebImageManagerDelegate> mDelegate;
    int32_t mOptions;
    uint32_t mFailedTimes = 0;
};

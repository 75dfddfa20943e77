#pragma once

#include "core/commands/ZRCoordinate.h"

// The app's source of the device position (the location manager). Requests that carry the caller's position read
// its latest coordinate when they are made. Called on the thread that makes the request, as a rule the main thread.
class ZRPositionSource {
public:
    virtual ~ZRPositionSource() = default;

    // The last known coordinate; the invalid coordinate before the first fix.
    virtual ZRCoordinate latestLocation() = 0;
};

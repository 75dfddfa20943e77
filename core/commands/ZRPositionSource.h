#pragma once

#include "core/commands/ZRCoordinate.h"

#include <functional>

// The app's source of the device position (the location manager). Requests that carry the caller's position read
// its latest coordinate when they are made. Called on the thread that makes the request, as a rule the main thread.
class ZRPositionSource {
public:
    virtual ~ZRPositionSource() = default;

    // The last known coordinate; the invalid coordinate before the first fix.
    virtual ZRCoordinate latestLocation() = 0;

    // Asks for a position (main thread): the handler, when given, is called exactly once on the main thread, at
    // once or later, with the position or the invalid coordinate when none can be had. A source that cannot ask
    // for a fix answers its latest coordinate at once.
    using CompletionHandler = std::function<void(ZRCoordinate)>;
    virtual void requestWithCompletionHandler(CompletionHandler handler) {
        if (handler) handler(latestLocation());
    }
};

#pragma once

// The application's life-cycle notifications that open and close analytics sessions.
inline constexpr const char* kTVApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kTVApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kTVApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

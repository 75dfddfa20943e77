#pragma once

#include "platform/net/URLRequest.h"
#include "sdk/cloud/stats/VUzudStatisticsResponse.h"

#include <optional>
#include <string>

// Sends one statistics upload to the receiver: "http://<host>/pushlog", a form post.
class VUzudStatisticsPoster {
public:
    // The Info key of the receiver's host (with a port when needed).
    static constexpr const char* kReceiverHostKey = "VUzudStatisticsHost";
    static constexpr double kTimeout = 500;

    static std::string receiverURL();
    // Sends synchronously (run it off the main thread).
    VUzudStatisticsResponse sendLogData(const std::string& body);
    std::optional<pf::URLRequest> createUrlRequest(const std::optional<std::string>& urlString) const;
};

#pragma once

#include <optional>
#include <string>

// The outcome of one statistics upload.
struct VUzudStatisticsResponse {
    int errorCode = 0;
    std::optional<std::string> errorMessage;
};

#pragma once

#include <string>

// The mobile carrier as the statistics report it.
struct NetworkInfoData {
    std::string providerName;
    std::string mcc;
    std::string mnc;
};

#pragma once

#include <string>

// The social kit's log: "<unit:(line)> message" under the logger name "VDSocial", written while the cloud SDK's
// debug switch is on (always).
namespace vdsocial {

inline constexpr const char kLogName[] = "VDSocial";

void log(const char* file, int line, const std::string& message);

} // namespace vdsocial

#define VDS_LOG(message) ::vdsocial::log(__FILE__, __LINE__, (message))

#pragma once

#include <string>

// The cloud SDK's debug log: "<unit:(line)> message" under the logger name "Nimbra", written while
// CommonUtilitits::isDebugMode() answers YES (always).
namespace nimbra {

inline constexpr const char kLogName[] = "Nimbra";

void log(const char* file, int line, const std::string& message);
// A line written as it stands (no unit and line).
void logPlain(const std::string& message);

// A secret (token, key, request body) as it may appear in the log: its length only.
std::string redacted(const std::string& secret);

} // namespace nimbra

#define NIMBRA_LOG(message) ::nimbra::log(__FILE__, __LINE__, (message))

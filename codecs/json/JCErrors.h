#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct JCCodecNames;
namespace pf {
class Error;
}

namespace jc {

// The error of a failed parse: the copy's domain, code -1, the message, the byte offset and the line number.
std::shared_ptr<pf::Error> JCParseError(const JCCodecNames& names, const std::string& message, uint32_t atIndex,
                                        uint32_t lineNumber);
// The error of a failed call of the serializer or of a conversion: the copy's domain, code -1, the message.
std::shared_ptr<pf::Error> JCMessageError(const JCCodecNames& names, const std::string& message);

} // namespace jc

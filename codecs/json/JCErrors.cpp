/*
 * Builds the codec's error objects, with the domain and the position keys taken from the copy's
 * names and every message made well-formed UTF-8 first. Parse errors also carry a position; the
 * others have only a message.
 */
#include "codecs/json/JCErrors.h"

#include "codecs/json/JCCodecNames.h"
#include "codecs/json/JCUnicode.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace jc {

// Messages may quote input bytes; keep them well-formed text.
static std::string wellFormed(const std::string& message) {
    if (jk_isValidUTF8(message)) return message;
    return jk_wellFormedUTF8(message);
}

std::shared_ptr<pf::Error> JCParseError(const JCCodecNames& names, const std::string& message, uint32_t atIndex,
                                        uint32_t lineNumber) {
    auto userInfo = pf::Dictionary::create({
        {pf::kLocalizedDescriptionKey, pf::String::create(wellFormed(message))},
        {names.atIndexKey, pf::Number::numberWithUnsignedLong(atIndex)},
        {names.lineNumberKey, pf::Number::numberWithUnsignedLong(lineNumber)},
    });
    return pf::Error::create(names.errorDomain, -1, std::move(userInfo));
}

std::shared_ptr<pf::Error> JCMessageError(const JCCodecNames& names, const std::string& message) {
    // No position keys are set here, so readers of the error must not expect them.
    return pf::Error::createWithDescription(names.errorDomain, -1, wellFormed(message));
}

} // namespace jc

/*
 * Checks strings against fixed patterns, scans for newlines and strips repeated prefixes. The
 * pattern checks go through isMatchedByPattern, which compares the result of one search with the
 * full length of the text.
 */
#include "widgets/util/NSString+Match.h"

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"

namespace NSString_Match {

bool isMatchedByPattern(std::string_view text, std::string_view pattern) {
    const auto subject = pf::String::create(std::string(text));
    const pf::Range found = subject->rangeOfString(pattern, pf::kRegularExpressionSearch);
    // Both lengths count UTF-16 units, not UTF-8 bytes, so non-ASCII names compare correctly. A
    // miss has location kNotFound and fails the first test.
    return found.location == 0 && found.length == subject->length();
}

bool isEmailAddress(std::string_view text) {
    return isMatchedByPattern(text, "(([0-9a-zA-Z]+[-._+&])*[0-9a-zA-Z]+@([-0-9a-zA-Z]+[.])+[a-zA-Z]{2,6})");
}

bool isPhoneNumber(std::string_view text) {
    return isMatchedByPattern(text, "[0-9]{7,12}");
}

bool isValidUserName(std::string_view text) {
    return isMatchedByPattern(text, "[0-9a-zA-Z\xE4\xB8\x80-\xE9\xBE\xA5_]{2,20}"); // 一-龥
}

bool isPassword(std::string_view text) {
    return isMatchedByPattern(text, "[0-9a-zA-Z]{6,20}");
}

bool isValidAccount(std::string_view text) {
    // Separate matches test each form against the whole text, so a shorter form cannot hide a
    // longer one.
    return isEmailAddress(text) || isMatchedByPattern(text, "09[0-9]{8}") || isMatchedByPattern(text, "1[0-9]{10}") ||
           isMatchedByPattern(text, "0[0-9]{10}");
}

std::shared_ptr<pf::String> stringByRemovingPrefix(const std::shared_ptr<pf::String>& receiver,
                                                   std::string_view prefix) {
    if (!receiver || prefix.empty()) return receiver;
    std::string_view rest = receiver->utf8();
    if (!rest.starts_with(prefix)) return receiver;
    // The prefix is not empty here, so rest shrinks on each turn and the loop ends: "ababc"
    // without "ab" leaves "c".
    while (rest.starts_with(prefix))
        rest.remove_prefix(prefix.size());
    return pf::String::create(std::string(rest));
}

bool holdsNewline(std::string_view text) {
    const pf::CharacterSet& newlines = pf::CharacterSet::newlineCharacterSet();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // decodeUtf8 moves pos past the character it reads, which is what advances the loop.
        if (newlines.characterIsMember(pf::decodeUtf8(text, pos))) {
            return true;
        }
    }
    return false;
}

} // namespace NSString_Match

/*
 * Edits the UTF-8 text held by the base class, while callers address ranges in UTF-16 units. Each
 * edit must end with changed(), which resets the cached length and text state; without it, later
 * reads could use values of the old text. Inserting and deleting are both special cases of
 * replaceCharactersInRange().
 */
#include "platform/foundation/MutableString.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/Utf16.h"

namespace pf {

std::shared_ptr<MutableString> MutableString::create(std::string utf8) {
    return std::make_shared<MutableString>(std::move(utf8));
}

std::shared_ptr<MutableString> MutableString::stringWithCapacity(std::size_t capacity) {
    auto s = create();
    s->mText.reserve(capacity);
    return s;
}

void MutableString::appendString(std::string_view text) {
    mText.append(text);
    changed();
}

void MutableString::setString(std::string text) {
    mText = std::move(text);
    changed();
}

void MutableString::insertString(std::string_view text, std::size_t index) {
    // An index equal to length() passes the range check and appends.
    replaceCharactersInRange({index, 0}, text);
}

void MutableString::deleteCharactersInRange(Range range) {
    replaceCharactersInRange(range, {});
}

void MutableString::replaceCharactersInRange(Range range, std::string_view text) {
    std::size_t len = length();
    if (range.location > len || range.length > len - range.location)
        raise(kRangeException, "-[%@ replaceCharactersInRange:withString:]: Range or index out of bounds", className());
    // With "a", U+1F600 and "b", the range {1, 1} would cut the pair and widens to {1, 2}; its
    // byte offsets are then 1 and 5.
    Range r = utf16ComposedRange(mText, range);
    std::size_t from = utf8OffsetOfUtf16Index(mText, r.location);
    std::size_t to = utf8OffsetOfUtf16Index(mText, r.location + r.length);
    mText.replace(from, to - from, text);
    changed();
}

std::size_t MutableString::replaceOccurrencesOfString(std::string_view target, std::string_view replacement) {
    if (target.empty()) return 0;
    std::string out;
    std::size_t count = 0, start = 0;
    while (true) {
        std::size_t at = mText.find(target, start);
        if (at == std::string::npos) break;
        out.append(mText, start, at - start);
        out.append(replacement);
        // Searching resumes after the match, so matches do not overlap and inserted text is not
        // searched: "aa" to "b" turns "aaa" into "ba".
        start = at + target.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(mText, start, std::string::npos);
    mText = std::move(out);
    changed();
    return count;
}

const char* MutableString::className() const {
    return "NSMutableString";
}

std::size_t MutableString::hash() const {
    return String::hash();
}

Id MutableString::copy() const {
    return String::create(mText);
}

} // namespace pf

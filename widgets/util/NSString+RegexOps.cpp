/*
 * Runs regular-expression operations on strings through ICU, with one engine function behind many
 * thin entry points. A matching function packs its arguments and an operation code into
 * RXLRegexOpArguments; rkl_performRegexOp checks them, takes the cache lock, fetches the compiled
 * pattern, binds it to the subject, collects ranges and turns them into objects. The cached entry
 * remembers its last search and match, so code that moves the ICU matcher must keep those fields
 * in step. Failures found under the lock are raised after its release, and an in-place edit also
 * waits until then.
 */
#include "widgets/util/NSString+RegexOps.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/MutableString.h"
#include "platform/foundation/RegexTimeLimit.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "widgets/util/RXLRegexCache.h"

#include <algorithm>
#include <new>
#include <string>

#include <unicode/uregex.h>

using RXLRegexCache::Failure;
using RXLRegexCache::RXLCachedRegex;

namespace {

constexpr std::size_t kNotFound = pf::kNotFound;
constexpr std::int64_t kIntMax = RXLRegexCache::kIntMax;
// Most key and capture pairs taken from a list; KeyList drops those beyond it.
constexpr std::size_t kMaxKeys = 62;
constexpr const char* kICURegexException = "RXLICURegexException";

// ICU can be configured with a character type other than char16_t; both hold 16-bit units, so only
// the pointer type changes.
const UChar* icuChars(const char16_t* units) {
    return reinterpret_cast<const UChar*>(units);
}

// UTF-16 units to UTF-8, ASCII copied straight; the rest as the foundation converts it (a lone surrogate becomes
// U+FFFD).
std::string toUtf8(std::u16string_view units) {
    std::string out;
    // Sized for pure ASCII and cut back to i when another unit turns up: for an "a" followed by
    // U+00E9 the loop stops at 1, and two more bytes are appended to make 3.
    out.resize(units.size());
    std::size_t i = 0;
    for (; i < units.size() && units[i] < 0x80; ++i)
        out[i] = static_cast<char>(units[i]);
    if (i == units.size()) return out;
    out.resize(i);
    out += pf::utf16ToUtf8(units.substr(i));
    return out;
}

[[noreturn]] void raiseFor(const RXLRegexOpArguments& a, const Failure& failure) {
    // An assertion failure keeps its reason untouched. Other failures are prefixed with the
    // calling message, as in "*** -[Class message]: reason", with + in place of - for a
    // class-level call.
    if (failure.assertion) throw pf::Exception(failure.name, failure.reason, failure.userInfo);
    const std::string reason = pf::stringWithFormat("*** %c[%@ %@]: %@", a.receiverIsClass ? '+' : '-',
                                                    a.receiverClassName ? a.receiverClassName : "<NULL>",
                                                    a.messageName ? a.messageName : ":NULL:", failure.reason);
    throw pf::Exception(failure.name, reason, failure.userInfo);
}

[[noreturn]] void raiseFor(const RXLRegexOpArguments& a, const char* name, std::string text) {
    raiseFor(a, Failure{name, std::move(text), nullptr});
}

[[noreturn]] void assertionFailure(const char* function, int line, const char* text) {
    // Names the engine function and line instead of a receiver and message, since a bad operation
    // code is not tied to either.
    pf::raiseException(
        pf::kInternalInconsistencyException,
        pf::stringWithFormat("*** Assertion failure in %s(), NSString+RegexOps.cpp:%d: %s", function, line, text));
}

// An ICU failure while matching, as "RXLICURegexException".
Failure icuFailure(const RXLCachedRegex& entry, UErrorCode status) {
    return Failure{
        kICURegexException,
        pf::stringWithFormat("ICU regular expression error #%d, %s.", static_cast<int>(status), u_errorName(status)),
        RXLRegexCache::errorUserInfo(entry.pattern, entry.options, status, -1, -1, {}, {}, {})};
}

// The next match at or after p inside the entry's set range; (kNotFound, 0) when there is none.
pf::Range findMatch(RXLCachedRegex& e, std::size_t p, UErrorCode& status) {
    // Callers use positions in the whole subject, while ICU counts from the start of the set
    // range. With a set range at 10, p = 12 is ICU index 2, and an ICU match from 3 to 5 is
    // returned as {13, 2}.
    const std::size_t location = e.setRange.location;
    const std::size_t end = e.setRange.end();
    const pf::Range search{p, end - p};
    const pf::Range last = e.lastMatchRange;
    // Repeating the last search needs no ICU call: the matcher still stands on that match, so its
    // groups can be read. An empty match is searched again.
    if (search == e.lastSearchRange && last.location != kNotFound && last.length != 0) return last;
    // A search that starts where the last match ended can go on with findNext; any other start
    // needs uregex_find, which resets the matcher. The step past an empty match must equal the one
    // collectRanges computes for next, or its loop would lose this continuation.
    const bool continues =
        last.location != kNotFound && p == last.end() + ((last.length == 0 && last.end() < end) ? 1 : 0);
    const bool found = continues ? uregex_findNext(e.regex, &status)
                                 : uregex_find(e.regex, static_cast<int32_t>(p - location), &status);
    e.lastSearchRange = search;
    // Cleared before the outcome is known, so that a miss or an error leaves no match for a later
    // call to reuse or continue from.
    e.lastMatchRange = {kNotFound, 0};
    if (U_FAILURE(status) || !found) return {kNotFound, 0};
    const int32_t start = uregex_start(e.regex, 0, &status);
    const int32_t stop = uregex_end(e.regex, 0, &status);
    if (U_FAILURE(status)) return {kNotFound, 0};
    e.lastMatchRange = {location + static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start)};
    return e.lastMatchRange;
}

// The range of group g of the current match; (kNotFound, 0) when the group took no part.
pf::Range groupRange(const RXLCachedRegex& e, int g, UErrorCode& status) {
    // ICU answers -1 for a group that took no part. The matcher's current match is read, so this
    // must run before the next find; callers check status.
    const int32_t start = uregex_start(e.regex, g, &status);
    if (U_FAILURE(status) || start < 0) return {kNotFound, 0};
    const int32_t stop = uregex_end(e.regex, g, &status);
    return {e.setRange.location + static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start)};
}

// Collects the ranges of operations 1, 4, 5, 6, 7 and 8 (see rkl_performRegexOp).
void collectRanges(RXLCachedRegex& e, int op, int capture, std::vector<pf::Range>& list, UErrorCode& status) {
    // The layout of the flat list depends on op. A split lists each piece followed by the groups
    // of the match that ended it, kRXLArrayOfStringsOp one range per match, and the others the
    // match and then its groups. Those captureCount + 1 entries are how resultObjects finds the
    // match boundaries.
    const std::size_t end = e.setRange.end();
    const int groups = e.captureCount;
    const bool firstOnly = op == kRXLCapturesArrayOp || op == kRXLDictionaryOfCapturesOp;
    std::size_t p = e.setRange.location;
    // previousEnd is where the next split piece begins; cut is the list length worth keeping,
    // which leaves out trailing empty pieces.
    std::size_t previousEnd = p;
    std::size_t cut = 0;
    auto addGroups = [&] {
        for (int g = 1; g <= groups; ++g)
            list.push_back(groupRange(e, g, status));
    };
    // The list starts with room for 2048 ranges and grows by an estimate of the matches in the whole string.
    const std::size_t perMatchSlack = 12 + 4 * static_cast<std::size_t>(groups);
    // perMatchSlack exceeds the groups + 1 entries that one match can add, so the growth test
    // fires before the list is full.
    std::size_t room = 2048;
    std::size_t matches = 0;
    list.reserve(room);
    // The bound includes end, so an empty match there is still found, as a* finds one at 3 in
    // "baa".
    while (p <= end) {
        const pf::Range m = findMatch(e, p, status);
        if (U_FAILURE(status) || m.location == kNotFound) break;
        if (list.size() + perMatchSlack >= room) {
            const std::size_t grown = room + room / 2;
            // Extrapolates the matches so far to the whole subject. Without groups, 2036 matches
            // by position 9999 of 100000 units give 2037 * 100000 / 10000 = 20370; averaged with a
            // grown of 3072 and with 12 added, room becomes 11733. Only allocation depends on
            // this, not the result.
            const std::size_t estimate = (matches + 1) * e.subjectLength / (m.end() + 1);
            room = (grown + std::max(grown, estimate)) / 2 + perMatchSlack;
            list.reserve(room);
        }
        ++matches;
        // After an empty match the search moves one unit on, or it would find the same match
        // again.
        const std::size_t next = m.end() + ((m.length == 0 && m.end() < end) ? 1 : 0);
        if (op == kRXLSplitOp) {
            // An empty match right at the previous cut would add an empty piece, so it is skipped.
            // Splitting "abc" by an empty match thus skips position 0, cuts at 1, 2 and 3, and
            // gives "a", "b", "c".
            if (!(m.length == 0 && m.location == previousEnd)) {
                const pf::Range piece{previousEnd, m.location - previousEnd};
                list.push_back(piece);
                addGroups();
                // Only a non-empty piece moves cut, and its groups are kept with it. In "a,b,,"
                // split at commas, cut stops at 2 and the empty piece at 4 is dropped later; a
                // leading empty piece survives if text follows.
                if (piece.length != 0) cut = list.size();
                previousEnd = m.end();
            }
        } else if (op == kRXLArrayOfStringsOp) {
            // A group that took no part still adds an entry, so there is one item per match.
            list.push_back(capture == 0 ? m : groupRange(e, capture, status));
        } else {
            list.push_back(m);
            addGroups();
        }
        // An empty match at the end leaves p at end, so without this exit the loop would not
        // finish.
        if (firstOnly || (m.length == 0 && m.end() >= end)) break;
        p = next;
    }
    if (op == kRXLSplitOp && U_SUCCESS(status)) {
        // The text after the last match is the final piece; with no match at all it is the whole
        // range. An empty range gives an empty list.
        if (previousEnd < end) {
            list.push_back({previousEnd, end - previousEnd});
            cut = list.size();
        }
        list.resize(cut);
    }
}

std::shared_ptr<pf::String> textOf(const RXLCachedRegex& e, pf::Range r) {
    if (r.location == kNotFound || r.length == 0) return pf::String::empty();
    // An ASCII subject's UTF-16 positions are its byte offsets: the text is cut from the UTF-8 as it stands.
    const pf::String& subject = *e.subject;
    // In well-formed UTF-8 a character beyond ASCII takes more bytes than UTF-16 units, so equal
    // counts prove the text is ASCII.
    if (subject.lengthOfUtf8Bytes() == e.subjectLength && subject.isWellFormedUtf8())
        return pf::String::createWellFormed(subject.utf8().substr(r.location, r.length));
    return pf::String::createWellFormed(toUtf8(std::u16string_view(e.characters + r.location, r.length)));
}

pf::Id dictionaryOf(const RXLCachedRegex& e, const std::vector<pf::Range>& list, std::size_t first,
                    const RXLRegexOpArguments& a) {
    auto dictionary = pf::MutableDictionary::create();
    for (std::size_t i = 0; i < a.keyCount; ++i) {
        // first is where the match's block starts in the list, and capture 0 is the whole match.
        // The index stays inside the block because rkl_performRegexOp has already checked captures
        // against 0 to captureCount.
        const pf::Range r = list[first + static_cast<std::size_t>(a.captures[i])];
        // A group that took no part leaves its key out, while one that matched empty text stores
        // an empty string. The array results cannot tell these two apart.
        if (r.location == kNotFound) continue;
        dictionary->setObject(textOf(e, r), a.keys[i]);
    }
    return dictionary;
}

pf::Id resultObjects(const RXLCachedRegex& e, int op, bool perMatchArrays, const std::vector<pf::Range>& list,
                     const RXLRegexOpArguments& a) {
    const std::size_t perMatch = static_cast<std::size_t>(e.captureCount) + 1;
    if (op == kRXLDictionaryOfCapturesOp) {
        // No match gives an empty dictionary, not null; the array operations likewise give an
        // empty array.
        if (list.empty()) return pf::MutableDictionary::create();
        return dictionaryOf(e, list, 0, a);
    }
    std::vector<pf::Id> items;
    if (op == kRXLArrayOfDictionariesOfCapturesOp) {
        for (std::size_t at = 0; at + perMatch <= list.size(); at += perMatch)
            items.push_back(dictionaryOf(e, list, at, a));
    } else if (op == kRXLArrayOfCapturesOp && perMatchArrays) {
        // With 2 groups and 3 matches the list holds 9 ranges and becomes 3 arrays of 3 strings.
        for (std::size_t at = 0; at + perMatch <= list.size(); at += perMatch) {
            std::vector<pf::Id> captures;
            captures.reserve(perMatch);
            for (std::size_t i = 0; i < perMatch; ++i)
                captures.push_back(textOf(e, list[at + i]));
            items.push_back(pf::Array::create(std::move(captures)));
        }
    } else {
        items.reserve(list.size());
        for (const pf::Range& r : list)
            items.push_back(textOf(e, r));
    }
    return pf::Array::create(std::move(items));
}

// Replaces every match in the set range (operations 2 and 18). The new text and the number of replacements; a
// null text when the receiver comes back unchanged.
struct Replaced {
    std::shared_ptr<pf::String> text;
    long count = 0;
};

// Builds the set range with its matches replaced, without the subject's text around it. op arrives
// with its flags, because the in-place form needs no copy when nothing matched; length is that of
// the whole subject, not of the range.
Replaced replaceMatches(RXLCachedRegex& e, const std::u16string& replacement, std::size_t length, int op,
                        const pf::String& subject, Failure& failure) {
    Replaced out;
    const std::int64_t n = static_cast<std::int64_t>(length);
    const std::int64_t t = static_cast<std::int64_t>(replacement.size());
    // Both tests use 64-bit sums, so they cannot wrap before an oversized request is refused.
    if (t >= kIntMax || 2 * t + n / 2 >= kIntMax) {
        failure = {pf::kRangeException, "Replacement string length exceeds INT_MAX.", nullptr};
        return out;
    }
    // A first guess with room for half as much text again and two replacements: length 100 and a
    // replacement of 3 give 100 + 50 + 6 + 16 = 172.
    std::int64_t room = n + n / 2 + 2 * t + 16;
    std::vector<char16_t> buffer;
    std::int32_t total = 0;
    // The first pass uses the guess and, if it overflows, still measures the full length; the
    // second allocates that length. With a guess of 172, 100 one-unit matches replaced by 3 units
    // each measure 300, so the second pass gets 308.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            buffer.assign(static_cast<std::size_t>(room), u'\0');
        } catch (const std::bad_alloc&) {
            failure = {pf::kInternalInconsistencyException, "Replaced string length exceeds INT_MAX.", nullptr};
            return out;
        }
        UErrorCode status = U_ZERO_ERROR;
        // Kept apart from status because an overflow must not stop the search: findNext does
        // nothing once its own status has failed, and the full length would stay unmeasured.
        UErrorCode append = U_ZERO_ERROR;
        UChar* dest = reinterpret_cast<UChar*>(buffer.data());
        int32_t capacity = static_cast<int32_t>(std::min<std::int64_t>(room, kIntMax));
        std::int64_t measured = 0;
        out.count = 0;
        // The cached matcher may stand anywhere from an earlier call; this returns it, and the
        // position from which text is appended, to the start.
        uregex_reset(e.regex, 0, &status);
        while (U_SUCCESS(status) && uregex_findNext(e.regex, &status)) {
            measured += uregex_appendReplacement(e.regex, icuChars(replacement.data()),
                                                 static_cast<int32_t>(replacement.size()), &dest, &capacity, &append);
            ++out.count;
            // Overflow only means measuring goes on; another error, such as a reference to a
            // missing group in the replacement, ends the pass.
            if (U_FAILURE(append) && append != U_BUFFER_OVERFLOW_ERROR) break;
        }
        if (U_SUCCESS(status) && (U_SUCCESS(append) || append == U_BUFFER_OVERFLOW_ERROR))
            measured += uregex_appendTail(e.regex, &dest, &capacity, &append);
        // The loop moved the matcher without findMatch, so the remembered search no longer
        // describes it and must not be continued.
        e.lastSearchRange = e.lastMatchRange = {kNotFound, 0};
        if (U_FAILURE(status) || (U_FAILURE(append) && append != U_BUFFER_OVERFLOW_ERROR)) {
            failure = icuFailure(e, U_FAILURE(status) ? status : append);
            return out;
        }
        if (append != U_BUFFER_OVERFLOW_ERROR) {
            total = static_cast<std::int32_t>(measured);
            break;
        }
        // The length must still fit ICU's 32-bit capacity once the spare units are added.
        if (measured + 4 > kIntMax - 1) {
            failure = {pf::kInternalInconsistencyException, "Replaced string length exceeds INT_MAX.", nullptr};
            return out;
        }
        room = measured + 8;
    }
    if (total == 0) {
        out.text = pf::String::empty();
    } else if (out.count == 0 && static_cast<std::size_t>(total) == length) {
        // Reached when nothing matched and the range spans the whole subject. The test is true
        // only without the in-place flag, so an in-place call leaves text null. A narrower range
        // without a match goes to the last branch and yields that range's text.
        if (op == kRXLReplaceOp) out.text = std::static_pointer_cast<pf::String>(subject.copy());
    } else {
        out.text =
            pf::String::createWellFormed(toUtf8(std::u16string_view(buffer.data(), static_cast<std::size_t>(total))));
    }
    return out;
}

// The empty result of an operation that found nothing or whose pattern does not compile.
void emptyResult(RXLRegexOpResult& result) {
    // A count of -1 sets this apart from a replacement that ran and found 0 matches.
    result.range = {kNotFound, 0};
    result.count = -1;
    result.object = nullptr;
}

} // namespace

RXLRegexOpResult rkl_performRegexOp(const RXLRegexOpArguments& a) {
    if (a.error) *a.error = nullptr;
    const int op = a.op & kRXLMaskOp;
    // op has its flag bits masked off, so a.op must be read wherever the in-place or nested-array
    // flag matters.
    if (op < kRXLSplitOp || op > kRXLArrayOfDictionariesOfCapturesOp)
        assertionFailure("rkl_performRegexOp", __LINE__, "Unknown regexOp code.");
    if (!a.regex) raiseFor(a, pf::kInvalidArgumentException, "The regular expression argument is NULL.");
    if (!a.subject) raiseFor(a, pf::kInternalInconsistencyException, "The match string argument is NULL.");
    if (!a.range) raiseFor(a, pf::kInternalInconsistencyException, "The match range argument is NULL.");
    if (op == kRXLReplaceOp && !a.replacement)
        raiseFor(a, pf::kInvalidArgumentException, "The replacement string argument is NULL.");
    const bool dictionaries = op == kRXLDictionaryOfCapturesOp || op == kRXLArrayOfDictionariesOfCapturesOp;
    if (dictionaries && !a.keys) raiseFor(a, pf::kInvalidArgumentException, "The keys argument is NULL.");
    if (dictionaries && !a.captures) raiseFor(a, pf::kInvalidArgumentException, "The captures argument is NULL.");

    RXLRegexOpResult result;
    emptyResult(result);
    Failure failure;
    // A copy, because kRXLWholeString is replaced by {0, length} below and the in-place edit needs
    // the resolved range after the lock is gone.
    pf::Range range = *a.range;
    std::shared_ptr<pf::String> replacedText;
    {
        RXLRegexCache::Lock lock;
        // The entry is shared through the cache, so it is used only while the lock is held. With
        // no entry and no failure recorded, the caller gets the empty result.
        RXLCachedRegex* entry = RXLRegexCache::getCachedRegex(*a.regex, a.options, a.error, &failure);
        if (entry) {
            const std::size_t length = a.subject->length();
            const int groups = entry->captureCount;
            if (range == kRXLWholeString) range = {0, length};
            if (static_cast<std::int64_t>(length) >= kIntMax) {
                failure = {pf::kRangeException, "String length exceeds INT_MAX.", nullptr};
            } else if (range.location > length || range.length > length - range.location) {
                // Comparing with length - location avoids a sum that could wrap: for length 10 and
                // location 4, a range length of 7 exceeds 6 and is refused.
                failure = {pf::kRangeException, "Range or index out of bounds.", nullptr};
            } else if ((op == kRXLRangeOp || op == kRXLArrayOfStringsOp) && (a.capture < 0 || a.capture > groups)) {
                // Only the range and array-of-strings operations read a.capture, so the others
                // ignore its value.
                failure = {pf::kInvalidArgumentException, "The capture argument is not valid.", nullptr};
            } else if (dictionaries) {
                // Stops at the first bad pair, and the text counts keys from 1. dictionaryOf
                // indexes with these captures unchecked, so this must come first.
                for (std::size_t i = 0; i < a.keyCount && !failure; ++i) {
                    if (!a.keys[i])
                        failure = {pf::kInvalidArgumentException,
                                   pf::stringWithFormat("The capture key (key %lu of %lu) is NULL.", i + 1, a.keyCount),
                                   nullptr};
                    else if (a.captures[i] < 0 || a.captures[i] > groups)
                        failure = {pf::kInvalidArgumentException,
                                   pf::stringWithFormat("The capture argument %d (capture %lu of %lu) for key '%@' "
                                                        "is not valid.",
                                                        a.captures[i], i + 1, a.keyCount, a.keys[i]),
                                   nullptr};
                }
            }
            if (!failure && RXLRegexCache::setToString(*entry, *a.subject, length, range, &failure)) {
                UErrorCode status = U_ZERO_ERROR;
                // The limit can change while the compiled pattern stays in the cache, so it is
                // compared on each call and handed to ICU only when different.
                if (const std::int32_t limit = pf::regexTimeLimit(); limit != entry->timeLimit) {
                    uregex_setTimeLimit(entry->regex, limit, &status);
                    entry->timeLimit = limit;
                }
                if (op == kRXLRangeOp) {
                    const pf::Range m = findMatch(*entry, range.location, status);
                    // A miss and a group that took no part both end as kNotFound, so the caller
                    // cannot tell them apart.
                    if (U_SUCCESS(status) && m.location != kNotFound)
                        result.range = a.capture == 0 ? m : groupRange(*entry, a.capture, status);
                } else if (op == kRXLReplaceOp) {
                    const Replaced replaced =
                        replaceMatches(*entry, a.replacement->utf16(), length, a.op, *a.subject, failure);
                    if (!failure) {
                        result.count = replaced.count;
                        result.object = replaced.text;
                        replacedText = replaced.text;
                        // The subject is about to change, so what the cache holds about its
                        // present text must go. This happens under the lock, before the edit
                        // below.
                        if ((a.op & kRXLInPlaceOp) && replaced.count > 0) RXLRegexCache::forgetString(*a.subject);
                    }
                } else {
                    std::vector<pf::Range> list;
                    // Ranges come first and objects only after the whole scan succeeds, so an ICU
                    // error midway yields no partial result.
                    collectRanges(*entry, op, a.capture, list, status);
                    if (U_SUCCESS(status))
                        result.object = resultObjects(*entry, op, (a.op & kRXLSubcapturesArrayOp) != 0, list, a);
                }
                if (U_FAILURE(status)) {
                    failure = icuFailure(*entry, status);
                    // After an error, such as an expired time limit, the matcher's position cannot
                    // be relied on, so the next search must start afresh.
                    entry->lastSearchRange = entry->lastMatchRange = {kNotFound, 0};
                    emptyResult(result);
                }
            }
        }
    }
    // The lock's scope has ended, so the exception is built and thrown without holding up other
    // users of the cache.
    if (failure) raiseFor(a, failure);
    if ((a.op & kRXLInPlaceOp) && op == kRXLReplaceOp && result.count > 0) {
        // replacedText stands for the range alone and is spliced in there, leaving the text around
        // it as it was. A subject that is not a MutableString is not edited.
        auto* target = dynamic_cast<pf::MutableString*>(const_cast<pf::String*>(a.subject));
        if (target) target->replaceCharactersInRange(range, replacedText ? replacedText->utf8() : std::string());
    }
    return result;
}

namespace NSString_RegexOps {

namespace {

// A named object, because arguments() keeps the address of the range it is given.
const pf::Range kWhole = kRXLWholeString;

// The result holds plain pointers to the receiver, regex and range and owns none of them, so it
// must be used while they live. A null receiver passes through here and is raised on by
// rkl_performRegexOp, with "<NULL>" as its class name.
RXLRegexOpArguments arguments(const char* message, int op, const StringRef& receiver, const StringRef& regex,
                              RXLRegexOptions options, const pf::Range& range, ErrorSlot error) {
    RXLRegexOpArguments a;
    a.receiverClassName = receiver ? receiver->className() : nullptr;
    a.messageName = message;
    a.op = op;
    a.regex = regex.get();
    a.options = options;
    a.subject = receiver.get();
    a.range = &range;
    a.error = error;
    return a;
}

// Null when the pattern gave no cache entry and nothing was raised; a search without matches gives
// an empty array.
std::shared_ptr<pf::Array> arrayResult(const RXLRegexOpArguments& a) {
    return std::static_pointer_cast<pf::Array>(rkl_performRegexOp(a).object);
}

// Keys and captures read up to the first null key, at most 62 pairs.
struct KeyList {
    std::vector<pf::Id> keys;
    std::vector<int> captures;
    explicit KeyList(const std::vector<RXLKeyCapture>& pairs) {
        for (const auto& pair : pairs) {
            // A null key ends the list without an error, and pairs after it are ignored, even
            // valid ones.
            if (!pair.key || keys.size() == kMaxKeys) break;
            keys.push_back(pair.key);
            captures.push_back(pair.capture);
        }
    }
};

pf::Id dictionaries(const char* message, int op, const StringRef& receiver, const StringRef& regex,
                    RXLRegexOptions options, pf::Range range, ErrorSlot error, const pf::Id* keys, const int* captures,
                    std::size_t count) {
    auto a = arguments(message, op, receiver, regex, options, range, error);
    a.keys = keys;
    a.captures = captures;
    a.keyCount = count;
    return rkl_performRegexOp(a).object;
}

pf::Id dictionaries(const char* message, int op, const StringRef& receiver, const StringRef& regex,
                    RXLRegexOptions options, pf::Range range, ErrorSlot error,
                    const std::vector<RXLKeyCapture>& pairs) {
    // Must outlive the call, since only pointers into its vectors are passed on.
    const KeyList list(pairs);
    return dictionaries(message, op, receiver, regex, options, range, error, list.keys.data(), list.captures.data(),
                        list.keys.size());
}

std::vector<RXLKeyCapture> withFirst(const RXLKeyCapture& first, const std::vector<RXLKeyCapture>& rest) {
    std::vector<RXLKeyCapture> all{first};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

} // namespace

void clearStringCache() {
    RXLRegexCache::clearStringCache();
}

long captureCountForRegex(const StringRef& regex) {
    return captureCountForRegex(regex, 0, nullptr);
}

// Treats the pattern as a class-level argument, so messages read "+[NSString
// captureCountForRegex:options:error:]". Compiling through the cache leaves the entry for later
// matches, and -1 means that no entry came back and no failure was raised.
long captureCountForRegex(const StringRef& regex, RXLRegexOptions options, ErrorSlot error) {
    RXLRegexOpArguments a;
    a.receiverClassName = "NSString";
    a.receiverIsClass = true;
    a.messageName = "captureCountForRegex:options:error:";
    a.regex = regex.get();
    a.options = options;
    if (error) *error = nullptr;
    if (!regex) raiseFor(a, pf::kInvalidArgumentException, "The regular expression argument is NULL.");
    Failure failure;
    long count = -1;
    {
        RXLRegexCache::Lock lock;
        if (const RXLCachedRegex* entry = RXLRegexCache::getCachedRegex(*regex, options, error, &failure))
            count = entry->captureCount;
    }
    if (failure) raiseFor(a, failure);
    return count;
}

// Here the receiver is the pattern itself, not a text to search.
long captureCount(const StringRef& receiver) {
    return captureCountForRegex(receiver, 0, nullptr);
}

long captureCountWithOptions(const StringRef& receiver, RXLRegexOptions options, ErrorSlot error) {
    return captureCountForRegex(receiver, options, error);
}

// 0 groups is a valid answer, so the test is against -1. A null receiver raises instead of
// answering false.
bool isRegexValid(const StringRef& receiver) {
    return captureCountForRegex(receiver, 0, nullptr) != -1;
}

bool isRegexValidWithOptions(const StringRef& receiver, RXLRegexOptions options, ErrorSlot error) {
    return captureCountForRegex(receiver, options, error) != -1;
}

void flushCachedRegexData(const StringRef& receiver) {
    // Unlike the matching calls, a null receiver is ignored here.
    if (receiver) RXLRegexCache::flushCachedRegexData(*receiver);
}

// Groups in the pattern appear between the pieces: "a1b" split by "([0-9])" gives "a", "1", "b".
// Trailing empty pieces are dropped.
std::shared_ptr<pf::Array> componentsSeparatedByRegex(const StringRef& receiver, const StringRef& regex) {
    return arrayResult(arguments("componentsSeparatedByRegex:", kRXLSplitOp, receiver, regex, 0, kWhole, nullptr));
}

std::shared_ptr<pf::Array> componentsSeparatedByRegex(const StringRef& receiver, const StringRef& regex,
                                                      pf::Range range) {
    return arrayResult(arguments("componentsSeparatedByRegex:range:", kRXLSplitOp, receiver, regex, 0, range, nullptr));
}

std::shared_ptr<pf::Array> componentsSeparatedByRegex(const StringRef& receiver, const StringRef& regex,
                                                      RXLRegexOptions options, pf::Range range, ErrorSlot error) {
    return arrayResult(arguments("componentsSeparatedByRegex:options:range:error:", kRXLSplitOp, receiver, regex,
                                 options, range, error));
}

// True for a match anywhere in the receiver; a whole-text check needs anchors in the pattern.
bool isMatchedByRegex(const StringRef& receiver, const StringRef& regex) {
    return rkl_performRegexOp(arguments("isMatchedByRegex:", kRXLRangeOp, receiver, regex, 0, kWhole, nullptr))
               .range.location != kNotFound;
}

bool isMatchedByRegex(const StringRef& receiver, const StringRef& regex, pf::Range range) {
    return rkl_performRegexOp(arguments("isMatchedByRegex:inRange:", kRXLRangeOp, receiver, regex, 0, range, nullptr))
               .range.location != kNotFound;
}

bool isMatchedByRegex(const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range,
                      ErrorSlot error) {
    return rkl_performRegexOp(arguments("isMatchedByRegex:options:inRange:error:", kRXLRangeOp, receiver, regex,
                                        options, range, error))
               .range.location != kNotFound;
}

pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex) {
    return rkl_performRegexOp(arguments("rangeOfRegex:", kRXLRangeOp, receiver, regex, 0, kWhole, nullptr)).range;
}

// The range counts UTF-16 units from the receiver's start. A group outside 0 to captureCount
// raises, while a valid one that took no part gives kNotFound.
pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex, int capture) {
    auto a = arguments("rangeOfRegex:capture:", kRXLRangeOp, receiver, regex, 0, kWhole, nullptr);
    a.capture = capture;
    return rkl_performRegexOp(a).range;
}

pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex, pf::Range range) {
    return rkl_performRegexOp(arguments("rangeOfRegex:inRange:", kRXLRangeOp, receiver, regex, 0, range, nullptr))
        .range;
}

// Even with a search range, the answer is in positions of the whole receiver, not relative to that
// range.
pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range,
                       int capture, ErrorSlot error) {
    auto a =
        arguments("rangeOfRegex:options:inRange:capture:error:", kRXLRangeOp, receiver, regex, options, range, error);
    a.capture = capture;
    return rkl_performRegexOp(a).range;
}

namespace {

StringRef matchedText(const RXLRegexOpArguments& a) {
    const pf::Range r = rkl_performRegexOp(a).range;
    // Null means no match or a group that took no part; an empty match goes on and is cut as an
    // empty range.
    if (r.location == kNotFound) return nullptr;
    return a.subject->substringWithRange(r);
}

} // namespace

StringRef stringByMatching(const StringRef& receiver, const StringRef& regex) {
    return matchedText(arguments("stringByMatching:", kRXLRangeOp, receiver, regex, 0, kWhole, nullptr));
}

StringRef stringByMatching(const StringRef& receiver, const StringRef& regex, int capture) {
    auto a = arguments("stringByMatching:capture:", kRXLRangeOp, receiver, regex, 0, kWhole, nullptr);
    a.capture = capture;
    return matchedText(a);
}

StringRef stringByMatching(const StringRef& receiver, const StringRef& regex, pf::Range range) {
    return matchedText(arguments("stringByMatching:inRange:", kRXLRangeOp, receiver, regex, 0, range, nullptr));
}

StringRef stringByMatching(const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range,
                           int capture, ErrorSlot error) {
    auto a = arguments("stringByMatching:options:inRange:capture:error:", kRXLRangeOp, receiver, regex, options, range,
                       error);
    a.capture = capture;
    return matchedText(a);
}

namespace {

// Taken by value so that callers can pass a temporary; the replacement is only pointed to and must
// live through the call.
StringRef replaced(RXLRegexOpArguments a, const StringRef& replacement) {
    a.replacement = replacement.get();
    return std::static_pointer_cast<pf::String>(rkl_performRegexOp(a).object);
}

} // namespace

// ICU reads the replacement as a template, so $1 inserts group 1 and a literal $ or backslash
// needs a backslash before it.
StringRef stringByReplacingOccurrencesOfRegex(const StringRef& receiver, const StringRef& regex,
                                              const StringRef& replacement) {
    return replaced(arguments("stringByReplacingOccurrencesOfRegex:withString:", kRXLReplaceOp, receiver, regex, 0,
                              kWhole, nullptr),
                    replacement);
}

// Returns the range's text with its replacements, without what lies outside it: replacing b by x
// in "abcb" over {0, 2} gives "ax".
StringRef stringByReplacingOccurrencesOfRegex(const StringRef& receiver, const StringRef& regex,
                                              const StringRef& replacement, pf::Range range) {
    return replaced(arguments("stringByReplacingOccurrencesOfRegex:withString:range:", kRXLReplaceOp, receiver, regex,
                              0, range, nullptr),
                    replacement);
}

StringRef stringByReplacingOccurrencesOfRegex(const StringRef& receiver, const StringRef& regex,
                                              const StringRef& replacement, RXLRegexOptions options, pf::Range range,
                                              ErrorSlot error) {
    return replaced(arguments("stringByReplacingOccurrencesOfRegex:withString:options:range:error:", kRXLReplaceOp,
                              receiver, regex, options, range, error),
                    replacement);
}

std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex) {
    return arrayResult(
        arguments("componentsMatchedByRegex:", kRXLArrayOfStringsOp, receiver, regex, 0, kWhole, nullptr));
}

// Gives one string per match, empty where the group took no part, so item i belongs to match i.
std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex, int capture) {
    auto a = arguments("componentsMatchedByRegex:capture:", kRXLArrayOfStringsOp, receiver, regex, 0, kWhole, nullptr);
    a.capture = capture;
    return arrayResult(a);
}

std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                    pf::Range range) {
    return arrayResult(
        arguments("componentsMatchedByRegex:range:", kRXLArrayOfStringsOp, receiver, regex, 0, range, nullptr));
}

std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                    RXLRegexOptions options, pf::Range range, int capture,
                                                    ErrorSlot error) {
    auto a = arguments("componentsMatchedByRegex:options:range:capture:error:", kRXLArrayOfStringsOp, receiver, regex,
                       options, range, error);
    a.capture = capture;
    return arrayResult(a);
}

// Looks at the first match only. "([a-z])=([0-9])" on "a=1 b=2" gives "a=1", "a", "1"; no match
// gives an empty array.
std::shared_ptr<pf::Array> captureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex) {
    return arrayResult(
        arguments("captureComponentsMatchedByRegex:", kRXLCapturesArrayOp, receiver, regex, 0, kWhole, nullptr));
}

std::shared_ptr<pf::Array> captureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                           pf::Range range) {
    return arrayResult(
        arguments("captureComponentsMatchedByRegex:range:", kRXLCapturesArrayOp, receiver, regex, 0, range, nullptr));
}

std::shared_ptr<pf::Array> captureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                           RXLRegexOptions options, pf::Range range, ErrorSlot error) {
    return arrayResult(arguments("captureComponentsMatchedByRegex:options:range:error:", kRXLCapturesArrayOp, receiver,
                                 regex, options, range, error));
}

// The flag makes resultObjects build one array per match; without it the captures would form a
// single flat list.
constexpr int kArrayOfCaptures = kRXLArrayOfCapturesOp | kRXLSubcapturesArrayOp;

// With the same pattern and text as above this gives two arrays, "a=1", "a", "1" and "b=2", "b",
// "2".
std::shared_ptr<pf::Array> arrayOfCaptureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex) {
    return arrayResult(
        arguments("arrayOfCaptureComponentsMatchedByRegex:", kArrayOfCaptures, receiver, regex, 0, kWhole, nullptr));
}

std::shared_ptr<pf::Array> arrayOfCaptureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                                  pf::Range range) {
    return arrayResult(arguments("arrayOfCaptureComponentsMatchedByRegex:range:", kArrayOfCaptures, receiver, regex, 0,
                                 range, nullptr));
}

std::shared_ptr<pf::Array> arrayOfCaptureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                                  RXLRegexOptions options, pf::Range range,
                                                                  ErrorSlot error) {
    return arrayResult(arguments("arrayOfCaptureComponentsMatchedByRegex:options:range:error:", kArrayOfCaptures,
                                 receiver, regex, options, range, error));
}

// Uses the first match only and stores the chosen groups under their keys. A key repeated in the
// list keeps the text of its last group that took part.
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          const std::vector<RXLKeyCapture>& keysAndCaptures) {
    return std::static_pointer_cast<pf::Dictionary>(
        dictionaries("dictionaryByMatchingRegex:withKeysAndCaptures:", kRXLDictionaryOfCapturesOp, receiver, regex, 0,
                     kWhole, nullptr, keysAndCaptures));
}

std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          pf::Range range,
                                                          const std::vector<RXLKeyCapture>& keysAndCaptures) {
    return std::static_pointer_cast<pf::Dictionary>(
        dictionaries("dictionaryByMatchingRegex:range:withKeysAndCaptures:", kRXLDictionaryOfCapturesOp, receiver,
                     regex, 0, range, nullptr, keysAndCaptures));
}

std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                          const std::vector<RXLKeyCapture>& keysAndCaptures) {
    return std::static_pointer_cast<pf::Dictionary>(
        dictionaries("dictionaryByMatchingRegex:options:range:error:withKeysAndCaptures:", kRXLDictionaryOfCapturesOp,
                     receiver, regex, options, range, error, keysAndCaptures));
}

// The parameter named arguments hides the helper function of that name here, so the call goes
// through dictionaries(), which uses the helper itself.
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegexWithFirstKey(const StringRef& receiver, const StringRef& regex,
                                                                      RXLRegexOptions options, pf::Range range,
                                                                      ErrorSlot error, const RXLKeyCapture& firstKey,
                                                                      const std::vector<RXLKeyCapture>& arguments) {
    return std::static_pointer_cast<pf::Dictionary>(dictionaries(
        "dictionaryByMatchingRegex:options:range:error:withFirstKey:arguments:", kRXLDictionaryOfCapturesOp, receiver,
        regex, options, range, error, withFirst(firstKey, arguments)));
}

// Passes the arrays on directly, without KeyList: a null key raises instead of ending the list,
// the limit of 62 does not apply, and both arrays must hold count entries.
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                          const pf::Id* keys, const int* captures, std::size_t count) {
    return std::static_pointer_cast<pf::Dictionary>(dictionaries(
        "dictionaryByMatchingRegex:options:range:error:withKeys:forCaptures:count:", kRXLDictionaryOfCapturesOp,
        receiver, regex, options, range, error, keys, captures, count));
}

// Gives one dictionary per match, in match order. A match whose chosen groups took no part still
// adds an empty dictionary, so positions keep following the matches.
std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              const std::vector<RXLKeyCapture>& keysAndCaptures) {
    return std::static_pointer_cast<pf::Array>(
        dictionaries("arrayOfDictionariesByMatchingRegex:withKeysAndCaptures:", kRXLArrayOfDictionariesOfCapturesOp,
                     receiver, regex, 0, kWhole, nullptr, keysAndCaptures));
}

std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              pf::Range range,
                                                              const std::vector<RXLKeyCapture>& keysAndCaptures) {
    return std::static_pointer_cast<pf::Array>(dictionaries(
        "arrayOfDictionariesByMatchingRegex:range:withKeysAndCaptures:", kRXLArrayOfDictionariesOfCapturesOp, receiver,
        regex, 0, range, nullptr, keysAndCaptures));
}

std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                              const std::vector<RXLKeyCapture>& keysAndCaptures) {
    return std::static_pointer_cast<pf::Array>(
        dictionaries("arrayOfDictionariesByMatchingRegex:options:range:error:withKeysAndCaptures:",
                     kRXLArrayOfDictionariesOfCapturesOp, receiver, regex, options, range, error, keysAndCaptures));
}

std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegexWithFirstKey(
    const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range, ErrorSlot error,
    const RXLKeyCapture& firstKey, const std::vector<RXLKeyCapture>& arguments) {
    return std::static_pointer_cast<pf::Array>(dictionaries(
        "arrayOfDictionariesByMatchingRegex:options:range:error:withFirstKey:arguments:",
        kRXLArrayOfDictionariesOfCapturesOp, receiver, regex, options, range, error, withFirst(firstKey, arguments)));
}

// The same rules hold for these raw arrays as in the single-dictionary form: count entries in
// each, and no null key.
std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                              const pf::Id* keys, const int* captures,
                                                              std::size_t count) {
    return std::static_pointer_cast<pf::Array>(dictionaries(
        "arrayOfDictionariesByMatchingRegex:options:range:error:withKeys:forCaptures:count:",
        kRXLArrayOfDictionariesOfCapturesOp, receiver, regex, options, range, error, keys, captures, count));
}

} // namespace NSString_RegexOps

namespace NSMutableString_RegexOps {

namespace {

// Sets the in-place flag, so the engine edits the receiver itself and only the count comes back: 0
// leaves the text untouched, and -1 means the pattern gave no cache entry. Failures are raised
// before the edit, so the receiver then keeps its old text.
long replaceInPlace(const char* message, const MutableStringRef& receiver, const StringRef& regex,
                    const StringRef& replacement, RXLRegexOptions options, pf::Range range,
                    std::shared_ptr<pf::Error>* error) {
    RXLRegexOpArguments a;
    a.receiverClassName = receiver ? receiver->className() : nullptr;
    a.messageName = message;
    a.op = kRXLReplaceOp | kRXLInPlaceOp;
    a.regex = regex.get();
    a.options = options;
    a.subject = receiver.get();
    a.range = &range;
    a.replacement = replacement.get();
    a.error = error;
    return rkl_performRegexOp(a).count;
}

} // namespace

long replaceOccurrencesOfRegex(const MutableStringRef& receiver, const StringRef& regex, const StringRef& replacement) {
    return replaceInPlace("replaceOccurrencesOfRegex:withString:", receiver, regex, replacement, 0, kRXLWholeString,
                          nullptr);
}

// Matches outside the range are neither replaced nor counted, and the range refers to the text
// before the edit.
long replaceOccurrencesOfRegex(const MutableStringRef& receiver, const StringRef& regex, const StringRef& replacement,
                               pf::Range range) {
    return replaceInPlace("replaceOccurrencesOfRegex:withString:range:", receiver, regex, replacement, 0, range,
                          nullptr);
}

long replaceOccurrencesOfRegex(const MutableStringRef& receiver, const StringRef& regex, const StringRef& replacement,
                               RXLRegexOptions options, pf::Range range, std::shared_ptr<pf::Error>* error) {
    return replaceInPlace("replaceOccurrencesOfRegex:withString:options:range:error:", receiver, regex, replacement,
                          options, range, error);
}

} // namespace NSMutableString_RegexOps

#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace pf {
class Array;
class Dictionary;
class Error;
class MutableString;
class String;
} // namespace pf

// Regular expressions on strings, on ICU (its syntax and its flags as options): match tests, ranges and texts of
// matches, splitting, lists of matches and capture groups, dictionaries of captures and replacement. Ranges count
// UTF-16 units; "not found" is (pf::kNotFound, 0); kWholeString stands for the whole string. Compiled patterns and
// the subjects' UTF-16 copies are cached (RXLRegexCache), so repeating an operation compiles and converts nothing.
// Any thread may call these.
//
// Every ICU match runs under the time limit of platform/foundation/RegexTimeLimit.h; a match that runs past it
// raises "RXLICURegexException" (reason "ICU regular expression error #<status>, U_REGEX_TIME_OUT.").
//
// Raised exceptions (pf::Exception) carry the reason "*** -[<class> <message>]: <text>", as the table of each
// failure gives it: a missing pattern, subject or template, a range beyond the string, a capture number out of
// range, keys and captures of the dictionary forms, texts longer than INT_MAX units and ICU errors while matching.
// A pattern that does not compile raises nothing: the operation answers its empty result (null, (kNotFound, 0) or
// -1) and the error slot, when given, receives the compile error (domain "RXLICURegexErrorDomain").

using RXLRegexOptions = std::uint32_t;

// Operation codes of the core operation.
enum RXLRegexOp : int {
    kRXLSplitOp = 1,
    kRXLReplaceOp = 2,
    kRXLRangeOp = 3,
    kRXLArrayOfStringsOp = 4,
    kRXLArrayOfCapturesOp = 5,
    kRXLCapturesArrayOp = 6,
    kRXLDictionaryOfCapturesOp = 7,
    kRXLArrayOfDictionariesOfCapturesOp = 8,
    kRXLMaskOp = 15,
    kRXLInPlaceOp = 16,
    kRXLSubcapturesArrayOp = 32,
};

inline constexpr pf::Range kRXLWholeString{0, std::numeric_limits<std::size_t>::max()};

// One key of a dictionary form and the capture whose text it maps to. A list of them ends at the first null key
// (at most 62 pairs are read).
struct RXLKeyCapture {
    pf::Id key;
    int capture = 0;
};

// The core operation that every method funnels into.
struct RXLRegexOpArguments {
    const char* receiverClassName = nullptr; // "<NULL>" when missing
    bool receiverIsClass = false;            // "+" instead of "-"
    const char* messageName = nullptr;       // ":NULL:" when missing
    int op = 0;
    // The strings are the caller's (held by shared pointers for the call); the caches retain what they keep.
    const pf::String* regex = nullptr;
    RXLRegexOptions options = 0;
    int capture = 0;
    const pf::String* subject = nullptr;
    const pf::Range* range = nullptr;
    const pf::String* replacement = nullptr;
    std::shared_ptr<pf::Error>* error = nullptr;
    std::size_t keyCount = 0;
    const pf::Id* keys = nullptr;
    const int* captures = nullptr;
};
struct RXLRegexOpResult {
    pf::Id object;                     // the text, array or dictionary
    pf::Range range{pf::kNotFound, 0}; // operation 3
    long count = -1;                   // replacements made (operations 2 and 18)
};
RXLRegexOpResult rkl_performRegexOp(const RXLRegexOpArguments& arguments);

// NSString(RegexOpsAdditions)
namespace NSString_RegexOps {

using StringRef = std::shared_ptr<pf::String>;
using ErrorSlot = std::shared_ptr<pf::Error>*;

// Empties the caches.
void clearStringCache();
// The number of capture groups of the pattern; -1 when it does not compile.
long captureCountForRegex(const StringRef& regex);
long captureCountForRegex(const StringRef& regex, RXLRegexOptions options, ErrorSlot error);

// The receiver is the pattern.
long captureCount(const StringRef& receiver);
long captureCountWithOptions(const StringRef& receiver, RXLRegexOptions options, ErrorSlot error);
bool isRegexValid(const StringRef& receiver);
bool isRegexValidWithOptions(const StringRef& receiver, RXLRegexOptions options, ErrorSlot error);

// Makes the caches forget the receiver.
void flushCachedRegexData(const StringRef& receiver);

// The pieces between matches, each followed by the texts of the match's groups; trailing empty pieces are dropped.
std::shared_ptr<pf::Array> componentsSeparatedByRegex(const StringRef& receiver, const StringRef& regex);
std::shared_ptr<pf::Array> componentsSeparatedByRegex(const StringRef& receiver, const StringRef& regex,
                                                      pf::Range range);
std::shared_ptr<pf::Array> componentsSeparatedByRegex(const StringRef& receiver, const StringRef& regex,
                                                      RXLRegexOptions options, pf::Range range, ErrorSlot error);

bool isMatchedByRegex(const StringRef& receiver, const StringRef& regex);
bool isMatchedByRegex(const StringRef& receiver, const StringRef& regex, pf::Range range);
bool isMatchedByRegex(const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range,
                      ErrorSlot error);

pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex);
pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex, int capture);
pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex, pf::Range range);
pf::Range rangeOfRegex(const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range,
                       int capture, ErrorSlot error);

StringRef stringByMatching(const StringRef& receiver, const StringRef& regex);
StringRef stringByMatching(const StringRef& receiver, const StringRef& regex, int capture);
StringRef stringByMatching(const StringRef& receiver, const StringRef& regex, pf::Range range);
StringRef stringByMatching(const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range,
                           int capture, ErrorSlot error);

// The template may refer to groups ($1) and escape characters (\$); on a part of the string only that part's
// rewritten text comes back.
StringRef stringByReplacingOccurrencesOfRegex(const StringRef& receiver, const StringRef& regex,
                                              const StringRef& replacement);
StringRef stringByReplacingOccurrencesOfRegex(const StringRef& receiver, const StringRef& regex,
                                              const StringRef& replacement, pf::Range range);
StringRef stringByReplacingOccurrencesOfRegex(const StringRef& receiver, const StringRef& regex,
                                              const StringRef& replacement, RXLRegexOptions options, pf::Range range,
                                              ErrorSlot error);

std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex);
std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex, int capture);
std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex, pf::Range range);
std::shared_ptr<pf::Array> componentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                    RXLRegexOptions options, pf::Range range, int capture,
                                                    ErrorSlot error);

std::shared_ptr<pf::Array> captureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex);
std::shared_ptr<pf::Array> captureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                           pf::Range range);
std::shared_ptr<pf::Array> captureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                           RXLRegexOptions options, pf::Range range, ErrorSlot error);

std::shared_ptr<pf::Array> arrayOfCaptureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex);
std::shared_ptr<pf::Array> arrayOfCaptureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                                  pf::Range range);
std::shared_ptr<pf::Array> arrayOfCaptureComponentsMatchedByRegex(const StringRef& receiver, const StringRef& regex,
                                                                  RXLRegexOptions options, pf::Range range,
                                                                  ErrorSlot error);

// The first match as a dictionary: each key maps to the text of its capture; keys whose capture took no part are
// left out.
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          const std::vector<RXLKeyCapture>& keysAndCaptures);
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          pf::Range range,
                                                          const std::vector<RXLKeyCapture>& keysAndCaptures);
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                          const std::vector<RXLKeyCapture>& keysAndCaptures);
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegexWithFirstKey(const StringRef& receiver, const StringRef& regex,
                                                                      RXLRegexOptions options, pf::Range range,
                                                                      ErrorSlot error, const RXLKeyCapture& firstKey,
                                                                      const std::vector<RXLKeyCapture>& arguments);
std::shared_ptr<pf::Dictionary> dictionaryByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                          RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                          const pf::Id* keys, const int* captures, std::size_t count);

std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              const std::vector<RXLKeyCapture>& keysAndCaptures);
std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              pf::Range range,
                                                              const std::vector<RXLKeyCapture>& keysAndCaptures);
std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                              const std::vector<RXLKeyCapture>& keysAndCaptures);
std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegexWithFirstKey(
    const StringRef& receiver, const StringRef& regex, RXLRegexOptions options, pf::Range range, ErrorSlot error,
    const RXLKeyCapture& firstKey, const std::vector<RXLKeyCapture>& arguments);
std::shared_ptr<pf::Array> arrayOfDictionariesByMatchingRegex(const StringRef& receiver, const StringRef& regex,
                                                              RXLRegexOptions options, pf::Range range, ErrorSlot error,
                                                              const pf::Id* keys, const int* captures,
                                                              std::size_t count);

} // namespace NSString_RegexOps

// NSMutableString(RegexOpsAdditions): replacement in place; the number of replacements, -1 when the pattern does
// not compile or an error occurs.
namespace NSMutableString_RegexOps {

using MutableStringRef = std::shared_ptr<pf::MutableString>;
using StringRef = std::shared_ptr<pf::String>;

long replaceOccurrencesOfRegex(const MutableStringRef& receiver, const StringRef& regex, const StringRef& replacement);
long replaceOccurrencesOfRegex(const MutableStringRef& receiver, const StringRef& regex, const StringRef& replacement,
                               pf::Range range);
long replaceOccurrencesOfRegex(const MutableStringRef& receiver, const StringRef& regex, const StringRef& replacement,
                               RXLRegexOptions options, pf::Range range, std::shared_ptr<pf::Error>* error);

} // namespace NSMutableString_RegexOps

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Range.h"

struct URegularExpression;

namespace pf {
class Dictionary;
class Error;
class Notification;
class String;
} // namespace pf

// The caches behind the regular-expression string operations (NSString+RegexOps): compiled ICU patterns in 13
// sets of 4 ways with a look-aside table and a last-used shortcut, and the UTF-16 copies of subjects in two groups
// of conversion buffers. Strings hold UTF-8, so every subject is converted; the conversion is kept for as long as
// the subject stays the same object with the same length and content hash. One spin lock guards everything.
namespace RXLRegexCache {

inline constexpr std::size_t kNotFound = pf::kNotFound;
inline constexpr int kSets = 13;
inline constexpr int kWays = 4;
inline constexpr int kLookAsideSize = 64;
inline constexpr std::size_t kSmallBufferUnits = 2048;
inline constexpr std::int64_t kIntMax = 2147483647;

// Flag bits of an entry.
inline constexpr std::uint32_t kSubjectImmutable = 1;
inline constexpr std::uint32_t kSubjectConverted = 2;

struct BufferEntry;

// One compiled pattern and the subject its ICU matcher is set to.
struct RXLCachedRegex {
    std::shared_ptr<pf::String> pattern; // private immutable copy; null when empty
    std::uint32_t patternHash = 0;
    std::uint32_t options = 0;
    URegularExpression* regex = nullptr;
    std::int32_t captureCount = -1;
    std::int32_t timeLimit = 0; // ICU match steps the matcher is limited to; 0 when not yet set

    std::shared_ptr<pf::String> subject;
    std::uint32_t subjectHash = 0;
    std::size_t subjectLength = 0; // UTF-16 units
    std::uint32_t flags = 0;
    const char16_t* characters = nullptr;
    pf::Range setRange{kNotFound, 0};
    pf::Range lastSearchRange{kNotFound, 0};
    pf::Range lastMatchRange{kNotFound, 0};
    BufferEntry* buffer = nullptr;
};

// A UTF-16 copy of one subject.
struct BufferEntry {
    std::shared_ptr<pf::String> subject;
    std::uint32_t subjectHash = 0;
    std::size_t subjectLength = 0;
    std::vector<char16_t> units;
};

// Recency of four ways in one 16-bit word: a 4 x 4 bit matrix, row w in bits 4w .. 4w + 3.
std::uint16_t markUsed(std::uint16_t word, int way);
// The way to replace: the highest-numbered way whose row is all zero.
int victim(std::uint16_t word);

// Content hash of a text (any hash will do, so long as equal texts hash alike).
std::uint32_t contentHash(std::string_view utf8);
// The set a pattern of that hash and those options falls into.
int setOf(std::uint32_t hash, std::uint32_t options);

// Holds the spin lock for its lifetime (the clean-up step that releases it when an exception passes).
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};
// Takes the lock only when it is free.
bool tryLock();
void unlock();

// Why a lookup or a subject could not be set up: the exception to raise once the lock is released.
struct Failure {
    std::string name;   // empty: none
    std::string reason; // the text after "*** -[class message]: "
    std::shared_ptr<pf::Dictionary> userInfo;
    bool assertion = false; // an internal fault: the reason stands as it is ("*** Assertion failure in ...")
    explicit operator bool() const { return !name.empty(); }
};

// Under the lock. The compiled entry for the pattern and options, compiling it on a miss; null when it does not
// compile (then *error, when given, holds the compile error) or when the pattern is too long (*failure).
RXLCachedRegex* getCachedRegex(const pf::String& pattern, std::uint32_t options, std::shared_ptr<pf::Error>* error,
                               Failure* failure);

// Under the lock. Sets the entry's subject (length `length` in UTF-16 units) and hands ICU the characters of
// `range`; false with *failure when the conversion buffer cannot be set up.
bool setToString(RXLCachedRegex& entry, const pf::String& subject, std::size_t length, pf::Range range,
                 Failure* failure);

// Under the lock. Makes the caches forget the string: entries set to it lose their subject, buffers holding it
// let it go.
void forgetString(const pf::String& subject);

// Clears an entry's subject (the compiled pattern stays).
void clearSubject(RXLCachedRegex& entry);

// The user info of an ICU error: the pattern, options, status and its name, the parse position when there is one,
// a failure reason, then the extra pairs.
std::shared_ptr<pf::Dictionary> errorUserInfo(const std::shared_ptr<pf::String>& pattern, std::uint32_t options,
                                              std::int32_t status, std::int32_t line, std::int32_t offset,
                                              const std::u16string& preContext, const std::u16string& postContext,
                                              const std::vector<std::pair<std::string, std::string>>& extra);

// Takes the lock and forgets the string (flushCachedRegexData).
void flushCachedRegexData(const pf::String& subject);
// Takes the lock and empties everything (clearStringCache).
void clearStringCache();

// The low-memory observer: empties everything when the lock is free, else tries again 0.1 s later on the current
// run loop with the same notification.
void lowMemoryWarning(const pf::Notification& notification);

// --- For tests.
struct Statistics {
    std::uint64_t compiles = 0;    // ICU compilations (successful or not)
    std::uint64_t conversions = 0; // subjects copied into a conversion buffer
    std::uint64_t textsSet = 0;    // ranges handed to ICU
};
Statistics statistics();
// The patterns compiled now, by entry number (empty text for an empty entry).
std::vector<std::string> compiledPatterns();
// Whether the low-memory observer was registered at load.
bool lowMemoryObserverRegistered();

} // namespace RXLRegexCache

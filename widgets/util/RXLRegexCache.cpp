/*
 * Keeps compiled ICU patterns and the UTF-16 copies of their subjects, so that a repeated
 * operation can skip compiling and converting. A caller holding the lock gets an entry from
 * getCachedRegex, which tries the last-used entry, the look-aside table and the pattern's set
 * before compiling into the least recently used way. It passes that entry to setToString, which
 * finds or fills a conversion buffer and points the matcher at the wanted range. Both work on one
 * shared State behind a non-recursive spin lock, so functions that take the lock themselves must
 * not be called while it is held.
 */
#include "widgets/util/RXLRegexCache.h"

#include "platform/base/RunLoop.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/RegexTimeLimit.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"

#include <array>
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <typeinfo>

#include <unicode/uregex.h>
#include <unicode/utypes.h>

namespace RXLRegexCache {

namespace {

constexpr int kEntries = kSets * kWays;

struct State {
    // Set s occupies entries s * kWays to s * kWays + 3, so entry 22 is way 2 of set 5.
    std::array<RXLCachedRegex, kEntries> entries;
    // One markUsed word per set; zero means that no way has been used yet.
    std::array<std::uint16_t, kSets> recency{};
    // Entry numbers, which fit a byte because there are 52 entries. A slot is just a hint: it
    // starts at 0 and may go stale, so its entry is checked with holdsPattern before use.
    std::array<std::uint8_t, kLookAsideSize> lookAside{};
    RXLCachedRegex* lastUsed = nullptr;
    // Subjects shorter than kSmallBufferUnits go to the small group, the others to the large one,
    // so a few long texts cannot push out the short ones.
    std::array<BufferEntry, kWays> small;
    std::array<BufferEntry, kWays> large;
    std::uint16_t smallRecency = 0;
    std::uint16_t largeRecency = 0;
    Statistics statistics;
};

// Never destroyed: operations may run from static destructors and threads still running at exit.
State& state() {
    static State* s = new State;
    return *s;
}

std::atomic_flag gLock = ATOMIC_FLAG_INIT;

const UChar* icuChars(const char16_t* units) {
    return reinterpret_cast<const UChar*>(units);
}

int entryNumber(const RXLCachedRegex* entry) {
    return static_cast<int>(entry - state().entries.data());
}

std::size_t lookAsideSlot(const pf::String* pattern, std::uint32_t options) {
    // The mask works as a modulo because kLookAsideSize is a power of two. Colliding patterns
    // merely overwrite each other's hint.
    return ((reinterpret_cast<std::uintptr_t>(pattern) >> 4) + options + (options >> 4)) & (kLookAsideSize - 1);
}

// Makes the entry the first hit of all three lookups: the shortcut, the look-aside slot and the
// recency of its set. The entry's hash and options must already be filled in, since they select
// the recency word.
void markEntryUsed(RXLCachedRegex* entry, std::size_t slot) {
    State& s = state();
    s.lastUsed = entry;
    const int number = entryNumber(entry);
    s.lookAside[slot] = static_cast<std::uint8_t>(number);
    auto& word = s.recency[setOf(entry->patternHash, entry->options)];
    word = markUsed(word, number % kWays);
}

// Compares the text as well as the address, so a pattern object whose text has changed, or a new
// one at an old address, does not match a stale entry.
bool holdsPattern(const RXLCachedRegex& entry, const pf::String& pattern, std::uint32_t options) {
    return entry.regex && entry.options == options && entry.pattern &&
           (entry.pattern.get() == &pattern || entry.pattern->utf8() == pattern.utf8());
}

// Empties an entry: subject, compiled pattern and pattern text.
void emptyEntry(RXLCachedRegex& entry) {
    State& s = state();
    // Must come before uregex_close, because clearSubject still calls into the matcher.
    clearSubject(entry);
    if (s.lastUsed == &entry) s.lastUsed = nullptr;
    if (entry.regex) uregex_close(entry.regex);
    entry.regex = nullptr;
    entry.captureCount = -1;
    entry.timeLimit = 0;
    entry.pattern.reset();
    entry.patternHash = 0;
    entry.options = 0;
}

// Keeps the allocated units for the next subject; the null subject alone stops the buffer from
// matching a lookup.
void releaseBuffer(BufferEntry& buffer) {
    buffer.subject.reset();
    buffer.subjectHash = 0;
    buffer.subjectLength = 0;
}

// Converts UTF-8 to UTF-16 units in place (an ill-formed byte becomes one U+FFFD, as the string counts it).
void convert(std::string_view utf8, char16_t* out) {
    std::size_t i = 0, o = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out[o++] = c;
            ++i;
            continue;
        }
        // Advances i past the sequence it reads, which is what moves the loop on.
        const char32_t cp = pf::decodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            // Splits a code point beyond the BMP into a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, which gives 0xD83D and 0xDE00.
            out[o++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
    }
}

void emptyEverything() {
    State& s = state();
    s.lastUsed = nullptr;
    // Entries go before buffers, so that each matcher lets go of its units before their memory is
    // freed below.
    for (auto& entry : s.entries)
        emptyEntry(entry);
    for (auto& buffer : s.small)
        releaseBuffer(buffer);
    for (auto& buffer : s.large) {
        releaseBuffer(buffer);
        // Swapping with an empty vector returns the memory, which can be large here; the small
        // buffers keep their fixed size.
        std::vector<char16_t>().swap(buffer.units);
    }
}

// The platform's memory-warning notification name, looked up when the program loads; null where the platform
// defines none.
const char* memoryWarningNotificationName() {
    return pf::UIApplicationDidReceiveMemoryWarningNotification;
}

// 0 before registration, 1 once it has been claimed, 2 when the observer is in place. It stays 1
// where the platform has no notification name.
std::atomic<int> gObserverRegistered{0};

// One-time registration of the low-memory observer at load.
const bool gRegistered = [] {
    int expected = 0;
    if (!gObserverRegistered.compare_exchange_strong(expected, 1)) return true;
    if (const char* name = memoryWarningNotificationName()) {
        pf::NotificationCenter::defaultCenter().addObserverForName(name, nullptr, nullptr, &lowMemoryWarning);
        gObserverRegistered.store(2);
    }
    return true;
}();

} // namespace

// Fills the row of the way, then clears its column, which is bit 3 - way of each row. A set bit
// thus means "row's way used later than column's way". From 0, using way 0 gives 0x0007, and then
// way 1 gives 0x00B3.
std::uint16_t markUsed(std::uint16_t word, int way) {
    std::uint32_t w = word;
    w |= 0xFu << (4 * way);
    w &= ~(0x1111u << (3 - way));
    return static_cast<std::uint16_t>(w);
}

// Finds the zero row without a loop. Adding 7 to the low three bits of a row carries into its top
// bit unless they are zero, and the XOR leaves that bit set just for zero rows. For 0xE000 (only
// way 3 used) y is 0x08888888, with 4 leading zeros, so the answer is way 2. The word must come
// from 0 through markUsed, which keeps one row zero; without such a row the result would be -1.
int victim(std::uint16_t word) {
    const std::uint32_t x = static_cast<std::uint32_t>(word) << 16;
    const std::uint32_t y = ((x | ((x & 0x77770000u) + 0x77777777u)) & 0x88880000u) ^ 0x88888888u;
    const int k = __builtin_clz(y) / 4;
    return 3 - k;
}

std::uint32_t contentHash(std::string_view utf8) {
    const std::size_t h = std::hash<std::string_view>()(utf8);
    // Folds the upper half into the lower. The cast to 64 bits keeps the shift by 32 defined where
    // size_t has 32 bits.
    return static_cast<std::uint32_t>(h ^ (static_cast<std::uint64_t>(h) >> 32));
}

int setOf(std::uint32_t hash, std::uint32_t options) {
    // Options take part, so one pattern under two option sets may land in different sets. Hash 20
    // with options 2 gives 22 % 13 = 9, that is entries 36 to 39.
    return static_cast<int>((options ^ hash) % kSets);
}

// Spins until the flag is free. A thread that already holds the lock would wait here forever.
Lock::Lock() {
    while (gLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

Lock::~Lock() {
    gLock.clear(std::memory_order_release);
}

bool tryLock() {
    return !gLock.test_and_set(std::memory_order_acquire);
}

void unlock() {
    gLock.clear(std::memory_order_release);
}

void clearSubject(RXLCachedRegex& entry) {
    if (entry.regex && entry.subject) {
        UErrorCode status = U_ZERO_ERROR;
        static const UChar kEmpty[1] = {0};
        // ICU refers to the text it is given without copying it, so the matcher is moved to a
        // static empty text before the buffer can be reused or freed.
        uregex_setText(entry.regex, kEmpty, 0, &status);
    }
    entry.subject.reset();
    entry.setRange = entry.lastSearchRange = entry.lastMatchRange = {kNotFound, 0};
    entry.flags &= ~(kSubjectImmutable | kSubjectConverted);
    entry.characters = nullptr;
    entry.subjectHash = 0;
    entry.subjectLength = 0;
    // Drops the link but not the buffer, whose copy can still serve another entry or a later call
    // with the same subject.
    entry.buffer = nullptr;
}

std::shared_ptr<pf::Dictionary> errorUserInfo(const std::shared_ptr<pf::String>& pattern, std::uint32_t options,
                                              std::int32_t status, std::int32_t line, std::int32_t offset,
                                              const std::u16string& preContext, const std::u16string& postContext,
                                              const std::vector<std::pair<std::string, std::string>>& extra) {
    auto info = pf::MutableDictionary::create();
    const char* name = u_errorName(static_cast<UErrorCode>(status));
    info->setObject(pattern ? pf::Id(pattern) : pf::Id(pf::String::create("<NULL regex>")), "RXLICURegexRegex");
    info->setObject(pf::Number::numberWithUnsignedInt(options), "RXLICURegexRegexOptions");
    info->setObject(pf::Number::numberWithInt(status), "RXLICURegexErrorCode");
    info->setObject(pf::String::create(name), "RXLICURegexErrorName");
    std::string reason;
    // A line of -1 means that no parse position is known; getCachedRegex presets it before
    // compiling.
    if (line != -1) {
        const std::string pre = pf::utf16ToUtf8(preContext);
        const std::string post = pf::utf16ToUtf8(postContext);
        info->setObject(pf::Number::numberWithInt(line), "RXLICURegexLine");
        info->setObject(pf::Number::numberWithInt(offset), "RXLICURegexOffset");
        info->setObject(pf::String::create(pre), "RXLICURegexPreContext");
        info->setObject(pf::String::create(post), "RXLICURegexPostContext");
        reason = pf::stringWithFormat("The error %@ occurred at line %d, column %d: %@<<HERE>>%@", name, line, offset,
                                      pre, post);
    } else {
        reason = pf::stringWithFormat("The error %@ occurred.", name);
    }
    info->setObject(pf::String::create(reason), pf::kLocalizedFailureReasonErrorKey);
    for (const auto& [key, value] : extra) {
        // Caps the dictionary at 62 entries. With a parse position nine come first, leaving room
        // for 53 new keys.
        if (info->count() >= 62) break;
        info->setObject(pf::String::create(value), key);
    }
    return info;
}

RXLCachedRegex* getCachedRegex(const pf::String& pattern, std::uint32_t options, std::shared_ptr<pf::Error>* error,
                               Failure* failure) {
    State& s = state();
    // Recency needs no update here: marking another entry would have replaced lastUsed, so this
    // one is still the newest of its set.
    if (s.lastUsed && s.lastUsed->pattern.get() == &pattern && s.lastUsed->options == options && s.lastUsed->regex)
        return s.lastUsed;
    s.lastUsed = nullptr;

    const std::size_t slot = lookAsideSlot(&pattern, options);
    RXLCachedRegex* candidate = &s.entries[s.lookAside[slot]];
    // The slot comes from the address of the caller's object, which proves nothing about its text,
    // hence the full check.
    if (holdsPattern(*candidate, pattern, options)) {
        markEntryUsed(candidate, slot);
        return candidate;
    }

    const std::uint32_t hash = contentHash(pattern.utf8());
    const int set = setOf(hash, options);
    for (int way = 0; way < kWays; ++way) {
        RXLCachedRegex& entry = s.entries[set * kWays + way];
        if (entry.patternHash == hash && holdsPattern(entry, pattern, options)) {
            markEntryUsed(&entry, slot);
            return &entry;
        }
    }

    // On a miss the victim is emptied before anything else, so each failure below leaves an empty
    // entry and not a half-filled one.
    RXLCachedRegex& entry = s.entries[set * kWays + victim(s.recency[set])];
    emptyEntry(entry);

    const std::size_t length = pattern.length();
    // ICU takes lengths as 32-bit signed integers. Here null comes back with *failure filled in,
    // while a compile error leaves *failure untouched.
    if (static_cast<std::int64_t>(length) >= kIntMax) {
        *failure = {pf::kRangeException, "Regex string length exceeds INT_MAX", nullptr};
        return nullptr;
    }
    // A copy, so that later changes to a mutable pattern cannot alter the key of the compiled
    // entry.
    entry.pattern = std::static_pointer_cast<pf::String>(pattern.copy());
    entry.patternHash = hash;
    entry.options = options;

    std::u16string units(length, u'\0');
    convert(pattern.utf8(), units.data());
    UParseError parse{};
    parse.line = -1;
    parse.offset = -1;
    UErrorCode status = U_ZERO_ERROR;
    ++s.statistics.compiles;
    entry.regex = uregex_open(icuChars(units.data()), static_cast<int32_t>(length), options, &parse, &status);
    if (U_SUCCESS(status)) entry.captureCount = uregex_groupCount(entry.regex, &status);
    if (U_SUCCESS(status)) {
        markEntryUsed(&entry, slot);
        return &entry;
    }

    // Holds on to the pattern text for the error info, since emptyEntry drops the entry's own
    // reference. A failed pattern is not cached and is compiled again on the next request.
    const auto copy = entry.pattern;
    emptyEntry(entry);
    s.lastUsed = nullptr;
    if (error) {
        auto info =
            errorUserInfo(copy, options, status, parse.line, parse.offset, std::u16string(parse.preContext),
                          std::u16string(parse.postContext),
                          {{pf::kLocalizedDescriptionKey, "There was an error compiling the regular expression."}});
        *error = pf::Error::create("RXLICURegexErrorDomain", status, std::move(info));
    }
    return nullptr;
}

// The range must lie within the subject and its length must fit 32 bits; neither is checked here.
bool setToString(RXLCachedRegex& entry, const pf::String& subject, std::size_t length, pf::Range range,
                 Failure* failure) {
    State& s = state();
    // An immutable string kept by the entry cannot have changed: its stored hash stands. Any other subject is
    // hashed again, so a mutable string changed in place is seen as a new subject.
    const bool kept = entry.subject.get() == &subject && entry.subjectLength == length;
    const std::uint32_t hash =
        kept && typeid(subject) == typeid(pf::String) ? entry.subjectHash : contentHash(subject.utf8());
    if (!(kept && entry.subjectHash == hash)) {
        clearSubject(entry);
        // Shares ownership of the caller's string, so its address cannot be taken by another
        // string while the entry compares against it.
        entry.subject = std::static_pointer_cast<pf::String>(subject.self());
        entry.subjectHash = hash;
        entry.subjectLength = length;
        // Strings hold UTF-8: their UTF-16 units are never addressable in place.
        entry.flags |= kSubjectConverted;
    }

    if (entry.flags & kSubjectConverted) {
        // Needs the same object, not just equal text: two equal strings get separate buffers.
        auto holds = [&](const BufferEntry& b) {
            return b.subject.get() == &subject && b.subjectLength == length && b.subjectHash == hash;
        };
        BufferEntry* buffer = entry.buffer;
        // The buffer remembered by the entry may have gone to another subject since, so its
        // contents are checked again.
        if (!(buffer && holds(*buffer))) {
            const bool isSmall = length < kSmallBufferUnits;
            auto& group = isSmall ? s.small : s.large;
            auto& word = isSmall ? s.smallRecency : s.largeRecency;
            buffer = nullptr;
            int way = 0;
            for (; way < kWays; ++way) {
                if (holds(group[way])) {
                    buffer = &group[way];
                    break;
                }
            }
            if (!buffer) {
                way = victim(word);
                buffer = &group[way];
                // Released before resizing, so that a failed allocation leaves the buffer
                // unclaimed.
                releaseBuffer(*buffer);
                try {
                    // Small buffers are sized once to 2048 units, enough for their longest subject
                    // of 2047; large ones grow to the longest subject they have held.
                    if (buffer->units.size() < (isSmall ? kSmallBufferUnits : length))
                        buffer->units.resize(isSmall ? kSmallBufferUnits : length);
                } catch (const std::bad_alloc&) {
                    *failure = {pf::kInternalInconsistencyException,
                                pf::stringWithFormat("*** Assertion failure in rkl_getCachedRegexSetToString(), "
                                                     "RXLRegexCache.cpp:%d: Failed to set up UTF16 buffer.",
                                                     __LINE__),
                                nullptr, true};
                    clearSubject(entry);
                    return false;
                }
                convert(subject.utf8(), buffer->units.data());
                buffer->subject = entry.subject;
                buffer->subjectHash = hash;
                buffer->subjectLength = length;
                ++s.statistics.conversions;
            }
            word = markUsed(word, way);
            // Forces the uregex_setText below even when the same range is asked for again, because
            // the units may now be at another address.
            entry.setRange = {kNotFound, 0};
            entry.buffer = buffer;
            entry.characters = buffer->units.data();
        }
    }

    // The matcher already has this text, so the last search and match ranges stay usable.
    if (range == entry.setRange) return true;
    entry.setRange = range;
    entry.lastSearchRange = entry.lastMatchRange = {kNotFound, 0};
    UErrorCode status = U_ZERO_ERROR;
    static const char16_t kEmpty[1] = {0};
    // ICU sees the range as the entire text, and its offsets count from range.location. For the
    // range (10, 5), a match at ICU offset 2 is at unit 12 of the string.
    const char16_t* start = entry.characters ? entry.characters + range.location : kEmpty;
    uregex_setText(entry.regex, icuChars(start), static_cast<int32_t>(range.length), &status);
    ++s.statistics.textsSet;
    return true;
}

// Matches by identity or by equal length and hash, so copies of the text are forgotten too. A
// chance hash match costs no more than another conversion.
void forgetString(const pf::String& subject) {
    State& s = state();
    const std::size_t length = subject.length();
    const std::uint32_t hash = contentHash(subject.utf8());
    for (auto& entry : s.entries)
        if (entry.subject &&
            (entry.subject.get() == &subject || (entry.subjectLength == length && entry.subjectHash == hash)))
            clearSubject(entry);
    for (auto* group : {&s.small, &s.large})
        for (auto& buffer : *group)
            if (buffer.subject &&
                (buffer.subject.get() == &subject || (buffer.subjectLength == length && buffer.subjectHash == hash)))
                releaseBuffer(buffer);
}

void flushCachedRegexData(const pf::String& subject) {
    Lock lock;
    forgetString(subject);
}

void clearStringCache() {
    Lock lock;
    emptyEverything();
}

void lowMemoryWarning(const pf::Notification& notification) {
    // Must not wait: if this thread already held the lock, spinning would never end.
    if (tryLock()) {
        emptyEverything();
        unlock();
        return;
    }
    // The retry outlives this call, so it carries its own copy of the notification. It reschedules
    // itself until the lock is free.
    auto again = std::make_shared<pf::Notification>(notification);
    pf::RunLoop::current()->performAfterDelay([again] { lowMemoryWarning(*again); }, 0.1);
}

Statistics statistics() {
    Lock lock;
    return state().statistics;
}

std::vector<std::string> compiledPatterns() {
    Lock lock;
    std::vector<std::string> out;
    // Empty entries are listed too, so an index in the result is the entry number.
    for (const auto& entry : state().entries)
        out.push_back(entry.regex && entry.pattern ? entry.pattern->utf8() : std::string());
    return out;
}

bool lowMemoryObserverRegistered() {
    // False where the platform defines no notification name, since the state then stays at 1.
    return gRegistered && gObserverRegistered.load() == 2;
}

} // namespace RXLRegexCache

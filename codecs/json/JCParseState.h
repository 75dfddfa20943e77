#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "codecs/json/JCArray.h"
#include "codecs/json/JCDocument.h"
#include "codecs/json/JCManagedBuffer.h"
#include "codecs/json/JCOptions.h"

// The decoder's working record and the routines that read JSON text with it. Shared by the three copies
// of the codec: a copy supplies the factories that make its own container classes and turns the recorded
// failure into an error object of its own domain.
namespace jc {

// Deepest nesting of arrays and objects a document may have; deeper input fails with
// "Nesting depth exceeds the maximum of 512." instead of exhausting the thread's stack.
inline constexpr uint32_t JCMaxNestingDepth = 512;

// Token types.
enum : uint32_t {
    JCTokenTypeInvalid = 0,
    JCTokenTypeNumber = 1,
    JCTokenTypeString = 2,
    JCTokenTypeObjectBegin = 3,
    JCTokenTypeObjectEnd = 4,
    JCTokenTypeArrayBegin = 5,
    JCTokenTypeArrayEnd = 6,
    JCTokenTypeSeparator = 7,
    JCTokenTypeComma = 8,
    JCTokenTypeTrue = 9,
    JCTokenTypeFalse = 10,
    JCTokenTypeNull = 11,
};

// One slot of the value cache. Between parses a slot holds the value object; during a parse a slot filled
// by that parse holds the document entry of its value instead (the object is made when the parse ends).
struct JCTokenCacheItem {
    Id object;                          // the value's object from an earlier parse, or null
    uint32_t hash = 0;                  // value hash
    uint32_t cfHash = 0;                // platform hash of the object, 0 until first needed
    uint32_t size = 0;                  // value size in bytes
    uint32_t type = 0;                  // value type
    uint32_t atom = 0;                  // the document entry, while the slot's tag is the current parse's serial
    bool atomShared = false;            // whether that entry is already marked as read from several places
    const uint8_t* atomBytes = nullptr; // and a string entry's bytes
    // The value's bytes: a number's 8 bytes are kept here; a string's are those of the cached String itself
    // (or of its document entry), which never change, so no copy is needed.
    unsigned long long numberBits = 0;
};

// (The length and the type are kept apart: the scanners write them one at a time, and a single wide read of
// both right after would have to wait for the writes to reach the memory cache.)
struct JCTokenValue {
    const uint8_t* ptr = nullptr;
    uint32_t length = 0;
    uint32_t hash = 0;
    uint32_t type = JCValueTypeNone;
    union {
        long long longLongValue;
        unsigned long long unsignedLongLongValue;
        double doubleValue;
    } number{};
    JCTokenCacheItem* cacheItem = nullptr;
};

struct JCParseToken {
    const uint8_t* tokenPtr = nullptr;
    uint32_t tokenLength = 0;
    uint32_t type = JCTokenTypeInvalid;
    JCTokenValue value;
    JCManagedBuffer tokenBuffer;
};

inline constexpr uint32_t JCObjectStackOnStack = 1;
inline constexpr uint32_t JCObjectStackOnHeap = 2;
inline constexpr uint32_t JCObjectStackLocationMask = 3;
inline constexpr uint32_t JCObjectStackMustFree = 4;

// References of the values (and, for objects, keys and key hashes) of the containers still open. The key
// arrays grow only as objects need them, so long arrays do not pay for them.
struct JCObjectStack {
    uint32_t* objects = nullptr;
    uint32_t* keys = nullptr;
    uint32_t* cfHashes = nullptr;
    uint32_t count = 0;     // capacity of objects
    uint32_t keysCount = 0; // capacity of keys and cfHashes
    uint32_t index = 0;     // fill
    uint32_t highWater = 0; // highest fill reached since the stack was set up
    uint32_t roundSizeUpToMultipleOf = 0;
    uint32_t flags = 0;    // location of objects
    uint32_t keyFlags = 0; // location of keys and cfHashes
};

// What a probe of the cache looks at first, kept apart from the slots so that probing stays in the nearest
// memory cache.
struct JCTokenCacheProbe {
    uint32_t hash = 0; // value hash
    uint32_t tag = 0;  // JCCacheFree, JCCacheHoldsObject, or the serial of the parse that filled the slot
};
inline constexpr uint32_t JCCacheFree = 0;
inline constexpr uint32_t JCCacheHoldsObject = 1;
inline constexpr uint32_t JCFirstParseSerial = 2;

struct JCTokenCache {
    JCTokenCacheItem* items = nullptr;
    JCTokenCacheProbe* probes = nullptr;
    uint8_t* age = nullptr;
    uint32_t count = 0; // always a power of two
    uint32_t prng_lfsr = 0;
    // The slots the current parse has tagged with its serial (a slot may appear more than once), so that the end
    // of a parse visits those alone rather than every slot.
    std::vector<uint32_t> filled;
};

// Makes a container of the copy's own class from what the decoder has read, taking over (moving out) its
// nested containers. Null when memory cannot be had.
using JCArrayFactory = Id (*)(JCReadContainer& read);
using JCDictionaryFactory = Id (*)(JCReadContainer& read);

struct JCParseState {
    uint32_t parseOptionFlags = 0;
    const uint8_t* inputPtr = nullptr;
    uint32_t inputLength = 0;
    uint32_t atIndex = 0;
    uint32_t lineNumber = 1;
    uint32_t lineStartIndex = 0;
    uint32_t prev_atIndex = 0;
    uint32_t prev_lineNumber = 1;
    uint32_t prev_lineStartIndex = 0;
    JCParseToken token;
    JCObjectStack objectStack;
    JCTokenCache cache;
    // The document of the current parse, the nested containers read but not yet handed to their parent, and
    // the serial of the parse (never below JCFirstParseSerial).
    std::shared_ptr<JCDocument> document;
    std::vector<Id> children;
    // The fast reader's nested containers read but not yet handed to their parent: the document's records of them
    // (they are made when their parent is first read).
    std::vector<uint32_t> deferred;
    uint32_t parseSerial = 0;
    JCArrayFactory makeArray = nullptr;
    JCDictionaryFactory makeDictionary = nullptr;
    bool checksPreconditions = false;
    // The first error of the current parse.
    bool hasError = false;
    std::string errorMessage;
    uint32_t errorAtIndex = 0;
    uint32_t errorLineNumber = 0;
    bool mutableCollections = false;
    uint32_t depth = 0;
    // Whether the current parse read a number with more than 300 integer digits or a positive exponent above 300:
    // JSON readers differ on where such texts stop being finite numbers.
    bool readHugeNumber = false;
    // Whether equal string and number tokens are looked up in (and added to) the value cache; without it each
    // token gets an entry of its own.
    bool cachesValues = true;
};

// Whether a number with that many integer digits and that exponent (as written, sign applied) counts as huge.
inline bool jk_isHugeNumber(std::size_t integerDigits, long exponent) {
    return integerDigits > 300 || exponent > 300;
}

inline constexpr uint32_t JCTokenCacheSlots = 1024;

// Allocates the cache and sets the state up for the options; false when memory cannot be had.
bool jk_parseState_init(JCParseState& state, uint32_t options, JCArrayFactory makeArray,
                        JCDictionaryFactory makeDictionary, bool checksPreconditions);
// Frees everything the state owns (heap token buffer, object stack, cache).
void jk_parseState_release(JCParseState& state);
// Empties the value cache.
void jk_clearCache(JCParseState& state);

// One parse of a whole document; null on failure, with the first error recorded in the state.
Id _JCParseUTF8String(JCParseState& state, bool mutableCollections, const uint8_t* bytes, std::size_t length);

// Records a failure; only the first one of a parse is kept.
void jk_error(JCParseState& state, std::string message);

// Scanners of string and number tokens; true on success.
bool jk_parse_string(JCParseState& state);
bool jk_parse_number(JCParseState& state);

// The fast reader: the reference of the document's top container, JCRefNone for anything it does not take
// (the token reader then reads the document again).
uint32_t jk_fastParse(JCParseState& state);

// Makes room on the object stack before the next entry (with `keys`, for keys and their hashes too); false with
// the error recorded when memory cannot be had.
bool jk_growObjectStackIfNeeded(JCParseState& state, bool keys, const char* format, int line);

// Makes the container of the entries read since `start` (and the nested containers since `childStart`), hands
// it to its parent and returns its reference.
uint32_t jk_finishContainer(JCParseState& state, bool object, uint32_t start, std::size_t childStart, bool hasAtoms);

// Names the source file in internal-error messages.
inline constexpr const char* JCSourceFile = "codecs/json/JCParser.cpp";

} // namespace jc

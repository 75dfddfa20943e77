/*
 * Wraps one jc::JCParseState as an object that parses many texts in turn.
 * decoderWithParseOptions() builds and initialises the state, the public parse methods funnel into
 * parse(), and the reader leaves a failure in the state, from where parse() turns it into an error
 * object. The value cache and its switch live in the same state, so they carry over from one parse
 * to the next. After releaseResources() the parse methods raise, while the other accessors do
 * nothing or return false.
 */
#include "codecs/json/JSONDecoder.h"

#include <new>

#include "codecs/json/JCArray.h"
#include "codecs/json/JCDictionary.h"
#include "codecs/json/JCErrors.h"
#include "codecs/json/JCParseState.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"

template <class Copy>
std::shared_ptr<JSONDecoderT<Copy>> JSONDecoderT<Copy>::decoderWithParseOptions(JCParseOptionFlags parseOptionFlags) {
    // Tested before anything is allocated: 15 passes, 16 raises.
    if (parseOptionFlags > JCParseOptionValidFlags) pf::raise(pf::kInvalidArgumentException, "Invalid parse options.");
    auto decoder = std::make_shared<JSONDecoderT>(PrivateKey{});
    auto state = std::unique_ptr<jc::JCParseState>(new (std::nothrow) jc::JCParseState());
    // Both creators come from the same Copy, so the reader builds this copy's containers. A state
    // whose setup failed still goes through its release function before it is deleted.
    if (!state || !jc::jk_parseState_init(*state, parseOptionFlags, &JCArrayT<Copy>::createRead,
                                          &JCDictionaryT<Copy>::createRead, Copy::names.checksPreconditions)) {
        if (state) jc::jk_parseState_release(*state);
        return nullptr;
    }
    // Stored only after its setup succeeded, so a non-null parseState is an initialised one.
    decoder->parseState = std::move(state);
    return decoder;
}

template <class Copy> JSONDecoderT<Copy>::JSONDecoderT(PrivateKey) {}

// Defined here because deleting through the unique_ptr needs the complete JCParseState, which the
// header only declares.
template <class Copy> JSONDecoderT<Copy>::~JSONDecoderT() {
    releaseResources();
}

// Releases what the state holds before deleting the state itself. A second call finds null and
// does nothing, so the destructor can follow an explicit call.
template <class Copy> void JSONDecoderT<Copy>::releaseResources() {
    if (parseState) {
        jc::jk_parseState_release(*parseState);
        parseState.reset();
    }
}

// parse() clears the error fields but not this flag, so it can be read after the parse has
// returned.
template <class Copy> bool JSONDecoderT<Copy>::lastParseReadHugeNumber() const {
    return parseState && parseState->readHugeNumber;
}

template <class Copy> void JSONDecoderT<Copy>::setCachesValues(bool cachesValues) {
    if (parseState) parseState->cachesValues = cachesValues;
}

template <class Copy> bool JSONDecoderT<Copy>::cachesValues() const {
    return parseState && parseState->cachesValues;
}

template <class Copy> void JSONDecoderT<Copy>::clearCache() {
    if (parseState) jc::jk_clearCache(*parseState);
}

template <class Copy>
pf::Id JSONDecoderT<Copy>::parse(bool mutableCollections, const char* bytes, std::size_t length,
                                 std::shared_ptr<pf::Error>* error) {
    if (!parseState) pf::raise(pf::kInternalInconsistencyException, "parseState is NULL.");
    // Null is refused even with length 0, which is why the data methods substitute a pointer.
    if (bytes == nullptr) pf::raise(pf::kInvalidArgumentException, "The string argument is NULL.");
    jc::JCParseState& state = *parseState;
    pf::Id result = jc::_JCParseUTF8String(state, mutableCollections, reinterpret_cast<const uint8_t*>(bytes), length);
    // Without a failure *error keeps what it held before the call.
    if (state.hasError && error != nullptr) {
        *error = jc::JCParseError(Copy::names, state.errorMessage, state.errorAtIndex, state.errorLineNumber);
    }
    // Cleared after the error is built, and also when the caller wanted none, so no old failure is
    // carried into the next parse.
    state.hasError = false;
    state.errorMessage.clear();
    return result;
}

template <class Copy>
pf::Id JSONDecoderT<Copy>::objectWithUTF8String(const char* bytes, std::size_t length,
                                                std::shared_ptr<pf::Error>* error) {
    return parse(false, bytes, length, error);
}

template <class Copy>
pf::Id JSONDecoderT<Copy>::mutableObjectWithUTF8String(const char* bytes, std::size_t length,
                                                       std::shared_ptr<pf::Error>* error) {
    return parse(true, bytes, length, error);
}

template <class Copy>
pf::Id JSONDecoderT<Copy>::objectWithData(const pf::Data* jsonData, std::shared_ptr<pf::Error>* error) {
    // Tested before the argument, so a released decoder raises the same message whatever is
    // passed.
    if (!parseState) pf::raise(pf::kInternalInconsistencyException, "parseState is NULL.");
    if (jsonData == nullptr) pf::raise(pf::kInvalidArgumentException, "The jsonData argument is NULL.");
    static const char empty = 0;
    // Data without a buffer gets the address of a static byte, so parse() doesn't take it for a
    // missing argument. The length still comes from the data, so that byte isn't counted as text.
    const char* bytes = jsonData->bytes() ? reinterpret_cast<const char*>(jsonData->bytes()) : &empty;
    return parse(false, bytes, jsonData->length(), error);
}

template <class Copy>
pf::Id JSONDecoderT<Copy>::mutableObjectWithData(const pf::Data* jsonData, std::shared_ptr<pf::Error>* error) {
    if (!parseState) pf::raise(pf::kInternalInconsistencyException, "parseState is NULL.");
    if (jsonData == nullptr) pf::raise(pf::kInvalidArgumentException, "The jsonData argument is NULL.");
    static const char empty = 0;
    const char* bytes = jsonData->bytes() ? reinterpret_cast<const char*>(jsonData->bytes()) : &empty;
    return parse(true, bytes, jsonData->length(), error);
}

// The header declares these instantiations extern, so users link to the ones made here; a further
// copy needs a line in both places.
template class JSONDecoderT<JCUnprefixedCopy>;
template class JSONDecoderT<JCZXCopy>;
template class JSONDecoderT<JCSocialCopy>;

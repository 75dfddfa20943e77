/*
 * Encodes an object as JSON, using an encoder state that lives for a single call. serializeObject
 * makes a fresh serializer and passes its arguments on to serialize, which checks them, fills the
 * state with the options and the formatter for unsupported classes, and runs jc::jk_encode. A
 * recorded error is turned into an error object before the state is dropped. The Copy parameter
 * supplies the names used in the checks and errors.
 */
#include "codecs/json/JCSerializer.h"

#include <new>

#include "codecs/json/JCEncodeState.h"
#include "codecs/json/JCErrors.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"

template <class Copy>
pf::Id JCSerializerT<Copy>::serializeObject(const pf::Id& object, JCSerializeOptionFlags options,
                                            JCEncodeOptionType encodeOption, const JCSerializeFormatter& block,
                                            JCSerializeDelegate* delegate, const char* selector,
                                            std::shared_ptr<pf::Error>* error) {
    return serializer()->serialize(object, options, encodeOption, block, delegate, selector, error);
}

template <class Copy> std::shared_ptr<JCSerializerT<Copy>> JCSerializerT<Copy>::serializer() {
    return std::make_shared<JCSerializerT>(PrivateKey{});
}

template <class Copy> JCSerializerT<Copy>::JCSerializerT(PrivateKey) {}

template <class Copy> JCSerializerT<Copy>::~JCSerializerT() {
    releaseState();
}

template <class Copy> void JCSerializerT<Copy>::releaseState() {
    encodeState.reset();
}

template <class Copy>
pf::Id JCSerializerT<Copy>::serialize(const pf::Id& object, JCSerializeOptionFlags options,
                                      JCEncodeOptionType encodeOption, const JCSerializeFormatter& block,
                                      JCSerializeDelegate* delegate, const char* selector,
                                      std::shared_ptr<pf::Error>* error) {
    JC_PRECONDITION(Copy, encodeState == nullptr);
    JC_PRECONDITION(Copy, object != nullptr);
    // Unsupported classes can be handed to a block or to a delegate, not to both.
    JC_PRECONDITION(Copy, !((block != nullptr) && (delegate != nullptr)));
    JC_PRECONDITION(Copy, !(((encodeOption & JCEncodeOptionCollectionObj) != 0) &&
                            ((encodeOption & (JCEncodeOptionStringObj | JCEncodeOptionStringObjTrimQuotes)) != 0)));
    // Frees a leftover state in case the check above did not stop the call.
    if (encodeState) releaseState();
    encodeState.reset(new (std::nothrow) jc::JCEncodeState());
    if (!encodeState) pf::raise(pf::kMallocException, "Unable to allocate state structure.");
    // Clears an error from an earlier call, so that whatever the caller finds afterwards belongs
    // to this one.
    if (error != nullptr && *error) error->reset();

    jc::JCEncodeState& state = *encodeState;
    if (delegate != nullptr) {
        if (selector == nullptr) {
            // The state is dropped before raising, so a serializer that outlives the exception can
            // be used again.
            releaseState();
            pf::raise(pf::kInvalidArgumentException,
                      "The delegate argument is not NULL, but the selector argument is NULL.");
        }
        state.classFormatterIMP = delegate->methodForSelector(selector);
        if (!state.classFormatterIMP) {
            releaseState();
            pf::raise(pf::kInvalidArgumentException,
                      "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector "
                      "argument.");
        }
    }
    state.classFormatterBlock = block;
    state.serializeOptionFlags = options;
    state.encodeOption = encodeOption;

    pf::Id result = jc::jk_encode(state, object);
    // The message is read from the state, so this has to precede releaseState.
    if (state.hasError && error != nullptr) *error = jc::JCMessageError(Copy::names, state.errorMessage);
    releaseState();
    return result;
}

// The member templates are defined in this source file, so other sources can link only against the
// copies instantiated here.
template class JCSerializerT<JCUnprefixedCopy>;
template class JCSerializerT<JCZXCopy>;
template class JCSerializerT<JCSocialCopy>;

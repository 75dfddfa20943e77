/*
 * Writes an APIResponse to a keyed archive and rebuilds it under the same keys. Decoding notes a
 * wrongly typed value as an error on the coder and carries on; the coder's error state decides at
 * the end whether an object is returned. registerClass ties the class name to this type for the
 * unarchiver.
 */
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/String.h"

void APIResponse::registerClass() {
    pf::ClassRegistry::registerClass(kClassName, std::make_shared<pf::CodingClassOf<APIResponse>>());
}

// The keys must match those in initWithCoder. An absent text is left out, so it decodes as absent
// and not as an empty string.
void APIResponse::encodeWithCoder(pf::KeyedEncoder& coder) const {
    coder.encodeInt32(mDetailRetCode, "detailRetCode");
    coder.encodeInt32(mRetCode, "retCode");
    coder.encodeInt32(mSeq, "seq");
    if (mErrorMsg) coder.encodeObject(pf::String::create(*mErrorMsg), "errorMsg");
    coder.encodeObject(mJsonResponse, "jsonResponse");
    if (mMessage) coder.encodeObject(pf::String::create(*mMessage), "message");
}

namespace {

// Tells a missing value from a wrong one: both return no text, but only a value of another type
// fails the coder.
std::optional<std::string> decodeText(pf::KeyedDecoder& coder, const char* key) {
    pf::Id value = coder.decodeObject(key);
    if (!value) return std::nullopt;
    if (auto text = pf::as<pf::String>(value)) return text->utf8();
    coder.failWithError(
        pf::Error::createWithDescription(pf::kCocoaErrorDomain, pf::KeyedDecoder::kReadCorruptError,
                                         std::string("The value for key '") + key + "' is not a string."));
    return std::nullopt;
}

} // namespace

std::shared_ptr<APIResponse> APIResponse::initWithCoder(pf::KeyedDecoder& coder) {
    auto response = create();
    response->mDetailRetCode = coder.decodeInt32("detailRetCode");
    response->mRetCode = coder.decodeInt32("retCode");
    response->mSeq = coder.decodeInt32("seq");
    response->mErrorMsg = decodeText(coder, "errorMsg");
    pf::Id json = coder.decodeObject("jsonResponse");
    response->mJsonResponse = pf::as<pf::Dictionary>(json);
    // No reply at all is valid; only a present value that is not a dictionary is corrupt.
    if (json && !response->mJsonResponse) {
        coder.failWithError(pf::Error::createWithDescription(pf::kCocoaErrorDomain, pf::KeyedDecoder::kReadCorruptError,
                                                             "The value for key 'jsonResponse' is not a dictionary."));
    }
    response->mMessage = decodeText(coder, "message");
    // Any error on the coder discards the partly filled object, so callers get a complete response
    // or null.
    return coder.error() ? nullptr : response;
}

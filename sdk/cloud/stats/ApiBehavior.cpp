/*
 * Carries the request and response texts to and from the record's dictionary. Both directions run
 * the Behavior version first and use the same two keys; an absent text gets no key.
 */
#include "sdk/cloud/stats/ApiBehavior.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"

void ApiBehavior::initWithDictionary(const pf::Dictionary& dictionary) {
    Behavior::initWithDictionary(dictionary);
    mRequestParam = optionalString(dictionary, "request_param");
    mResponseParam = optionalString(dictionary, "response_param");
}

std::shared_ptr<pf::MutableDictionary> ApiBehavior::toDictionary() const {
    auto dictionary = Behavior::toDictionary();
    putString(*dictionary, "request_param", mRequestParam);
    putString(*dictionary, "response_param", mResponseParam);
    return dictionary;
}

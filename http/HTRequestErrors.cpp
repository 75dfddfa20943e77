/*
 * Builds a request's error object from the fixed domain, the caller's code and an info dictionary
 * with the description and the cause.
 */
#include "http/HTRequestErrors.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"

std::shared_ptr<pf::Error> makeRequestError(long code, const std::string& description,
                                            std::shared_ptr<pf::Error> underlying) {
    auto info = pf::MutableDictionary::create();
    info->setObject(pf::str(description), pf::str(pf::kLocalizedDescriptionKey));
    // Without a cause the key is left out altogether.
    if (underlying) info->setObject(underlying, pf::str(pf::kUnderlyingErrorKey));
    return pf::Error::create(HTRequestErrorDomain, code, info);
}

/*
 * Reads a request's error text for the tests, with an empty string standing for no error.
 */
#include "http/tests/HTTestSupport.h"

#include "platform/foundation/Error.h"

std::string HTTestBase::errorText(const std::shared_ptr<HTRequest>& r) {
    auto e = r->error();
    return e ? e->localizedDescription() : std::string();
}

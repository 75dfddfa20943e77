// Linked into the core's test program: every test starts and ends with no service registered.
#include "core/services/ZRCoreServices.h"
#include "platform/testing/EachTestReset.h"

namespace {

[[maybe_unused]] const bool gServicesReset = pf::resetAroundEachTest([] { ZRCoreServices::reset(); });

} // namespace

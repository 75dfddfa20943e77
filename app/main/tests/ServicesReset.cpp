// Every test of the app shell starts and ends with no service registered.
#include "app/shell/ZRShellServices.h"
#include "core/services/ZRCoreServices.h"
#include "platform/testing/EachTestReset.h"

namespace {

[[maybe_unused]] const bool gServicesReset = pf::resetAroundEachTest([] {
    ZRShellServices::reset();
    ZRCoreServices::reset();
});

} // namespace

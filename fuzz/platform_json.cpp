// Packet bodies from the server go through the platform JSON reader: any bytes must give an object or an error,
// and the check without objects must agree with it.
#include "platform/foundation/Object.h"
#include "platform/foundation/PlatformJson.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    pf::Id object = pf::PlatformJson::JSONObjectWithData(text, 0, nullptr);
    // The check without objects answers as the reader does, with and without fragments.
    if (pf::PlatformJson::isValidJSONText(text) != (object != nullptr)) __builtin_trap();
    const bool fragment =
        pf::PlatformJson::JSONObjectWithData(text, pf::PlatformJson::kReadingAllowFragments) != nullptr;
    if (pf::PlatformJson::isValidJSONText(text, pf::PlatformJson::kReadingAllowFragments) != fragment) __builtin_trap();
    if (object) {
        // Whatever was read must write back.
        (void)pf::PlatformJson::stringWithJSONObject(object, 0, nullptr);
    }
    return 0;
}

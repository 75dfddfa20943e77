// Packet bodies from the server go through the platform JSON reader: any bytes must give an object or an error.
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/Object.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    pf::Id object = pf::PlatformJson::JSONObjectWithData(text, 0, nullptr);
    if (object) {
        // Whatever was read must write back.
        (void)pf::PlatformJson::stringWithJSONObject(object, 0, nullptr);
    }
    return 0;
}

// Property lists and keyed archives are read from files and pasteboards other programs may write.
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pf::Id plist = pf::PropertyList::propertyListWithData(bytes);
    if (plist) {
        (void)pf::PropertyList::isValidPropertyList(plist);
    }
    (void)pf::KeyedUnarchiver::unarchiveObject(bytes);
    return 0;
}

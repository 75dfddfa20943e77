// Keyed archives are read back from files other runs and other programs wrote. The input either is read as it
// stands, or builds an object graph whose archive is then damaged at chosen places, so the reader meets archives
// that are nearly right. Reading must give an object or nothing, never fail otherwise.
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Null.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

pf::Id buildValue(Input& in, int depth) {
    const uint8_t kind = in.byte();
    switch (depth > 6 ? kind % 4 : kind % 7) {
    case 0:
        return pf::String::create(std::string(in.byte() % 9, static_cast<char>('a' + in.byte() % 26)));
    case 1:
        return pf::Number::numberWithLongLong(static_cast<int8_t>(in.byte()) * 1000003LL);
    case 2:
        return pf::Number::numberWithDouble(in.byte() / 7.0);
    case 3:
        return pf::Null::null();
    case 4: {
        auto array = pf::MutableArray::create();
        for (int n = in.byte() % 5; n > 0 && in.more(); --n)
            array->addObject(buildValue(in, depth + 1));
        return array;
    }
    default: {
        auto dict = pf::MutableDictionary::create();
        for (int n = in.byte() % 5; n > 0 && in.more(); --n) {
            auto value = buildValue(in, depth + 1);
            if (kind % 7 == 6)
                dict->setObject(value, buildValue(in, 7)); // a string, number or null as the key
            else
                dict->setObject(value, "$k" + std::to_string(in.byte() % 8));
        }
        return dict;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        (void)pf::KeyedUnarchiver::unarchiveObject(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    Input in{data + 1, size - 1};
    const uint8_t edits = in.byte() % 8;
    pf::Id root = buildValue(in, 0);
    auto archived = pf::KeyedArchiver::archivedData(root);
    if (!archived) return 0;
    std::string bytes(reinterpret_cast<const char*>(archived->bytes()), archived->length());
    for (uint8_t e = 0; e < edits && in.more() && !bytes.empty(); ++e) {
        const size_t at = (static_cast<size_t>(in.byte()) << 8 | in.byte()) % bytes.size();
        bytes[at] = static_cast<char>(in.byte());
    }
    pf::Id back = pf::KeyedUnarchiver::unarchiveObject(std::string_view(bytes));
    if (edits == 0 && (!back || !back->isEqual(*root))) __builtin_trap();
    return 0;
}

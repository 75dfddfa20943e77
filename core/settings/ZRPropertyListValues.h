#pragma once

#include "platform/foundation/Object.h"

// Helpers for values that go into property-list files and the user defaults.
namespace ZRPropertyListValues {

// The value with every null entry of its dictionaries and arrays left out, at every depth (JSON replies carry
// nulls, which a property list cannot hold). Values without nulls come back as they are.
pf::Id withoutNulls(const pf::Id& value);

} // namespace ZRPropertyListValues

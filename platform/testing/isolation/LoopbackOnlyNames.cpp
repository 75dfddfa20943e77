// Linked into every test program: no test may look a name up in the system's resolver, since a lookup sends a
// query off the machine. Names resolve from a table that knows only "localhost"; tests that need more install
// their own table.
#include "platform/testing/TableNameResolver.h"

#include <gtest/gtest.h>

namespace {

class LoopbackOnlyNamesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { mNames = std::make_unique<pf::LoopbackOnlyNames>(); }
    void TearDown() override { mNames.reset(); }

private:
    std::unique_ptr<pf::LoopbackOnlyNames> mNames;
};

[[maybe_unused]] ::testing::Environment* const gLoopbackOnlyNames =
    ::testing::AddGlobalTestEnvironment(new LoopbackOnlyNamesEnvironment);

} // namespace

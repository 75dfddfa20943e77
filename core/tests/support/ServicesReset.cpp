// Linked into the core's test program: every test starts and ends with no service registered, so that no test has
// to remember to forget what it registered.
#include "core/services/ZRCoreServices.h"

#include <gtest/gtest.h>

namespace {

class ServicesReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ZRCoreServices::reset(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ZRCoreServices::reset(); }
};

class ServicesResetEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new ServicesReset); }
};

[[maybe_unused]] ::testing::Environment* const gServicesReset =
    ::testing::AddGlobalTestEnvironment(new ServicesResetEnvironment);

} // namespace

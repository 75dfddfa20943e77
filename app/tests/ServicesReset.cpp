// Every test of the app shell starts and ends with no service registered, so that no test has to remember to forget
// what it registered.
#include "app/shell/ZRShellServices.h"
#include "core/services/ZRCoreServices.h"

#include <gtest/gtest.h>

namespace {

class ServicesReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { resetAll(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetAll(); }

private:
    static void resetAll() {
        ZRShellServices::reset();
        ZRCoreServices::reset();
    }
};

class ServicesResetEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new ServicesReset); }
};

[[maybe_unused]] ::testing::Environment* const gServicesReset =
    ::testing::AddGlobalTestEnvironment(new ServicesResetEnvironment);

} // namespace

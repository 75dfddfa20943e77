/*
 * Exercises two process-wide services through static calls: a registry that maps exact names to
 * class objects, and a logger that passes lines to a sink only for names switched on. State
 * outlives a test, so each test undoes what it set: the first removes both names it registered,
 * and the second detaches its sink and resets the logger.
 */
#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Logger.h"

using namespace pf;

namespace {

// What a kit declares for the module classes it looks up.
class ModuleClass : public ClassObject {
public:
    virtual std::string newInstanceWithApiKey(const std::string& key) = 0;
};

class FakeModule : public ModuleClass {
public:
    std::string newInstanceWithApiKey(const std::string& key) override { return "module for " + key; }
};

class OtherKind : public ClassObject {};

TEST(ClassRegistryTest, AnAbsentNameAnswersNothingAndARegisteredFakeIsFoundUntilRemoved) {
    EXPECT_FALSE(ClassRegistry::classNamed("NimbraPush"));
    EXPECT_FALSE(ClassRegistry::classNamedAs<ModuleClass>("NimbraPush"));
    ClassRegistry::registerClass("NimbraPush", std::make_shared<FakeModule>());
    ClassRegistry::registerClass("CTTelephonyNetworkInfo", std::make_shared<OtherKind>());
    auto module = ClassRegistry::classNamedAs<ModuleClass>("NimbraPush");
    ASSERT_TRUE(module);
    EXPECT_EQ(module->newInstanceWithApiKey("k1"), "module for k1");
    EXPECT_TRUE(ClassRegistry::classNamed("CTTelephonyNetworkInfo"));
    // The name is registered, so the untyped lookup above finds it. The typed lookup still gives
    // null because OtherKind does not derive from ModuleClass.
    EXPECT_FALSE(ClassRegistry::classNamedAs<ModuleClass>("CTTelephonyNetworkInfo")) << "another kind of class";
    EXPECT_FALSE(ClassRegistry::classNamed("nimbrapush")) << "names compare exactly";
    ClassRegistry::removeClass("NimbraPush");
    ClassRegistry::removeClass("CTTelephonyNetworkInfo");
    EXPECT_FALSE(ClassRegistry::classNamed("NimbraPush"));
}

TEST(LoggerTest, ASwitchedOffNameLogsNothingAndTheSinkHoldsWhatASwitchedOnOneWrote) {
    std::vector<std::string> lines;
    Logger::setSink(
        [&lines](const std::string& name, const std::string& line) { lines.push_back(name + ": " + line); });
    // A name is off until it is switched on, and this line is dropped, not kept for delivery after
    // the switch.
    Logger::log("Nimbra", "before the switch");
    Logger::setEnabled("Nimbra", true);
    Logger::log("Nimbra", "<NimbraImpl.m:(42)> verify ak result is{}");
    Logger::log("TVAN", "switched off");
    EXPECT_TRUE(Logger::isEnabled("Nimbra"));
    EXPECT_FALSE(Logger::isEnabled("TVAN"));
    Logger::setEnabled("Nimbra", false);
    Logger::log("Nimbra", "after the switch");
    EXPECT_EQ(lines, std::vector<std::string>{"Nimbra: <NimbraImpl.m:(42)> verify ak result is{}"});
    // The sink holds a reference to the local lines, so it must be detached before the test
    // returns.
    Logger::setSink(nullptr);
    Logger::reset();
}

} // namespace

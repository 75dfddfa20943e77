#include "core/client/ZRSocialAuthorizationInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A module that keeps only the validity check and the clearing: its logins go through the interface's own
// authorization.
struct PlainModule : ZRSocialAuthorizationInterface {
    bool isAuthorizationInfoValidWithPlatform(const std::string&) override { return false; }
    bool clearAllAuthorizationInfo() override { return true; }
};

TEST(SocialAuthorizationInterface, AModuleThatCannotLogInFailsAtOnceAndCallsNothingElse) {
    PlainModule module;
    std::vector<std::string> calls;
    module.authorizeWithPlatform(
        "sinaweibo", std::nullopt, 2, false, [&] { calls.push_back("cancel"); },
        [&](int code, const std::string& message) { calls.push_back(std::to_string(code) + " " + message); },
        [&] { calls.push_back("result"); });
    EXPECT_EQ(calls, std::vector<std::string>{"-1 authorization failed"});

    // Without a failure listener nothing is called at all.
    module.authorizeWithPlatform("qqweibo", std::string("all"), 2, true, [&] { calls.push_back("cancel"); }, {},
                                 [&] { calls.push_back("result"); });
    EXPECT_EQ(calls.size(), 1u);
}

} // namespace

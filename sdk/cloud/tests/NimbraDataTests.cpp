#include "platform/base/OperationQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/LoopbackConnection.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "sdk/cloud/core/CommonUtilitits.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/data/NimbraRole.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/stats/VUzudStatisticsPoster.h"
#include "sdk/cloud/tests/CloudTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<NimbraUser> userWithId(const std::string& id) {
    auto user = NimbraUser::create();
    user->setAccountId(id);
    return user;
}

TEST(NimbraACLTest, BitTable) {
    const std::vector<std::tuple<int, int, int, int, int>> table = {// old, set read, clear read, set write, clear write
                                                                    {0, 2, 0, 1, 0},
                                                                    {1, 3, 1, 1, 0},
                                                                    {2, 2, 0, 3, 2},
                                                                    {3, 3, 1, 3, 2},
                                                                    {4, 4, 4, 4, 4}};
    for (const auto& [old, setRead, clearRead, setWrite, clearWrite] : table) {
        EXPECT_EQ(NimbraACL::setRead(true, old), setRead) << old;
        EXPECT_EQ(NimbraACL::setRead(false, old), clearRead) << old;
        EXPECT_EQ(NimbraACL::setWrite(true, old), setWrite) << old;
        EXPECT_EQ(NimbraACL::setWrite(false, old), clearWrite) << old;
    }
    EXPECT_FALSE(NimbraACL::checkReadable(4));
    EXPECT_FALSE(NimbraACL::checkWritable(4));
    NimbraACL acl;
    auto user = userWithId("u1");
    acl.setAccountReadable(user, true);
    acl.setAccountWritable(user, true);
    EXPECT_EQ(acl.role()->intForKey("user:u1"), 3);
    acl.setAccountReadable(user, false);
    EXPECT_EQ(acl.role()->intForKey("user:u1"), 1);
    EXPECT_TRUE(acl.isAccountWritable(user));
    EXPECT_FALSE(acl.isAccountReadable(nullptr));
    acl.setPublicWritable(true);
    EXPECT_TRUE(acl.isPublicWritable());
    EXPECT_FALSE(acl.isPublicReadable());
    auto role = NimbraRole::initWithName(std::string("admin"));
    EXPECT_EQ(NimbraACL::getAccountId(*role), std::optional<std::string>("role:admin"));
}

TEST(NimbraACLTest, ReceivedFormWithPublicRights) {
    NimbraACL acl(*pf::dict({{"role:*", pf::num(2)}, {"user:7", pf::num(1)}}));
    EXPECT_TRUE(acl.isPublicReadable());
    EXPECT_EQ(acl.role()->count(), 1u);
    EXPECT_EQ(acl.role()->intForKey("user:7"), 1);
    auto json = acl.toJSONObject();
    EXPECT_EQ(json->count(), 2u);
    EXPECT_EQ(json->intForKey("role:*"), 2);
    EXPECT_EQ(NimbraACL().toJSONObject()->count(), 0u);
}

TEST(NimbraRoleBodyTest, BodiesAsATable) {
    auto unnamed = NimbraRole::create();
    auto named = NimbraRole::initWithName(std::string("admin"));
    named->addUserId(std::string(""));
    named->addUserId(std::nullopt);
    named->addUserId(std::string("42"));
    named->addRole(std::string("staff"));
    named->acl()->setPublicReadable(true);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {NimbraRole::createRoleSaveContent(*unnamed), R"({"method":"create","child":[]})"},
        {NimbraRole::createRoleRemoveContent(*unnamed), R"({"method":"remove"})"},
        {NimbraRole::createRoleFetchContent(*unnamed), R"({"method":"describe"})"},
        {NimbraRole::createRoleSaveContent(*named),
         R"({"method":"create","role_id":"admin","child":["user:42","role:staff"],"_acl":{"role:*":2}})"},
        {NimbraRole::createRoleModifyContent(*named),
         R"({"method":"modify","role_id":"admin","set_child":["user:42","role:staff"],"_acl":{"role:*":2}})"},
        {NimbraRole::createRoleRemoveContent(*named), R"({"method":"remove","role_id":"admin"})"},
    };
    for (const auto& [got, expected] : cases) {
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(named->accountId(), named->accountName());
}

TEST(NimbraRoleBodyTest, DescribeReplySkipsOddMembers) {
    auto response = NimbraRole::parseFetchUserResponse(std::string(
        R"({"response_params":{"role_id":"admin","child":["user:1","role:r","user:a:b","other:x",5],"_acl":{"role:*":3,"user:1":2}}})"));
    EXPECT_EQ(response.result.errorCode, 0);
    ASSERT_TRUE(response.role);
    EXPECT_EQ(response.role->accountName(), std::optional<std::string>("admin"));
    EXPECT_EQ(response.role->getMembers(), (std::vector<std::string>{"user:1", "role:r"}));
    EXPECT_EQ(response.role->acl()->publicAccess(), 3);
    struct Case {
        std::optional<std::string> reply;
        int code;
        std::optional<std::string> message;
    };
    const std::vector<Case> errors = {
        {std::string("not json"), -1, std::nullopt},
        {std::string("{}"), -1, std::nullopt},
        {std::string(R"({"error_code":"12","error_msg":"no role"})"), 12, "no role"},
        {std::string(R"({"response_params":"text"})"), 0, std::nullopt},
        {std::nullopt, -1, std::nullopt},
    };
    for (const auto& c : errors) {
        auto parsed = NimbraRole::parseFetchUserResponse(c.reply);
        EXPECT_EQ(parsed.result.errorCode, c.code) << c.reply.value_or("(nil)");
        EXPECT_EQ(parsed.result.errorMessage, c.message);
        EXPECT_FALSE(parsed.role);
    }
}

TEST(NimbraUserParseTest, RepliesAsATable) {
    auto ok = NimbraUser::parseListUserResponse(std::string(
        R"({"response_params":{"users":[{"username":"a","user_id":12345678901234,"sex":1,"city":"c","headurl":"h"},7]}})"));
    EXPECT_EQ(ok.errorCode, 0);
    ASSERT_EQ(ok.users.size(), 1u);
    EXPECT_EQ(ok.users[0]->accountName(), std::optional<std::string>("a"));
    EXPECT_EQ(ok.users[0]->accountId(), std::optional<std::string>("12345678901234"));
    EXPECT_EQ(ok.users[0]->sex, std::optional<std::string>("1"));
    EXPECT_EQ(ok.users[0]->headUrl, std::optional<std::string>("h"));
    EXPECT_FALSE(ok.users[0]->birthday);
    const std::vector<std::tuple<std::string, int, std::optional<std::string>>> cases = {
        {R"({"erroCode":5,"errorMessage":"m"})", 5, "m"},
        {R"({"error_code":6,"error_msg":"n"})", 6, "n"},
        {R"({})", -1, std::nullopt},
        {"<html>", -1, std::nullopt},
        {R"({"response_params":{"users":"x"}})", 0, std::nullopt},
    };
    for (const auto& [reply, code, message] : cases) {
        auto parsed = NimbraUser::parseListUserResponse(reply);
        EXPECT_EQ(parsed.errorCode, code) << reply;
        EXPECT_EQ(parsed.errorMessage, message) << reply;
    }
}

class CriteriaQuery : public NimbraQuery {
public:
    std::shared_ptr<pf::Object> getQuery() const override { return pf::dict({{"city", pf::str("c")}}); }
};

class NimbraDataServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ReachabilitySource::setShared(reachability);
        VUzudStatisticsManager::resetSharedInstance();
        pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
        nimbra::resetNimbraKeys();
        Nimbra::initWithApiKey(std::string("data-key"));
        NimbraImpl::setCurrentUser(nullptr);
    }
    void TearDown() override {
        NimbraImpl::setCurrentUser(nullptr);
        nimbra::resetNimbraKeys();
        NimbraImpl::backgroundQueue()->waitUntilAllOperationsAreFinished();
        VUzudStatisticsManager::resetSharedInstance();
        pf::ReachabilitySource::setShared(nullptr);
    }
    std::vector<std::string> headerNames(std::size_t index) const {
        std::vector<std::string> names;
        auto requests = server.requests();
        for (const auto& [name, value] : requests.at(index).headers.fields()) {
            for (const char* wanted : {"Accept-Encoding", "authorization", "X-Nimbra-Agent", "ak", "Content-Type"}) {
                if (name == wanted) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }
    std::size_t recorded() const { return VUzudStatisticsManager::sharedInstance()->actions().size(); }

    std::shared_ptr<pf::InjectedReachabilitySource> reachability = std::make_shared<pf::InjectedReachabilitySource>(
        pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsIsDirect);
    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::FakeHttpServer server;
    cloudtest::InfoKey domain{NimbraDomainManager::kNimbraDomainKey, server.url("/")};
};

TEST_F(NimbraDataServiceTest, UserQueryRequestAndResultOnTheCreatorsQueue) {
    server.route("/user", pf::FakeHttpServer::Response::text(
                              200, R"({"response_params":{"users":[{"username":"a","user_id":1}]}})"));
    auto current = NimbraUser::create();
    current->setAccessToken(std::string("t+k&n=1"));
    NimbraImpl::setCurrentUser(current);
    auto user = NimbraUser::create();
    std::vector<std::shared_ptr<NimbraUserDetail>> found;
    bool done = false;
    user->findUser(
        std::make_shared<CriteriaQuery>(),
        [&](const auto& users) {
            found = users;
            done = pf::Thread::isMainThread();
        },
        [&](int, const std::string&) { ADD_FAILURE(); });
    ASSERT_TRUE(driver.runMainUntil([&] { return done; }));
    ASSERT_EQ(found.size(), 1u);
    auto request = server.requests().at(0);
    EXPECT_EQ(request.target, "/user?requester=user:t%2Bk%26n%3D1");
    EXPECT_EQ(request.body, R"({"method":"list","criteria":{"city":"c"}})");
    EXPECT_EQ(headerNames(0),
              (std::vector<std::string>{"Accept-Encoding", "authorization", "ak", "X-Nimbra-Agent", "Content-Type"}));
    ASSERT_EQ(recorded(), 1u);
    auto record = VUzudStatisticsManager::sharedInstance()->actions()[0];
    EXPECT_EQ(record->actionName(), std::optional<std::string>("010806"));
    EXPECT_EQ(record->requestParam(), std::optional<std::string>(R"({"city":"c"})"));
}

TEST_F(NimbraDataServiceTest, RoleCallsSendTheirBodiesAndRecordEveryOutcome) {
    std::vector<std::string> replies = {R"({"response_params":{}})", "not json", R"({"error_code":3,"error_msg":""})",
                                        R"({"response_params":{"role_id":"admin","child":["user:9"]}})"};
    std::size_t next = 0;
    std::mutex mutex;
    server.route("POST", "/role", [&](const pf::FakeHttpServer::Request&) {
        std::lock_guard lock(mutex);
        return pf::FakeHttpServer::Response::text(200, replies[next++ % replies.size()]);
    });
    auto current = NimbraRole::initWithName(std::string("boss"));
    NimbraImpl::setCurrentUser(current);
    auto role = NimbraRole::initWithName(std::string("admin"));
    std::vector<std::string> outcomes;
    auto failure = [&](int code, const std::string& message) {
        outcomes.push_back(std::to_string(code) + " " + message);
    };
    role->createRole([&](const auto& id) { outcomes.push_back("created " + id.value_or("")); }, failure);
    ASSERT_TRUE(driver.runMainUntil([&] { return outcomes.size() == 1; }));
    role->deleteRole([&](const auto&) { outcomes.push_back("deleted"); }, failure);
    ASSERT_TRUE(driver.runMainUntil([&] { return outcomes.size() == 2; }));
    role->update([&] { outcomes.push_back("updated"); }, failure);
    ASSERT_TRUE(driver.runMainUntil([&] { return outcomes.size() == 3; }));
    role->describe([&](const NimbraFetchRoleResponse& r) { outcomes.push_back("members " + r.role->getMembers()[0]); },
                   failure);
    ASSERT_TRUE(driver.runMainUntil([&] { return outcomes.size() == 4; }));
    const std::string general = NimbraDataClient::kGeneralErrorMessage;
    EXPECT_EQ(outcomes, (std::vector<std::string>{"created admin", "-1 " + general, "3 " + general, "members user:9"}));
    EXPECT_EQ(server.requests().at(0).target, "/role?requester=role:boss");
    EXPECT_EQ(server.requests().at(3).body, R"({"method":"describe","role_id":"admin"})");
    EXPECT_EQ(headerNames(0),
              (std::vector<std::string>{"Accept-Encoding", "authorization", "X-Nimbra-Agent", "ak", "Content-Type"}));
    auto actions = VUzudStatisticsManager::sharedInstance()->actions();
    ASSERT_EQ(actions.size(), 4u);
    std::string codes;
    for (const auto& a : actions) {
        codes += a->actionName().value_or("") + " ";
    }
    EXPECT_EQ(codes, "010801 010802 010803 010805 ");
    EXPECT_EQ(actions[0]->requestParam(), std::optional<std::string>("role name admin"));
    EXPECT_EQ(actions[1]->responseParam(), std::optional<std::string>("not json"));
}

TEST_F(NimbraDataServiceTest, TransportFailureIsRecordedAndReported) {
    const int port = pf::unusedLoopbackPorts(1).at(0); // nothing listens there
    cloudtest::InfoKey closed(NimbraDomainManager::kNimbraDomainKey, "http://127.0.0.1:" + std::to_string(port));
    auto role = NimbraRole::initWithName(std::string("r"));
    std::optional<int> code;
    role->createRole(nullptr, [&](int c, const std::string&) { code = c; });
    ASSERT_TRUE(driver.runMainUntil([&] { return code.has_value(); }));
    EXPECT_NE(*code, 0);
    ASSERT_EQ(recorded(), 1u);
    EXPECT_EQ(VUzudStatisticsManager::sharedInstance()->actions()[0]->errCode(), std::to_string(*code));
}

TEST_F(NimbraDataServiceTest, GatesReportBeforeTheCallReturns) {
    auto role = NimbraRole::initWithName(std::string("r"));
    auto user = NimbraUser::create();
    std::vector<std::string> reports;
    auto failure = [&](int code, const std::string& message) {
        reports.push_back(std::to_string(code) + " " + message);
    };
    nimbra::resetNimbraKeys();
    role->describe(nullptr, failure);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::string("-1 ") + NimbraDataClient::kGeneralErrorMessage);
    Nimbra::initWithApiKey(std::string("k"));
    reachability->setFlags(0);
    user->findUser(std::make_shared<CriteriaQuery>(), nullptr, failure);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "-1 No Network Access");
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(recorded(), 0u);
}

TEST_F(NimbraDataServiceTest, NetworkGateNeedsTheReachableFlag) {
    const std::vector<std::pair<pf::ReachabilityFlags, bool>> cases = {
        {0, false},
        {pf::kReachabilityFlagsReachable, true},
        {pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsConnectionRequired, false},
        {pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsConnectionRequired |
             pf::kReachabilityFlagsConnectionOnTraffic,
         true},
        {pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsConnectionRequired |
             pf::kReachabilityFlagsConnectionOnDemand | pf::kReachabilityFlagsInterventionRequired,
         false},
        {pf::kReachabilityFlagsReachable | pf::kReachabilityFlagsConnectionRequired | pf::kReachabilityFlagsIsWWAN,
         true},
    };
    for (const auto& [flags, available] : cases) {
        reachability->setFlags(flags);
        EXPECT_EQ(CommonUtilitits::isNetworkConnectionAvailable(), available) << flags;
    }
    reachability->setUnreadable(true);
    EXPECT_FALSE(CommonUtilitits::isNetworkConnectionAvailable());
}

} // namespace

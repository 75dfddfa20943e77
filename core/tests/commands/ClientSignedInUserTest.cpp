/*
 * Checks that changes made through the signed-in user land in the record it was built on: the
 * final values are read from the record's own dictionary, not from the user object.
 */
#include "core/client/ZRClientUserRecord.h"
#include "core/commands/ZRClientSignedInUser.h"
#include "core/tests/commands/CommandTestKit.h"

TEST(ClientSignedInUserTest, CountsReachTheHubsUserAsRecordKeys) {
    auto record = ZRClientUserRecord::create(parseDictionary(R"({"userId":7,"noticeCount":1,"fans":3})"));
    ZRClientSignedInUser user(nullptr, record);
    EXPECT_FALSE(user.isAuthorized());
    record->setAuthorized();
    EXPECT_TRUE(user.isAuthorized());

    user.setFollowCount(12);
    user.increaseNoticeCountBy(2);
    user.increaseNoticeCountBy(3);
    user.updateValuesFromDictionary(parseDictionary(R"({"charmValue":5})"));
    auto info = record->infoDictionary();
    EXPECT_EQ(info->intForKey("attentions"), 12);
    EXPECT_EQ(info->intForKey("fans"), 3);
    // The record starts with 1 notice and the two increases add 2 and 3, giving 6.
    EXPECT_EQ(info->intForKey("noticeCount"), 6);
    EXPECT_EQ(info->intForKey("charmValue"), 5);
    EXPECT_EQ(info->intForKey("userId"), 7);
}

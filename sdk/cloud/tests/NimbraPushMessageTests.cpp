/*
 * Checks the message value types without any network: how a message moves between plain text and
 * notification, how its text is encoded, and how style flags map to a number. Note the sense of
 * isNotification(): it is true for a plain message and false once a notification has been set.
 */
#include "platform/foundation/MutableDictionary.h"
#include "sdk/cloud/push/NimbraPushMessage.h"

#include <gtest/gtest.h>

namespace {

TEST(NimbraPushMessageTest, NewMessageIsPlainWithAnEmptyContent) {
    NimbraPushMessage message;
    EXPECT_TRUE(message.isNotification());
    ASSERT_TRUE(message.messageContent());
    EXPECT_EQ(message.messageContent()->custom_content->count(), 0u);
    EXPECT_FALSE(message.messageContent()->title);
    EXPECT_FALSE(message.messageString());
    EXPECT_EQ(message.deployStatus(), 0);
}

// Text is stored as Base64 with a line break after 64 characters. 48 bytes make 16 groups of 4,
// exactly 64 characters and no break; 49 bytes make 17 groups, 68 characters plus "\r\n", hence
// 70. Setting no value leaves the old text.
TEST(NimbraPushMessageTest, SetMessageAt48And49Bytes) {
    NimbraPushMessage message;
    message.setMessage(std::string(48, 'a'));
    ASSERT_TRUE(message.messageString());
    EXPECT_EQ(message.messageString()->size(), 64u);
    EXPECT_EQ(message.messageString()->find('\r'), std::string::npos);
    message.setMessage(std::string(49, 'a'));
    EXPECT_EQ(message.messageString()->substr(64, 2), "\r\n");
    message.setMessage(std::nullopt);
    EXPECT_EQ(message.messageString()->size(), 70u);
}

TEST(NimbraPushMessageTest, NotificationThenMessageKeepsTheContentButIsPlain) {
    NimbraPushMessage message;
    auto content = std::make_shared<NimbraPushMessageContent>();
    content->title = "t";
    message.setNotification(content);
    EXPECT_FALSE(message.isNotification());
    message.setMessage(std::string("hi"));
    EXPECT_TRUE(message.isNotification());
    // The same content object stays attached; only the kind of message changes.
    EXPECT_EQ(message.messageContent(), content);
    EXPECT_EQ(message.messageString(), std::optional<std::string>("aGk="));
    // A message whose content was set to nothing ignores further contents.
    message.setMessageContent(nullptr);
    message.setNotification(content);
    EXPECT_FALSE(message.messageContent());
    EXPECT_TRUE(message.isNotification());
}

// The code packs three flags into the numbers 0 to 7. 7 has all of them on; 5 is 4 + 1, without
// the 2 for vibration. 8 and -1 are out of range and leave the style at 5.
TEST(NimbraPushMessageTest, StyleCodes) {
    NimbraPushNotificationStyle style;
    EXPECT_EQ(style.getNotificationStyle(), 7);
    style.setNotificationStyle(5);
    EXPECT_TRUE(style.isAlertEnabled);
    EXPECT_FALSE(style.isVibrateEnabled);
    EXPECT_TRUE(style.isDismissable);
    EXPECT_EQ(style.getNotificationStyle(), 5);
    style.setNotificationStyle(8);
    style.setNotificationStyle(-1);
    EXPECT_EQ(style.getNotificationStyle(), 5);
    for (int code = 0; code <= 7; ++code) {
        style.setNotificationStyle(code);
        EXPECT_EQ(style.getNotificationStyle(), code);
    }
}

TEST(NimbraPushMessageTest, DefaultsOfTheParameters) {
    NimbraAndroidPuShMessageParams android;
    EXPECT_EQ(android.notificationBuilderId, 0);
    EXPECT_FALSE(android.notificationBasicStyle);
    NimbraiOSPuShMessageParams ios;
    EXPECT_EQ(ios.badge, 0);
    NimbraTimeTrigger trigger;
    EXPECT_FALSE(trigger.triggerDate);
    EXPECT_FALSE(trigger.triggerCrontab);
}

} // namespace

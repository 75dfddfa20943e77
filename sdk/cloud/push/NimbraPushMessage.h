#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class MutableDictionary;
}

// The Android notification's basic style: alert, vibration and dismissal, all on by default.
class NimbraPushNotificationStyle {
public:
    bool isAlertEnabled = true;
    bool isVibrateEnabled = true;
    bool isDismissable = true;

    // 4 for alert, plus 2 for vibration, plus 1 for dismissable.
    int getNotificationStyle() const;
    // Sets the flags from the code's bits for the codes 0 to 7; any other code changes nothing.
    void setNotificationStyle(int code);
};

class NimbraAndroidPuShMessageParams {
public:
    long notificationBuilderId = 0;
    std::shared_ptr<NimbraPushNotificationStyle> notificationBasicStyle;
    long openType = 0;
    long netSupport = 0;
    long userConfirm = 0;
    std::optional<std::string> url;
    std::optional<std::string> pkgContent;
    std::optional<std::string> pkgName;
    std::optional<std::string> pkgVersion;
};

class NimbraiOSPuShMessageParams {
public:
    std::optional<std::string> alert;
    std::optional<std::string> sound;
    long badge = 0;
};

// A notification's content: title, text, the application's own keys and the per-platform parameters.
class NimbraPushMessageContent {
public:
    NimbraPushMessageContent();

    std::optional<std::string> title;
    std::optional<std::string> description;
    std::shared_ptr<pf::MutableDictionary> custom_content;
    std::shared_ptr<NimbraAndroidPuShMessageParams> androidParams;
    std::shared_ptr<NimbraiOSPuShMessageParams> iOSParams;
};

// A push message: a plain text message (Base64 text) or a notification content.
class NimbraPushMessage {
public:
    // The text's UTF-8 bytes as line-separated Base64; the message becomes plain. No text changes nothing.
    NimbraPushMessage& setMessage(const std::optional<std::string>& text);
    // Replaces the content while the message has one; the message then is a notification.
    NimbraPushMessage& setNotification(std::shared_ptr<NimbraPushMessageContent> content);

    const std::optional<std::string>& messageString() const { return mMessageString; }
    void setMessageString(std::optional<std::string> value) { mMessageString = std::move(value); }
    const std::shared_ptr<NimbraPushMessageContent>& messageContent() const { return mMessageContent; }
    void setMessageContent(std::shared_ptr<NimbraPushMessageContent> content) { mMessageContent = std::move(content); }
    const std::optional<std::string>& msgKeys() const { return mMsgKeys; }
    void setMsgKeys(std::optional<std::string> value) { mMsgKeys = std::move(value); }
    int deployStatus() const { return mDeployStatus; }
    void setDeployStatus(int value) { mDeployStatus = value; }
    // YES while the message is plain (the name says the opposite, as the service's clients know it).
    bool isNotification() const { return mIsNotification; }
    void setIsNotification(bool value) { mIsNotification = value; }

private:
    std::optional<std::string> mMessageString;
    std::shared_ptr<NimbraPushMessageContent> mMessageContent = std::make_shared<NimbraPushMessageContent>();
    std::optional<std::string> mMsgKeys;
    int mDeployStatus = 0;
    bool mIsNotification = true;
};

// When a timed message goes out: a date (seconds since the reference date), a crontab line, both or neither.
class NimbraTimeTrigger {
public:
    std::optional<double> triggerDate;
    std::optional<std::string> triggerCrontab;
};

/*
 * Converts notification style switches to a number and back, and stores message text as Base64.
 * The message setters return the message itself, so calls can be chained.
 */
#include "sdk/cloud/push/NimbraPushMessage.h"

#include "platform/foundation/MutableDictionary.h"
#include "sdk/cloud/core/Base64NSDataHelper.h"

int NimbraPushNotificationStyle::getNotificationStyle() const {
    // Each switch has its own bit, so alert plus dismissable gives 5.
    return (isAlertEnabled ? 4 : 0) + (isVibrateEnabled ? 2 : 0) + (isDismissable ? 1 : 0);
}

void NimbraPushNotificationStyle::setNotificationStyle(int code) {
    // An out-of-range code leaves all three switches unchanged.
    if (code < 0 || code > 7) {
        return;
    }
    isAlertEnabled = (code & 4) != 0;
    isVibrateEnabled = (code & 2) != 0;
    isDismissable = (code & 1) != 0;
}

NimbraPushMessageContent::NimbraPushMessageContent() : custom_content(pf::MutableDictionary::create()) {}

NimbraPushMessage& NimbraPushMessage::setMessage(const std::optional<std::string>& text) {
    // Absent text keeps whatever was set before.
    if (text) {
        mMessageString = Base64NSDataHelper::base64EncodedString(*text);
        mIsNotification = true;
    }
    return *this;
}

NimbraPushMessage& NimbraPushMessage::setNotification(std::shared_ptr<NimbraPushMessageContent> content) {
    if (mMessageContent) {
        mMessageContent = std::move(content);
        mIsNotification = false;
    }
    return *this;
}

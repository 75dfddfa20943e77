/*
 * Holds the feedback text and the sender's contact until packetBody() copies them into the request
 * body. Both are separate optional texts, so either can be unset while the other is filled.
 */
#pragma once

#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketSendBase.h"

#include <memory>
#include <optional>
#include <string>

// Sends feedback with a contact (command 30).
class ZRPacketUserFeedbackSend : public ZRPacketSendBase {
public:
    static std::shared_ptr<ZRPacketUserFeedbackSend> create() {
        return std::shared_ptr<ZRPacketUserFeedbackSend>(new ZRPacketUserFeedbackSend());
    }
    std::shared_ptr<pf::Dictionary> packetBody() const override;
    const char* className() const override { return "ZRPacketUserFeedbackSend"; }

    const std::optional<std::string>& content() const { return mContent; }
    // Takes the value by copy and moves it into the member, so a caller can hand over a temporary
    // cheaply; std::nullopt clears the text.
    void setContent(std::optional<std::string> value) { mContent = std::move(value); }
    const std::optional<std::string>& contact() const { return mContact; }
    void setContact(std::optional<std::string> value) { mContact = std::move(value); }

protected:
    ZRPacketUserFeedbackSend()
        : ZRPacketSendBase(ZRCommand::UserFeedback, kResponsible | kAuthorizationRequired | kExclusive) {}

private:
    std::optional<std::string> mContent;
    std::optional<std::string> mContact;
};

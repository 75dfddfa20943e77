/*
 * Carries the version reply's texts and picks the notification name by status. A reply made
 * locally through initWithStatusCode does not pass through initWithDictionary, so both texts stay
 * absent and a nonzero status announces the failure name.
 */
#pragma once

#include "core/packets/ZRPacketRecvBase.h"

// Reply to the version check (command 37): the newest version and its text.
class ZRPacketCheckVersionRecv : public ZRPacketRecvBase {
public:
    bool initWithDictionary(const std::shared_ptr<pf::Dictionary>& dict) override;
    std::optional<std::string> notificationName() const override {
        return status() == 0 ? "kCheckVersionOK" : "kCheckVersionFailed";
    }
    const char* className() const override { return "ZRPacketCheckVersionRecv"; }

    const std::optional<std::string>& version() const { return mVersion; }
    const std::optional<std::string>& detail() const { return mDetail; }

private:
    std::optional<std::string> mVersion;
    std::optional<std::string> mDetail;
};

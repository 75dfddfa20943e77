#pragma once

#include "core/packets/ZRPacketRegisterRecv.h"

// Reply to the automatic login (command 31): hands the user's record on as the sign-up's reply does and posts
// the login's names.
class ZRPacketAutoLoginRecv : public ZRPacketRegisterRecv {
public:
    std::optional<std::string> notificationName() const override { return status() == 0 ? "kLoginOK" : "kLoginFailed"; }
    const char* className() const override { return "ZRPacketAutoLoginRecv"; }
};

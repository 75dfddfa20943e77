#pragma once

#include <memory>

#include "sdk/social/share/VDSocialQQClientLibrary.h"

class QQApiObject;
class QQBaseReq;

// The QQ kit behind the social kit's lookups: the login session ("ZozirovOAuth"), the QQ client's presence
// ("QQApi"), the message objects ("QQApiImageObject", "QQApiNewsObject") and the share request
// ("SendMessageToQQReq"). The social kit's opaque QQ objects carry the kit's real ones.
class VDSocialQQKitObject : public VDSocialQQApiObject {
public:
    explicit VDSocialQQKitObject(std::shared_ptr<QQApiObject> object) : mObject(std::move(object)) {}
    const std::shared_ptr<QQApiObject>& object() const { return mObject; }

private:
    std::shared_ptr<QQApiObject> mObject;
};

class VDSocialQQKitReq : public VDSocialQQBaseReq {
public:
    explicit VDSocialQQKitReq(std::shared_ptr<QQBaseReq> req) : mReq(std::move(req)) {}
    const std::shared_ptr<QQBaseReq>& req() const { return mReq; }

private:
    std::shared_ptr<QQBaseReq> mReq;
};

namespace VDSocialQQAdapter {

// Registers the five classes under their names; called once at start-up.
void registerClasses();
// Removes them again.
void removeClasses();

} // namespace VDSocialQQAdapter

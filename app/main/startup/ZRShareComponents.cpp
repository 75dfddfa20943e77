/*
 * Fills the class registry with three factories, from which the social kit gets the component for
 * a share. A component first checks what its target needs, ends the share with a kit error when
 * that is lacking, and otherwise hands the request and its result block to the kit's handler.
 * Components hold no state, so a new one can be made for each request.
 */
#include "app/main/startup/ZRShareComponents.h"

#include <memory>
#include <string>

#include "platform/foundation/Array.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/MutableDictionary.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/share/VDSocialShareComponent.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/share/VDSocialShareWX.h"
#include "sdk/social/store/VDSocialUserVector.h"

namespace {

// The error travels in the last argument and the third stays null; a caller that gave no result
// block is left alone.
void fail(const VDSocialResult& result, const std::string& platform, long code, const char* message) {
    if (result) {
        result(VDSocialStatusFailure, platform, nullptr, VDSocialError::errorWithErrorCode(code, message));
    }
}

// Single shares and share-menu entries go the same way.
class Component : public VDSocialShareComponent {
public:
    void shareForShareMenu(const std::shared_ptr<VDSocialShareMenu>&, const std::string& platform,
                           const std::shared_ptr<VDSocialShareContent>& content, VDSocialResult result) override {
        shareWithPlatform(platform, content, std::move(result));
    }
};

class WeixinComponent : public Component {
public:
    void shareWithPlatform(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                           VDSocialResult result) override {
        auto wx = VDSocialShareWX::shareWX();
        // Asked before the version, so that a phone without WeChat gets "not installed" and not
        // "too old".
        if (!wx->isWXAppInstalled()) {
            fail(result, platform, VDSocialError::kCodeWeixinNotInstalled, VDSocialError::kMessageWeixinNotInstalled);
            return;
        }
        // With an old WeChat, "weixin_session" skips this test and goes out, while
        // "weixin_timeline" stops here.
        if (platform != "weixin_session" && !wx->isWXAppSupportApi()) {
            fail(result, platform, VDSocialError::kCodeWeixinTooOld, VDSocialError::kMessageWeixinTooOld);
            return;
        }
        wx->shareToWXWithPlatformType(platform, content, std::move(result));
    }
};

class QQComponent : public Component {
public:
    void shareWithPlatform(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                           VDSocialResult result) override {
        auto qq = VDSocialShareQQ::shareQQ();
        if (!qq->isQQInstalled()) {
            fail(result, platform, VDSocialError::kCodeQQNotInstalled, VDSocialError::kMessageQQNotInstalled);
            return;
        }
        // Unlike WeChat's version check, this one holds for every target, "qqdenglu" and
        // "qqfriend" alike.
        if (!qq->isQQSupportApi()) {
            fail(result, platform, VDSocialError::kCodeQQTooOld, VDSocialError::kMessageQQTooOld);
            return;
        }
        qq->shareToQQWithPlatformType(platform, content, std::move(result));
    }
};

class ThirdPlatformComponent : public Component {
public:
    void shareWithPlatform(const std::string& platform, const std::shared_ptr<VDSocialShareContent>& content,
                           VDSocialResult result) override {
        if (!content) {
            return;
        }
        // The open API shares with the platform's stored login: without a valid one nothing can go.
        auto session = VDSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
        // No stored session and a session with invalid token info end the same way, before any
        // request is made.
        if (!session || !session->isTokenInfoValid()) {
            fail(result, platform, VDSocialError::kCodeInvalidToken, VDSocialError::kMessageInvalidToken);
            return;
        }
        // Stays null when the content has no image entry; the share is then made without an image.
        pf::Id image;
        if (auto entry = content->lastImageEntry()) {
            image = entry->objectForKey(kVDSShareSourceImage);
        }
        // The block is moved only at this last step, since the failure path above still needs it.
        VDSocialAPIRequest::shareAPIRequest()->singlePlatformShareWithPlatformType(
            platform, content->title(), content->url(), content->description(), image, content->location(),
            std::move(result));
    }
};

// The registry keeps class objects, not components, so this template turns a component type C into
// such an object.
template <class C> class ComponentClass : public VDSocialShareComponentClass {
public:
    std::shared_ptr<VDSocialShareComponent> newComponent() override { return std::make_shared<C>(); }
};

} // namespace

// Must run before the first share. The suffix names a kind of target and not a platform:
// "weixin_session" and "weixin_timeline" are both served by the one registered as "weixin".
void ZRShareComponents::registerClasses() {
    const std::string prefix = VDSocialShareComponentClass::kClassNamePrefix;
    pf::ClassRegistry::registerClass(prefix + "weixin", std::make_shared<ComponentClass<WeixinComponent>>());
    pf::ClassRegistry::registerClass(prefix + "qq", std::make_shared<ComponentClass<QQComponent>>());
    pf::ClassRegistry::registerClass(prefix + "thirdplatform",
                                     std::make_shared<ComponentClass<ThirdPlatformComponent>>());
}

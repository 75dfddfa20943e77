/*
 * Connects the social kit's by-name class lookups to the real QQ kit. registerClasses puts five
 * small class objects in the class registry, so it has to run before the first lookup. Message
 * objects and requests made by the QQ kit go back to the caller inside opaque wrappers, and a
 * request unwraps its content again on the way in. Login differs: a Session keeps one ZozirovOAuth
 * and stands between it and the caller's delegate, sending requests down and outcomes up.
 */
#include "sdk/social/qq/VDSocialQQAdapter.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Data.h"
#include "sdk/qq/Login/ZozirovOAuth.h"
#include "sdk/qq/QQApi/QQApi.h"
#include "sdk/qq/QQApi/QQApiInterfaceObject.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/social/login/VDSocialClientLibraries.h"

namespace {

// Null data becomes nullopt, which keeps a missing image distinct from one with no bytes.
QQBytes bytesOf(const std::shared_ptr<const pf::Data>& data) {
    if (!data) return std::nullopt;
    return data->toString();
}

// One QQ login session for the social kit: it owns the kit's session and passes its outcome on.
class Session : public VDSocialZozirovSession, public ZozirovSessionDelegate {
public:
    explicit Session(std::weak_ptr<VDSocialZozirovSessionDelegate> delegate) : mDelegate(std::move(delegate)) {}

    // Runs as a second step because the kit is given a shared pointer to this session as its
    // delegate, and none exists while the constructor is still running. Until the assignment
    // finishes mOAuth is null, so logout and authorize do nothing and the two getters return
    // nullopt.
    void start(const std::string& appId, const std::shared_ptr<Session>& self) {
        mOAuth = ZozirovOAuth::initWithAppId(appId, self);
    }

    void logout() override {
        if (mOAuth) mOAuth->logout(nullptr);
    }
    void authorize(const std::vector<std::string>& permissions, bool inSafari) override {
        if (mOAuth) mOAuth->authorize(permissions, inSafari);
    }
    std::optional<std::string> accessToken() const override { return mOAuth ? mOAuth->accessToken() : std::nullopt; }
    std::optional<std::string> openId() const override { return mOAuth ? mOAuth->openId() : std::nullopt; }

    void zozirovDidLogin() override {
        // The lock keeps the delegate alive for the length of the call. If its owner has already
        // released it, the outcome is dropped; the two callbacks below follow the same rule.
        if (auto delegate = mDelegate.lock()) delegate->zozirovDidLogin();
    }
    void zozirovDidNotLogin(bool cancelled) override {
        if (auto delegate = mDelegate.lock()) delegate->zozirovDidNotLogin(cancelled);
    }
    void zozirovDidNotNetWork() override {
        if (auto delegate = mDelegate.lock()) delegate->zozirovDidNotNetWork();
    }

private:
    std::weak_ptr<VDSocialZozirovSessionDelegate> mDelegate;
    std::shared_ptr<ZozirovOAuth> mOAuth;
};

class SessionClass : public VDSocialZozirovOAuthClass {
public:
    std::shared_ptr<VDSocialZozirovSession>
    initWithAppId(const std::string& appId, std::weak_ptr<VDSocialZozirovSessionDelegate> delegate) override {
        auto session = std::make_shared<Session>(std::move(delegate));
        session->start(appId, session);
        return session;
    }
    bool HandleOpenURL(const std::string& url) override { return ZozirovOAuth::HandleOpenURL(url); }
};

class ApiClass : public VDSocialQQApiClass {
public:
    bool isQQInstalled() override { return QQApi::isQQInstalled(); }
    bool isQQSupportApi() override { return QQApi::isQQSupportApi(); }
};

class ImageObjectClass : public VDSocialQQApiImageObjectClass {
public:
    std::shared_ptr<VDSocialQQApiObject> objectWithData(const std::shared_ptr<const pf::Data>& data,
                                                        const std::shared_ptr<const pf::Data>& previewImageData,
                                                        const std::string& title,
                                                        const std::string& description) override {
        // The wrapper is created whatever the kit returns, so a caller that wants to detect a null
        // kit object must look at object(), not at the wrapper.
        return std::make_shared<VDSocialQQKitObject>(
            QQApiImageObject::objectWithData(bytesOf(data), bytesOf(previewImageData), title, description));
    }
};

class NewsObjectClass : public VDSocialQQApiNewsObjectClass {
public:
    std::shared_ptr<VDSocialQQApiObject>
    objectWithURL(const std::string& url, const std::string& title, const std::string& description,
                  const std::shared_ptr<const pf::Data>& previewImageData) override {
        return std::make_shared<VDSocialQQKitObject>(
            QQApiNewsObject::objectWithURLPreviewImageData(url, title, description, bytesOf(previewImageData)));
    }
};

class RequestClass : public VDSocialSendMessageToQQReqClass {
public:
    std::shared_ptr<VDSocialQQBaseReq> reqWithContent(const std::shared_ptr<VDSocialQQApiObject>& content) override {
        // The cast gives null for null content and for an object that isn't a VDSocialQQKitObject.
        // The kit is then given a null object, and the caller still gets a non-null request
        // wrapper.
        auto object = std::dynamic_pointer_cast<VDSocialQQKitObject>(content);
        return std::make_shared<VDSocialQQKitReq>(
            SendMessageToQQReq::reqWithContent(object ? object->object() : nullptr));
    }
};

} // namespace

namespace VDSocialQQAdapter {

void registerClasses() {
    // One shared instance per name is enough, because these class objects hold no state of their
    // own.
    pf::ClassRegistry::registerClass(VDSocialZozirovOAuthClass::kClassName, std::make_shared<SessionClass>());
    pf::ClassRegistry::registerClass(VDSocialQQApiClass::kClassName, std::make_shared<ApiClass>());
    pf::ClassRegistry::registerClass(VDSocialQQApiImageObjectClass::kClassName, std::make_shared<ImageObjectClass>());
    pf::ClassRegistry::registerClass(VDSocialQQApiNewsObjectClass::kClassName, std::make_shared<NewsObjectClass>());
    pf::ClassRegistry::registerClass(VDSocialSendMessageToQQReqClass::kClassName, std::make_shared<RequestClass>());
}

void removeClasses() {
    // This list must match the names in registerClasses; a class added there and left out here
    // would stay registered. Sessions made earlier hold their own kit pointer and don't depend on
    // these entries.
    for (const char* name : {VDSocialZozirovOAuthClass::kClassName, VDSocialQQApiClass::kClassName,
                             VDSocialQQApiImageObjectClass::kClassName, VDSocialQQApiNewsObjectClass::kClassName,
                             VDSocialSendMessageToQQReqClass::kClassName})
        pf::ClassRegistry::removeClass(name);
}

} // namespace VDSocialQQAdapter

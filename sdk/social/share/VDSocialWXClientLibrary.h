#pragma once

#include "platform/foundation/ClassRegistry.h"

#include <memory>
#include <string>

namespace pf {
class Data;
class UIImage;
} // namespace pf

// The WeChat client library as a share to WeChat uses it. It lies outside the system: every class is looked up by
// its name, and an absent class means the library is not part of the application.

// A media object of a message.
class VDSocialWXMediaObject {
public:
    virtual ~VDSocialWXMediaObject() = default;
};

class VDSocialWXWebpageObject : public VDSocialWXMediaObject {
public:
    virtual void setWebpageUrl(const std::string& url) = 0;
};

class VDSocialWXImageObject : public VDSocialWXMediaObject {
public:
    virtual void setImageData(const std::shared_ptr<const pf::Data>& data) = 0;
};

class VDSocialWXEmoticonObject : public VDSocialWXMediaObject {
public:
    virtual void setEmoticonData(const std::shared_ptr<const pf::Data>& data) = 0;
};

class VDSocialWXMediaMessage {
public:
    virtual ~VDSocialWXMediaMessage() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setDescription(const std::string& description) = 0;
    virtual std::string description() const = 0;
    virtual void setMediaObject(const std::shared_ptr<VDSocialWXMediaObject>& object) = 0;
    virtual void setThumbData(const std::shared_ptr<const pf::Data>& data) = 0;
    virtual void setThumbImage(const std::shared_ptr<const pf::UIImage>& image) = 0;
};

class VDSocialWXBaseReq {
public:
    virtual ~VDSocialWXBaseReq() = default;
};

class VDSocialSendMessageToWXReq : public VDSocialWXBaseReq {
public:
    // Scenes of a send.
    static constexpr int kSceneSession = 0;
    static constexpr int kSceneTimeline = 1;

    virtual void setBText(bool textMode) = 0;
    virtual void setMessage(const std::shared_ptr<VDSocialWXMediaMessage>& message) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setScene(int scene) = 0;
};

class VDSocialWXBaseResp {
public:
    virtual ~VDSocialWXBaseResp() = default;
};

// The answer to a send: 0 success, -2 cancelled by the user.
class VDSocialSendMessageToWXResp : public VDSocialWXBaseResp {
public:
    static constexpr int kErrCodeSuccess = 0;
    static constexpr int kErrCodeUserCancel = -2;
    virtual int errCode() const = 0;
};

// What the library tells its delegate (both optional).
class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const std::shared_ptr<VDSocialWXBaseReq>&) {}
    virtual void onResp(const std::shared_ptr<VDSocialWXBaseResp>&) {}
};

// "WXApi": the class operations of the library.
class VDSocialWXApiClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WXApi";
    virtual bool registerApp(const std::string& appId) = 0;
    virtual bool isWXAppInstalled() = 0;
    virtual bool isWXAppSupportApi() = 0;
    virtual bool sendReq(const std::shared_ptr<VDSocialWXBaseReq>& req) = 0;
    // handleOpenURL:delegate: (the delegate is not retained).
    virtual bool handleOpenURL(const std::string& url, std::weak_ptr<WXApiDelegate> delegate) = 0;
};

// "WXMediaMessage": message
class VDSocialWXMediaMessageClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WXMediaMessage";
    virtual std::shared_ptr<VDSocialWXMediaMessage> message() = 0;
};

// "WXWebpageObject", "WXImageObject", "WXEmoticonObject": object
class VDSocialWXWebpageObjectClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WXWebpageObject";
    virtual std::shared_ptr<VDSocialWXWebpageObject> object() = 0;
};

class VDSocialWXImageObjectClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WXImageObject";
    virtual std::shared_ptr<VDSocialWXImageObject> object() = 0;
};

class VDSocialWXEmoticonObjectClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "WXEmoticonObject";
    virtual std::shared_ptr<VDSocialWXEmoticonObject> object() = 0;
};

// "SendMessageToWXReq": alloc + init
class VDSocialSendMessageToWXReqClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "SendMessageToWXReq";
    virtual std::shared_ptr<VDSocialSendMessageToWXReq> newRequest() = 0;
};

// "SendMessageToWXResp": tells its own answers.
class VDSocialSendMessageToWXRespClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "SendMessageToWXResp";
    virtual bool isKindOfClass(const VDSocialWXBaseResp& resp) = 0;
};

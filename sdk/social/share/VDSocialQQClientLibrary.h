#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Data;
class Dictionary;
} // namespace pf

// The QQ classes a share to QQ uses, each looked up by its class name. The QQ kit registers its own classes for
// the message objects and the request; the QQ client interface ("QQApiInterface") lies outside the system. An
// absent class means that part is not in the application.

// A QQ message object (an image or a news object), opaque to the kit.
class VDSocialQQApiObject {
public:
    virtual ~VDSocialQQApiObject() = default;
};

// A request to the QQ client, opaque to the kit.
class VDSocialQQBaseReq {
public:
    virtual ~VDSocialQQBaseReq() = default;
};

// An answer of the QQ client: its type (2 for a send-message answer) and its result text ("0" success, "-4"
// cancelled).
class VDSocialQQBaseResp {
public:
    static constexpr int kSendMessageType = 2;
    virtual ~VDSocialQQBaseResp() = default;
    virtual int type() const = 0;
    virtual std::optional<std::string> result() const = 0;
};

// What the QQ client interface tells its delegate.
class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onReq(const std::shared_ptr<VDSocialQQBaseReq>& req) = 0;
    virtual void onResp(const std::shared_ptr<VDSocialQQBaseResp>& resp) = 0;
    virtual void isOnlineResponse(const std::shared_ptr<pf::Dictionary>& response) = 0;
};

// "QQApi": the QQ client's presence and abilities.
class VDSocialQQApiClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "QQApi";
    virtual bool isQQInstalled() = 0;
    virtual bool isQQSupportApi() = 0;
};

// "QQApiImageObject": objectWithData:previewImageData:title:description:
class VDSocialQQApiImageObjectClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "QQApiImageObject";
    virtual std::shared_ptr<VDSocialQQApiObject> objectWithData(const std::shared_ptr<const pf::Data>& data,
                                                                const std::shared_ptr<const pf::Data>& previewImageData,
                                                                const std::string& title,
                                                                const std::string& description) = 0;
};

// "QQApiNewsObject": objectWithURL:title:description:previewImageData:
class VDSocialQQApiNewsObjectClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "QQApiNewsObject";
    virtual std::shared_ptr<VDSocialQQApiObject>
    objectWithURL(const std::string& url, const std::string& title, const std::string& description,
                  const std::shared_ptr<const pf::Data>& previewImageData) = 0;
};

// "SendMessageToQQReq": reqWithContent:
class VDSocialSendMessageToQQReqClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "SendMessageToQQReq";
    virtual std::shared_ptr<VDSocialQQBaseReq> reqWithContent(const std::shared_ptr<VDSocialQQApiObject>& content) = 0;
};

// "QQApiInterface": hands requests to the QQ client and its answers back to a delegate.
class VDSocialQQApiInterfaceClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "QQApiInterface";
    // 5: the content was refused as invalid; -1: sending failed; anything else: the QQ client has the request.
    static constexpr int kResultMessageContentInvalid = 5;
    static constexpr int kResultSendFailed = -1;

    virtual int sendReq(const std::shared_ptr<VDSocialQQBaseReq>& req) = 0;
    virtual int SendReqToQZone(const std::shared_ptr<VDSocialQQBaseReq>& req) = 0;
    // handleOpenURL:delegate: (the delegate is not retained).
    virtual bool handleOpenURL(const std::string& url, std::weak_ptr<QQApiInterfaceDelegate> delegate) = 0;
};

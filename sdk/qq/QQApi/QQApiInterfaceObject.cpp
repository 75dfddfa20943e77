/*
 * Builds the request and response objects in one call: a factory allocates the shared object,
 * moves the content or the result texts into it and hands it out. Nothing is checked on the way,
 * so a null content object or an absent text arrives as given. Requests and responses number their
 * kinds separately: 1 marks both a SendMessageToQQReq and a GetMessageFromQQResp, so a number
 * means something only together with its base class.
 */
#include "sdk/qq/QQApi/QQApiInterfaceObject.h"

#include "sdk/qq/QQApi/QQApiObject.h"

// Sets 0 explicitly although QQBaseReq starts at 0 as well.
std::shared_ptr<GetMessageFromQQReq> GetMessageFromQQReq::req() {
    auto request = std::make_shared<GetMessageFromQQReq>();
    request->setType(0);
    return request;
}

std::shared_ptr<GetMessageFromQQResp> GetMessageFromQQResp::respWithContent(std::shared_ptr<QQApiObject> message) {
    auto response = std::make_shared<GetMessageFromQQResp>();
    response->setType(1);
    response->mMessage = std::move(message);
    return response;
}

std::shared_ptr<SendMessageToQQReq> SendMessageToQQReq::reqWithContent(std::shared_ptr<QQApiObject> message) {
    auto request = std::make_shared<SendMessageToQQReq>();
    request->setType(1);
    request->mMessage = std::move(message);
    return request;
}

// An absent text stays absent and is not turned into an empty one, so readers can tell the two
// apart.
std::shared_ptr<SendMessageToQQResp> SendMessageToQQResp::respWithResult(std::optional<std::string> result,
                                                                         std::optional<std::string> errorDescription,
                                                                         std::optional<std::string> extendInfo) {
    auto response = std::make_shared<SendMessageToQQResp>();
    response->setType(2);
    response->setResult(std::move(result));
    response->setErrorDescription(std::move(errorDescription));
    response->setExtendInfo(std::move(extendInfo));
    return response;
}

std::shared_ptr<ShowMessageFromQQReq> ShowMessageFromQQReq::reqWithContent(std::shared_ptr<QQApiObject> message) {
    auto request = std::make_shared<ShowMessageFromQQReq>();
    request->setType(2);
    request->mMessage = std::move(message);
    return request;
}

std::shared_ptr<ShowMessageFromQQResp>
ShowMessageFromQQResp::respWithResult(std::optional<std::string> result, std::optional<std::string> errorDescription) {
    auto response = std::make_shared<ShowMessageFromQQResp>();
    response->setResult(std::move(result));
    response->setErrorDescription(std::move(errorDescription));
    return response;
}

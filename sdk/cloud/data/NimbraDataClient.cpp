/*
 * Does the shared work of a data call. The caller first passes checkCallGates for the key, then
 * runs send on its work queue, since send blocks until the reply is in. Send builds the URL for
 * the current user, creates the request, posts it and records the call in the statistics. Results
 * return through the helper, which the constructor creates, so the thread that constructs the
 * client matters for where listeners run.
 */
#include "sdk/cloud/data/NimbraDataClient.h"

#include "platform/base/OperationQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/net/URLConnection.h"
#include "sdk/cloud/core/CommonUtilitits.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/data/NimbraRole.h"
#include "sdk/cloud/data/NimbraUser.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/cloud/tasks/QueuedAsyncTaskHelper.h"

NimbraDataClient::NimbraDataClient()
    : mWorkQueue(pf::OperationQueue::create()), mHelper(QueuedAsyncTaskHelper::create()) {}

std::optional<std::string> NimbraDataClient::checkCallGates(const NimbraFailureListener& onFailure) {
    auto apiKey = NimbraImpl::getApiKey();
    // The key is tested before the network, so when both are missing the listener hears only of
    // the key. Both reports run directly on the calling thread, before this returns.
    if (!apiKey || apiKey->empty()) {
        if (onFailure) {
            onFailure(-1, kGeneralErrorMessage);
        }
        return std::nullopt;
    }
    if (!CommonUtilitits::isNetworkConnectionAvailable()) {
        if (onFailure) {
            onFailure(-1, kNoNetworkMessage);
        }
        return std::nullopt;
    }
    return apiKey;
}

void NimbraDataClient::sendErrorMessageBack(int code, const std::optional<std::string>& message,
                                            const NimbraFailureListener& onFailure) const {
    if (!onFailure) {
        return;
    }
    std::string text = message && !message->empty() ? *message : kGeneralErrorMessage;
    // The block holds copies of the listener and text, since the worker that reports the failure
    // may be finished by the time it runs.
    mHelper->executeOnOriginalThread([onFailure, code, text] { onFailure(code, text); });
}

void NimbraDataClient::executeOnOriginalThread(std::function<void()> block) const {
    mHelper->executeOnOriginalThread(std::move(block));
}

std::string NimbraDataClient::createResourceUrl(const std::string& resource) {
    std::string address = NimbraDomainManager::getNimbraDomain() + "/" + resource;
    auto requester = [](const std::string& value) {
        return pf::percentEscape(value, pf::kPercentEscapeReservedCharacters);
    };
    auto current = NimbraImpl::currentUser();
    // A user is named by its access token, a role by its id, which equals its name. With no
    // current user, or an account that is neither, the address has no requester part.
    if (auto user = std::dynamic_pointer_cast<NimbraUser>(current)) {
        address += "?requester=user:" + requester(user->accessToken().value_or("(null)"));
    } else if (auto role = std::dynamic_pointer_cast<NimbraRole>(current)) {
        address += "?requester=role:" + requester(role->accountId().value_or("(null)"));
    }
    return address;
}

std::optional<pf::URLRequest> NimbraDataClient::createUrlRequest(const std::optional<std::string>& address,
                                                                 const std::string& apiKey, HeaderOrder order) {
    auto request = NimbraImpl::newInstance()->createUrlRequest(address, apiKey);
    if (!request) {
        return std::nullopt;
    }
    // The core request puts the agent before "ak". To swap them the four fields are copied into a
    // fresh list in the wanted order, which replaces the old one; a field added to the core
    // request must be added here too or it is lost.
    if (order == HeaderOrder::AkBeforeAgent) {
        pf::HTTPHeaders fields;
        for (const char* name : {"Accept-Encoding", "authorization", "ak", "X-Nimbra-Agent"}) {
            fields.set(name, request->valueForHTTPHeaderField(name));
        }
        request->setAllHTTPHeaderFields(fields);
    }
    // Set after the swap, because replacing the fields would drop it.
    request->setValueForHTTPHeaderField("application/json", "Content-Type");
    return request;
}

NimbraDataClient::Reply NimbraDataClient::send(const std::string& resource, const std::string& apiKey,
                                               HeaderOrder order, const std::string& body,
                                               const std::string& actionName, const std::string& requestParam) {
    auto record = ApiBehavior::create();
    record->setActionName(actionName);
    record->setTimestamp(ApiBehavior::now());
    record->setRequestParam(requestParam);
    Reply reply;
    // When no request can be built, the reply has neither body nor error. The call is still
    // recorded, and the role parser turns the missing body into error -1.
    if (auto request = createUrlRequest(createResourceUrl(resource), apiKey, order)) {
        request->setHTTPMethod("POST");
        request->setHTTPBody(body);
        std::shared_ptr<pf::HTTPURLResponse> response;
        reply.body = pf::URLConnection::sendSynchronousRequest(*request, &response, &reply.error);
    }
    if (reply.error) {
        record->setErrCode(std::to_string(reply.error->code()));
        record->setErrMsg(reply.error->localizedDescription());
    }
    if (reply.body) {
        record->setResponseParam(*reply.body);
    }
    record->setResTimestamp(ApiBehavior::now());
    VUzudStatisticsManager::addAction(record);
    return reply;
}

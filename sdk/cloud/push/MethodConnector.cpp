/*
 * Carries one POST to the push service and hands the raw reply to a delegate. startTask() and
 * startSendMessage() differ in address, headers and action name, then meet in start(), which fills
 * the statistics record and opens the connection with this object as its delegate. Data callbacks
 * gather the body in mReceivedData until the finish or failure callback reports it. The record and
 * the buffer are members, so overlapping starts on one connector would mix their data.
 */
#include "sdk/cloud/push/MethodConnector.h"

#include "codecs/json/JSONCodec.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/URL.h"
#include "sdk/cloud/core/Base64NSDataHelper.h"
#include "sdk/cloud/core/NimbraDomainManager.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/push/NimbraPushUtility.h"
#include "sdk/cloud/stats/ApiBehavior.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"

std::shared_ptr<MethodConnector> MethodConnector::request(std::string method, std::string body,
                                                          std::shared_ptr<MethodConnectorDelegate> delegate) {
    return std::make_shared<MethodConnector>(std::move(method), std::move(body), std::move(delegate));
}

MethodConnector::MethodConnector(std::string method, std::string body,
                                 std::shared_ptr<MethodConnectorDelegate> delegate)
    : mBehavior(ApiBehavior::create()), mResponseDelegate(std::move(delegate)), mRequestMethod(std::move(method)),
      mPostBody(std::move(body)) {}

// A configured host is returned as it stands and must include its scheme, while the bundle's value
// must be a bare host, since https is put in front of it.
std::string MethodConnector::channelBaseURL() {
    auto host = NimbraPushUtility::configString("VUZUD_HOST");
    if (!NimbraPushUtility::isEmptyString(host)) {
        return *host;
    }
    return "https://" + pf::Bundle::main()->infoString(kChannelHostKey);
}

// The configuration is read again on each call. If it is missing or not a dictionary, the key
// stays empty and the header is still built. The encoding must be one line because a header value
// cannot contain a line break.
std::string MethodConnector::createAuthorization() {
    std::string key;
    std::string path = pf::Bundle::main()->pathForResource(NimbraPushUtility::kConfigName, "plist");
    if (auto config =
            path.empty() ? nullptr : pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path))) {
        key = config->textForKey("API_KEY");
    }
    return "Basic " + Base64NSDataHelper::base64EncodedLine("Application:" + key);
}

// The body given to the constructor must already be form encoded; nothing here converts it to
// match the content type.
void MethodConnector::startTask() {
    auto channel = NimbraPushUtility::configString("channel_id");
    std::string address = channelBaseURL() + "/rest/2.0/channel/" +
                          (NimbraPushUtility::isEmptyString(channel) ? std::string("channel") : *channel);
    pf::URLRequest request(pf::URL::create(address));
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "content-type");
    start(std::move(request), "010701");
}

// Here the same body member must hold JSON text.
void MethodConnector::startSendMessage() {
    pf::URLRequest request(pf::URL::create(NimbraDomainManager::getNimbraDomain() + "/" + "timer"));
    request.setValueForHTTPHeaderField("application/json", "content-type");
    request.setValueForHTTPHeaderField(createAuthorization(), "authorization");
    request.setValueForHTTPHeaderField("platform=ios", "X-Nimbra-Agent");
    start(std::move(request), "010705");
}

// The verb is fixed to POST; mRequestMethod does not influence the request. The connector must be
// owned by a shared_ptr, as request() ensures, or shared_from_this() throws.
void MethodConnector::start(pf::URLRequest request, const char* action) {
    mBehavior->setActionName(action);
    mBehavior->setTimestamp(ApiBehavior::now());
    mBehavior->setRequestParam(mPostBody);
    request.setHTTPMethod("POST");
    request.setHTTPBody(mPostBody);
    auto connection = pf::URLConnection::connectionWithRequest(request, shared_from_this());
    if (!connection) {
        NimbraPushUtility::log("Create connection Fail");
        if (mResponseDelegate) {
            // This report arrives before startTask() or startSendMessage() has returned, so the
            // delegate must be ready by then. No statistics record is added on this path.
            mResponseDelegate->onResponse(*this, mReceivedData, -2);
        }
        return;
    }
    NimbraPushUtility::log("Start request, url: " + request.url()->absoluteString() +
                           " \n post body: " + nimbra::redacted(mPostBody));
}

// A new response discards what was gathered before it. The HTTP status is not examined: an error
// page that finishes loading is reported with code 0, and the delegate has to judge the body.
void MethodConnector::connectionDidReceiveResponse(pf::URLConnection&, const std::shared_ptr<pf::HTTPURLResponse>&) {
    mReceivedData.clear();
}

// A piece may end in the middle of a JSON value, so decoding waits for the finish callback.
void MethodConnector::connectionDidReceiveData(pf::URLConnection&, const std::string& data) {
    mReceivedData += data;
}

void MethodConnector::connectionDidFinishLoading(pf::URLConnection&) {
    NimbraPushUtility::log("Connection returned: " + nimbra::redacted(mReceivedData));
    auto reply = pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONData(*pf::Data::create(mReceivedData)));
    // Decoding serves the statistics record only. A body that is not a JSON dictionary still
    // reaches the delegate unchanged, with code 0.
    if (reply) {
        auto params = reply->objectForKey("response_params");
        std::shared_ptr<pf::Data> json;
        if (auto dictionary = pf::as<pf::Dictionary>(params)) {
            json = JSONCodecSerializing::JSONData(*dictionary);
        } else if (auto array = pf::as<pf::Array>(params)) {
            json = JSONCodecSerializing::JSONData(*array);
        }
        if (json) {
            mBehavior->setResponseParam(std::string(json->view()));
        }
    }
    mBehavior->setResTimestamp(ApiBehavior::now());
    VUzudStatisticsManager::addAction(mBehavior);
    if (mResponseDelegate) {
        mResponseDelegate->onResponse(*this, mReceivedData, 0);
    }
}

// Bytes received before the failure are passed along, so the delegate may see a partial body. This
// path adds no statistics record.
void MethodConnector::connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) {
    NimbraPushUtility::log("Connection Failed: " + (error ? error->localizedDescription() : std::string()));
    if (mResponseDelegate) {
        mResponseDelegate->onResponse(*this, mReceivedData, -1);
    }
}

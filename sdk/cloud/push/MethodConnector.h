#pragma once

#include "platform/net/URLConnection.h"

#include <memory>
#include <string>

class ApiBehavior;
class MethodConnector;

// Receives the outcome of one push service exchange: the reply bytes and the transport code (0 finished, -1 the
// connection failed, -2 no connection could be made).
class MethodConnectorDelegate {
public:
    virtual ~MethodConnectorDelegate() = default;
    virtual void onResponse(MethodConnector& connector, const std::string& data, int errorCode) = 0;
};

// One asynchronous exchange with the push service on the caller's run loop, leaving a statistics record when it
// finishes. Server certificates are verified (chain and host) by the platform; no delegate operation here accepts a
// certificate that check refuses.
class MethodConnector : public pf::URLConnectionDelegate, public std::enable_shared_from_this<MethodConnector> {
public:
    static constexpr const char* kChannelHostKey = "VUzudChannelHost";

    static std::shared_ptr<MethodConnector> request(std::string method, std::string body,
                                                    std::shared_ptr<MethodConnectorDelegate> delegate);

    // A channel request: "<host>/rest/2.0/channel/<channel id or "channel">", a form post.
    void startTask();
    // A timed message request: "<cloud service>/timer", a JSON post.
    void startSendMessage();
    // "Basic " and the one-line Base64 of "Application:<the bundle configuration's API_KEY>".
    static std::string createAuthorization();
    // The channel service's base URL: the configuration's "VUZUD_HOST", else https and the default host.
    static std::string channelBaseURL();

    const std::string& requestMethod() const { return mRequestMethod; }
    const std::string& postBody() const { return mPostBody; }
    const std::string& receivedData() const { return mReceivedData; }
    const std::shared_ptr<ApiBehavior>& behavior() const { return mBehavior; }

    void connectionDidReceiveResponse(pf::URLConnection&, const std::shared_ptr<pf::HTTPURLResponse>&) override;
    void connectionDidReceiveData(pf::URLConnection&, const std::string& data) override;
    void connectionDidFinishLoading(pf::URLConnection&) override;
    void connectionDidFailWithError(pf::URLConnection&, const std::shared_ptr<pf::Error>& error) override;

    MethodConnector(std::string method, std::string body, std::shared_ptr<MethodConnectorDelegate> delegate);

private:
    void start(pf::URLRequest request, const char* action);

    std::shared_ptr<ApiBehavior> mBehavior;
    std::shared_ptr<MethodConnectorDelegate> mResponseDelegate;
    std::string mRequestMethod;
    std::string mPostBody;
    std::string mReceivedData;
};

#pragma once

#include "sdk/cloud/push/MethodConnector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
}

// Receives each push service result: the request's method name and the result dictionary.
class NimbraPushDelegate {
public:
    virtual ~NimbraPushDelegate() = default;
    virtual void onMethod(const std::string& method, const std::shared_ptr<pf::Dictionary>& response) = 0;
};

// The process-wide push channel client: binds the device's push token to a channel, keeps the channel's identity in
// the configuration, sets and deletes tags, and decodes every reply for its delegate. Use it on one thread, whose
// run loop carries the requests.
class NimbraPushImpl : public MethodConnectorDelegate, public std::enable_shared_from_this<NimbraPushImpl> {
public:
    static constexpr const char* kNullResponseCode = "10002";

    static std::shared_ptr<NimbraPushImpl> sharedInstance();
    // Forgets the shared client, the pending bind and the remembered bind times (a fresh process, for tests).
    static void resetSharedInstance();

    static void setupChannel();
    static void registerDeviceToken(const std::string& tokenBytes);
    static void setAccessToken(const std::optional<std::string>& token);
    static void setDelegate(std::shared_ptr<NimbraPushDelegate> delegate);
    static std::optional<std::string> getChannelId();
    static std::optional<std::string> getUserId();
    static std::optional<std::string> getAppId();
    static void bindChannel();
    static void unbindChannel();
    static void setTags(const std::vector<std::string>& tags);
    static void delTags(const std::vector<std::string>& tags);

    std::string buildGeneralParams() const;
    std::string buildBindParams(const std::string& token) const;
    std::string buildUnbindParams() const;
    std::string buildSetTagsParams(const std::vector<std::string>& tags) const;
    std::string buildDelTagsParams(const std::vector<std::string>& tags) const;
    static std::string buildTagsParams(const std::vector<std::string>& tags);

    void onResponse(MethodConnector& connector, const std::string& data, int errorCode) override;
    // The result dictionary of a reply (see the table of cases); the "null response" one when it is not JSON.
    static std::shared_ptr<pf::Dictionary> resultFor(const std::string& method, const std::string& data, int errorCode);

    bool isNeedSendBind(const std::string& token);
    bool hasBindAndAvailable(const std::string& token) const;
    static bool bindTooOften();
    void returnBindFromCache();
    void returnBindByTooOften();

    const std::string& deviceToken() const { return mDeviceToken; }
    const std::shared_ptr<NimbraPushDelegate>& delegate() const { return mDelegate; }

    // Sends a request of the method on the caller's run loop (channel or timed message).
    void send(const std::string& method, const std::string& body, bool timedMessage);

private:
    void bind(const std::string& token);
    std::string buildMethodParams(const char* method, const std::vector<std::string>& tags) const;

    std::string mDeviceToken;
    std::shared_ptr<NimbraPushDelegate> mDelegate;
};

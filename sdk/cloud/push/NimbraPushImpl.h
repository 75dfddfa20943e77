#pragma once

#include "sdk/cloud/push/MethodConnector.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// Receives each push service result: the request's method name and the result dictionary.
class NimbraPushDelegate {
public:
    virtual ~NimbraPushDelegate() = default;
    virtual void onMethod(const std::string& method, const std::shared_ptr<pf::Dictionary>& response) = 0;
};

// The process-wide push channel client: binds the device's push token to a channel, keeps the channel's identity in
// the configuration, sets and deletes tags, and decodes every reply for its delegate. Use it on one thread, whose
// run loop carries the requests.
class NimbraPushMessage;
class NimbraPushMessageContent;
class NimbraQuery;
class NimbraTimeTrigger;

// Who a timed push message goes to: every device, one user (and perhaps one channel) or every device of a tag.
struct NimbraPushAddress {
    enum class Kind { AllDevices = 3, User = 1, Tag = 2 };
    Kind kind = Kind::AllDevices;
    std::optional<std::string> userId;
    std::optional<std::string> channelId;
    std::optional<std::string> tag;
};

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
    // A push notification the app received; the client takes nothing from it.
    static void handleNotification(const std::shared_ptr<pf::Dictionary>& userInfo);
    static void setTag(const std::string& tag);
    static void setTags(const std::vector<std::string>& tags);
    static void delTag(const std::string& tag);
    static void delTags(const std::vector<std::string>& tags);

    // Timed push messages through the cloud service's timer interface. A failing guard only logs.
    static void pushMessage(const std::shared_ptr<NimbraPushMessage>& message,
                            const std::shared_ptr<NimbraTimeTrigger>& trigger = nullptr);
    static void pushMessage(const std::optional<std::string>& userId, const std::optional<std::string>& channelId,
                            const std::shared_ptr<NimbraPushMessage>& message,
                            const std::shared_ptr<NimbraTimeTrigger>& trigger = nullptr);
    static void pushMessageToPerson(const std::optional<std::string>& userId,
                                    const std::shared_ptr<NimbraPushMessage>& message,
                                    const std::shared_ptr<NimbraTimeTrigger>& trigger = nullptr);
    static void pushMessageToTag(const std::optional<std::string>& tag,
                                 const std::shared_ptr<NimbraPushMessage>& message,
                                 const std::shared_ptr<NimbraTimeTrigger>& trigger = nullptr);
    static void listMessage(const std::shared_ptr<NimbraQuery>& query);
    static void fetchMessage(const std::optional<std::string>& timerId);
    static void replaceMessage(const std::optional<std::string>& timerId, const NimbraPushAddress& address,
                               const std::shared_ptr<NimbraTimeTrigger>& trigger,
                               const std::shared_ptr<NimbraPushMessage>& message);
    static void removeMessage(const std::optional<std::string>& timerId);

    static std::string createPushMessage(const NimbraPushMessage& message, const NimbraPushAddress& address,
                                         const std::shared_ptr<NimbraTimeTrigger>& trigger);
    static std::string createModifyMessage(const std::string& timerId, const NimbraPushAddress& address,
                                           const std::shared_ptr<NimbraTimeTrigger>& trigger,
                                           const std::shared_ptr<NimbraPushMessage>& message);
    static std::string createListMessage(const NimbraQuery& query);
    static std::string createFetchMessage(const std::string& timerId);
    static std::string createRemoveMessage(const std::string& timerId);
    static std::shared_ptr<pf::MutableDictionary>
    buildPushMessageParams(const std::shared_ptr<NimbraPushMessage>& message, const NimbraPushAddress& address);
    static std::string buildPushMessageContentParams(const std::shared_ptr<NimbraPushMessageContent>& content);

    // An empty list only logs.
    void _setTags(const std::vector<std::string>& tags);
    void _delTags(const std::vector<std::string>& tags);
    void _handleNotification(const std::shared_ptr<pf::Dictionary>& userInfo);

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

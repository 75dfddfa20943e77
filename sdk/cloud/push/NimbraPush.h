/*
 * Declares the callback-style front of the push service: callers start an operation with a result
 * block and a failure block, and the module, as a NimbraPushDelegate, is handed the decoded reply
 * in onMethod. The channel work itself belongs to the shared NimbraPushImpl, which the static
 * operations expose to callers without a module instance. Timed messages come back as
 * NimbraPushTimerMessage objects, which add the schedule and the addressing to an ordinary
 * message.
 */
#pragma once

#include "sdk/cloud/core/IModule.h"
#include "sdk/cloud/push/NimbraPushImpl.h"
#include "sdk/cloud/push/NimbraPushMessage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A timed push message as the service lists or describes it.
class NimbraPushTimerMessage : public NimbraPushMessage {
public:
    // Created with the message, so a reader finds a trigger object even before any schedule has
    // been filled in. The optional fields below start absent instead.
    std::shared_ptr<NimbraTimeTrigger> trigger = std::make_shared<NimbraTimeTrigger>();
    std::optional<std::string> timerId;
    std::optional<std::string> tag;
    std::optional<std::string> uid;
    std::optional<std::string> channelId;
};

// The push module: channel binding, tags and timed push messages, each answered through one result block or the
// shared failure block. Use it on one thread; its replies arrive on that thread's run loop.
class NimbraPush : public NimbraModule, public NimbraPushDelegate, public std::enable_shared_from_this<NimbraPush> {
public:
    using Failure = std::function<void(const std::string& method, int code, const std::string& message)>;
    using BindResult =
        std::function<void(const std::string& appId, const std::string& userId, const std::string& channelId)>;
    using UnbindResult = std::function<void()>;
    using TagResult = std::function<void(long successCount, const std::vector<std::string>& tags)>;
    using SendResult = std::function<void(const std::string& value)>;
    using ListResult = std::function<void(const std::vector<std::shared_ptr<NimbraPushTimerMessage>>& messages)>;
    using FetchResult = std::function<void(const std::shared_ptr<NimbraPushTimerMessage>& message)>;

    static constexpr const char* kParameterError = "parameter error";

    static std::shared_ptr<NimbraPush> newInstanceWithApiKey(const std::optional<std::string>& apiKey);
    // Registers the module class under "NimbraPush" for the entry's getters.
    static void registerModuleClass();
    // Forgets the shared module (tests).
    static void resetSharedInstance();

    // The channel client's own operations, for callers that hold only the module.
    static void setupChannel();
    // Expects the raw token bytes. The client turns them into hex text itself, so a token that is
    // already hex would be encoded twice.
    static void registerDeviceToken(const std::string& tokenBytes);
    static void setAccessToken(const std::optional<std::string>& token);
    static void handleNotification(const std::shared_ptr<pf::Dictionary>& userInfo);
    static std::optional<std::string> getChannelId();
    static std::optional<std::string> getUserId();
    static std::optional<std::string> getAppId();

    // Changes only this object's copy. Channel requests read their key from the configuration
    // entry API_KEY in NimbraPushImpl::buildGeneralParams.
    void setApiKey(const std::optional<std::string>& apiKey) { mApiKey = apiKey; }

    void bindChannel(BindResult onResult, Failure onFailure);
    void unbindChannel(UnbindResult onResult, Failure onFailure);
    void setTag(const std::optional<std::string>& tag, TagResult onResult, Failure onFailure);
    // The client sends nothing and calls no delegate for an empty list, so no reply can ever
    // answer such a call; delTags is alike.
    void setTags(const std::vector<std::string>& tags, TagResult onResult, Failure onFailure);
    void delTag(const std::optional<std::string>& tag, TagResult onResult, Failure onFailure);
    void delTags(const std::vector<std::string>& tags, TagResult onResult, Failure onFailure);
    // To every device; with a trigger both must be given.
    void pushMessage(const std::shared_ptr<NimbraPushMessage>& message, SendResult onResult, Failure onFailure);
    void pushMessage(const std::shared_ptr<NimbraPushMessage>& message,
                     const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult, Failure onFailure);
    void pushMessageToChannel(const std::optional<std::string>& userId, const std::optional<std::string>& channelId,
                              const std::shared_ptr<NimbraPushMessage>& message,
                              const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult,
                              Failure onFailure);
    void pushMessageToPerson(const std::optional<std::string>& userId,
                             const std::shared_ptr<NimbraPushMessage>& message,
                             const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult, Failure onFailure);
    void pushMessageToTag(const std::optional<std::string>& tag, const std::shared_ptr<NimbraPushMessage>& message,
                          const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult, Failure onFailure);
    void listMessage(const std::shared_ptr<NimbraQuery>& query, ListResult onResult, Failure onFailure);
    void fetchMessage(const std::optional<std::string>& timerId, FetchResult onResult, Failure onFailure);
    // A default-constructed address has the kind AllDevices, so set the kind as well as the ids
    // when the message is meant for one user or a tag.
    void replaceMessage(const std::optional<std::string>& timerId, const NimbraPushAddress& address,
                        const std::shared_ptr<NimbraTimeTrigger>& trigger,
                        const std::shared_ptr<NimbraPushMessage>& message, SendResult onResult, Failure onFailure);
    void removeMessage(const std::optional<std::string>& timerId, SendResult onResult, Failure onFailure);

    // The method is the name given to NimbraPushImpl::send, such as "set_tag", not the "settags"
    // written in the request body. Success is the text "0" under error_code; other values come
    // with an error_msg when the reply has one.
    void onMethod(const std::string& method, const std::shared_ptr<pf::Dictionary>& response) override;
    // The client passes list_msg and fetch_msg payloads on undecoded under response_params, so
    // typed messages have to be built on this side.
    static std::shared_ptr<NimbraPushTimerMessage> parseMessage(const std::shared_ptr<pf::Dictionary>& dictionary);
    static std::shared_ptr<NimbraPushMessageContent>
    parseMessageContent(const std::shared_ptr<pf::Dictionary>& content);

    // These read this object's members, while the client's getters of similar name read the stored
    // configuration, so the two can differ.
    const std::optional<std::string>& appId() const { return mAppId; }
    const std::optional<std::string>& channelId() const { return mChannelId; }
    const std::optional<std::string>& userId() const { return mUserId; }

private:
    bool refuse(bool refused, const char* method, const std::string& message, const Failure& onFailure) const;

    std::optional<std::string> mApiKey;
    std::optional<std::string> mAppId, mChannelId, mUserId;
    // There is one slot for each block type, not one for each call. Operations with the same
    // result type, such as setTags and delTags, or push, replace and remove, have a single slot
    // between them, and all operations have one failure slot.
    BindResult mBindResult;
    UnbindResult mUnbindResult;
    TagResult mTagOperation;
    SendResult mSendMessageReslt;
    ListResult mListMessageReslt;
    FetchResult mFetchMessageReslt;
    Failure mfailure;
};

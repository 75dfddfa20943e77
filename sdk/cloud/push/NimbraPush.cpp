/*
 * Puts a callback interface over NimbraPushImpl. Each operation checks its arguments, stores the
 * caller's callbacks in members and forwards the call; onMethod() later receives the reply, picks
 * the stored callback by method name and converts the dictionary into typed values. The callbacks
 * belong to the single shared instance, one slot per kind of result and one for failures, so a
 * later call of the same kind replaces the earlier one's callbacks. Arguments that fail a check
 * are reported at once and are not forwarded.
 */
#include "sdk/cloud/push/NimbraPush.h"

#include "codecs/json/JSONCodec.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Utf16.h"
#include "sdk/cloud/core/NimbraLog.h"
#include "sdk/cloud/core/NimbraValues.h"

#include <mutex>

namespace {
// Guards only the creation and release of gShared; the callback slots of the instance are not
// covered by it.
std::mutex gMutex;
std::shared_ptr<NimbraPush> gShared;

// Lets the class registry reach the push module by name. Despite the method's name it returns the
// shared instance, not a fresh object per call.
class NimbraPushClass : public IModule {
public:
    std::shared_ptr<NimbraModule> newInstanceWithApiKey(const std::optional<std::string>& apiKey) override {
        return NimbraPush::newInstanceWithApiKey(apiKey);
    }
};

// Absent and empty text count as the same missing argument.
bool empty(const std::optional<std::string>& text) {
    return !text || text->empty();
}
// Counts UTF-16 units, not bytes: an accented letter stored as two UTF-8 bytes counts 1, and an
// emoji stored as four counts 2. The limits below are in these units.
std::size_t length(const std::optional<std::string>& text) {
    return text ? pf::utf16Length(*text) : 0;
}

} // namespace

// Only the call that creates the instance sets the key; a different key passed later is ignored
// until resetSharedInstance().
std::shared_ptr<NimbraPush> NimbraPush::newInstanceWithApiKey(const std::optional<std::string>& apiKey) {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<NimbraPush>();
        gShared->mApiKey = apiKey;
        // Runs with gMutex held, and that mutex is not recursive, so setDelegate() must not call
        // back into newInstanceWithApiKey() or resetSharedInstance().
        NimbraPushImpl::setDelegate(gShared);
    }
    return gShared;
}

void NimbraPush::registerModuleClass() {
    pf::ClassRegistry::registerClass("NimbraPush", std::make_shared<NimbraPushClass>());
}

// Drops only this file's reference; holders of the old pointer keep a working object. The next
// newInstanceWithApiKey() builds another instance, takes its key and installs it as the delegate.
void NimbraPush::resetSharedInstance() {
    std::lock_guard lock(gMutex);
    gShared.reset();
}

void NimbraPush::setupChannel() {
    NimbraPushImpl::setupChannel();
}

void NimbraPush::registerDeviceToken(const std::string& tokenBytes) {
    NimbraPushImpl::registerDeviceToken(tokenBytes);
}

void NimbraPush::setAccessToken(const std::optional<std::string>& token) {
    NimbraPushImpl::setAccessToken(token);
}

void NimbraPush::handleNotification(const std::shared_ptr<pf::Dictionary>& userInfo) {
    NimbraPushImpl::handleNotification(userInfo);
}

// Asks NimbraPushImpl, not the mChannelId that onMethod() stores after a bind; the user and
// application ids below work the same way.
std::optional<std::string> NimbraPush::getChannelId() {
    return NimbraPushImpl::getChannelId();
}

std::optional<std::string> NimbraPush::getUserId() {
    return NimbraPushImpl::getUserId();
}

std::optional<std::string> NimbraPush::getAppId() {
    return NimbraPushImpl::getAppId();
}

// Returns the condition itself, so the caller stops even when there is no failure callback to
// tell. The callback runs before the operation returns. Callers must use this before moving
// onFailure into its slot, because a moved-from function could no longer report.
bool NimbraPush::refuse(bool refused, const char* method, const std::string& message, const Failure& onFailure) const {
    if (refused && onFailure) {
        onFailure(method, -1, message);
    }
    return refused;
}

void NimbraPush::bindChannel(BindResult onResult, Failure onFailure) {
    // Callbacks are stored before forwarding, so a reply delivered during the call already finds
    // them.
    mBindResult = std::move(onResult);
    // This slot is shared by the operations of the class: a failure reply to an earlier pending
    // call goes to the callback of the latest one. The method name passed to it tells which
    // operation failed.
    mfailure = std::move(onFailure);
    NimbraPushImpl::bindChannel();
}

void NimbraPush::unbindChannel(UnbindResult onResult, Failure onFailure) {
    mUnbindResult = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::unbindChannel();
}

// The check comes before the slots are touched, so a refused call leaves the callbacks of a
// pending one in place. It also makes the dereference of tag below valid.
void NimbraPush::setTag(const std::optional<std::string>& tag, TagResult onResult, Failure onFailure) {
    if (refuse(empty(tag), "set_tag", kParameterError, onFailure)) {
        return;
    }
    mTagOperation = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::setTag(*tag);
}

// Only an empty list is refused; the individual tags are not examined.
void NimbraPush::setTags(const std::vector<std::string>& tags, TagResult onResult, Failure onFailure) {
    if (refuse(tags.empty(), "set_tags", kParameterError, onFailure)) {
        return;
    }
    mTagOperation = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::setTags(tags);
}

// Setting and deleting tags share mTagOperation, so a delete issued while a set is pending takes
// over its result callback.
void NimbraPush::delTag(const std::optional<std::string>& tag, TagResult onResult, Failure onFailure) {
    if (refuse(empty(tag), "del_tag", kParameterError, onFailure)) {
        return;
    }
    mTagOperation = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::delTag(*tag);
}

void NimbraPush::delTags(const std::vector<std::string>& tags, TagResult onResult, Failure onFailure) {
    if (refuse(tags.empty(), "del_tags", kParameterError, onFailure)) {
        return;
    }
    mTagOperation = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::delTags(tags);
}

void NimbraPush::pushMessage(const std::shared_ptr<NimbraPushMessage>& message, SendResult onResult,
                             Failure onFailure) {
    if (refuse(!message, "push_msg", kParameterError, onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::pushMessage(message);
}

// Here a trigger is required as well. The addressed variants below check only the address and pass
// message and trigger on as given, null included.
void NimbraPush::pushMessage(const std::shared_ptr<NimbraPushMessage>& message,
                             const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult,
                             Failure onFailure) {
    if (refuse(!message || !trigger, "push_msg", kParameterError, onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::pushMessage(message, trigger);
}

void NimbraPush::pushMessageToChannel(const std::optional<std::string>& userId,
                                      const std::optional<std::string>& channelId,
                                      const std::shared_ptr<NimbraPushMessage>& message,
                                      const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult,
                                      Failure onFailure) {
    // The limit applies to the sum of both ids: 200 and 56 units make 256 and pass, 200 and 57 are
    // refused. The short-circuit keeps a missing id from being reported a second time by the
    // length test.
    if (refuse(empty(userId) || empty(channelId), "push_msg", kParameterError, onFailure) ||
        refuse(length(userId) + length(channelId) > 256, "push_msg", "user ID and channel ID name longer than 256",
               onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::pushMessage(userId, channelId, message, trigger);
}

void NimbraPush::pushMessageToPerson(const std::optional<std::string>& userId,
                                     const std::shared_ptr<NimbraPushMessage>& message,
                                     const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult,
                                     Failure onFailure) {
    // Without a channel id the whole allowance of 256 units belongs to the user id.
    if (refuse(empty(userId), "push_msg", kParameterError, onFailure) ||
        refuse(length(userId) > 256, "push_msg", "user ID name longer than 256", onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::pushMessageToPerson(userId, message, trigger);
}

void NimbraPush::pushMessageToTag(const std::optional<std::string>& tag,
                                  const std::shared_ptr<NimbraPushMessage>& message,
                                  const std::shared_ptr<NimbraTimeTrigger>& trigger, SendResult onResult,
                                  Failure onFailure) {
    // A tag of exactly 128 units passes; 129 are refused.
    if (refuse(empty(tag), "push_msg", kParameterError, onFailure) ||
        refuse(length(tag) > 128, "push_msg", trigger ? "tag length longer than 128 " : "tag length longer than 128",
               onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::pushMessageToTag(tag, message, trigger);
}

void NimbraPush::listMessage(const std::shared_ptr<NimbraQuery>& query, ListResult onResult, Failure onFailure) {
    if (refuse(!query, "list_msg", kParameterError, onFailure)) {
        return;
    }
    mListMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::listMessage(query);
}

void NimbraPush::fetchMessage(const std::optional<std::string>& timerId, FetchResult onResult, Failure onFailure) {
    if (refuse(empty(timerId), "fetch_msg", kParameterError, onFailure)) {
        return;
    }
    mFetchMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::fetchMessage(timerId);
}

void NimbraPush::replaceMessage(const std::optional<std::string>& timerId, const NimbraPushAddress& address,
                                const std::shared_ptr<NimbraTimeTrigger>& trigger,
                                const std::shared_ptr<NimbraPushMessage>& message, SendResult onResult,
                                Failure onFailure) {
    // A replacement must change something: a timer id alone is refused, while a timer id with just
    // a tag passes. Address fields are tested for presence, not for content.
    bool anyOther = trigger || message || address.userId || address.channelId || address.tag;
    if (refuse(empty(timerId) || !anyOther, "replace_msg", kParameterError, onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::replaceMessage(timerId, address, trigger, message);
}

// Uses the same result slot as pushing and replacing, so a removal takes over the callback of a
// push still pending.
void NimbraPush::removeMessage(const std::optional<std::string>& timerId, SendResult onResult, Failure onFailure) {
    if (refuse(empty(timerId), "remove_msg", kParameterError, onFailure)) {
        return;
    }
    mSendMessageReslt = std::move(onResult);
    mfailure = std::move(onFailure);
    NimbraPushImpl::removeMessage(timerId);
}

// Return path of the forwarded operations. A non-zero error code goes to the failure callback
// alone; otherwise the method name selects the branch, and an unknown name is ignored. Slots are
// not cleared after use, so a callback and whatever it captures stay held until a later call of
// that kind replaces it.
void NimbraPush::onMethod(const std::string& method, const std::shared_ptr<pf::Dictionary>& response) {
    NIMBRA_LOG("On method:" + method);
    // An empty dictionary stands in for a null response, so the lookups below need no null test.
    auto data = response ? response : pf::dict();
    NIMBRA_LOG("data:" + nimbra::redacted(data->description()));
    int code = data->intForKey("error_code");
    if (code != 0) {
        if (mfailure) {
            mfailure(method, code, data->textForKey("error_msg"));
        }
        return;
    }
    auto params = data->dictionaryForKey("response_params");
    if (method == "bind") {
        // The ids are read from the top level of the reply, not from "response_params", and stored
        // before the callback runs. The callback takes them as application, user, channel, a
        // different order from the one used here.
        mAppId = nimbra::optionalText(*data, "app_id");
        mChannelId = nimbra::optionalText(*data, "channel_id");
        mUserId = nimbra::optionalText(*data, "user_id");
        if (mBindResult) {
            mBindResult(mAppId.value_or(""), mUserId.value_or(""), mChannelId.value_or(""));
        }
    } else if (method == "unbind") {
        if (mUnbindResult) {
            mUnbindResult();
        }
    } else if (method == "set_tag" || method == "del_tag") {
        // The callback receives the reported success count and the tags whose result is non-zero.
        // With success_amount 1 and results a = 0, b = 1 it gets 1 and a list holding only b.
        long count = params ? params->intForKey("success_amount") : 0;
        std::vector<std::string> tags;
        auto details = params ? params->arrayForKey("details") : nullptr;
        for (const auto& item : details ? details->allObjects() : std::vector<pf::Id>{}) {
            auto entry = pf::as<pf::Dictionary>(item);
            if (entry && entry->intForKey("result") != 0) {
                tags.push_back(entry->textForKey("tag"));
            }
        }
        if (mTagOperation) {
            mTagOperation(count, tags);
        }
    } else if (method == "push_msg") {
        if (mSendMessageReslt) {
            mSendMessageReslt(data->textForKey("timer_id"));
        }
    } else if (method == "list_msg") {
        std::vector<std::shared_ptr<NimbraPushTimerMessage>> messages;
        long count = params ? params->intForKey("count") : 0;
        auto timers = params ? params->arrayForKey("timers") : nullptr;
        // Both the announced count and the real array size bound the loop: count 5 with 3 timers
        // gives 3 messages, count 2 with 3 timers gives 2. An entry that is not a dictionary
        // becomes a blank message, so positions still match the reply.
        for (long i = 0; timers && i < count && static_cast<std::size_t>(i) < timers->count(); ++i) {
            messages.push_back(
                parseMessage(pf::as<pf::Dictionary>(timers->objectAtIndex(static_cast<std::size_t>(i)))));
        }
        if (mListMessageReslt) {
            mListMessageReslt(messages);
        }
    } else if (method == "fetch_msg") {
        if (mFetchMessageReslt) {
            // Missing parameters produce a blank message here, not a null pointer.
            mFetchMessageReslt(parseMessage(params));
        }
    } else if (method == "modify_msg" || method == "remove_msg") {
        if (mSendMessageReslt) {
            // A fixed word is passed because this slot takes a string; for a push the same
            // argument carries the timer id.
            mSendMessageReslt("success");
        }
    }
}

// Never returns null; absent parts leave the corresponding fields at their defaults. The trigger
// is written without a test, so a new NimbraPushTimerMessage must already own one.
std::shared_ptr<NimbraPushTimerMessage> NimbraPush::parseMessage(const std::shared_ptr<pf::Dictionary>& d) {
    auto message = std::make_shared<NimbraPushTimerMessage>();
    if (!d) {
        return message;
    }
    message->trigger->triggerCrontab = nimbra::optionalText(*d, "crontab");
    long long time = d->longLongForKey("time");
    // The service counts seconds from 1970, the trigger from the reference date in 2001, 978307200
    // seconds later: 978307260 becomes 60. A time that is not positive leaves triggerDate
    // untouched, so it does not turn into a date before the reference.
    if (time > 0) {
        message->trigger->triggerDate = static_cast<double>(time) - pf::kTimeIntervalBetween1970AndReferenceDate;
    }
    message->timerId = nimbra::optionalText(*d, "timer_id");
    auto p = d->dictionaryForKey("params");
    if (!p) {
        return message;
    }
    message->uid = nimbra::optionalText(*p, "user_id");
    message->channelId = nimbra::optionalText(*p, "channel_id");
    message->tag = nimbra::optionalText(*p, "tag");
    message->setMsgKeys(nimbra::optionalText(*p, "msg_keys"));
    message->setDeployStatus(p->intForKey("deploy_status"));
    // A non-zero type means "messages" is a string that itself contains JSON and needs a second
    // decoding; if that fails, the content is set to null. Type 0 keeps the string as plain text.
    if (p->intForKey("message_type") != 0) {
        auto text = nimbra::optionalText(*p, "messages");
        auto parsed =
            text ? pf::as<pf::Dictionary>(JSONCodecDeserializing::objectFromJSONString(*pf::str(*text))) : nullptr;
        message->setMessageContent(parseMessageContent(parsed));
    } else {
        message->setMessageString(nimbra::optionalText(*p, "messages"));
    }
    return message;
}

// Null in gives null out; otherwise each section is optional, and a missing one leaves its member
// as the constructor set it.
std::shared_ptr<NimbraPushMessageContent> NimbraPush::parseMessageContent(const std::shared_ptr<pf::Dictionary>& c) {
    if (!c) {
        return nullptr;
    }
    auto content = std::make_shared<NimbraPushMessageContent>();
    if (auto custom = c->dictionaryForKey("custom_content")) {
        // The mutable copy gives the content its own top-level dictionary, so adding or replacing
        // keys there does not alter the parsed reply.
        content->custom_content = pf::as<pf::MutableDictionary>(custom->mutableCopy());
    }
    if (auto android = c->dictionaryForKey("android")) {
        auto params = std::make_shared<NimbraAndroidPuShMessageParams>();
        params->notificationBuilderId = android->intForKey("notification_builder_id");
        params->openType = android->intForKey("open_type");
        params->netSupport = android->intForKey("net_support");
        params->userConfirm = android->intForKey("user_confirm");
        // The reply carries the style as one integer, so the style object must exist before
        // setNotificationStyle() can take it.
        params->notificationBasicStyle = std::make_shared<NimbraPushNotificationStyle>();
        params->notificationBasicStyle->setNotificationStyle(android->intForKey("notification_basic_style"));
        params->url = nimbra::optionalText(*android, "url");
        params->pkgContent = nimbra::optionalText(*android, "package_content");
        params->pkgName = nimbra::optionalText(*android, "package_name");
        params->pkgVersion = nimbra::optionalText(*android, "package_version");
        content->androidParams = params;
    }
    if (auto aps = c->dictionaryForKey("aps")) {
        auto ios = std::make_shared<NimbraiOSPuShMessageParams>();
        ios->alert = nimbra::optionalText(*aps, "alert");
        ios->sound = nimbra::optionalText(*aps, "sound");
        ios->badge = aps->intForKey("badge");
        content->iOSParams = ios;
    }
    // Title and description sit beside the platform sections, not inside them, and are read even
    // when both sections are missing.
    content->title = nimbra::optionalText(*c, "title");
    content->description = nimbra::optionalText(*c, "description");
    return content;
}

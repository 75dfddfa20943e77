// The timed push messages of the push client: bodies for the cloud service's timer interface.
#include "codecs/json/JSONCodec.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Literals.h"
#include "sdk/cloud/data/NimbraQuery.h"
#include "sdk/cloud/push/NimbraPushImpl.h"
#include "sdk/cloud/push/NimbraPushMessage.h"
#include "sdk/cloud/push/NimbraPushUtility.h"

#include <cmath>

namespace {
// When the codec returns no data, the result is an empty string, so callers get a body in either
// case.
std::string json(const pf::Dictionary& object) {
    auto data = JSONCodecSerializing::JSONData(object);
    return data ? std::string(data->view()) : std::string();
}

// A missing value leaves the key out altogether, while a present but empty string is still written
// as an empty text.
void putText(pf::MutableDictionary& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object.setObject(pf::str(*value), key);
    }
}

// The number goes out as decimal text, so 2 becomes the JSON string "2" and not a JSON number.
void putNumberText(pf::MutableDictionary& object, const char* key, long value) {
    object.setObject(pf::str(std::to_string(value)), key);
}

// Adds the schedule to a request body. A date becomes "time" and a crontab line becomes "crontab";
// both can appear together. A trigger that holds neither gives the "time" text "1" when
// everyDevice is set, and otherwise adds no key. A null trigger adds nothing at all, even with
// everyDevice.
void putTrigger(pf::MutableDictionary& body, const std::shared_ptr<NimbraTimeTrigger>& trigger, bool everyDevice) {
    if (!trigger) {
        return;
    }
    if (trigger->triggerDate) {
        // The date counts from the reference date, so the interval back to 1970 is added to get
        // Unix seconds. floor also rounds sums before 1970 downward: -0.5 becomes -1, where the
        // cast alone would give 0.
        long seconds =
            static_cast<long>(std::floor(*trigger->triggerDate + pf::kTimeIntervalBetween1970AndReferenceDate));
        body.setObject(pf::str(std::to_string(seconds)), "time");
    }
    putText(body, "crontab", trigger->triggerCrontab);
    if (everyDevice && !trigger->triggerDate && !trigger->triggerCrontab) {
        body.setObject(pf::str("1"), "time");
    }
}

bool empty(const std::optional<std::string>& text) {
    return NimbraPushUtility::isEmptyString(text);
}

// Sending goes through the shared instance, not through the object whose method built the body.
void sendTimed(const char* method, const std::string& body) {
    NimbraPushImpl::sharedInstance()->send(method, body, true);
}
} // namespace

// Builds the notification as JSON text, because the request carries it as a string inside its own
// JSON. Title, description and the Android keys sit side by side at the top level, the iOS keys
// are nested under "aps", and the application's own keys under "custom_content". Null content
// gives an empty object.
std::string NimbraPushImpl::buildPushMessageContentParams(const std::shared_ptr<NimbraPushMessageContent>& content) {
    auto object = pf::MutableDictionary::create();
    if (content) {
        // The description depends on the title: content that has a description but no title sends
        // neither.
        if (content->title) {
            putText(*object, "title", content->title);
            putText(*object, "description", content->description);
        }
        if (const auto& android = content->androidParams) {
            // A negative id leaves the key out. The default 0 is written, and it also brings in
            // the basic style below.
            if (android->notificationBuilderId >= 0) {
                putNumberText(*object, "notification_builder_id", android->notificationBuilderId);
            }
            // Only builder id 0 carries a basic style. When none is set, a fresh style object
            // stands in with its three flags on, so the value sent is 4 + 2 + 1 = "7".
            if (android->notificationBuilderId == 0) {
                auto style = android->notificationBasicStyle ? android->notificationBasicStyle
                                                             : std::make_shared<NimbraPushNotificationStyle>();
                putNumberText(*object, "notification_basic_style", style->getNotificationStyle());
            }
            if (android->openType > 0) {
                putNumberText(*object, "open_type", android->openType);
            }
            // The open type selects which fields go along: 1 takes the url with its two numbers, 2
            // takes the three package texts. For other values these fields are dropped even when
            // they are set.
            if (android->openType == 1) {
                // Both numbers default to 0, which is sent; a negative value is the way to leave
                // one out.
                if (android->netSupport >= 0) {
                    putNumberText(*object, "net_support", android->netSupport);
                }
                if (android->userConfirm >= 0) {
                    putNumberText(*object, "userConfirm", android->userConfirm);
                }
                putText(*object, "url", android->url);
            } else if (android->openType == 2) {
                putText(*object, "pkg_content", android->pkgContent);
                putText(*object, "pkg_name", android->pkgName);
                putText(*object, "pkg_version", android->pkgVersion);
            }
        }
        if (const auto& ios = content->iOSParams) {
            auto aps = pf::MutableDictionary::create();
            // The badge defaults to 0, so iOS parameters send "0" unless the badge is set to
            // another value; a negative one leaves the key out.
            if (ios->badge >= 0) {
                putNumberText(*aps, "badge", ios->badge);
            }
            putText(*aps, "alert", ios->alert);
            putText(*aps, "sound", ios->sound);
            object->setObject(aps, "aps");
        }
        if (content->custom_content && content->custom_content->count() > 0) {
            object->setObject(content->custom_content->copy(), "custom_content");
        }
    }
    return json(*object);
}

// Builds the "params" object shared by the create and modify bodies. It stays a dictionary, since
// the callers nest it in their own body before serializing the whole. The message may be null: the
// result then has message type 1, deploy status 0 and the JSON of empty content.
std::shared_ptr<pf::MutableDictionary>
NimbraPushImpl::buildPushMessageParams(const std::shared_ptr<NimbraPushMessage>& message,
                                       const NimbraPushAddress& address) {
    auto params = pf::MutableDictionary::create();
    params->setObject(pf::str("push_msg"), "method");
    // A User address writes each of its two ids that is present and a Tag address writes the tag;
    // for another kind only the push type below tells who is meant.
    if (address.kind == NimbraPushAddress::Kind::User) {
        putText(*params, "user_id", address.userId);
        putText(*params, "channel_id", address.channelId);
    } else if (address.kind == NimbraPushAddress::Kind::Tag) {
        putText(*params, "tag", address.tag);
    }
    // These are local wall-clock seconds with the time zone's offset added, written as text. The
    // trigger's "time" has no such offset.
    params->setObject(pf::str(std::to_string(NimbraPushUtility::getCurrentSenconds())), "timestamp");
    // The enumerator's numeric value goes into the request, so reordering or renumbering Kind
    // changes what is sent.
    params->setObject(pf::num(static_cast<int>(address.kind)), "push_type");
    putText(*params, "msg_keys", message ? message->msgKeys() : std::nullopt);
    params->setObject(pf::num(message ? message->deployStatus() : 0), "deploy_status");
    // A true isNotification() means a plain message here: type 0 with the stored string as it is.
    // A newly made message has the flag set, so it goes out as plain, and without a string it has
    // no "messages" key.
    if (message && message->isNotification()) {
        params->setObject(pf::num(0), "message_type");
        putText(*params, "messages", message->messageString());
    } else {
        params->setObject(pf::num(1), "message_type");
        params->setObject(pf::str(buildPushMessageContentParams(message ? message->messageContent() : nullptr)),
                          "messages");
    }
    return params;
}

// Only an address for all devices passes true to putTrigger and so can get the "1" in place of a
// time. The message is copied because buildPushMessageParams takes a shared pointer; the copy
// still shares the same content object.
std::string NimbraPushImpl::createPushMessage(const NimbraPushMessage& message, const NimbraPushAddress& address,
                                              const std::shared_ptr<NimbraTimeTrigger>& trigger) {
    auto body = pf::MutableDictionary::create();
    body->setObject(pf::str("create"), "method");
    body->setObject(pf::str("push"), "type");
    putTrigger(*body, trigger, address.kind == NimbraPushAddress::Kind::AllDevices);
    body->setObject(buildPushMessageParams(std::make_shared<NimbraPushMessage>(message), address), "params");
    return json(*body);
}

std::string NimbraPushImpl::createModifyMessage(const std::string& timerId, const NimbraPushAddress& address,
                                                const std::shared_ptr<NimbraTimeTrigger>& trigger,
                                                const std::shared_ptr<NimbraPushMessage>& message) {
    auto body = pf::MutableDictionary::create();
    body->setObject(pf::str("modify"), "method");
    body->setObject(pf::str("push"), "type");
    body->setObject(pf::str(timerId), "timer_id");
    // Passing false keeps the "1" out for every kind of address, so a modify request with an empty
    // trigger carries no schedule keys.
    putTrigger(*body, trigger, false);
    body->setObject(buildPushMessageParams(message, address), "params");
    return json(*body);
}

// The criteria are sent as "params" only when the query yields a dictionary with at least one
// entry; otherwise the key is left out and the list request has no conditions.
std::string NimbraPushImpl::createListMessage(const NimbraQuery& query) {
    auto body = pf::MutableDictionary::create();
    body->setObject(pf::str("list"), "method");
    body->setObject(pf::str("push"), "type");
    if (auto criteria = pf::as<pf::Dictionary>(query.getQuery()); criteria && criteria->count() > 0) {
        body->setObject(criteria, "params");
    }
    return json(*body);
}

// The body's method is "describe", while fetchMessage hands "fetch_msg" to send; the two names are
// separate and both are needed.
std::string NimbraPushImpl::createFetchMessage(const std::string& timerId) {
    return json(
        *pf::dict({{"method", pf::str("describe")}, {"type", pf::str("push")}, {"timer_id", pf::str(timerId)}}));
}

std::string NimbraPushImpl::createRemoveMessage(const std::string& timerId) {
    return json(*pf::dict({{"method", pf::str("remove")}, {"type", pf::str("push")}, {"timer_id", pf::str(timerId)}}));
}

// Without a message nothing is sent, and the reason is written only when the debug switch is on.
// The same holds for the checks in the methods below.
void NimbraPushImpl::pushMessage(const std::shared_ptr<NimbraPushMessage>& message,
                                 const std::shared_ptr<NimbraTimeTrigger>& trigger) {
    if (!message) {
        NimbraPushUtility::log("message is empty");
        return;
    }
    sendTimed("push_msg", createPushMessage(*message, {}, trigger));
}

// Either id may be missing. The address kind stays User, and putText leaves out the key of the
// missing id.
void NimbraPushImpl::pushMessage(const std::optional<std::string>& userId, const std::optional<std::string>& channelId,
                                 const std::shared_ptr<NimbraPushMessage>& message,
                                 const std::shared_ptr<NimbraTimeTrigger>& trigger) {
    if (!message) {
        NimbraPushUtility::log("message is empty");
        return;
    }
    NimbraPushAddress address{NimbraPushAddress::Kind::User, userId, channelId, std::nullopt};
    sendTimed("push_msg", createPushMessage(*message, address, trigger));
}

// Uses the overload above without a channel id, so the check for a null message happens there.
void NimbraPushImpl::pushMessageToPerson(const std::optional<std::string>& userId,
                                         const std::shared_ptr<NimbraPushMessage>& message,
                                         const std::shared_ptr<NimbraTimeTrigger>& trigger) {
    pushMessage(userId, std::nullopt, message, trigger);
}

void NimbraPushImpl::pushMessageToTag(const std::optional<std::string>& tag,
                                      const std::shared_ptr<NimbraPushMessage>& message,
                                      const std::shared_ptr<NimbraTimeTrigger>& trigger) {
    if (!message) {
        NimbraPushUtility::log("message is empty");
        return;
    }
    NimbraPushAddress address{NimbraPushAddress::Kind::Tag, std::nullopt, std::nullopt, tag};
    sendTimed("push_msg", createPushMessage(*message, address, trigger));
}

// A query without criteria is accepted and sent; only a null query is refused.
void NimbraPushImpl::listMessage(const std::shared_ptr<NimbraQuery>& query) {
    if (!query) {
        NimbraPushUtility::log("query is empty");
        return;
    }
    sendTimed("list_msg", createListMessage(*query));
}

// The check covers both a missing and a zero-length id, so the dereference below always has a
// value.
void NimbraPushImpl::fetchMessage(const std::optional<std::string>& timerId) {
    if (empty(timerId)) {
        NimbraPushUtility::log("query is empty");
        return;
    }
    sendTimed("fetch_msg", createFetchMessage(*timerId));
}

// Needs the timer id and at least one thing to change: a trigger, a message, or a non-empty user
// id, channel id or tag. The address kind alone does not count, so a timer id with an address that
// has only its kind set is refused. A trigger object counts even when it holds neither a date nor
// a crontab line.
void NimbraPushImpl::replaceMessage(const std::optional<std::string>& timerId, const NimbraPushAddress& address,
                                    const std::shared_ptr<NimbraTimeTrigger>& trigger,
                                    const std::shared_ptr<NimbraPushMessage>& message) {
    bool anyOther = trigger || message || !empty(address.userId) || !empty(address.channelId) || !empty(address.tag);
    if (empty(timerId) || !anyOther) {
        NimbraPushUtility::log("parameter is empty");
        return;
    }
    sendTimed("modify_msg", createModifyMessage(*timerId, address, trigger, message));
}

void NimbraPushImpl::removeMessage(const std::optional<std::string>& timerId) {
    if (empty(timerId)) {
        NimbraPushUtility::log("timer id is empty");
        return;
    }
    sendTimed("remove_msg", createRemoveMessage(*timerId));
}

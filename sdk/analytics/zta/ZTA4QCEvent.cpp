/*
 * Writes an event as JSON in two steps: the common keys come from the event, the helper's
 * environment and the SDK configuration, then the virtual encode() lets the event's class add its
 * own. The event's time is taken when it is made, not when it is written.
 */
#include "sdk/analytics/zta/ZTA4QCEvent.h"

#include "codecs/json/JSONCodec.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCEnv.h"
#include "sdk/analytics/zta/ZTA4QCHelper.h"
#include "sdk/analytics/zta/ZTA4QCTime.h"

ZTA4QCEvent::ZTA4QCEvent() : mTs(zta::nowSeconds32()) {}

std::string ZTA4QCEvent::toJsonString() const {
    try {
        auto dictionary = pf::MutableDictionary::create();
        const ZTA4QCEnv& env = ZTA4QCHelper::getInstance()->getEnv();
        dictionary->setObject(pf::Number::numberWithUnsignedInt(mTs), "ts");
        dictionary->setObject(pf::Number::numberWithUnsignedInt(mSid), "si");
        dictionary->setObject(pf::String::create(ZTA4QCHelper::getMacAddress()), "mc");
        dictionary->setObject(pf::String::create(env.deviceid), "ui");
        if (env.ifa) dictionary->setObject(pf::String::create(*env.ifa), "ifa");
        if (env.ifv) dictionary->setObject(pf::String::create(*env.ifv), "ifv");
        dictionary->setObject(pf::Number::numberWithInt(getType()), "et");
        if (auto key = ZTA4QCConfig::getInstance().appkey()) dictionary->setObject(pf::String::create(*key), "ky");
        // Runs after the common keys, so a class that sets one of them again replaces its value.
        encode(*dictionary);
        auto text = JSONCodecSerializing::JSONString(*dictionary);
        return text ? text->utf8() : std::string();
    } catch (...) {
        // Empty text is the sign of failure: the dispatcher reports a failed send for it and the
        // store does not insert the event.
        return std::string();
    }
}

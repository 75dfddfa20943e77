/*
 * Builds the body of the session event from the helper's environment, the SDK configuration and
 * the current network state, nested under "ev". The user type and the held configuration versions
 * go beside it at the top level.
 */
#include "sdk/analytics/zta/ZTA4QCSessionEnv.h"

#include "codecs/reachability/ZTA4QCReachability.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"
#include "sdk/analytics/zta/ZTA4QCDataConfigHolder.h"
#include "sdk/analytics/zta/ZTA4QCEnv.h"
#include "sdk/analytics/zta/ZTA4QCHelper.h"
#include "sdk/analytics/zta/ZTA4QCUser.h"

void ZTA4QCSessionEnv::encode(pf::MutableDictionary& dictionary) const {
    auto helper = ZTA4QCHelper::getInstance();
    const ZTA4QCEnv& env = helper->getEnv();
    auto ev = pf::MutableDictionary::create();
    auto text = [&](const std::string& value, const char* key) { ev->setObject(pf::String::create(value), key); };
    text(env.timezone, "tz");
    text(env.os_version, "ov");
    text(env.app_version, "av");
    ev->setObject(pf::Number::numberWithInt(2), "os");
    text(ZTA4QCEnv::kSdkVersion, "sv");
    text(env.language, "lg");
    text(env.resolution, "sr");
    // A missing operator code leaves "op" out, not empty.
    if (env.mccmnc) text(*env.mccmnc, "op");
    text(env.devicename, "md");
    text(env.modulename, "mf");
    if (auto channel = ZTA4QCConfig::getInstance().channel()) text(*channel, "ch");
    // Asked at encoding time, so it tells the connection when the text is made. Without a
    // reachable network "cn" is left out.
    auto reachability = ZTA4QCReachability::reachabilityForInternetConnection();
    if (reachability && reachability->isReachableViaWiFi())
        text("WIFI", "cn");
    else if (reachability && reachability->isReachableViaWWAN())
        text("CellNetwork", "cn");
    dictionary.setObject(ev, "ev");

    // May load the user through the store. When storeEvent() encodes this event on the store's own
    // queue, that load runs in place and does not wait for itself.
    auto user = helper->getUser();
    dictionary.setObject(pf::Number::numberWithInt(user ? user->userType : 0), "ut");
    // Before the holder is made the event simply has no "cfg".
    if (auto holder = ZTA4QCDataConfigHolder::getInstance()) holder->encode(dictionary);
}

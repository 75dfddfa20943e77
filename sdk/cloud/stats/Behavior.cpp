/*
 * Converts a recorded operation to and from its dictionary form and sorts it by action code. Both
 * directions use the same keys, so records saved as dictionaries can be rebuilt from them. The
 * times are written as decimal text and read through intForKey, and absent texts are left out.
 */
#include "sdk/cloud/stats/Behavior.h"

#include "sdk/cloud/core/NimbraValues.h"

#include "platform/base/Clock.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"

#include <cmath>

std::optional<std::string> Behavior::optionalString(const pf::Dictionary& dictionary, const char* key) {
    return nimbra::optionalText(dictionary, key);
}

void Behavior::putString(pf::MutableDictionary& dictionary, const char* key, const std::optional<std::string>& value) {
    if (value) {
        dictionary.setObject(pf::str(*value), key);
    }
}

void Behavior::initWithDictionary(const pf::Dictionary& dictionary) {
    mActionName = optionalString(dictionary, "action_name");
    mTimestamp = dictionary.intForKey("timestamp");
    mResTimestamp = dictionary.intForKey("restimestamp");
    mNetStatus = optionalString(dictionary, "network_status");
    mErrCode = optionalString(dictionary, "err_code");
    mErrMsg = optionalString(dictionary, "err_str");
}

std::shared_ptr<pf::MutableDictionary> Behavior::toDictionary() const {
    auto dictionary = pf::MutableDictionary::create();
    putString(*dictionary, "action_name", mActionName);
    dictionary->setObject(pf::str(std::to_string(mTimestamp)), "timestamp");
    dictionary->setObject(pf::str(std::to_string(mResTimestamp)), "restimestamp");
    putString(*dictionary, "network_status", mNetStatus);
    putString(*dictionary, "err_code", mErrCode);
    putString(*dictionary, "err_str", mErrMsg);
    return dictionary;
}

// The name's first two characters decide: "0205" gives 2, while "04" or an empty name gives 0. A
// missing name counts as 1.
long Behavior::getActionType() const {
    if (!mActionName || mActionName->starts_with("01")) {
        return 1;
    }
    if (mActionName->starts_with("02")) {
        return 2;
    }
    if (mActionName->starts_with("03")) {
        return 3;
    }
    return 0;
}

// The platform clock counts from the reference date, so the interval to 1970 is added before
// rounding down.
int32_t Behavior::now() {
    return static_cast<int32_t>(std::floor(pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate));
}

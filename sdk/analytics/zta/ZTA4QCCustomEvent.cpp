/*
 * Writes a custom event under its short keys, leaving out what was not set.
 */
#include "sdk/analytics/zta/ZTA4QCCustomEvent.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

void ZTA4QCCustomEvent::encode(pf::MutableDictionary& dictionary) const {
    dictionary.setObject(pf::String::create(mEventID), "ei");
    if (mArgs) dictionary.setObject(mArgs, "ar");
    if (mKvs) dictionary.setObject(mKvs, "kv");
    // Zero means untimed, so such an event carries no "du".
    if (mDuration != 0) dictionary.setObject(pf::Number::numberWithUnsignedInt(mDuration), "du");
}

/*
 * Encodes the account as it stands in the settings at encoding time, or adds nothing when none is
 * set.
 */
#include "sdk/analytics/zta/ZTA4QCAdditionEvent.h"

#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "sdk/analytics/zta/ZTA4QCConfig.h"

void ZTA4QCAdditionEvent::encode(pf::MutableDictionary& dictionary) const {
    if (auto qq = ZTA4QCConfig::getInstance().qq()) dictionary.setObject(pf::String::create(*qq), "qq");
}

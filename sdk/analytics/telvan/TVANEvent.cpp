/*
 * Writes an event's attributes on top of the common ones, leaving out optional values that are
 * empty or zero.
 */
#include "sdk/analytics/telvan/TVANEvent.h"

#include <cstdio>

#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStat.h"

std::shared_ptr<pf::MutableDictionary> TVANEvent::attributes() const {
    auto out = TVANBaseEvent::attributes();
    if (label && !label->empty()) {
        std::string text = *label;
        if (text.size() > kMaxLabelBytes) {
            std::fprintf(stderr, "(Warning) Telvan event label (%s) max bytes length > %d\n", text.c_str(),
                         kMaxLabelBytes);
            // Only the local copy is shortened, so label keeps its full text. A label of exactly
            // 256 bytes passes unchanged.
            text = TVANUtil::getString(text, kMaxLabelBytes);
        }
        out->setObject(pf::str(text), "label");
    }
    if (ts != 0) out->setObject(pf::num(ts), "ts");
    out->setObject(pf::str(event_id), "tag");
    if (acc > 0) out->setObject(pf::num(acc), "acc");
    if (du > 0) out->setObject(pf::num(du), "du");
    // Set after the base attributes, so the session TVStat reports now replaces a session_id
    // stored in the record.
    out->setObject(pf::str(TVStat::sessionID()), "session_id");
    return out;
}

void TVANEvent::updateDu() {
    du = static_cast<int>(TVANUtil::now1970() * 1000 - ts * 1000);
}

/*
 * Adds the crash context and a message type to the common attributes, with the session id TVStat
 * holds when attributes() runs.
 */
#include "sdk/analytics/telvan/TVANError.h"

#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVStat.h"

std::shared_ptr<pf::MutableDictionary> TVANError::attributes() const {
    auto out = TVANBaseEvent::attributes();
    out->setObject(pf::str("error"), "message_type");
    out->setObject(pf::str(context), "context");
    out->setObject(pf::str(TVStat::sessionID()), "session_id");
    return out;
}

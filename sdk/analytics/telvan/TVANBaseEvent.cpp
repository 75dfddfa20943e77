/*
 * Builds the attributes that the SDK's records have in common; TVANError, TVANEvent and
 * TVANTerminate start from this dictionary and add their own entries.
 */
#include "sdk/analytics/telvan/TVANBaseEvent.h"

#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVANUtil.h"

TVANBaseEvent::TVANBaseEvent(std::string type)
    : type(std::move(type)), date(TVANUtil::dateString()), time(TVANUtil::timeString()), ts(TVANUtil::now1970()) {}

TVANBaseEvent::~TVANBaseEvent() = default;

std::shared_ptr<pf::MutableDictionary> TVANBaseEvent::attributes() const {
    auto out = pf::MutableDictionary::create();
    out->setObject(pf::str(date), "date");
    out->setObject(pf::str(time), "time");
    // type and ts are held by the record but not written here.
    if (session_id) out->setObject(pf::str(*session_id), "session_id");
    return out;
}

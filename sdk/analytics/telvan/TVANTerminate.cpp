/*
 * Adds a session's duration, page views and position to the common attributes when it ends.
 */
#include "sdk/analytics/telvan/TVANTerminate.h"

#include "platform/foundation/Literals.h"

TVANTerminate::TVANTerminate(double duration)
    : TVANBaseEvent("terminate"), duration(duration), pageViews(pf::MutableArray::create()) {}

std::shared_ptr<pf::MutableDictionary> TVANTerminate::attributes() const {
    auto out = TVANBaseEvent::attributes();
    out->setObject(pf::num(duration), "duration");
    // The page views are put into a new array, so later additions to pageViews do not change this
    // dictionary.
    if (pageViews && pageViews->count() > 0) out->setObject(pf::Array::create(pageViews->allObjects()), "activities");
    // A zero in either coordinate leaves both out, so "lat" and "lng" appear together or not at
    // all.
    if (latitude != 0 && longitude != 0) {
        out->setObject(pf::num(latitude), "lat");
        out->setObject(pf::num(longitude), "lng");
    }
    if (gps_time > 0) out->setObject(pf::num(static_cast<long long>(gps_time)), "gps_time");
    return out;
}

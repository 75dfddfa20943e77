#pragma once

#include <cstdint>
#include <memory>

#include "sdk/analytics/telvan/TVANBaseEvent.h"

namespace pf {
class MutableArray;
}

// A session end with its page views and the location given during the session.
class TVANTerminate : public TVANBaseEvent {
public:
    explicit TVANTerminate(double duration = 0);

    std::shared_ptr<pf::MutableDictionary> attributes() const override;

    double duration = 0;                         // whole seconds
    std::shared_ptr<pf::MutableArray> pageViews; // [page name, whole seconds] pairs
    double latitude = 0;
    double longitude = 0;
    int64_t gps_time = 0; // milliseconds since 1970
};

#pragma once

#include <optional>
#include <string>

#include "sdk/analytics/telvan/TVANBaseEvent.h"

// A counted or timed event.
class TVANEvent : public TVANBaseEvent {
public:
    static constexpr int kMaxLabelBytes = 256;

    TVANEvent() : TVANBaseEvent("event") {}

    std::shared_ptr<pf::MutableDictionary> attributes() const override;
    // The whole milliseconds since the record was made.
    void updateDu();

    std::string event_id;
    std::optional<std::string> label;
    int acc = 0;
    int du = 0; // milliseconds
};

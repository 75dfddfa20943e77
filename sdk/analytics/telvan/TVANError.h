#pragma once

#include <string>

#include "sdk/analytics/telvan/TVANBaseEvent.h"

// A crash report; its context is the crash text with the facts of the app image.
class TVANError : public TVANBaseEvent {
public:
    explicit TVANError(std::string context = {}) : TVANBaseEvent("error"), context(std::move(context)) {}

    std::shared_ptr<pf::MutableDictionary> attributes() const override;

    std::string context;
};

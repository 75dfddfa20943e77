#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class MutableDictionary;
}

// A record of the analytics SDK: it turns itself into its attributes (a dictionary of JSON-ready values) when it is
// stored. The creation date, time of day and moment are taken when it is made.
class TVANBaseEvent {
public:
    explicit TVANBaseEvent(std::string type);
    virtual ~TVANBaseEvent();

    // A new dictionary: "date", "time" and, when set, "session_id".
    virtual std::shared_ptr<pf::MutableDictionary> attributes() const;

    std::string type;
    std::string date;
    std::string time;
    std::optional<std::string> session_id;
    double ts = 0; // seconds since 1970
};

// A session start.
class TVANLaunch : public TVANBaseEvent {
public:
    TVANLaunch() : TVANBaseEvent("launch") {}
};

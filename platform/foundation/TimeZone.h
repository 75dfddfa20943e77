#pragma once

#include <memory>
#include <string>

namespace pf {

// A time zone by IANA name ("GMT", "Asia/Shanghai"). The process-wide default zone is the host's
// (TZ, else /etc/localtime) unless setDefault() replaced it.
class TimeZone {
public:
    ~TimeZone();
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    // nullptr for a name the zone database does not know.
    static std::shared_ptr<TimeZone> timeZoneWithName(const std::string& name);
    // A fixed offset from GMT in seconds (e.g. 8 * 3600); nullptr beyond +-18 hours.
    static std::shared_ptr<TimeZone> timeZoneForSecondsFromGMT(int seconds);
    static std::shared_ptr<TimeZone> gmt();

    // The default ("local", "system") zone.
    static std::shared_ptr<TimeZone> defaultTimeZone();
    static std::shared_ptr<TimeZone> localTimeZone() { return defaultTimeZone(); }
    static std::shared_ptr<TimeZone> systemTimeZone() { return defaultTimeZone(); }
    // Replaces the default zone; false (and no change) for an unknown name.
    static bool setDefault(const std::string& name);
    static void setDefault(std::shared_ptr<TimeZone> zone);
    // Goes back to the host's zone.
    static void resetDefault();

    const std::string& name() const { return mName; }
    // Offset from GMT in seconds at the given moment (seconds since 2001-01-01 00:00:00 GMT).
    int secondsFromGMT(double timeIntervalSinceReferenceDate) const;
    // Offset at the current time of pf::Clock.
    int secondsFromGMT() const;
    bool isEqual(const TimeZone& other) const { return mName == other.mName; }

    struct Impl;
    const Impl& impl() const { return *mImpl; }

private:
    TimeZone(std::string name, std::unique_ptr<Impl> impl);
    std::string mName;
    std::unique_ptr<Impl> mImpl;
};

} // namespace pf

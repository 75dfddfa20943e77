/*
 * Wraps ICU time zones in shared objects and keeps one default zone for the process. Zones are
 * made from a name or a fixed offset, and a request that cannot be met gives nullptr. The default
 * is looked up from the host on first use, then kept under gDefaultMutex until it is replaced or
 * reset.
 */
#include "platform/foundation/TimeZone.h"

#include "platform/base/Clock.h"
#include "platform/foundation/TimeZoneImpl.h"

#include <unicode/simpletz.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pf {

namespace {

std::mutex gDefaultMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<TimeZone>& gDefault = *new std::shared_ptr<TimeZone>;

std::string idOf(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

// ICU answers an unrecognised name with its "unknown" zone, which behaves like GMT, rather than
// with null; this test tells the two apart.
bool isUnknown(const icu::TimeZone& zone) {
    return zone == icu::TimeZone::getUnknown();
}

} // namespace

TimeZone::TimeZone(std::string name, std::unique_ptr<Impl> impl) : mName(std::move(name)), mImpl(std::move(impl)) {}

TimeZone::~TimeZone() = default;

std::shared_ptr<TimeZone> TimeZone::timeZoneWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    if (!zone || isUnknown(*zone)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->zone = std::move(zone);
    return std::shared_ptr<TimeZone>(new TimeZone(name, std::move(impl)));
}

std::shared_ptr<TimeZone> TimeZone::timeZoneForSecondsFromGMT(int seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return nullptr;
    if (seconds == 0) return gmt();
    // The sign is printed separately, so the digits come from the magnitude: -12600 gives 3 hours
    // and 210 % 60 = 30 minutes, "GMT-0330". Seconds beyond whole minutes stay in the offset but
    // not in the name.
    int magnitude = seconds < 0 ? -seconds : seconds;
    char name[32];
    std::snprintf(name, sizeof name, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', magnitude / 3600, (magnitude / 60) % 60);
    auto impl = std::make_unique<Impl>();
    impl->zone = std::make_unique<icu::SimpleTimeZone>(seconds * 1000, icu::UnicodeString::fromUTF8(name));
    return std::shared_ptr<TimeZone>(new TimeZone(name, std::move(impl)));
}

std::shared_ptr<TimeZone> TimeZone::gmt() {
    static const std::shared_ptr<TimeZone> zone = [] {
        auto impl = std::make_unique<Impl>();
        // ICU owns the object behind getGMT(), so the zone holds a clone it may delete.
        impl->zone.reset(icu::TimeZone::getGMT()->clone());
        return std::shared_ptr<TimeZone>(new TimeZone("GMT", std::move(impl)));
    }();
    return zone;
}

namespace {

// Tries TZ, then ICU's detection, then GMT, so the result is never null. It runs with
// gDefaultMutex held and must not call defaultTimeZone() or setDefault(), which would lock it
// again.
std::shared_ptr<TimeZone> hostTimeZone() {
    // TZ names a zone directly ("Asia/Shanghai", ":Europe/Paris"); otherwise ICU reads /etc/localtime.
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (auto zone = TimeZone::timeZoneWithName(name)) return zone;
    }
    std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
    if (detected && !isUnknown(*detected)) {
        if (auto zone = TimeZone::timeZoneWithName(idOf(*detected))) return zone;
    }
    return TimeZone::gmt();
}

} // namespace

std::shared_ptr<TimeZone> TimeZone::defaultTimeZone() {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    if (!gDefault) gDefault = hostTimeZone();
    return gDefault;
}

bool TimeZone::setDefault(const std::string& name) {
    auto zone = timeZoneWithName(name);
    if (!zone) return false;
    setDefault(std::move(zone));
    return true;
}

// A null zone has the effect of resetDefault(): the next defaultTimeZone() asks the host again.
void TimeZone::setDefault(std::shared_ptr<TimeZone> zone) {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    gDefault = std::move(zone);
}

void TimeZone::resetDefault() {
    std::lock_guard<std::mutex> lock(gDefaultMutex);
    gDefault.reset();
}

int TimeZone::secondsFromGMT(double timeIntervalSinceReferenceDate) const {
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // false says that the moment is in GMT, not local time. Both parts come back in milliseconds:
    // New York in summer has -18000000 + 3600000, which gives -14400 seconds.
    mImpl->zone->getOffset(Impl::toUDate(timeIntervalSinceReferenceDate), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

int TimeZone::secondsFromGMT() const {
    return secondsFromGMT(Clock::shared()->now());
}

} // namespace pf

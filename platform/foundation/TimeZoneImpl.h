#pragma once

// Private to the date classes of the foundation: the ICU zone behind a pf::TimeZone.

#include "platform/foundation/TimeZone.h"

#include <unicode/timezone.h>

#include <memory>

namespace pf {

struct TimeZone::Impl {
    std::unique_ptr<icu::TimeZone> zone;

    // Seconds between 1970-01-01 and 2001-01-01 00:00:00 GMT.
    static constexpr double kReferenceDateOffset = 978307200.0;
    static UDate toUDate(double sinceReferenceDate) { return (sinceReferenceDate + kReferenceDateOffset) * 1000.0; }
    static double fromUDate(UDate date) { return date / 1000.0 - kReferenceDateOffset; }
};

} // namespace pf

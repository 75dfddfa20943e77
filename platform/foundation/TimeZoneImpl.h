#pragma once

// Private to the date classes of the foundation: the ICU zone behind a pf::TimeZone.

#include "platform/base/Clock.h"
#include "platform/foundation/TimeZone.h"

#include <unicode/timezone.h>

#include <memory>

namespace pf {

struct TimeZone::Impl {
    std::unique_ptr<icu::TimeZone> zone;

    // ICU counts milliseconds since 1970.
    static UDate toUDate(double sinceReferenceDate) {
        return (sinceReferenceDate + kTimeIntervalBetween1970AndReferenceDate) * 1000.0;
    }
    static double fromUDate(UDate date) { return date / 1000.0 - kTimeIntervalBetween1970AndReferenceDate; }
};

} // namespace pf

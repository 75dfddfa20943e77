/*
 * Turns times, version texts and identifiers into plain strings and numbers. A date text is split,
 * its fields fill a std::tm, the default time zone turns that into seconds since 1970, and the
 * time elapsed up to the clock's now picks the localized unit. Object keys combine the signed-in
 * user's id with random bytes and leave through ZRBase64. The registered source of that id is the
 * one piece of shared state here, and it is reached through atomic operations.
 */
#include "widgets/util/UtilFunctions.h"

#include "platform/base/Clock.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Uuid.h"
#include "widgets/util/ZRBase64.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"

#include <algorithm>
#include <atomic>

#include <cstdint>
#include <vector>

namespace {

// Empty parts are kept, so N separators give N + 1 parts: "1..2" gives "1", "" and "2", and an
// empty text gives one empty part. Callers can rely on the part count and on a first part being
// there.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// The leading decimal integer of a text (after optional blanks and a sign), 0 when none.
long long leadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Stops before the next digit could overflow: a value that passes this test still fits
        // after value * 10 + 9. A longer number therefore yields its leading digits, not a wrapped
        // value.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Seconds since 1970 of a broken-down wall time in the default time zone.
double localTimeToSince1970(const std::tm& time) {
    std::tm copy = time;
    copy.tm_isdst = 0;
    // timegm reads the wall time as if it were GMT, so the zone's offset still has to come off:
    // 12:00 in a UTC+8 zone minus 28800 seconds is 04:00 GMT.
    const double wall = static_cast<double>(timegm(&copy));
    const auto zone = pf::TimeZone::defaultTimeZone();
    const double approx = wall - pf::kTimeIntervalBetween1970AndReferenceDate;
    // The offset depends on the instant, which is not known yet. The inner lookup uses the wall
    // time as a first guess, and the outer one asks again at the corrected instant, which matters
    // near a change of offset.
    const int offset = zone->secondsFromGMT(approx - zone->secondsFromGMT(approx));
    return wall - offset;
}

} // namespace

std::string relativeTimeStringFromTm(const std::tm& time) {
    const double now = pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
    // Both times are cut to whole seconds before subtracting, so a fraction in the clock cannot
    // shift the difference.
    return relativeTimeStringFromInterval(
        static_cast<std::int32_t>(static_cast<long long>(now) - static_cast<long long>(localTimeToSince1970(time))));
}

std::string relativeTimeStringFromInterval(std::int32_t d) {
    int count;
    const char* key;
    // Each unit starts exactly at its limit: 3599 gives 59 minutes, 3600 gives 1 hour, 86399 gives
    // 23 hours. A time in the future is negative and stays in the minutes branch.
    if (d < 3600) {
        count = d / 60;
        key = "MINUTES_AGO";
    } else if (d < 86400) {
        count = d / 3600;
        key = "HOURS_AGO";
    } else {
        count = d / 86400;
        key = "DAYSAGO";
    }
    return std::to_string(count) + pf::Bundle::main()->localizedString(key);
}

std::string relativeTimeStringFromDateText(const std::string& text) {
    const auto parts = split(text, ' ');
    if (parts.size() < 2) return text;
    const auto date = split(parts[0], '-');
    const auto clock = split(parts[1], ':');
    // The field counts must be exact, since the fixed indexes below depend on them.
    if (date.size() != 3 || clock.size() != 3) return text;
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so 2014-03-10 is stored as 114, 2 and 10.
    time.tm_year = static_cast<int>(leadingInteger(date[0]) - 1900);
    time.tm_mon = static_cast<int>(leadingInteger(date[1]) - 1);
    time.tm_mday = static_cast<int>(leadingInteger(date[2]));
    time.tm_hour = static_cast<int>(leadingInteger(clock[0]));
    time.tm_min = static_cast<int>(leadingInteger(clock[1]));
    time.tm_sec = static_cast<int>(leadingInteger(clock[2]));
    time.tm_isdst = 0;
    return relativeTimeStringFromTm(time);
}

std::optional<std::string> macAddressOfEn0() {
    auto en0 = pf::NetworkInterfaces::named("en0");
    if (!en0 || !en0->linkLevelAddress) return std::nullopt;
    std::string text = en0->linkLevelAddressText();
    // iOS reports this constant to apps in place of the real address, so it identifies no device.
    if (text == "02:00:00:00:00:00") return std::nullopt;
    return text;
}

std::string newUUIDHexString() {
    const auto bytes = pf::Uuid::random().bytes();
    return pf::hexString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int compareDottedVersions(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // A missing text compares as an empty one, so it equals "" and sorts before any other text.
    if (!a || !b) {
        const int c = a.value_or("").compare(b.value_or(""));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const auto fa = split(*a, '.');
    const auto fb = split(*b, '.');
    const std::size_t n = fa.size() < fb.size() ? fa.size() : fb.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto va = static_cast<unsigned long long>(leadingInteger(fa[i]));
        const auto vb = static_cast<unsigned long long>(leadingInteger(fb[i]));
        if (va != vb) return va < vb ? -1 : 1;
    }
    // Reached when all shared fields are equal: "1.2" is below "1.2.0", while "1.10" against "1.9"
    // was already decided above as 10 over 9.
    if (fa.size() == fb.size()) return 0;
    return fa.size() < fb.size() ? -1 : 1;
}

namespace {

std::shared_ptr<ZRSignedInUserIdInterface>& signedInUserIdSource() {
    static std::shared_ptr<ZRSignedInUserIdInterface> source;
    return source;
}

} // namespace

std::shared_ptr<ZRSignedInUserIdInterface> ZRSignedInUserIdInterface::shared() {
    // The caller gets its own reference, so the source stays alive during use even if setShared
    // replaces it meanwhile.
    return std::atomic_load(&signedInUserIdSource());
}

void ZRSignedInUserIdInterface::setShared(std::shared_ptr<ZRSignedInUserIdInterface> source) {
    std::atomic_store(&signedInUserIdSource(), std::move(source));
}

std::string newUserBoundObjectKey() {
    const auto source = ZRSignedInUserIdInterface::shared();
    const std::uint32_t u = source ? source->signedInUserId() : 0;
    std::uint32_t r = 0;
    // Mirrors the id, bit i moving to bit 31 - i: id 1 becomes 0x80000000.
    for (int i = 0; i < 32; ++i)
        if (u & (1u << i)) r |= 1u << (31 - i);
    std::uint8_t key[20];
    // The bytes are taken in the order top, lowest, second, third, each with its own addend and
    // wrapping at 256. Id 1 gives 0x81, 2, 3, 4 and id 0 gives 1, 2, 3, 4.
    key[0] = static_cast<std::uint8_t>((r >> 24) + 1);
    key[1] = static_cast<std::uint8_t>(r + 2);
    key[2] = static_cast<std::uint8_t>((r >> 8) + 3);
    key[3] = static_cast<std::uint8_t>((r >> 16) + 4);
    const pf::Uuid uuid = pf::Uuid::random();
    std::copy(uuid.bytes().begin(), uuid.bytes().end(), key + 4);
    return ZRBase64::stringByWebSafeEncodingBytes(key, sizeof key, false).value_or(std::string());
}

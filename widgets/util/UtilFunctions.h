#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

// Plain helper functions of the app. None keeps state; any thread may call them.

// "%d" and the localized unit: minutes ("MINUTES_AGO") under an hour, hours ("HOURS_AGO") under a day, else days
// ("DAYSAGO"), from the broken-down local time to now.
std::string relativeTimeStringFromTm(const std::tm& time);

// The rule both take: "%d" and the unit of `seconds` elapsed (truncating divisions).
std::string relativeTimeStringFromInterval(std::int32_t seconds);

// The relative time of a "yyyy-MM-dd HH:mm:ss" text; any other text comes back unchanged.
std::string relativeTimeStringFromDateText(const std::string& text);

// The hardware address of the Wi-Fi interface as "%02X:%02X:%02X:%02X:%02X:%02X"; absent when the interface is
// missing, cannot be read, or reads 02:00:00:00:00:00. The interface is the one the Info dictionary names under
// "ZRWiFiInterfaceName" ("en0" by default).
std::optional<std::string> macAddressOfEn0();

// A random UUID as 32 lower-case hexadecimal digits.
std::string newUUIDHexString();

// Compares dotted version texts field by field as numbers: -1, 0 or 1. All compared fields equal: the text with
// fewer fields is the smaller. A missing text compares as plain text.
int compareDottedVersions(const std::optional<std::string>& a, const std::optional<std::string>& b);

// A new key for an uploaded or saved object, bound to the signed-in user (ZRSignedInUserIdInterface): four bytes
// from the bit-reversed user id, then the 16 bytes of a random UUID, as 27 characters of unpadded web-safe Base64.
std::string newUserBoundObjectKey();

// The retain and release callbacks of a collection that owns blocks (a collection of `const void*` values with
// callbacks): the collection's reference is a copy of the callable, held until the collection releases it. `F` is
// the blocks' signature; the allocator is ignored.
template <class F> const void* blockCopyCallback(const void* /*allocator*/, const void* block) {
    return block ? new std::function<F>(*static_cast<const std::function<F>*>(block)) : nullptr;
}
template <class F> void blockReleaseCallback(const void* /*allocator*/, const void* block) {
    delete static_cast<const std::function<F>*>(block);
}

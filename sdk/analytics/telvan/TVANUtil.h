#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

// Describes the device and the app for the analytics header and the service requests, and carries the SDK's small
// codecs. Every descriptor is worked out afresh at each call.
class TVANUtil {
public:
    TVANUtil() = delete;

    static std::string sdkTypeString() { return "iOS"; }
    static std::string osString() { return "iOS"; }
    static std::string sdkVersionString() { return "2.2.1.SlotUDID"; }
    static std::string osVersionString();
    static std::string deviceModelString();
    static std::string appVersionString();
    static std::string appShortVersionString();
    static std::string appPackageNameString();
    static std::string appDisplayNameString();
    static std::string countryString();
    static std::string languageString();
    static std::string timezoneString();
    static std::string resolutionString();
    static std::string accessString();
    static std::string carrierString();
    static std::optional<std::string> deviceMacAddressString();
    static std::optional<std::string> slotUDIDString();
    static std::string deviceIDAdverString();
    static std::string deviceIDVendorString();
    static std::optional<std::string> itemIdString();
    static std::optional<std::string> pDateString();
    static std::string timeString();
    static std::string dateString();

    static std::string returnCheck(const std::optional<std::string>& value) { return value.value_or(std::string()); }
    static std::string md5Value(std::string_view text);
    static std::string urlEncode(std::string_view text);
    // Null (and a line on the system log) when the value cannot be written.
    static std::optional<std::string> JSONFragment(const pf::Id& value);
    // Null (and a line on the system log) when the text is not a JSON object or list.
    static pf::Id JSONValue(const std::string& text);
    static std::string getString(const std::string& text, int bytesLength);
    static std::optional<std::string> deflatedData(std::string_view data);
    static std::optional<std::string> deflatedDataPrefixedWith(std::string_view prefix, int level,
                                                               std::string_view source);
    static std::string sessionId();
    static std::string tvStringDecode(std::string_view text);

    // Seconds since 1970 on the platform clock.
    static double now1970();

    // The metadata list beside the app bundle and its keys (stored raised by one character).
    static std::string metadataPath();
};

/*
 * Gathers descriptive values from the device profile, the app bundle, the locale and a property
 * list beside the bundle, and provides the hashing, escaping, JSON, truncation and compression
 * that turn records into request text. The descriptors keep no state of their own, but
 * appVersionString and sessionId read TVStat, so the app version and key must be set there before
 * these two can reflect them. Absent values come back as nullopt in some methods and as an empty
 * string in others, so a caller has to check which kind it is using.
 */
#include "sdk/analytics/telvan/TVANUtil.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "codecs/trace/TVStatSRJson.h"
#include "codecs/udid/SlotUDID.h"
#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Utf16.h"
#include "sdk/analytics/telvan/TVStat.h"

namespace {

// The metadata file and its three keys, raised by one character.
constexpr const char* kMetadataFileName = "UfmwboNfubebub/qmjtu"; // "TelvanMetadata.plist"
constexpr const char* kItemIdKey = "jufnJe";                      // "itemId"
constexpr const char* kPurchaseDateKey = "qvsdibtfEbuf";          // "purchaseDate"
constexpr const char* kDownloadInfoKey = "epxompbeJogp";          // "downloadInfo"

std::string bundleText(const char* key) {
    return pf::Bundle::main()->infoString(key);
}

// The fixed POSIX locale keeps the user's regional settings from changing digits or layout, while
// the time zone is the device's own, so dates roll over at local midnight.
std::string formatNow(const char* pattern) {
    pf::DateFormatter formatter(pattern, pf::Locale::kPosixIdentifier, pf::TimeZone::defaultTimeZone());
    return formatter.stringFromTimeInterval(pf::Clock::currentTime());
}

// Reads the file again on each call and gives null when it does not exist, so callers test the
// result before looking up a key.
std::shared_ptr<pf::Dictionary> metadataList() {
    const std::string path = TVANUtil::metadataPath();
    if (!pf::FileUtil::exists(path)) return nullptr;
    return pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
}

// Keeps a missing key apart from an empty value: null becomes nullopt, anything else becomes its
// description text.
std::optional<std::string> formatted(const pf::Id& value) {
    if (!value) return std::nullopt;
    return value->description();
}

} // namespace

// The platform clock counts from its own reference date, so the fixed distance to 1970 is added.
double TVANUtil::now1970() {
    return pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
}

std::string TVANUtil::osVersionString() {
    return pf::DeviceProfile::current()->systemVersion;
}

std::string TVANUtil::deviceModelString() {
    return pf::DeviceProfile::current()->machine;
}

// A version given through TVStat::setAppVersion wins over the bundle's build version.
std::string TVANUtil::appVersionString() {
    auto version = TVStat::appVersion();
    if (version && !version->empty()) return *version;
    return bundleText("CFBundleVersion");
}

std::string TVANUtil::appShortVersionString() {
    return bundleText("CFBundleShortVersionString");
}

std::string TVANUtil::appPackageNameString() {
    return bundleText("CFBundleIdentifier");
}

std::string TVANUtil::appDisplayNameString() {
    return bundleText("CFBundleDisplayName");
}

std::string TVANUtil::countryString() {
    return pf::Locale::countryCode(pf::Locale::currentIdentifier());
}

std::string TVANUtil::languageString() {
    return pf::Locale::languageCode(pf::Locale::currentIdentifier());
}

// Whole hours from GMT, with the remainder dropped toward zero: 28800 seconds gives "8", 19800
// gives "5" and -12600 gives "-3".
std::string TVANUtil::timezoneString() {
    const int seconds = pf::TimeZone::defaultTimeZone()->secondsFromGMT(pf::Clock::currentTime());
    return std::to_string(seconds / 3600);
}

// Pixels, height first: a 568 by 320 point screen at scale 2 gives "1136 x 640". A scale of zero
// or less counts as 1, so the result does not collapse to zero.
std::string TVANUtil::resolutionString() {
    auto profile = pf::DeviceProfile::current();
    const double scale = profile->screenScale > 0 ? profile->screenScale : 1;
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(profile->screenHeight * scale),
                  static_cast<int>(profile->screenWidth * scale));
    return text;
}

// An empty answer means that no interface has an IPv4 address, and TVStat::shouldCommitJob takes
// it as a reason not to upload. An address on en0 counts as WiFi even if other interfaces have one
// too; without en0 the answer is the cell network. Simulators are recognised by model or machine
// name first and always report WiFi.
std::string TVANUtil::accessString() {
    const std::string model = deviceModelString();
    if (pf::DeviceProfile::current()->model == "iPhone Simulator" || model == "x86_64" || model == "i386")
        return "WiFi";
    const auto names = pf::NetworkInterfaces::namesWithIPv4Address();
    if (names.empty()) return "";
    for (const auto& name : names)
        if (name == "en0") return "WiFi";
    return "CellNetwork";
}

std::string TVANUtil::carrierString() {
    return pf::DeviceProfile::current()->carrierName;
}

std::optional<std::string> TVANUtil::deviceMacAddressString() {
    auto en0 = pf::NetworkInterfaces::named("en0");
    if (!en0 || !en0->linkLevelAddress) return std::nullopt;
    return en0->linkLevelAddressText();
}

// Turns an empty identifier into nullopt, so callers have one way to see that there is none.
std::optional<std::string> TVANUtil::slotUDIDString() {
    std::string id = TVStatSlotUDID::value();
    if (id.empty()) return std::nullopt;
    return id;
}

std::string TVANUtil::deviceIDAdverString() {
    return pf::DeviceProfile::current()->advertisingIdentifier;
}

std::string TVANUtil::deviceIDVendorString() {
    return pf::DeviceProfile::identifierForVendor();
}

// The file is looked up in the directory that contains the app bundle, not inside the bundle
// itself.
std::string TVANUtil::metadataPath() {
    const std::string bundleDirectory = pf::FileUtil::directoryOf(pf::Bundle::main()->bundlePath());
    return pf::FileUtil::join(bundleDirectory, tvStringDecode(kMetadataFileName));
}

std::optional<std::string> TVANUtil::itemIdString() {
    auto list = metadataList();
    if (!list) return std::nullopt;
    return formatted(list->objectForKey(tvStringDecode(kItemIdKey)));
}

std::optional<std::string> TVANUtil::pDateString() {
    auto list = metadataList();
    if (!list) return std::nullopt;
    std::shared_ptr<pf::Dictionary> source = list;
    // The nested dictionary takes precedence when there is one. If it lacks the date, the result
    // is nullopt, with no second look at the top level.
    if (auto inner = pf::as<pf::Dictionary>(list->objectForKey(tvStringDecode(kDownloadInfoKey)))) source = inner;
    return formatted(source->objectForKey(tvStringDecode(kPurchaseDateKey)));
}

std::string TVANUtil::timeString() {
    return formatNow("HH:mm:ss");
}

std::string TVANUtil::dateString() {
    return formatNow("yyyy-MM-dd");
}

// Hashes up to the first NUL character, as a C string would be read: the five characters a, b,
// NUL, c, d give the hash of "ab". Without a NUL, find returns npos and substr keeps the whole
// text. The hex digits are upper case.
std::string TVANUtil::md5Value(std::string_view text) {
    return pf::md5Hex(text.substr(0, text.find('\0')), pf::HexCase::Upper);
}

std::string TVANUtil::urlEncode(std::string_view text) {
    return pf::percentEscape(text, pf::kPercentEscapeReservedCharacters);
}

std::optional<std::string> TVANUtil::JSONFragment(const pf::Id& value) {
    auto writer = TVStatSRJsonWriter::create();
    auto text = writer->stringWithFragment(value);
    if (!text) {
        std::fprintf(stderr, "-JSONFragment failed. Error trace is: %s\n",
                     pf::description(writer->errorTrace()).c_str());
        return std::nullopt;
    }
    return text->utf8();
}

pf::Id TVANUtil::JSONValue(const std::string& text) {
    auto parser = TVStatSRJsonParser::create();
    auto value = parser->objectWithString(pf::String::create(text));
    if (!value)
        std::fprintf(stderr, "-JSONValue failed. Error trace is: %s\n", pf::description(parser->errorTrace()).c_str());
    return value;
}

// Cuts the text to at most bytesLength bytes without splitting a character. "aé" takes three
// bytes, so a limit of 2 gives "a" and a limit of 3 gives it whole. A negative limit counts as 0.
// Text that is not valid UTF-8 comes back unchanged whatever its length, because the loop below
// relies on decodable characters.
std::string TVANUtil::getString(const std::string& text, int bytesLength) {
    if (!pf::isValidUtf8(text)) return text;
    if (bytesLength < 0) bytesLength = 0;
    if (text.size() <= static_cast<std::size_t>(bytesLength)) return text;
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        pf::decodeUtf8(text, next);
        // next is the offset just past the current character; once that exceeds the limit, end
        // still marks the last character that fits.
        if (next > static_cast<std::size_t>(bytesLength)) break;
        end = pos = next;
    }
    return text.substr(0, end);
}

// Level -1 asks zlib for its default compression.
std::optional<std::string> TVANUtil::deflatedData(std::string_view data) {
    return deflatedDataPrefixedWith({}, -1, data);
}

std::optional<std::string> TVANUtil::deflatedDataPrefixedWith(std::string_view prefix, int level,
                                                              std::string_view source) {
    // compress2 fails if the buffer is too small, so the larger of two worst-case estimates is
    // used. The first gives 1013 bytes for a source of 1000.
    uLongf capacity = static_cast<uLongf>(source.size() * 1001 / 1000 + 12);
    capacity = std::max(capacity, compressBound(static_cast<uLong>(source.size())));
    // The worst case is far larger than what deflate gives for text: it goes into scratch space that is neither
    // cleared nor kept, and only the bytes written are copied out behind the prefix.
    std::unique_ptr<Bytef[]> scratch(new Bytef[capacity]);
    // On entry capacity is the room available; on success zlib overwrites it with the bytes
    // written, and the lines below use it as that length.
    if (compress2(scratch.get(), &capacity, reinterpret_cast<const Bytef*>(source.data()),
                  static_cast<uLong>(source.size()), level) != Z_OK)
        return std::nullopt;
    std::string out;
    out.reserve(prefix.size() + capacity);
    out.append(prefix);
    out.append(reinterpret_cast<const char*>(scratch.get()), capacity);
    return out;
}

// The id is the hash of the current whole second followed by the app key. A later second gives
// another id, so TVStat stores the result for the length of a session, and the key has to be set
// before this is called.
std::string TVANUtil::sessionId() {
    const long long seconds = static_cast<long long>(now1970());
    return md5Value(std::to_string(seconds) + TVStat::sharedInstance().appKey());
}

// Lowers every UTF-16 unit by one, so "bcd" becomes "abc". It works on units rather than bytes,
// which keeps characters outside ASCII in one piece.
std::string TVANUtil::tvStringDecode(std::string_view text) {
    std::u16string units = pf::utf8ToUtf16(text);
    for (auto& unit : units)
        unit = static_cast<char16_t>(unit - 1);
    return pf::utf16ToUtf8(units);
}

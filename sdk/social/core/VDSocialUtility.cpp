/*
 * Gathers the static helpers that the rest of the kit calls for query text, signing, encoding,
 * device facts, images and error reports. Nearly all of them are stateless and work from their
 * arguments or from the platform's current device. The exception is the alert presenter, a global
 * behind a mutex that is set by setAlertPresenter and read when an error has to be shown. Failures
 * flow through reportFailure, which prefers the caller's block and falls back to that alert.
 * Several helpers build on one another: devicePpi on machineName, generateSig on md5HexDigest, and
 * both query parsers on split.
 */
#include "sdk/social/core/VDSocialUtility.h"

#include "platform/crypto/Digest.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/ReachabilitySource.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/core/VDSocialAlertPresenter.h"
#include "sdk/social/core/VDSocialLog.h"
#include "widgets/util/ZRBase64.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>

namespace {

// Guards gPresenter, for setting it and for copying it; it is not held while the presenter is
// called.
std::mutex gPresenterMutex;
std::shared_ptr<VDSocialAlertPresenter> gPresenter;

// Empty parts are kept and the result has at least one part: "" gives one empty part, "a=" gives
// "a" and "", and "a=b=c" gives three. parseURLParamsInOrder relies on this count.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// The leading integer of a text as the platform's integer reading takes it: blanks, a sign, digits.
std::optional<long long> leadingInteger(const std::string& text) {
    // Text after the digits is ignored: " -12abc" gives -12, while "abc" and a lone "+" give
    // nothing.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return std::nullopt;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The bound ensures that value * 10 + 9 still fits, so the step below cannot overflow. A
        // longer number stops at the largest value.
        if (value > (9223372036854775807LL - 9) / 10) {
            value = 9223372036854775807LL;
            break;
        }
        value = value * 10 + (text[i] - '0');
    }
    // Negating cannot overflow, because the value is at most the largest positive one.
    return negative ? -value : value;
}

} // namespace

// "a=1&b=2&a=3" gives (a, 3), (b, 2): the second "a" overwrites the value in place. "a=" is kept
// with an empty value, whereas "a" and "a=b=c" are dropped because they do not have two parts.
std::vector<std::pair<std::string, std::string>> VDSocialUtility::parseURLParamsInOrder(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& piece : split(query, '&')) {
        auto parts = split(piece, '=');
        if (parts.size() != 2) {
            continue;
        }
        // Only the value is unescaped, and only after splitting, so an escaped "&" or "=" inside
        // it does not act as a separator. Names are compared and stored as written.
        std::string value = pf::percentUnescape(parts[1]).value_or(parts[1]);
        auto found = std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.first == parts[0]; });
        if (found != params.end()) {
            found->second = std::move(value);
        } else {
            params.emplace_back(parts[0], std::move(value));
        }
    }
    return params;
}

// Repeated names are already settled by the ordered parser, so the map only changes the order to
// that of the names.
std::map<std::string, std::string> VDSocialUtility::parseURLParams(const std::string& query) {
    std::map<std::string, std::string> params;
    for (auto& [name, value] : parseURLParamsInOrder(query)) {
        params[name] = value;
    }
    return params;
}

// For "?code=a%20b&x=1" and "code" the raw text is "a%20b" and the result "a b". An empty value
// gives an empty string, which differs from the nothing of a missing marker.
std::optional<std::string> VDSocialUtility::getValueStringFromUrl(const std::string& url, const std::string& param) {
    std::string marker = param + "=";
    std::size_t at = url.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::size_t start = at + marker.size();
    std::size_t end = url.find('&', start);
    // The end is tested first because npos is not a position that start can be subtracted from;
    // without a following "&" the value runs to the end of the text.
    std::string raw = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return pf::percentUnescape(raw).value_or(raw);
}

std::string VDSocialUtility::md5HexDigest(const std::string& text) {
    return pf::md5Hex(text, pf::HexCase::Lower);
}

std::string VDSocialUtility::encodeString(const std::string& text) {
    // The platform's escaping leaves the URL's reserved characters; a form value escapes these too.
    return pf::percentEscape(text, "&+,/:;=?@#");
}

// Counted from the moment of the call: "3600" gives an hour from now and "-60" a minute ago.
std::shared_ptr<pf::Date> VDSocialUtility::getDateFromString(const std::optional<std::string>& text) {
    if (!text) {
        return nullptr;
    }
    // A text without a number becomes 0 here, so it shares the distant future with a written "0".
    auto seconds = leadingInteger(*text).value_or(0);
    if (seconds == 0) {
        return pf::Date::distantFuture();
    }
    return pf::Date::date()->dateByAddingTimeInterval(static_cast<double>(seconds));
}

bool VDSocialUtility::isExistenceNetwork() {
    // The braces zero the whole structure, so that the fields not set below hold no stray bytes.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0);
    auto target = pf::ReachabilityTarget::createWithAddress(address);
    pf::ReachabilityFlags flags = 0;
    // Either a target that could not be made or flags that could not be read counts as no network;
    // the flags are judged only after a successful read.
    if (!target || !target->getFlags(flags)) {
        return false;
    }
    return pf::isConnectedWithoutIntervention(flags);
}

void VDSocialUtility::setAlertPresenter(std::shared_ptr<VDSocialAlertPresenter> presenter) {
    std::lock_guard lock(gPresenterMutex);
    gPresenter = std::move(presenter);
}

void VDSocialUtility::reportFailure(const VDSocialResult& result, const std::optional<std::string>& platform,
                                    const std::shared_ptr<pf::Error>& error) {
    // One of the two happens, not both: a caller that passes a block has to tell the user itself.
    if (result) {
        result(VDSocialStatusFailure, platform, nullptr, error);
    } else {
        showErrorAlertWithError(error);
    }
}

void VDSocialUtility::showErrorAlertWithError(const std::shared_ptr<pf::Error>& error) {
    // A null error still gives a complete message, with code 0 and "(null)" as its description.
    std::string message = "错误ID:" + std::to_string(error ? error->code() : 0) +
                          "\n错误信息:" + (error ? error->localizedDescription() : std::string("(null)"));
    std::shared_ptr<VDSocialAlertPresenter> presenter;
    {
        // The pointer is copied under the lock and used after it is released. A presenter that
        // calls setAlertPresenter would otherwise block on this non-recursive mutex, and the copy
        // keeps it alive if another thread replaces it meanwhile.
        std::lock_guard lock(gPresenterMutex);
        presenter = gPresenter;
    }
    if (presenter) {
        presenter->showAlert("发生错误", message, "确定");
    } else {
        VDS_LOG("发生错误: " + message);
    }
}

std::shared_ptr<const pf::UIImage> VDSocialUtility::getSourceImage(const std::optional<std::string>& imageName,
                                                                   const std::optional<std::string>& bundleName) {
    // Empty names are refused like missing ones, since the path joined below would otherwise lack
    // its folder or its file part.
    if (!imageName || !bundleName || imageName->empty() || bundleName->empty()) {
        return nullptr;
    }
    std::string path = pf::Bundle::main()->resourcePath() + "/" + *bundleName + "/" + *imageName;
    return pf::UIImage::imageWithContentsOfFile(path);
}

std::shared_ptr<const pf::UIImage>
VDSocialUtility::imageWithImageSimple(const std::shared_ptr<const pf::UIImage>& image, pf::CGSize size) {
    // Begin and end must stay paired, and the result has to be fetched between them, while the
    // context is still current. A null image skips the drawing but still goes through the same
    // steps.
    pf::UIGraphicsBeginImageContext(size);
    if (image) {
        // The image is stretched to fill the size; its proportions are not kept.
        image->drawInRect(pf::CGRectMake(0, 0, size.width, size.height));
    }
    auto result = pf::UIGraphicsGetImageFromCurrentImageContext();
    pf::UIGraphicsEndImageContext();
    return result;
}

// Base "b" with (q, a&b) and (n, 1) gives "b?q=a%26b&n=1". With no parameters the "?" is still
// added.
std::string VDSocialUtility::generateURL(const std::string& baseURL,
                                         const std::vector<std::pair<std::string, std::string>>& params) {
    std::string query;
    for (const auto& [name, value] : params) {
        // A piece contains at least "=", so the query is empty only before the first one.
        if (!query.empty()) {
            query += "&";
        }
        query += name + "=" + pf::percentEscape(value, pf::kPercentEscapeReservedCharacters);
    }
    return baseURL + "?" + query;
}

std::optional<std::string> VDSocialUtility::getMacAddress() {
    auto interface = pf::NetworkInterfaces::named("en0");
    if (!interface) {
        std::printf("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    if (!interface->linkLevelAddress) {
        std::printf("Error: no link-level address\n");
        return std::nullopt;
    }
    // Two digits for each of six bytes, plus the terminating zero.
    char text[13];
    const auto& a = *interface->linkLevelAddress;
    // The width of two keeps leading zeros, so a byte of 10 is written "0A" and the text is 12
    // digits long.
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    return std::string(text);
}

std::string VDSocialUtility::machineName(const std::string& machine) {
    if (machine == "i386" || machine == "x86_64") {
        return "Simulator";
    }
    // A prefix is enough here, as the part after the comma does not change the name: "iPhone3,1"
    // and "iPhone3,3" both give "iPhone4". The digit in the machine text is not the one in the
    // name.
    static const std::pair<const char*, const char*> prefixes[] = {
        {"iPhone2", "iPhone3GS"}, {"iPhone3", "iPhone4"},  {"iPhone4", "iPhone4s"}, {"iPhone5", "iPhone5"},
        {"iPhone6", "iPhone5s"},  {"iPod4", "iPodTouch4"}, {"iPod5", "iPodTouch5"},
    };
    for (const auto& [prefix, name] : prefixes) {
        if (startsWith(machine, prefix)) {
            return name;
        }
    }
    // Here the part after the comma decides, so whole texts are compared: "iPad2,4" is "iPad2" but
    // "iPad2,5" is "iPadmini".
    static const std::pair<const char*, const char*> exact[] = {
        {"iPad2,1", "iPad2"},     {"iPad2,2", "iPad2"},    {"iPad2,3", "iPad2"},    {"iPad2,4", "iPad2"},
        {"iPad2,5", "iPadmini"},  {"iPad2,6", "iPadmini"}, {"iPad2,7", "iPadmini"}, {"iPad3,4", "iPad4"},
        {"iPad3,5", "iPad4"},     {"iPad3,6", "iPad4"},    {"iPad3,1", "iPad3"},    {"iPad3,2", "iPad3"},
        {"iPad3,3", "iPad3"},     {"iPad4,1", "iPad5"},    {"iPad4,2", "iPad5"},    {"iPad4,4", "iPadmini2"},
        {"iPad4,5", "iPadmini2"},
    };
    for (const auto& [value, name] : exact) {
        if (machine == value) {
            return name;
        }
    }
    return "other";
}

int VDSocialUtility::devicePpi(const std::string& machine) {
    // Keyed by the names machineName returns, so a name changed or added there has to be matched
    // here. "iPhone3,1" becomes "iPhone4" and then 326; "Simulator" and "other" have no entry and
    // give 0.
    static const std::pair<const char*, int> densities[] = {
        {"iPhone3GS", 163},  {"iPhone4", 326},    {"iPhone4s", 326},  {"iPhone5", 326},  {"iPhone5s", 326},
        {"iPodTouch4", 326}, {"iPodTouch5", 326}, {"iPad2", 132},     {"iPadmini", 163}, {"iPad4", 264},
        {"iPad3", 264},      {"iPad5", 264},      {"iPadmini2", 326},
    };
    std::string name = machineName(machine);
    for (const auto& [model, ppi] : densities) {
        if (name == model) {
            return ppi;
        }
    }
    return 0;
}

std::string VDSocialUtility::getMachine() {
    return machineName(pf::DeviceProfile::current()->machine);
}

int VDSocialUtility::getDevicePpi() {
    return devicePpi(pf::DeviceProfile::current()->machine);
}

// With b=2, A=1 and the secret "s" the digest is taken over "A=1b=2s". No separators stand between
// the pairs, and the values go in unescaped.
std::string VDSocialUtility::generateSig(const pf::Dictionary& params, const std::string& sessionSecret) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, value] : params.keyObjectPairs()) {
        if (pf::is<pf::String>(value)) {
            pairs.emplace_back(pf::stringValue(key), pf::stringValue(value));
        }
    }
    // Names differing only in case compare as equal; the stable sort leaves those in the order the
    // dictionary gave them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return pf::caseInsensitiveCompareUtf16(a.first, b.first) < 0;
    });
    std::string text;
    for (const auto& [name, value] : pairs) {
        text += name + "=" + value;
    }
    // The secret is appended after sorting, so it is last whatever the names are.
    text += sessionSecret;
    return md5HexDigest(text);
}

std::optional<std::string> VDSocialUtility::stringByEncodingData(const std::string& bytes) {
    // The byte count is passed along, so data containing zero bytes is encoded in full.
    return baseEncode(bytes.data(), bytes.size(), ZRBase64::standardCharset(), true);
}

std::optional<std::string> VDSocialUtility::baseEncode(const void* bytes, std::size_t length, const char* charset,
                                                       bool padded) {
    auto encoded = ZRBase64::baseEncode(bytes, length, charset, padded);
    if (!encoded) {
        return std::nullopt;
    }
    return std::string(encoded->begin(), encoded->end());
}

// Writes into the caller's buffer of destLen bytes and passes on the count that ZRBase64 returns,
// unlike the overload above, which allocates its result.
std::size_t VDSocialUtility::baseEncode(const std::uint8_t* src, std::size_t srcLen, char* destBytes,
                                        std::size_t destLen, const char* charset, bool padded) {
    return ZRBase64::baseEncode(src, srcLen, destBytes, destLen, charset, padded);
}

bool VDSocialUtility::isGifImage(const std::string& bytes) {
    // "GIF8" is the common start of the two GIF signatures, GIF87a and GIF89a. Data shorter than
    // four bytes does not match.
    return bytes.rfind("GIF8", 0) == 0;
}

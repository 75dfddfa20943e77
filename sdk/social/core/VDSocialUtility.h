#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"
#include "sdk/social/core/VDSocialResult.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Date;
class Dictionary;
class Error;
class UIImage;
} // namespace pf
class VDSocialAlertPresenter;

// The social kit's helpers: URL parameters, escaping, MD5, the request signature, Base64, the device model and
// screen density, the network test, the error alert and images.
class VDSocialUtility {
public:
    // Query text split at "&", each piece at "="; a piece of exactly two parts gives name to the percent-unescaped
    // value (kept as written when it does not unescape as UTF-8); other pieces are dropped.
    static std::map<std::string, std::string> parseURLParams(const std::string& query);
    // The same pairs in the order they stand in the text (a repeated name keeps its last value at its first place).
    static std::vector<std::pair<std::string, std::string>> parseURLParamsInOrder(const std::string& query);
    // The text after the first "name=" up to the next "&" or the end, percent-unescaped; nothing when "name=" does
    // not occur.
    static std::optional<std::string> getValueStringFromUrl(const std::string& url, const std::string& param);
    // MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
    static std::string md5HexDigest(const std::string& text);
    // A form value escaped in UTF-8: the platform's URL escaping, then "&+,/:;=?@" and "#" escaped too.
    static std::string encodeString(const std::string& text);
    // Nothing for nothing; now plus that many seconds for a non-zero integer value; the distant future for 0 or a
    // text without a number.
    static std::shared_ptr<pf::Date> getDateFromString(const std::optional<std::string>& text);
    // Whether the zero address is reachable without the user's intervention.
    static bool isExistenceNetwork();
    // The alert titled "发生错误" with "错误ID:<code>\n错误信息:<description>" and the button "确定".
    static void showErrorAlertWithError(const std::shared_ptr<pf::Error>& error);
    // A failure to the result block, or the error alert when there is no block.
    static void reportFailure(const VDSocialResult& result, const std::optional<std::string>& platform,
                              const std::shared_ptr<pf::Error>& error);
    static void setAlertPresenter(std::shared_ptr<VDSocialAlertPresenter> presenter);
    // The image of that file in the named bundle folder of the application's resources; nothing when either is
    // missing.
    static std::shared_ptr<const pf::UIImage> getSourceImage(const std::optional<std::string>& imageName,
                                                             const std::optional<std::string>& bundleName);
    // The image drawn into a new bitmap of exactly that size.
    static std::shared_ptr<const pf::UIImage> imageWithImageSimple(const std::shared_ptr<const pf::UIImage>& image,
                                                                   pf::CGSize size);
    // "<base>?<name>=<value>&...", values escaped as query values (every reserved character escaped).
    static std::string generateURL(const std::string& baseURL,
                                   const std::vector<std::pair<std::string, std::string>>& params);
    // The link-level address of "en0", 12 upper-case hexadecimal digits; nothing after a failure.
    static std::optional<std::string> getMacAddress();
    // Short model name of the device's machine text, and its screen density.
    static std::string getMachine();
    static int getDevicePpi();
    static std::string machineName(const std::string& machine);
    static int devicePpi(const std::string& machine);
    // The lower-case hexadecimal MD5 of "name=value" of every string parameter, the names sorted without regard to
    // case, followed by the secret. Values that are not strings are skipped.
    static std::string generateSig(const pf::Dictionary& params, const std::string& sessionSecret);
    // Padded standard Base64 without line breaks; nothing for empty data.
    static std::optional<std::string> stringByEncodingData(const std::string& bytes);
    static std::optional<std::string> baseEncode(const void* bytes, std::size_t length, const char* charset,
                                                 bool padded);
    static std::size_t baseEncode(const std::uint8_t* src, std::size_t srcLen, char* destBytes, std::size_t destLen,
                                  const char* charset, bool padded);
    static bool isGifImage(const std::string& bytes);
};

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Coding.h"

namespace pf {
class Dictionary;
}

class ZozirovApiReq;
class ZozirovApiResp;

// Fixed strings of the Zozirov app channel.
inline constexpr const char* kZozirovApiIdentifier = "zozirovApiIdentifier";
inline constexpr const char* kZozrovReqContent = "kZozrovReqContent";
inline constexpr const char* kZozirovReqContent = "kZozirovReqContent";
inline constexpr const char* kZozirovRespContent = "kZozirovRespContent";
inline constexpr const char* kPastboardName = "kPastboardName";
inline constexpr const char* kPastboardType = "kPastboardType";
inline constexpr const char* kZozirovApiPastBoard = "kZozirovApiPastBoard";
inline constexpr const char* kZozirovQQScheme = "mqq";
inline constexpr const char* kZozirovQQApiScheme = "zozirovapi.qq.reqContent";
inline constexpr const char* kZozirovQZoneScheme = "mqzone";
inline constexpr const char* kZozirovQZoneApiScheme = "zozirovapi.qzone.reqContent";

class ZozirovApiInterfaceDelegate {
public:
    virtual ~ZozirovApiInterfaceDelegate() = default;
    // Whether the delegate answers onZozirovReq.
    virtual bool respondsToOnZozirovReq() const { return true; }
    // YES when the app takes the request.
    virtual bool onZozirovReq(const std::shared_ptr<ZozirovApiReq>&) { return true; }
    virtual bool onZozirovResp(const std::shared_ptr<ZozirovApiResp>&) { return true; }
};

class ZozirovApiUtil {
public:
    static std::optional<std::string> md5(const std::optional<std::string>& text);
    // The schemes of the app's URL type of that name; nothing when it has none.
    static std::optional<std::vector<std::string>> scheme(const std::string& urlTypeName);
    static std::optional<std::string> GetURLWithParam(const std::optional<std::string>& base,
                                                      const std::shared_ptr<pf::Dictionary>& params);
};

// A URL split into scheme, host, path (without its leading "/"; none for a path shorter than two characters) and
// its raw query entries.
class ZozirovUrlDecoder {
public:
    static std::shared_ptr<ZozirovUrlDecoder> decoderWithUrl(const std::string& url);

    const std::string& scheme() const { return mScheme; }
    const std::string& host() const { return mHost; }
    const std::optional<std::string>& path() const { return mPath; }
    const std::map<std::string, std::string>& queryItem() const { return mQueryItem; }

private:
    std::string mScheme;
    std::string mHost;
    std::optional<std::string> mPath;
    std::map<std::string, std::string> mQueryItem;
};

// What the channel's parser hands back: a request, a response or another message object of the channel.
struct ZozirovParsedMessage {
    std::shared_ptr<pf::Coding> object;
    std::shared_ptr<ZozirovApiReq> request() const;
    std::shared_ptr<ZozirovApiResp> response() const;
};

class ZozirovApiInterface {
public:
    static bool canOpenURL(const std::string& url, const std::shared_ptr<ZozirovApiInterfaceDelegate>& delegate);
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<ZozirovApiInterfaceDelegate>& delegate);
    static int sendRespMessageToZozirovApp(const std::shared_ptr<ZozirovApiResp>& response);
    static int sendRespMessaageToThirdApp(const std::shared_ptr<ZozirovApiResp>& response, const std::string& appId);
    static std::optional<std::string> getZozirovAppInstallUrl(int platform);
    static bool installIphoneQZone();
    static bool iphoneQZoneSupportApi();
    static bool isZozirovAppInstall(int platform);
    static bool isZozirovAppSupportZozirovApi(int platform);
    static void openThirdApp(const std::string& appId);
    // Nothing keeps an application id for the channel: does nothing.
    static void registApp(const std::string& appId);
    // Whether the application can open "<scheme>://".
    static bool probe(const std::string& scheme);
};

class ZozirovMessagePack {
public:
    // The keyed archive of a request or a response; nothing for anything else.
    static std::optional<std::string> dataWithZozirovReqMessage(const std::shared_ptr<pf::Coding>& message);
    // Each message's own check; YES without messages.
    static bool messageVaild(const std::shared_ptr<pf::Coding>& message);
    static std::optional<std::string> packZozirovRespMessage(const std::string& archive, std::uint32_t platform);
    static std::optional<std::string> packZozirovReqMessage(const std::string& archive, const std::string& appId);
    // The general-pasteboard type of this app: the MD5 text of its bundle identifier.
    static std::string pasteboardType();
};

class ZozirovMessageParse {
public:
    static ZozirovParsedMessage parseZozirovMessage(const std::string& url);
    static ZozirovParsedMessage getReqFromUrl(const ZozirovUrlDecoder& decoder);
    static ZozirovParsedMessage getRespFromUrl(const ZozirovUrlDecoder& decoder);
    // The archive's object, read with only the channel's classes; nothing for bytes that do not read.
    static ZozirovParsedMessage unarchive(const std::string& bytes);
    // The unarchiver's fallback for a class this process lacks: the nearest class of the recorded chain that the
    // process has and the channel carries; empty when none.
    std::string unarchiverCannotDecodeObjectOfClassName(const std::string& className,
                                                        const std::vector<std::string>& classChain) const;
    // Whether a pasteboard type has the channel's form: 32 lower-case hexadecimal digits.
    static bool isChannelPasteboardType(const std::string& type);
};

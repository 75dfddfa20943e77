/*
 * Exchanges messages with other apps by putting a keyed archive on the general pasteboard and
 * opening a URL that names the pasteboard type holding it. An incoming URL is split, checked
 * against the app's own registered schemes and the channel host, and its path selects the reader;
 * the archive is taken from the pasteboard, blanked there and decoded with only the channel's
 * classes. An outgoing response is checked, archived, stored under a type derived from the bundle
 * identifier and announced through the URL. No message is kept here between calls; the pasteboard
 * is what both directions share.
 */
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"

#include <algorithm>

#include "platform/crypto/Digest.h"
#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/URLTools.h"
#include "sdk/qq/QQApi/QQApiMessageUtil.h"
#include "sdk/qq/ZozirovApi/ZozirovMessageObj.h"

// ZozirovApiUtil

std::optional<std::string> ZozirovApiUtil::md5(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return pf::md5Hex(*text);
}

// The first URL type with the wanted name decides the result. If it lists no schemes the answer is
// an empty vector rather than nothing; isChannelUrl refuses the URL in both cases.
std::optional<std::vector<std::string>> ZozirovApiUtil::scheme(const std::string& urlTypeName) {
    auto types = pf::as<pf::Array>(pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleURLTypes"));
    if (!types) return std::nullopt;
    for (const pf::Id& entry : types->allObjects()) {
        auto type = pf::as<pf::Dictionary>(entry);
        auto name = type ? type->stringForKey("CFBundleURLName") : nullptr;
        if (!name || name->utf8() != urlTypeName) continue;
        std::vector<std::string> schemes;
        if (auto list = type->arrayForKey("CFBundleURLSchemes")) {
            for (const pf::Id& scheme : list->allObjects()) {
                if (auto text = pf::as<pf::String>(scheme)) schemes.push_back(text->utf8());
            }
        }
        return schemes;
    }
    return std::nullopt;
}

std::optional<std::string> ZozirovApiUtil::GetURLWithParam(const std::optional<std::string>& base,
                                                           const std::shared_ptr<pf::Dictionary>& params) {
    if (!base) return std::nullopt;
    if (!params || params->count() == 0) return base;
    return URLTools::GetURLWithParam(base, params);
}

// ZozirovUrlDecoder

std::shared_ptr<ZozirovUrlDecoder> ZozirovUrlDecoder::decoderWithUrl(const std::string& text) {
    auto url = pf::URL::create(text);
    if (!url) return nullptr;
    auto decoder = std::make_shared<ZozirovUrlDecoder>();
    decoder->mScheme = url->scheme();
    decoder->mHost = url->host();
    // Drops the leading slash so the path can equal the bare constants: "/kZozirovReqContent"
    // becomes "kZozirovReqContent". For "/" the path stays unset, which matches neither constant.
    if (url->path().size() >= 2) decoder->mPath = url->path().substr(1);
    if (url->hasQuery()) decoder->mQueryItem = QQApiURLDecoder::parseQuery(url->query());
    return decoder;
}

// ZozirovParsedMessage

std::shared_ptr<ZozirovApiReq> ZozirovParsedMessage::request() const {
    return std::dynamic_pointer_cast<ZozirovApiReq>(object);
}

std::shared_ptr<ZozirovApiResp> ZozirovParsedMessage::response() const {
    return std::dynamic_pointer_cast<ZozirovApiResp>(object);
}

// ZozirovApiInterface

namespace {

// Scheme, host and path of a channel URL.
bool isChannelUrl(const ZozirovUrlDecoder& decoder, bool requestOrResponsePath) {
    // Accepted schemes come from the app's own Info.plist, under the URL type named by
    // kZozirovApiIdentifier; without that entry no URL passes. The comparison is case-sensitive.
    auto schemes = ZozirovApiUtil::scheme(kZozirovApiIdentifier);
    if (!schemes || std::find(schemes->begin(), schemes->end(), decoder.scheme()) == schemes->end()) return false;
    // The host constant and the request path constant differ by one letter ("Zozrov" against
    // "Zozirov"), so they are not interchangeable.
    if (decoder.host() != kZozrovReqContent) return false;
    // parseZozirovMessage passes false because it compares the path itself to pick a reader;
    // canOpenURL needs the check done here.
    if (!requestOrResponsePath) return true;
    return decoder.path() == std::optional<std::string>(kZozirovReqContent) ||
           decoder.path() == std::optional<std::string>(kZozirovRespContent);
}

} // namespace

bool ZozirovApiInterface::probe(const std::string& scheme) {
    return pf::OtherApps::canOpenURL(scheme + "://");
}

// Looks at the URL only and leaves the pasteboard alone, so true does not promise that
// handleOpenURL will find a readable archive.
bool ZozirovApiInterface::canOpenURL(const std::string& url, const std::shared_ptr<ZozirovApiInterfaceDelegate>&) {
    auto decoder = ZozirovUrlDecoder::decoderWithUrl(url);
    return decoder && isChannelUrl(*decoder, true);
}

bool ZozirovApiInterface::handleOpenURL(const std::string& url,
                                        const std::shared_ptr<ZozirovApiInterfaceDelegate>& delegate) {
    // Parsing blanks the pasteboard entry, so handling the same URL twice yields no object the
    // second time unless a new archive was stored.
    ZozirovParsedMessage parsed = ZozirovMessageParse::parseZozirovMessage(url);
    if (!parsed.object) return false;
    if (auto request = parsed.request()) {
        // Only a delegate that responds and returns false causes the automatic refusal with code
        // -1. Without a delegate the request still counts as handled and no answer goes out.
        if (delegate && delegate->respondsToOnZozirovReq() && !delegate->onZozirovReq(request)) {
            auto response = ZozirovApiResp::respFromReq(request);
            response->setNRetCode(-1);
            sendRespMessageToZozirovApp(response);
        }
        return true;
    }
    if (parsed.response()) return false;
    // Here the object is a bare message, neither request nor response; it counts as handled
    // without a delegate call.
    return true;
}

// Returns 0 when the URL was opened or the platform is not 1, -1 for no response, 1 or 2 when a
// scheme probe fails, 3 for content that is invalid, cannot be archived or is too large, and 4
// when the URL cannot be built or opened.
int ZozirovApiInterface::sendRespMessageToZozirovApp(const std::shared_ptr<ZozirovApiResp>& response) {
    if (!response) return -1;
    // The target comes from the request being answered. A response without one counts as platform
    // 0 and returns 0 with nothing sent.
    int platform = response->objReq() ? response->objReq()->nPlatform() : 0;
    if (platform != 1) return 0;
    if (!installIphoneQZone()) return 1;
    if (!iphoneQZoneSupportApi()) return 2;
    if (!ZozirovMessagePack::messageVaild(response)) return 3;
    auto archive = ZozirovMessagePack::dataWithZozirovReqMessage(response);
    // Bounds the whole archive at 10 * 1024 * 1024 bytes inclusive, so messages that pass
    // messageVaild one by one can still be too large together.
    if (!archive || archive->size() > 10485760) return 3;
    auto url = ZozirovMessagePack::packZozirovRespMessage(*archive, static_cast<std::uint32_t>(platform));
    return url && pf::OtherApps::openURL(*url) ? 0 : 4;
}

int ZozirovApiInterface::sendRespMessaageToThirdApp(const std::shared_ptr<ZozirovApiResp>&, const std::string&) {
    return 2;
}

std::optional<std::string> ZozirovApiInterface::getZozirovAppInstallUrl(int) {
    return std::nullopt;
}

bool ZozirovApiInterface::installIphoneQZone() {
    return probe(kZozirovQZoneScheme);
}

bool ZozirovApiInterface::iphoneQZoneSupportApi() {
    return probe(kZozirovQZoneApiScheme);
}

bool ZozirovApiInterface::isZozirovAppInstall(int platform) {
    if (platform == 0) return probe(kZozirovQQScheme);
    if (platform == 1) return probe(kZozirovQZoneScheme);
    return false;
}

bool ZozirovApiInterface::isZozirovAppSupportZozirovApi(int platform) {
    if (platform == 0) return probe(kZozirovQQApiScheme);
    if (platform == 1) return probe(kZozirovQZoneApiScheme);
    return false;
}

void ZozirovApiInterface::openThirdApp(const std::string& appId) {
    pf::OtherApps::openURL("zozirov" + appId + ".content://");
}

void ZozirovApiInterface::registApp(const std::string&) {}

// ZozirovMessagePack

std::string ZozirovMessagePack::pasteboardType() {
    // The type is never empty input to the digest: without a bundle identifier a fixed string is
    // hashed, and the optional always holds a value.
    std::string identifier = pf::Bundle::main()->bundleIdentifier();
    return *ZozirovApiUtil::md5(identifier.empty() ? std::string(kZozirovApiPastBoard) : identifier);
}

std::optional<std::string> ZozirovMessagePack::dataWithZozirovReqMessage(const std::shared_ptr<pf::Coding>& message) {
    if (!std::dynamic_pointer_cast<ZozirovApiReq>(message) && !std::dynamic_pointer_cast<ZozirovApiResp>(message)) {
        return std::nullopt;
    }
    auto data = pf::KeyedEncoder::archivedData(*message);
    if (!data) return std::nullopt;
    return data->toString();
}

bool ZozirovMessagePack::messageVaild(const std::shared_ptr<pf::Coding>& message) {
    std::shared_ptr<ZozirovApiReq> request = std::dynamic_pointer_cast<ZozirovApiReq>(message);
    // A response is judged by the messages of the request it answers. A response without a request
    // passes, as there is nothing to check.
    if (auto response = std::dynamic_pointer_cast<ZozirovApiResp>(message)) request = response->objReq();
    if (!request) return true;
    for (const auto& entry : request->arrMessage()) {
        if (entry && !entry->isVaild()) return false;
    }
    return true;
}

std::optional<std::string> ZozirovMessagePack::packZozirovRespMessage(const std::string& archive,
                                                                      std::uint32_t platform) {
    std::string type = pasteboardType();
    auto general = pf::Pasteboard::generalPasteboard();
    // The archive is stored before the platform test, so another platform gets no URL but the
    // pasteboard has already been overwritten.
    general->setDataForPasteboardType(pf::Data::create(archive), type);
    if (platform != 1) return std::nullopt;
    // The URL carries only the pasteboard's name and type, not the archive; the receiver uses the
    // type to find the data.
    auto params = pf::Dictionary::create(
        {{kPastboardName, pf::String::create(general->name())}, {kPastboardType, pf::String::create(type)}});
    return ZozirovApiUtil::GetURLWithParam(
        std::string(kZozirovQZoneApiScheme) + "://" + kZozrovReqContent + "/" + kZozirovRespContent, params);
}

std::optional<std::string> ZozirovMessagePack::packZozirovReqMessage(const std::string& archive, const std::string&) {
    pf::Pasteboard::generalPasteboard()->setDataForPasteboardType(pf::Data::create(archive), pasteboardType());
    return std::nullopt;
}

// ZozirovMessageParse

bool ZozirovMessageParse::isChannelPasteboardType(const std::string& type) {
    return type.size() == 32 && std::all_of(type.begin(), type.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ZozirovParsedMessage ZozirovMessageParse::parseZozirovMessage(const std::string& url) {
    auto decoder = ZozirovUrlDecoder::decoderWithUrl(url);
    if (!decoder || !isChannelUrl(*decoder, false)) return {};
    if (decoder->path() == std::optional<std::string>(kZozirovReqContent)) return getReqFromUrl(*decoder);
    if (decoder->path() == std::optional<std::string>(kZozirovRespContent)) return getRespFromUrl(*decoder);
    return {};
}

ZozirovParsedMessage ZozirovMessageParse::getReqFromUrl(const ZozirovUrlDecoder& decoder) {
    auto found = decoder.queryItem().find(kPastboardType);
    // The type comes from the URL and is both read and overwritten below, so anything not in the
    // channel's form is turned away first. "public.utf8-plain-text", for example, has 22
    // characters and fails.
    if (found == decoder.queryItem().end() || !isChannelPasteboardType(found->second)) return {};
    auto general = pf::Pasteboard::generalPasteboard();
    auto data = general->dataForPasteboardType(found->second);
    std::string bytes = data ? data->toString() : std::string();
    // Blanked before decoding, so an archive that does not decode is consumed as well.
    general->setDataForPasteboardType(pf::Data::create(""), found->second);
    return unarchive(bytes);
}

ZozirovParsedMessage ZozirovMessageParse::getRespFromUrl(const ZozirovUrlDecoder& decoder) {
    return getReqFromUrl(decoder);
}

ZozirovParsedMessage ZozirovMessageParse::unarchive(const std::string& bytes) {
    if (bytes.empty()) return {};
    // Must precede decoding: the fallback below accepts a class name only if the registry already
    // holds it.
    ZozirovRegisterChannelClasses();
    ZozirovMessageParse parse;
    auto object = pf::KeyedDecoder::unarchivedObject(
        ZozirovChannelClassNames(), bytes, nullptr,
        [&parse](const std::string& className, const std::vector<std::string>& chain) {
            return parse.unarchiverCannotDecodeObjectOfClassName(className, chain);
        });
    // The root too must be one of the channel's own objects.
    if (!std::dynamic_pointer_cast<ZozirovApiReq>(object) && !std::dynamic_pointer_cast<ZozirovApiResp>(object) &&
        !std::dynamic_pointer_cast<ZozirovBaseMessageObj>(object)) {
        return {};
    }
    return {object};
}

std::string ZozirovMessageParse::unarchiverCannotDecodeObjectOfClassName(const std::string&,
                                                                         const std::vector<std::string>& chain) const {
    const auto& channel = ZozirovChannelClassNames();
    // The first name in chain order that passes both tests wins, so an unknown message subclass
    // can be read as the nearest channel class it derives from.
    for (const std::string& name : chain) {
        if (std::find(channel.begin(), channel.end(), name) != channel.end() &&
            pf::ClassRegistry::classNamedAs<pf::CodingClass>(name)) {
            return name;
        }
    }
    return {};
}

/*
 * Puts an app's registration, ad items, messages and large data on named pasteboards, opens apps
 * by URL scheme, and keeps a log file. QQApi is the outer layer: it gathers bundle details, checks
 * messages and calls down into QQApiDatastore, which does the pasteboard work, and
 * QQOpenApiUtility, which handles URLs, base64 and presence replies. The datastore singleton also
 * holds the app name and scheme for the process, so registerPluginWithId has to run before
 * openQQApp can send the scheme it stores. Failures are reported by return values, and some are
 * also written through QQApiLog.
 */
#include "sdk/qq/QQApi/QQApi.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Clock.h"
#include "platform/device/OtherApps.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/URL.h"
#include "sdk/qq/QQApi/QQApiMessageUtil.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQPasteboard.h"

// Log

namespace {

// Null until the first log line, and again after QQApiLogClose. It also stays null when the file
// can't be opened, in which case the next log line tries again.
std::FILE* gLogFile = nullptr;

// The wall clock's now in the device's time zone.
pf::DateComponents localNow() {
    return pf::Calendar::components(pf::Clock::currentTime(), *pf::TimeZone::defaultTimeZone());
}

// Gives -1 when the path can't be examined, which rotateLog treats like a small file and leaves
// alone.
long long fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

constexpr long long kLogLimit = 1048576;
// Must not exceed kLogLimit, or the seek offset in rotateLog could turn negative.
constexpr long long kLogKept = 524288;
constexpr std::size_t kCopyChunk = 16384;

// Keeps the last half MiB of a log that has grown past 1 MiB.
void rotateLog(const std::string& path, const std::string& tempPath) {
    long long size = fileSize(path);
    if (size <= kLogLimit) return;
    std::FILE* source = std::fopen(path.c_str(), "rb");
    if (!source) return;
    if (pf::FileUtil::exists(tempPath)) pf::FileUtil::remove(tempPath);
    std::FILE* target = std::fopen(tempPath.c_str(), "wb");
    if (!target) {
        std::fclose(source);
        return;
    }
    // A log of 1,100,000 bytes is read from offset 575,712, so exactly the last 524,288 bytes are
    // copied. The cut falls at a byte position, so the first kept line may be partial.
    std::fseek(source, static_cast<long>(size - kLogKept), SEEK_SET);
    char buffer[kCopyChunk];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, source)) > 0)
        std::fwrite(buffer, 1, got, target);
    std::fclose(source);
    std::fclose(target);
    // The old log is removed only after the tail has been copied and both files are closed. If it
    // can't be removed, the copy is dropped and the full log stays in use.
    if (pf::FileUtil::remove(path)) {
        pf::FileUtil::move(tempPath, path);
    } else {
        pf::FileUtil::remove(tempPath);
    }
}

// Opens the log on first use and returns the same handle afterwards. Rotation has to come before
// the open, since it replaces the file on disk. It therefore runs once per opening, and a log may
// grow past the limit while it is held open.
std::FILE* logFile() {
    if (gLogFile) return gLogFile;
    std::string directory = pf::Paths::documentsDirectory();
    std::string path = pf::FileUtil::join(directory, "QQApi.log");
    rotateLog(path, pf::FileUtil::join(directory, "QQApiTemp.log"));
    pf::FileUtil::createDirectories(directory);
    gLogFile = std::fopen(path.c_str(), "a");
    if (gLogFile) {
        const pf::DateComponents now = localNow();
        std::fprintf(gLogFile, "\n\n\n\n\n********** BEGIN LOG ON %04d-%02d-%02d %02d:%02d:%02d **********\n",
                     now.year, now.month, now.day, now.hour, now.minute, now.second);
        std::fflush(gLogFile);
    }
    return gLogFile;
}

} // namespace

void QQApiLog(const char* file, int line, const char* format, ...) {
    const pf::DateComponents now = localNow();
    // The fraction is cut down rather than rounded, so 0.9996 gives 999. The cap keeps the field
    // at three digits even if the fraction reaches 1.
    const int milliseconds = std::min(999, static_cast<int>(std::floor(now.fraction * 1000)));
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2d:%.2d:%.2d:%.2d:%.3d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second, milliseconds);
    std::string prefix;
    if (file) {
        std::string path = file;
        // Only the part after the last slash is shown, cut to 63 bytes. A null file, or a path
        // ending in a slash, gives a line without a prefix.
        std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        if (!name.empty()) prefix = name.substr(0, 63) + ":" + std::to_string(line) + " ";
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    // Formatting runs twice: once to measure and once to write. The measuring pass uses up its
    // argument list, so it gets a copy and leaves args intact for the second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte leaves room for the terminator, which lands on the string's own closing null.
    // A format error gives a negative length and so an empty message.
    if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
    std::printf("%s -QQAPI- %s%s\n", stamp, prefix.c_str(), message.c_str());
    if (std::FILE* out = logFile()) {
        std::fprintf(out, "%s-QQAPI- %s%s\n", stamp, prefix.c_str(), message.c_str());
        std::fflush(out);
    }
}

// Logging may go on after this: the next line reopens the file, checks its size again and writes a
// new banner.
void QQApiLogClose() {
    if (gLogFile) std::fclose(gLogFile);
    gLogFile = nullptr;
}

// QQApiDatastore

QQApiDatastore& QQApiDatastore::instance() {
    // Created on first use and never deleted, so references to it stay valid until the process
    // ends.
    static QQApiDatastore* store = new QQApiDatastore();
    return *store;
}

// Keeps one entry per bundle identifier: a known app is replaced at its present index, a new one
// goes at the end. Registering again therefore updates the entry instead of adding a duplicate.
// Returns 0 once stored, or -1 without metadata or a pasteboard.
int QQApiDatastore::registerWithMetadata(const std::shared_ptr<QQPluginMetadata>& metadata) {
    if (!metadata) return -1;
    auto board = QQPasteboardMgr::instance().getArrayPasteboardByName(kQQRegisterAppPluginPasteboard);
    if (!board) return -1;
    auto entries = board->objectArray();
    if (entries) {
        for (std::size_t i = 0; i < entries->size(); ++i) {
            // An entry of another type casts to null and is passed over, though it still counts
            // towards the index.
            auto entry = std::dynamic_pointer_cast<QQPluginMetadata>((*entries)[i]);
            if (entry && entry->bundleIdentifier() == metadata->bundleIdentifier()) {
                board->replaceObjectAtIndex(static_cast<int>(i), metadata);
                return 0;
            }
        }
    }
    board->addObject(metadata);
    return 0;
}

std::vector<std::shared_ptr<QQPluginMetadata>> QQApiDatastore::registeredPlugins() {
    std::vector<std::shared_ptr<QQPluginMetadata>> plugins;
    auto board = QQPasteboardMgr::instance().getArrayPasteboardByName(kQQRegisterAppPluginPasteboard);
    if (auto entries = board ? board->objectArray() : std::nullopt) {
        // An entry that isn't plugin metadata becomes a null pointer in the result, so callers
        // have to check each element.
        for (const auto& entry : *entries)
            plugins.push_back(std::dynamic_pointer_cast<QQPluginMetadata>(entry));
    }
    return plugins;
}

int QQApiDatastore::setAdItemArray(const std::optional<std::vector<std::shared_ptr<QQApiAdItem>>>& items) {
    auto board = QQPasteboardMgr::instance().getArrayPasteboardByName(kQQAdItemsPasteboard);
    if (!board) return -1;
    // The new list replaces the old one instead of extending it. No list and an empty list both
    // leave the board empty.
    board->clear();
    if (items) {
        for (const auto& item : *items)
            board->addObject(item);
    }
    return 0;
}

std::vector<std::shared_ptr<QQApiAdItem>> QQApiDatastore::getAdItemArray() {
    std::vector<std::shared_ptr<QQApiAdItem>> items;
    auto board = QQPasteboardMgr::instance().getArrayPasteboardByName(kQQAdItemsPasteboard);
    if (auto entries = board ? board->objectArray() : std::nullopt) {
        for (const auto& entry : *entries)
            items.push_back(std::dynamic_pointer_cast<QQApiAdItem>(entry));
    }
    return items;
}

int QQApiDatastore::setApiMessage(const std::shared_ptr<QQApiMessage>& message) {
    auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiMessagePasteboard);
    if (!board) return -1;
    // Passing null is a way to withdraw the pending message, and still counts as success.
    if (message) {
        board->setObject(message);
    } else {
        board->clear();
    }
    return 0;
}

std::shared_ptr<QQApiMessage> QQApiDatastore::getApiMessage() {
    auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiMessagePasteboard);
    return board ? std::dynamic_pointer_cast<QQApiMessage>(board->object()) : nullptr;
}

void QQApiDatastore::clearApiMessage() {
    if (auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiMessagePasteboard)) board->clear();
}

// The route depends on whether an app answers the V2 scheme: if so the data goes by the general
// pasteboard, otherwise by the named board. The two getters each read one of these routes, so a
// reader has to pick the one that matches the write.
int QQApiDatastore::setApiLargeData(const std::shared_ptr<pf::Dictionary>& data) {
    auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiLargeDataPasteboard);
    if (!board) return -1;
    if (!data) {
        board->clear();
    } else if (isQQSupportApiGeneralPastboard()) {
        board->setPlainObjectByGeneralPastboard(data);
    } else {
        board->setPlainObject(data);
    }
    return 0;
}

std::shared_ptr<pf::Dictionary> QQApiDatastore::getApiLargeData() {
    auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiLargeDataPasteboard);
    return board ? pf::as<pf::Dictionary>(board->plainObject()) : nullptr;
}

std::shared_ptr<pf::Dictionary> QQApiDatastore::getApiLargeDataByGeneralPastboard() {
    auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiLargeDataPasteboard);
    return board ? pf::as<pf::Dictionary>(board->plainObjectFromGeneralPastboard()) : nullptr;
}

void QQApiDatastore::clearApiLargeData() {
    if (auto board = QQPasteboardMgr::instance().getObjectPasteboardByName(kQQApiLargeDataPasteboard)) board->clear();
}

bool QQApiDatastore::isQQSupportApiGeneralPastboard() {
    return QQOpenApiUtility::canOpenURL("mqqopensdkapiV2://");
}

// QQApi

void QQApi::registerROVevevirAppId(const std::string& appId) {
    QQApiDatastore::instance().setAppId(appId);
}

void QQApi::registerROVevevirOpenId(const std::string& openId) {
    QQApiDatastore::instance().setOpenId(openId);
}

namespace {

// The localized Info value of the key, else the plain one.
pf::Id infoValue(const pf::Dictionary& info, std::string_view key) {
    return info.objectForKey(key);
}

// A localized string wins over the plain one, even when it is empty. A value that isn't a string
// is treated as missing, and an empty result means neither lookup found text.
std::string infoText(const pf::Bundle& bundle, std::string_view key) {
    if (auto text = pf::as<pf::String>(infoValue(*bundle.localizedInfoDictionary(), key))) return text->utf8();
    if (auto text = pf::as<pf::String>(bundle.objectForInfoDictionaryKey(key))) return text->utf8();
    return {};
}

// Keys are tried in order and the first that yields names decides, so lists and single names are
// never mixed. Entries that aren't strings are ignored, and a list holding none falls through to
// the next key.
std::vector<std::string> iconNamesIn(const std::shared_ptr<pf::Dictionary>& info) {
    if (!info) return {};
    for (const char* key : {"CFBundleIconFiles", "Icon files"}) {
        std::vector<std::string> names;
        if (auto list = info->arrayForKey(key)) {
            for (const pf::Id& entry : list->allObjects()) {
                if (auto name = pf::as<pf::String>(entry)) names.push_back(name->utf8());
            }
        }
        if (!names.empty()) return names;
    }
    for (const char* key : {"CFBundleIconFile", "Icon file"}) {
        if (auto name = info->stringForKey(key); name && !name->utf8().empty()) return {name->utf8()};
    }
    return {};
}

} // namespace

// Collects the app's identity and up to two icons, then publishes them as one entry. The metadata
// has to be complete before registerWithMetadata, because that call puts it on the pasteboard.
void QQApi::registerPluginWithId(const std::string& scheme) {
    auto bundle = pf::Bundle::main();
    auto metadata = std::make_shared<QQPluginMetadata>();
    metadata->setScheme(scheme);
    metadata->setBundleIdentifier(bundle->bundleIdentifier());
    metadata->setVersion(infoText(*bundle, "CFBundleVersion"));
    metadata->setDisplayName(infoText(*bundle, "CFBundleDisplayName"));
    QQApiDatastore::instance().setAppName(metadata->displayName());

    std::vector<std::string> names = iconNamesIn(bundle->localizedInfoDictionary());
    if (names.empty()) names = iconNamesIn(bundle->infoDictionary());
    std::vector<std::pair<std::string, std::string>> icons;
    for (const std::string& name : names) {
        if (icons.size() >= 2) break;
        // The name is split at its first dot and the type runs to the next one, so "Icon.png"
        // looks up "Icon" of type "png". A name without a dot is skipped. Names that lead to no
        // readable file don't use up one of the two places.
        auto dot = name.find('.');
        if (name.empty() || dot == std::string::npos) continue;
        std::string rest = name.substr(dot + 1);
        std::string path = bundle->pathForResource(name.substr(0, dot), rest.substr(0, rest.find('.')));
        if (path.empty()) continue;
        auto contents = pf::FileUtil::readFile(path);
        if (contents && !contents->empty()) icons.emplace_back(name, *contents);
    }
    // Reached when the Info dictionaries name no icon or none of the named files could be read.
    if (icons.empty()) {
        std::string path = bundle->pathForResource("icon", "png");
        auto contents = path.empty() ? std::nullopt : pf::FileUtil::readFile(path);
        if (contents && !contents->empty()) icons.emplace_back("icon.png", *contents);
    }
    metadata->setIconFiles(std::move(icons));
    QQApiDatastore::instance().registerWithMetadata(metadata);
    QQApiDatastore::instance().setScheme(scheme);
}

// Stops at the first broken rule and logs it, except for a null message, which is refused
// silently. Lengths count UTF-16 units, so an emoji outside the basic plane takes two: 64 of them
// just fit a title of 128.
bool QQApi::checkQQApiURLMessage(const std::shared_ptr<QQApiMessage>& message) {
    if (!message) return false;
    const auto& object = message->object();
    if (!object) {
        QQApiLog(__FILE__, __LINE__, "param error: object is nil");
        return false;
    }
    if (pf::utf16Length(object->title()) > 128) {
        QQApiLog(__FILE__, __LINE__, "param error: title is too long");
        return false;
    }
    if (pf::utf16Length(object->description()) > 512) {
        QQApiLog(__FILE__, __LINE__, "param error: description is too long");
        return false;
    }
    // An object of another type gives null here. It skips the preview check and is later refused
    // for having no URL.
    auto link = std::dynamic_pointer_cast<QQApiURLObject>(object);
    if (link && link->previewImageData() && link->previewImageData()->size() > 1048576) {
        QQApiLog(__FILE__, __LINE__, "param error: preview image data is too big");
        return false;
    }
    if (object->title().empty()) {
        QQApiLog(__FILE__, __LINE__, "param error: title is nil");
        return false;
    }
    std::string url = link ? link->url() : std::string();
    if (url.empty()) {
        QQApiLog(__FILE__, __LINE__, "param error: url is nil");
        return false;
    }
    // A URL of 512 units passes and one of 513 is refused, the same limit as for the description.
    if (pf::utf16Length(url) >= 513) {
        QQApiLog(__FILE__, __LINE__, "param error: url is too long");
        return false;
    }
    return true;
}

int QQApi::sendMessage(const std::shared_ptr<QQApiMessage>&) {
    return 0;
}

std::shared_ptr<QQApiMessage> QQApi::handleOpenURL(const std::string& url) {
    return QQApiMessageUtil::messageWithURL(url);
}

std::vector<std::shared_ptr<QQApiAdItem>> QQApi::getAdItemArray() {
    return QQApiDatastore::instance().getAdItemArray();
}

// Installation is inferred from some app answering the scheme. The three support checks below work
// the same way, each with its own scheme.
bool QQApi::isQQInstalled() {
    return QQOpenApiUtility::canOpenURL("mqq://");
}

bool QQApi::isQQSupportApi() {
    return QQOpenApiUtility::canOpenURL("mqqapi://");
}

bool QQApi::isQQSupportApiForWallet() {
    return QQOpenApiUtility::canOpenURL("mqqapiwallet://");
}

bool QQApi::isQQSupportApiForWPA() {
    return QQOpenApiUtility::canOpenURL("mqqwpa://");
}

std::string QQApi::getQQInstallURL() {
    return pf::Bundle::main()->infoString(kQQInstallURLInfoKey);
}

bool QQApi::openQQApp() {
    // openURL reports success as 0, hence the comparison to turn it into true.
    return QQOpenApiUtility::openURL("mqq://sourceScheme=" + QQApiDatastore::instance().scheme()) == 0;
}

bool QQApi::appCanOpenURL(const std::shared_ptr<pf::Dictionary>& dictionary) {
    auto url = dictionary ? dictionary->stringForKey("url") : nullptr;
    return url && QQOpenApiUtility::canOpenURL(url->utf8());
}

// QQOpenApiUtility

bool QQOpenApiUtility::canOpenURL(const std::string& url) {
    // Text that doesn't parse as a URL is turned away before the system is asked.
    if (url.empty() || !pf::URL::create(url)) return false;
    return pf::OtherApps::canOpenURL(url);
}

// Returns 0 when the system accepts the URL and -1 otherwise. Only a URL that fails canOpenURL is
// logged; an empty one, or one the system then declines, gives just the -1.
int QQOpenApiUtility::openURL(const std::string& url) {
    if (url.empty()) return -1;
    if (canOpenURL(url)) return pf::OtherApps::openURL(url) ? 0 : -1;
    QQApiLog(__FILE__, __LINE__, "unable to open url:%s", url.c_str());
    return -1;
}

namespace {

// The standard base64 alphabet in value order, so 'a' is 26 and '0' is 52. The padding sign isn't
// part of it and gives -1, as any other character does.
int alphabetIndex(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string QQOpenApiUtility::base64EncodedStringWithData(const std::string& bytes) {
    return pf::base64Encode(bytes);
}

std::optional<std::string> QQOpenApiUtility::base64EncodedStringWithUTF8String(const std::optional<std::string>& text) {
    // Keeps missing text apart from empty text, which is still encoded.
    if (!text) return std::nullopt;
    return base64EncodedStringWithData(*text);
}

// Characters outside the alphabet, such as line breaks, are dropped before the length is checked,
// so wrapped text decodes. What remains must be a non-empty multiple of four. Empty input
// therefore gives nothing, not an empty string.
std::optional<std::string> QQOpenApiUtility::dataWithBase64EncodedString(const std::string& text) {
    std::string kept;
    for (char c : text) {
        if (c == '=' || alphabetIndex(static_cast<unsigned char>(c)) >= 0) kept += c;
    }
    if (kept.empty() || kept.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < kept.size(); i += 4) {
        // Four characters of six bits each make three bytes, with padding counted as zero bits.
        // "TWE=" holds 19, 22, 4 and 0, which join to 0x4D6100 and give "Ma" plus a zero byte that
        // is cut off below.
        unsigned value = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            int index = alphabetIndex(static_cast<unsigned char>(kept[i + j]));
            value = (value << 6) | static_cast<unsigned>(index < 0 ? 0 : index);
        }
        out += static_cast<char>((value >> 16) & 0xff);
        out += static_cast<char>((value >> 8) & 0xff);
        out += static_cast<char>(value & 0xff);
    }
    // Padding in the last group tells how many of its bytes are filler: "TQ==" drops two and
    // leaves "M", "TWE=" drops one. At least one full group exists here, so neither the index nor
    // the resize can go below zero.
    std::size_t last = kept.size() - 4;
    std::size_t drop = kept[last + 2] == '=' ? 2 : kept[last + 3] == '=' ? 1 : 0;
    out.resize(out.size() - drop);
    return out;
}

std::optional<std::string> QQOpenApiUtility::UTF8StringWithBase64String(const std::string& text) {
    auto bytes = dataWithBase64EncodedString(text);
    if (!bytes) return std::nullopt;
    return bytes;
}

// Each number is followed by a colon, the last one too: 10001 and 10002 end the URL as
// "Type=1&10001:10002:". With no numbers it ends at the "&".
std::string QQOpenApiUtility::urlStringWithQQUinsArray(const std::vector<std::string>& uins) {
    std::string host = pf::Bundle::main()->infoString(kQQPresenceHostInfoKey);
    std::string url = "http://" + host + "/getonline?Type=1&";
    for (const std::string& uin : uins)
        url += uin + ":";
    return url;
}

// Pairs pieces with numbers by position, so uins must be in the order in which they were asked
// for. For 10001 and 10002, "abcdefghij1;abcdefghij0;" gives YES and NO. Text after the last
// semicolon is never read, and a reply without one gives an empty map. A number whose state is
// neither "0" nor "1" gets no entry, so callers must allow for missing keys.
std::map<std::string, std::string> QQOpenApiUtility::dictionaryWithReturnString(const std::string& reply,
                                                                                const std::vector<std::string>& uins) {
    std::map<std::string, std::string> states;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = reply.find(';', start);
        pieces.push_back(reply.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (pieces.size() == 1) return states;
    for (std::size_t i = 0; i + 1 < pieces.size() && i < uins.size(); ++i) {
        // The state follows ten leading characters; shorter pieces hold none.
        std::u16string piece = pf::utf8ToUtf16(pieces[i]);
        if (piece.size() < 10) continue;
        std::string state = pf::utf16ToUtf8(piece.substr(10));
        if (state == "0") states[uins[i]] = "NO";
        if (state == "1") states[uins[i]] = "YES";
    }
    return states;
}

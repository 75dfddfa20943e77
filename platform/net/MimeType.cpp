/*
 * Finds the MIME type of a file name extension in a fixed table, and takes a Content-Type value
 * apart into its media type and charset. The two functions share no state. Both answer with an
 * empty string for what they cannot find, and either output pointer of the second may be null.
 */
#include "platform/net/MimeType.h"

#include "platform/foundation/AsciiText.h"

#include <cctype>
#include <map>

namespace pf {

std::string mimeTypeForExtension(const std::string& extension) {
    static const std::map<std::string, std::string> types = {
        {"3gp", "video/3gpp"},
        {"aac", "audio/aac"},
        {"avi", "video/avi"},
        {"bmp", "image/bmp"},
        {"caf", "audio/x-caf"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"doc", "application/msword"},
        {"gif", "image/gif"},
        {"gz", "application/x-gzip"},
        {"heic", "image/heic"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"js", "application/javascript"},
        {"json", "application/json"},
        {"m4a", "audio/x-m4a"},
        {"m4v", "video/x-m4v"},
        {"mov", "video/quicktime"},
        {"mp3", "audio/mpeg"},
        {"mp4", "video/mp4"},
        {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"},
        {"pdf", "application/pdf"},
        {"plist", "application/x-plist"},
        {"png", "image/png"},
        {"rtf", "text/rtf"},
        {"svg", "image/svg+xml"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"txt", "text/plain"},
        {"wav", "audio/wav"},
        {"webp", "image/webp"},
        {"xml", "text/xml"},
        {"zip", "application/zip"},
    };
    // The table's keys are lower case, so the extension is lowered before the search: "PNG" finds
    // image/png. A leading dot is not removed, so ".png" finds nothing.
    std::string e;
    for (char c : extension)
        e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = types.find(e);
    return it == types.end() ? std::string() : it->second;
}

void parseContentType(const std::string& contentType, std::string* mediaType, std::string* charset) {
    auto semi = contentType.find(';');
    // A value that starts with ";" names no parameters: it is all media type.
    if (mediaType)
        *mediaType = trimAsciiWhitespace(std::string_view(contentType).substr(0, semi == 0 ? std::string::npos : semi));
    if (charset) charset->clear();
    if (semi == std::string::npos || semi == 0) return;
    std::string rest = contentType.substr(semi + 1);
    // The lowered copy serves the search alone. The name is cut from `rest`, so "Charset=UTF-8" is
    // found and still gives "UTF-8".
    std::string low = asciiLowercase(rest);
    auto at = low.find("charset=");
    // 8 is the length of "charset=". When nothing follows it, the charset stays empty as cleared
    // above.
    if (at == std::string::npos || at + 8 >= rest.size()) return;
    std::string name = rest.substr(at + 8);
    auto end = name.find(';');
    if (end != std::string::npos) name = name.substr(0, end);
    name = trimAsciiWhitespace(name);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (charset) *charset = name;
}

} // namespace pf

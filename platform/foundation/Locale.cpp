/*
 * Keeps one process-wide locale override behind a mutex and splits identifiers into their parts.
 * While no override is set, currentIdentifier() asks the environment again on each call. The two
 * parsing functions use no shared state.
 */
#include "platform/foundation/Locale.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace pf {

namespace {

std::mutex gMutex;
std::string gCurrent;

std::string fromEnvironment() {
    // Earlier names win. An empty value, or one with nothing before the cut such as ".UTF-8",
    // moves on to the next name.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string id(value);
        if (auto cut = id.find_first_of(".@"); cut != std::string::npos) id.resize(cut);
        if (id == "C" || id == "POSIX") return "en_US";
        if (!id.empty()) return id;
    }
    return "en_US";
}

} // namespace

std::string Locale::currentIdentifier() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gCurrent.empty()) return gCurrent;
    return fromEnvironment();
}

void Locale::setCurrent(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCurrent = identifier;
}

std::string Locale::languageCode(const std::string& identifier) {
    // With no separator find_first_of() gives npos, so "en" comes back whole.
    return identifier.substr(0, identifier.find_first_of("_-"));
}

// For "zh_Hans_CN", start is 2 and the part "Hans" fits neither form; start moves to 7 and "CN" is
// returned.
std::string Locale::countryCode(const std::string& identifier) {
    // language[_Script]_COUNTRY[_variant]: the country is the first two-letter or three-digit part after the language.
    size_t start = identifier.find_first_of("_-");
    while (start != std::string::npos) {
        size_t end = identifier.find_first_of("_-", start + 1);
        std::string part = identifier.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        bool letters = part.size() == 2 && std::isupper(static_cast<unsigned char>(part[0])) &&
                       std::isupper(static_cast<unsigned char>(part[1]));
        bool digits = part.size() == 3 && std::isdigit(static_cast<unsigned char>(part[0]));
        if (letters || digits) return part;
        start = end;
    }
    return {};
}

} // namespace pf

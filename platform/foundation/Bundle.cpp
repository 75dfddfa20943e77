/*
 * Serves an app's resources from one directory: info dictionary values, localized strings and file
 * paths. The constructor reads Info.plist, lays the KM_INFO_ environment variables over it, then
 * lays InfoPlist.strings over a second copy; string tables are read on first use and cached.
 * main() builds one shared bundle on demand. Since the environment overrides are read only during
 * construction, a change shows after resetMain() or setInfoOverride() has dropped that bundle, and
 * callers still holding the old one keep its old values.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

// applyEnvironment() walks this list because getenv() can only look up a name already known.
extern char** environ;

namespace pf {

namespace {

// Guards gMain, and also the environment change in setInfoOverride().
std::mutex gMainMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<Bundle>& gMain = *new std::shared_ptr<Bundle>;

// The resources/ folder of the source tree: beside platform/ of this file's path when that path is absolute, else
// found by walking up from the running program (a build directory lies inside the source tree).
std::string sourceResourceDirectory() {
    std::string here = __FILE__;
    const std::string tail = "platform/foundation/Bundle.cpp";
    if (!here.empty() && here[0] == '/' && here.size() >= tail.size() &&
        here.compare(here.size() - tail.size(), tail.size(), tail) == 0) {
        // The tail has no leading slash, so the part before it keeps its own:
        // "/src/platform/foundation/Bundle.cpp" gives "/src/resources".
        std::string dir = here.substr(0, here.size() - tail.size()) + "resources";
        if (FileUtil::isRegularFile(FileUtil::join(dir, "Info.plist"))) return dir;
    }
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        // readlink() writes no terminating null, so the string is built from the returned length.
        std::string dir = FileUtil::directoryOf(std::string(buffer, size_t(length)));
        // For a program at /w/build/app this tries /w/build/resources, then /w/resources. The loop
        // ends when one character such as "/" is left.
        while (dir.size() > 1) {
            std::string candidate = FileUtil::join(dir, "resources");
            if (FileUtil::isRegularFile(FileUtil::join(candidate, "Info.plist"))) return candidate;
            dir = FileUtil::directoryOf(dir);
        }
    }
    return "resources";
}

std::string defaultResourceDirectory() {
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("KM_RESOURCES_DIR"); dir && *dir) return dir;
    return sourceResourceDirectory();
}

// Returns null both for a missing file and for one that holds no dictionary. A missing file is
// reported only on request, since the .strings files are optional; wrong contents are always
// reported.
std::shared_ptr<Dictionary> readDictionary(const std::string& path, bool reportMissing) {
    if (!FileUtil::exists(path)) {
        if (reportMissing) std::fprintf(stderr, "Bundle: no %s\n", path.c_str());
        return nullptr;
    }
    std::shared_ptr<Error> error;
    Id plist = PropertyList::propertyListWithContentsOfFile(path, &error);
    auto dictionary = as<Dictionary>(plist);
    if (!dictionary) {
        std::fprintf(stderr, "Bundle: %s is not a dictionary property list: %s\n", path.c_str(),
                     error ? error->localizedDescription().c_str() : "another kind of value");
    }
    return dictionary;
}

// The override text read as the type of the value it replaces.
Id overrideValue(const Id& current, const std::string& text) {
    auto number = as<Number>(current);
    // Booleans are Numbers too, so they are tested first; otherwise "YES" would be parsed as an
    // integer and end up as text.
    if (number && number->isBoolean()) {
        bool yes = text == "1" || strcasecmp(text.c_str(), "YES") == 0 || strcasecmp(text.c_str(), "true") == 0;
        bool no = text == "0" || strcasecmp(text.c_str(), "NO") == 0 || strcasecmp(text.c_str(), "false") == 0;
        if (yes || no) return Number::numberWithBool(yes);
    } else if (number && number->isFloatingPoint()) {
        char* end = nullptr;
        // strtod() sets errno on a range error but never clears it, so an old value would look
        // like a failure.
        errno = 0;
        double value = std::strtod(text.c_str(), &end);
        if (!text.empty() && *end == '\0' && errno == 0) return Number::numberWithDouble(value);
    } else if (number) {
        char* end = nullptr;
        errno = 0;
        long long value = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be consumed: over an integer, "7" becomes the number 7 while "7x"
        // stays text with a message. Empty text is tested separately because there end already
        // points at the terminator.
        if (!text.empty() && *end == '\0' && errno == 0) return Number::numberWithLongLong(value);
    }
    if (number) std::fprintf(stderr, "Bundle: KM_INFO_ override \"%s\" is not a number; kept as text\n", text.c_str());
    return String::create(text);
}

void applyEnvironment(MutableDictionary& info) {
    static const char prefix[] = "KM_INFO_";
    // sizeof counts the terminating null as well, hence 9 - 1 = 8 characters.
    const size_t prefixLength = sizeof prefix - 1;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, prefix, prefixLength) != 0) continue;
        const char* assignment = *entry + prefixLength;
        const char* equals = std::strchr(assignment, '=');
        // An entry with nothing between the prefix and "=" has no key and is skipped. Only the
        // first "=" separates, so KM_INFO_Name=a=b sets Name to "a=b".
        if (!equals || equals == assignment) continue;
        std::string key(assignment, size_t(equals - assignment));
        // The value already present is looked up first because its type decides how the text is
        // read.
        info.setObject(overrideValue(info.objectForKey(key), equals + 1), std::string_view(key));
    }
}

} // namespace

Bundle::Bundle(std::string resourceDirectory) : mResourcePath(std::move(resourceDirectory)) {
    auto info = MutableDictionary::create();
    if (auto plist = readDictionary(FileUtil::join(mResourcePath, "Info.plist"), true))
        info->addEntriesFromDictionary(*plist);
    applyEnvironment(*info);
    mInfo = as<Dictionary>(info->copy());
    auto localized = as<MutableDictionary>(info->mutableCopy());
    // Applied after the environment, so a key in InfoPlist.strings wins over a KM_INFO_ override
    // of the same key in the localized dictionary.
    if (auto strings = readDictionary(FileUtil::join(mResourcePath, "InfoPlist.strings"), false))
        localized->addEntriesFromDictionary(*strings);
    mLocalizedInfo = as<Dictionary>(localized->copy());
}

std::shared_ptr<Bundle> Bundle::main() {
    std::lock_guard<std::mutex> lock(gMainMutex);
    // Built while the lock is held, so two threads cannot create two main bundles. The constructor
    // must therefore never call main(), as the mutex is not recursive.
    if (!gMain) gMain = std::make_shared<Bundle>(defaultResourceDirectory());
    return gMain;
}

void Bundle::resetMain() {
    std::lock_guard<std::mutex> lock(gMainMutex);
    gMain.reset();
}

// Sets the override, or removes it when value is nullopt. The change and the reset share one lock,
// so main() cannot build a bundle between the two.
void Bundle::setInfoOverride(const std::string& key, const std::optional<std::string>& value) {
    std::lock_guard<std::mutex> lock(gMainMutex);
    const std::string name = "KM_INFO_" + key;
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
    gMain.reset();
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& resourceDirectory) {
    // Makes a new bundle on each call, and the KM_INFO_ overrides apply to it as well.
    return std::make_shared<Bundle>(resourceDirectory);
}

Id Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    if (Id value = mLocalizedInfo->objectForKey(key)) return value;
    return mInfo->objectForKey(key);
}

std::string Bundle::infoString(std::string_view key) const {
    Id value = objectForInfoDictionaryKey(key);
    // Values of other kinds, such as arrays and dictionaries, give an empty string.
    if (is<String>(value) || is<Number>(value)) return value->stringValue();
    return {};
}

std::shared_ptr<Dictionary> Bundle::table(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = mTables.find(name);
    if (found != mTables.end()) return found->second;
    auto dictionary = readDictionary(FileUtil::join(mResourcePath, std::string(name) + ".strings"), false);
    // A null result is cached too, so a missing table is looked for on disk only once per bundle.
    mTables.emplace(std::string(name), dictionary);
    return dictionary;
}

// An empty tableName means "Localizable". When the table or the key is missing the result is
// value, or the key itself if value is empty.
std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view tableName) const {
    auto strings = table(tableName.empty() ? std::string_view("Localizable") : tableName);
    if (strings) {
        if (auto text = strings->stringForKey(key)) return text->utf8();
    }
    return std::string(value.empty() ? key : value);
}

std::string Bundle::pathForResource(std::string_view name, std::string_view type) const {
    return pathForResource(name, type, {});
}

namespace {

// Whether every "/"-separated part is a plain name (no "..", no ".", no empty part from a leading or doubled "/").
bool isPlainRelative(std::string_view path) {
    if (path.empty()) return false;
    size_t start = 0;
    // The "<=" gives a trailing slash its own empty part: for "a/" the second round starts at 2,
    // finds nothing and returns false. For "a/b" start becomes 4, past the size of 3, and the loop
    // ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

} // namespace

std::string Bundle::pathForResource(std::string_view name, std::string_view type, std::string_view directory) const {
    if (!isPlainRelative(name)) return {};
    // One trailing slash is forgiven: "img/" becomes "img", but "img//" still has an empty part
    // and is refused.
    if (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
    if (!directory.empty() && !isPlainRelative(directory)) return {};
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    std::string path = FileUtil::join(FileUtil::join(mResourcePath, std::string(directory)), file);
    // An empty result covers both a refused name and a missing file; a directory of that name does
    // not count either.
    return FileUtil::isRegularFile(path) ? path : std::string();
}

std::string localizedString(std::string_view key) {
    return Bundle::main()->localizedString(key);
}

} // namespace pf

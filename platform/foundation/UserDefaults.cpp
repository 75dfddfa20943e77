/*
 * Keeps a table of settings in memory, backed by one property list file. The constructor loads the
 * file, getters and setters work on mValues alone, and synchronize() writes the table back if
 * mDirty is set. Nothing is written on destruction, so changes that were not synchronized are lost
 * with the object. mMutex guards the table and its flags, while gStandardMutex guards only the
 * pointer to the shared instance. Values are deep-copied on the way in, so what a getter hands out
 * does not follow later changes to the caller's containers.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <cstdio>
#include <vector>

namespace pf {

namespace {

// Held only around gStandard; work on the object itself relies on its own mMutex.
std::mutex gStandardMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::shared_ptr<UserDefaults>& gStandard = *new std::shared_ptr<UserDefaults>;

constexpr unsigned kFileMode = 0600;

// A deep copy with immutable containers, so that later changes to the caller's objects do not reach the defaults.
Id deepCopy(const Id& value) {
    // value must not be null, which setObject() rules out before calling. Containers are rebuilt
    // level by level, and anything else is a leaf for which copy() is enough.
    if (auto array = as<Array>(value)) {
        std::vector<Id> items;
        items.reserve(array->count());
        for (size_t i = 0, n = array->count(); i < n; ++i)
            items.push_back(deepCopy(array->objectAtIndex(i)));
        return Array::create(std::move(items));
    }
    if (auto dictionary = as<Dictionary>(value)) {
        size_t count = dictionary->count();
        std::vector<Id> keys(count);
        std::vector<Id> values(count);
        // Fills two parallel arrays, values first, so that keys[i] belongs to values[i].
        dictionary->getObjectsAndKeys(values.data(), keys.data());
        std::vector<std::pair<Id, Id>> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i)
            entries.emplace_back(keys[i]->copy(), deepCopy(values[i]));
        return Dictionary::create(std::move(entries));
    }
    return value->copy();
}

} // namespace

UserDefaults::UserDefaults(std::string path) : mPath(std::move(path)), mValues(MutableDictionary::create()) {
    // A missing file is the normal first start and does not count as a failed load.
    if (!FileUtil::exists(mPath)) return;
    std::shared_ptr<Error> error;
    auto stored = as<Dictionary>(PropertyList::propertyListWithContentsOfFile(mPath, &error));
    // Reached both when the file cannot be parsed and when its top object is no dictionary; in the
    // second case error may be null, hence the fallback text. No change is marked, so
    // synchronize() leaves the unreadable file in place until a value is set.
    if (!stored) {
        mLoadFailed = true;
        std::fprintf(stderr, "UserDefaults: cannot read %s (%s); starting empty, the file is kept until a change\n",
                     mPath.c_str(), error ? error->localizedDescription().c_str() : "not a dictionary");
        return;
    }
    mValues->addEntriesFromDictionary(*stored);
}

UserDefaults::~UserDefaults() = default;

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // The lock covers the test and the creation, so two threads cannot each load an instance and
    // then save over one another.
    std::lock_guard<std::mutex> lock(gStandardMutex);
    if (!gStandard) gStandard = std::make_shared<UserDefaults>(standardPath());
    return gStandard;
}

void UserDefaults::resetStandard() {
    std::lock_guard<std::mutex> lock(gStandardMutex);
    // Holders of the old instance keep it alive and working, but the next standard() loads a new
    // one from disk, without changes the old one had not synchronized.
    gStandard.reset();
}

std::string UserDefaults::standardPath() {
    std::string identifier = Bundle::main()->bundleIdentifier();
    if (identifier.empty()) identifier = "app";
    return FileUtil::join(Paths::preferencesDirectory(), identifier + ".plist");
}

std::shared_ptr<UserDefaults> UserDefaults::createWithFile(const std::string& path) {
    return std::make_shared<UserDefaults>(path);
}

bool UserDefaults::loadFailed() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLoadFailed;
}

Id UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mValues->objectForKey(key);
}

std::shared_ptr<String> UserDefaults::stringForKey(std::string_view key) const {
    Id value = objectForKey(key);
    // A stored number is handed out as text, so 42 reads as "42"; other types are not converted.
    if (auto text = as<String>(value)) return text;
    if (auto number = as<Number>(value)) return String::create(number->stringValue());
    return nullptr;
}

std::shared_ptr<Array> UserDefaults::arrayForKey(std::string_view key) const {
    return as<Array>(objectForKey(key));
}

std::shared_ptr<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    return as<Dictionary>(objectForKey(key));
}

std::shared_ptr<Data> UserDefaults::dataForKey(std::string_view key) const {
    return as<Data>(objectForKey(key));
}

long long UserDefaults::integerForKey(std::string_view key) const {
    Id value = objectForKey(key);
    // Only numbers and strings convert, and other types give 0. A string follows String's own
    // rule, so "12abc" gives 12. boolForKey() and doubleForKey() choose the same way.
    return is<Number>(value) || is<String>(value) ? value->integerValue() : 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    Id value = objectForKey(key);
    return is<Number>(value) || is<String>(value) ? value->boolValue() : false;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    Id value = objectForKey(key);
    return is<Number>(value) || is<String>(value) ? value->doubleValue() : 0.0;
}

float UserDefaults::floatForKey(std::string_view key) const {
    return float(doubleForKey(key));
}

bool UserDefaults::setObject(const Id& value, std::string_view key) {
    // Null means removal. removeObjectForKey() takes mMutex itself, so this has to happen before
    // the lock below.
    if (!value) {
        removeObjectForKey(key);
        return true;
    }
    // The check comes before anything is touched, so a refused value leaves the old one under the
    // key.
    if (!PropertyList::isValidPropertyList(value, PropertyList::Format::Binary)) {
        std::fprintf(stderr, "UserDefaults: refusing a non-property-list value for key \"%.*s\": %s\n", int(key.size()),
                     key.data(), value->className());
        return false;
    }
    // The copy is made before locking, which keeps other threads from waiting on a large value.
    Id stored = deepCopy(value);
    std::lock_guard<std::mutex> lock(mMutex);
    mValues->setObject(std::move(stored), key);
    mDirty = true;
    return true;
}

void UserDefaults::setString(std::string value, std::string_view key) {
    setObject(String::create(std::move(value)), key);
}

void UserDefaults::setInteger(long long value, std::string_view key) {
    setObject(Number::numberWithLongLong(value), key);
}

void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(Number::numberWithBool(value), key);
}

void UserDefaults::setDouble(double value, std::string_view key) {
    setObject(Number::numberWithDouble(value), key);
}

void UserDefaults::setFloat(float value, std::string_view key) {
    setObject(Number::numberWithFloat(value), key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Removing an absent key is no change, so it does not cause a write at the next synchronize().
    if (!mValues->objectForKey(key)) return;
    mValues->removeObjectForKey(key);
    mDirty = true;
}

std::shared_ptr<Dictionary> UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mMutex);
    // Copied under the lock, so no setter can alter the table halfway through.
    return as<Dictionary>(mValues->copy());
}

bool UserDefaults::synchronize() {
    // Held during the whole write: a change made meanwhile waits, and so cannot have its mDirty
    // mark wiped out below without being saved.
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mDirty) return true;
    FileUtil::createDirectories(FileUtil::directoryOf(mPath));
    std::shared_ptr<Error> error;
    // Binary: every string survives (XML cannot carry control characters).
    if (!PropertyList::writeToFile(mValues, mPath, PropertyList::Format::Binary, kFileMode, &error)) {
        std::fprintf(stderr, "UserDefaults: cannot write %s: %s\n", mPath.c_str(),
                     error ? error->localizedDescription().c_str() : "unknown error");
        // mDirty stays set here, so the next call tries again.
        return false;
    }
    mDirty = false;
    // The file now holds this table, so an earlier failure to read it no longer applies.
    mLoadFailed = false;
    return true;
}

} // namespace pf

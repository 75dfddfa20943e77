#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {

class Array;
class Data;
class Dictionary;
class MutableDictionary;
class String;

// Settings kept in memory and written to a property-list file on synchronize().
//
// Values must be property-list objects (strings, numbers, dates, data, arrays, dictionaries with string keys);
// they are stored as deep immutable copies. The file is read once, when the object is made: a missing file gives
// empty defaults; a malformed or unreadable one also gives empty defaults, but it stays as it is on disk until
// something is set, so a bad read never turns into an empty file. synchronize() writes atomically, with mode 0600,
// and only when something changed. Safe to use from any thread.
class UserDefaults {
public:
    // The app's defaults: Library/Preferences/<bundle identifier>.plist under the current home (Paths).
    static std::shared_ptr<UserDefaults> standard();
    // Forgets the standard defaults (unsaved changes are dropped); the next standard() reads the file again, under
    // the home of that moment. For tests.
    static void resetStandard();
    static std::string standardPath();

    // Defaults kept in the given file.
    static std::shared_ptr<UserDefaults> createWithFile(const std::string& path);

    const std::string& path() const { return mPath; }
    // True when the file existed but could not be read as a dictionary.
    bool loadFailed() const;

    Id objectForKey(std::string_view key) const;
    // A string, or the text of a number; null otherwise.
    std::shared_ptr<String> stringForKey(std::string_view key) const;
    std::shared_ptr<Array> arrayForKey(std::string_view key) const;
    std::shared_ptr<Dictionary> dictionaryForKey(std::string_view key) const;
    std::shared_ptr<Data> dataForKey(std::string_view key) const;
    // Numbers convert; strings read their leading number (booleans: "YES", "true", non-zero digits); else 0 / false.
    long long integerForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;

    // A null value removes the key. False (and no change) for a value that is not a property list.
    bool setObject(const Id& value, std::string_view key);
    void setString(std::string value, std::string_view key);
    void setInteger(long long value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setFloat(float value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // A copy of every entry.
    std::shared_ptr<Dictionary> dictionaryRepresentation() const;

    // Writes the file when something changed since the last write; false when the write failed (the changes stay
    // pending for the next call).
    bool synchronize();

    explicit UserDefaults(std::string path);
    ~UserDefaults();

private:
    std::string mPath;
    bool mLoadFailed = false;
    bool mDirty = false;
    mutable std::mutex mMutex;
    std::shared_ptr<MutableDictionary> mValues;
};

} // namespace pf

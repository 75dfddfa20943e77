#pragma once

#include "platform/foundation/Dictionary.h"

namespace pf {

// A dictionary that can change. Subclasses override the primitives setObject() and removeObjectForKey().
// Setting a key stores a copy of the key. MutableDictionary::create() makes the concrete dictionary
// (insertion order; replacing a value keeps the key's place). copy() gives an immutable Dictionary.
class MutableDictionary : public Dictionary {
public:
    static std::shared_ptr<MutableDictionary> create(std::vector<std::pair<Id, Id>> keysAndValues = {});
    static std::shared_ptr<MutableDictionary> dictionaryWithCapacity(std::size_t capacity);

    // Primitives. A null key raises NSInvalidArgumentException "*** -[<class> setObject:forKey:]: attempt to
    // insert nil key", a null object "... attempt to insert nil value (key: <key>)".
    virtual void setObject(Id object, const Id& key) = 0;
    // An absent key changes nothing; a null key raises NSInvalidArgumentException.
    virtual void removeObjectForKey(const Id& key) = 0;

    void setObject(Id object, std::string_view key);
    void setObject(Id object, const char* key);
    void removeObjectForKey(std::string_view key);
    void removeObjectForKey(const char* key);
    // setValue: a null object removes the key.
    void setValue(Id object, std::string_view key);
    void addEntriesFromDictionary(const Dictionary& other);
    void removeAllObjects();
    void removeObjectsForKeys(const std::vector<Id>& keys);

    const char* className() const override;
    Id copy() const override;
};

} // namespace pf

#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {

class Coding;
class Data;
class Error;
class MutableDictionary;

// Writes an object of the app's own classes (Coding) and the objects it holds as a keyed archive. Each object is
// recorded with its class name and class chain and its values under their keys: integers, floats, doubles,
// booleans, bytes, the platform's objects (what KeyedArchiver archives) and other Coding objects. A nested
// archive is written as bytes.
//
// The archive is a KeyedArchiver archive whose top value is the root object's record:
//   { "$class": <name>, "$classes": [<name>, <superclass>, ...], "$values": { <key>: { <kind>: <value> } } }
// with the kinds "int", "float", "double", "bool", "bytes", "object" and "coded" (a nested record).
class KeyedEncoder {
public:
    // The archive of the object; nullptr (and the Error, when asked for) when a value cannot be archived.
    static std::shared_ptr<Data> archivedData(const Coding& rootObject, std::shared_ptr<Error>* error = nullptr);

    void encodeInt(long long value, std::string_view key);
    void encodeInt32(int value, std::string_view key) { encodeInt(value, key); }
    void encodeFloat(float value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeBytes(std::string_view bytes, std::string_view key);
    // A platform object (string, number, data, date, null, array, dictionary); nothing is written for nullptr.
    void encodeObject(const Id& object, std::string_view key);
    // An object of the app's own classes; nothing is written for nullptr.
    void encodeCodingObject(const std::shared_ptr<const Coding>& object, std::string_view key);

    // The record of the object as the archive holds it.
    static Id recordOf(const Coding& object);

private:
    KeyedEncoder();
    void put(std::string_view kind, Id value, std::string_view key);

    std::shared_ptr<MutableDictionary> mValues;
};

} // namespace pf

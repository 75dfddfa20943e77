/*
 * Rebuilds Coding objects from records, using a separate short-lived KeyedDecoder for each step.
 * readArchive gets the top record out of the bytes, and readRecord checks it, finds its class and
 * passes a child decoder holding the record's values to initWithCoder. The decode methods serve
 * that call and can lead back into readRecord or readArchive for nested objects. Errors travel
 * from the inner decoder to the outer one, and each decoder keeps the first it is given.
 */
#include "platform/foundation/KeyedDecoder.h"

#include <algorithm>

#include "platform/foundation/Array.h"
#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace pf {

// The list and the hook are held by reference, so both must outlive the decoder. unarchivedObject
// keeps its hook parameter alive for the whole read, and the decoders made below it are locals.
KeyedDecoder::KeyedDecoder(const std::vector<std::string>& allowedClasses, const MissingClassHook& hook, int depth)
    : mAllowed(allowedClasses), mHook(hook), mDepth(depth) {}

std::shared_ptr<Coding> KeyedDecoder::unarchivedObject(const std::vector<std::string>& allowedClasses,
                                                       std::string_view bytes, std::shared_ptr<Error>* error,
                                                       MissingClassHook hook) {
    std::shared_ptr<Error> failure;
    auto object = readArchive(bytes, allowedClasses, hook, 0, failure);
    // Success also writes to *error, clearing whatever the caller had there.
    if (error) *error = object ? nullptr : failure;
    return object;
}

std::shared_ptr<Coding> KeyedDecoder::readArchive(std::string_view bytes,
                                                  const std::vector<std::string>& allowedClasses,
                                                  const MissingClassHook& hook, int depth,
                                                  std::shared_ptr<Error>& error) {
    // This decoder has no values of its own; it carries the depth and collects the failure.
    KeyedDecoder reader(allowedClasses, hook, depth);
    Id top = KeyedUnarchiver::unarchiveObject(bytes);
    if (!top) {
        reader.fail(kReadCorruptError, "The data isn't a keyed archive of objects, or it is damaged.");
    }
    auto object = top ? reader.readRecord(top) : nullptr;
    // Makes sure a null result comes with an Error, without replacing a more exact one recorded
    // earlier.
    if (!object && !reader.mError) reader.fail(kReadCorruptError, "The archive holds no object.");
    error = object ? nullptr : reader.mError;
    return object;
}

void KeyedDecoder::fail(long code, const std::string& why) {
    failWithError(Error::createWithDescription(kCocoaErrorDomain, code, why));
}

void KeyedDecoder::failWithError(std::shared_ptr<Error> error) {
    if (!mError) mError = std::move(error);
}

// Depths 0 to 63 are read and 64 is refused. The checks run before initWithCoder is called, so a
// damaged record never reaches a class.
std::shared_ptr<Coding> KeyedDecoder::readRecord(const Id& recordObject) {
    if (mDepth >= kMaxDepth) {
        fail(kReadCorruptError, "The archive nests objects too deeply.");
        return nullptr;
    }
    auto record = as<Dictionary>(recordObject);
    auto name = record ? record->stringForKey("$class") : nullptr;
    auto chainArray = record ? record->arrayForKey("$classes") : nullptr;
    auto values = record ? record->dictionaryForKey("$values") : nullptr;
    if (!name || !chainArray || !values) {
        fail(kReadCorruptError, "The archive holds an object record that is damaged.");
        return nullptr;
    }
    std::vector<std::string> chain;
    for (size_t i = 0, n = chainArray->count(); i < n; ++i) {
        auto className = as<String>(chainArray->objectAtIndex(i));
        if (!className) {
            fail(kReadCorruptError, "The archive holds a class chain that is damaged.");
            return nullptr;
        }
        chain.push_back(className->utf8());
    }
    bool allowed = std::any_of(chain.begin(), chain.end(), [this](const std::string& className) {
        return std::find(mAllowed.begin(), mAllowed.end(), className) != mAllowed.end();
    });
    if (!allowed) {
        fail(kReadCorruptError, "The archive holds an object of class '" + name->utf8() + "', which is not allowed.");
        return nullptr;
    }
    // The registry is asked first and the hook only when it has no such class. The substitute gets
    // a single lookup and the hook isn't asked again; if that fails too, the error names the class
    // from the archive, not the substitute.
    std::string className = name->utf8();
    auto codingClass = ClassRegistry::classNamedAs<CodingClass>(className);
    if (!codingClass && mHook) {
        std::string substitute = mHook(className, chain);
        if (!substitute.empty()) codingClass = ClassRegistry::classNamedAs<CodingClass>(substitute);
    }
    if (!codingClass) {
        fail(kReadCorruptError, "Cannot decode an object of class '" + className + "': the class is missing.");
        return nullptr;
    }
    // The child lives only for this call, so initWithCoder must not keep a reference to it. It
    // starts without an error and one level deeper: the root record is read at depth 0 and its
    // values are served at depth 1.
    KeyedDecoder child(mAllowed, mHook, mDepth + 1);
    child.mValues = values;
    auto object = codingClass->initWithCoder(child);
    // Tested before the object itself: an object returned after a failed read is dropped, and the
    // child's exact error wins over the general one below.
    if (child.mError) {
        failWithError(child.mError);
        return nullptr;
    }
    if (!object) fail(kReadCorruptError, "The object of class '" + className + "' could not be read.");
    return object;
}

// Looks at the key alone, so it is true for a value of another kind too, and a recorded failure
// doesn't change the answer.
bool KeyedDecoder::containsValueForKey(std::string_view key) const {
    return mValues && mValues->objectForKey(key) != nullptr;
}

// Entries have the form { kind: value }. Kinds are not converted: {"int": 5} read as "double"
// finds nothing under that name and fails the decoder, while an absent key gives nullptr with no
// failure.
Id KeyedDecoder::value(std::string_view kind, std::string_view key) {
    if (mError || !mValues) return nullptr;
    Id entry = mValues->objectForKey(key);
    if (!entry) return nullptr;
    auto tagged = as<Dictionary>(entry);
    Id value = tagged && tagged->count() == 1 ? tagged->objectForKey(kind) : nullptr;
    if (!value) {
        fail(kReadCorruptError,
             "The value for key '" + std::string(key) + "' is not of kind " + std::string(kind) + ".");
    }
    return value;
}

// A result of 0 may mean a stored 0, a missing key or a failure; containsValueForKey and error()
// tell them apart.
long long KeyedDecoder::decodeInt(std::string_view key) {
    auto number = value("int", key);
    return number ? number->longLongValue() : 0;
}

// There is no 32-bit kind: encodeInt32 writes "int" as well, so either width can read a number
// that fits an int.
int KeyedDecoder::decodeInt32(std::string_view key) {
    return static_cast<int>(decodeInt(key));
}

float KeyedDecoder::decodeFloat(std::string_view key) {
    auto number = value("float", key);
    return number ? number->floatValue() : 0.0f;
}

double KeyedDecoder::decodeDouble(std::string_view key) {
    auto number = value("double", key);
    return number ? number->doubleValue() : 0.0;
}

bool KeyedDecoder::decodeBool(std::string_view key) {
    auto number = value("bool", key);
    return number && number->boolValue();
}

std::string KeyedDecoder::decodeBytes(std::string_view key) {
    auto data = as<Data>(value("bytes", key));
    return data ? std::string(data->view()) : std::string();
}

Id KeyedDecoder::decodeObject(std::string_view key) {
    return value("object", key);
}

std::shared_ptr<Coding> KeyedDecoder::decodeCodingObject(std::string_view key) {
    Id record = value("coded", key);
    if (!record) return nullptr;
    // Gets the same depth as this decoder because readRecord adds the level itself when it makes
    // its child.
    KeyedDecoder reader(mAllowed, mHook, mDepth);
    auto object = reader.readRecord(record);
    if (reader.mError) failWithError(reader.mError);
    return object;
}

// A nested archive takes two levels where a nested record takes one: called at depth 1, it reads
// the archive at 2 and serves the object's values at 3.
std::shared_ptr<Coding> KeyedDecoder::decodeArchivedObject(std::string_view key) {
    Id bytes = value("bytes", key);
    auto data = as<Data>(bytes);
    if (!data) return nullptr;
    std::shared_ptr<Error> failure;
    auto object = readArchive(data->view(), mAllowed, mHook, mDepth + 1, failure);
    if (!object) failWithError(failure);
    return object;
}

} // namespace pf

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace pf {

class Coding;
class Data;
class Dictionary;
class Error;

// Reads what KeyedEncoder wrote. Classes are found in the ClassRegistry (as CodingClass) and only those on the
// caller's list are read: an object is allowed when a name of its class chain is on the list. A class the
// process lacks goes to the caller's hook, which may name a class to read it as. Every failure (bytes that are
// no archive, a truncated archive, a class off the list or missing, a value missing or of another kind, nesting
// deeper than kMaxDepth) is an Error in the Cocoa domain; nothing throws.
class KeyedDecoder {
public:
    static constexpr long kReadCorruptError = 4864;
    static constexpr long kValueNotFoundError = 4865;
    // Coding objects nested deeper than this (nested archives included) are refused.
    static constexpr int kMaxDepth = 64;

    // Given the name of a class this process lacks and its class chain, the name of a class to read it as; empty
    // to fail.
    using MissingClassHook =
        std::function<std::string(const std::string& className, const std::vector<std::string>& classChain)>;

    static std::shared_ptr<Coding> unarchivedObject(const std::vector<std::string>& allowedClasses,
                                                    std::string_view bytes, std::shared_ptr<Error>* error = nullptr,
                                                    MissingClassHook hook = {});

    bool containsValueForKey(std::string_view key) const;
    // A missing key reads as 0, false, empty or nullptr; a value of another kind fails the decoder.
    long long decodeInt(std::string_view key);
    int decodeInt32(std::string_view key);
    float decodeFloat(std::string_view key);
    double decodeDouble(std::string_view key);
    bool decodeBool(std::string_view key);
    std::string decodeBytes(std::string_view key);
    Id decodeObject(std::string_view key);
    std::shared_ptr<Coding> decodeCodingObject(std::string_view key);
    // A nested archive held as bytes under the key, read with this decoder's class list, hook and depth; nullptr
    // when the key is missing (no failure) or the archive cannot be read (failure).
    std::shared_ptr<Coding> decodeArchivedObject(std::string_view key);

    // Records the first failure; once failed, every read answers nothing.
    void failWithError(std::shared_ptr<Error> error);
    const std::shared_ptr<Error>& error() const { return mError; }

private:
    KeyedDecoder(const std::vector<std::string>& allowedClasses, const MissingClassHook& hook, int depth);
    static std::shared_ptr<Coding> readArchive(std::string_view bytes, const std::vector<std::string>& allowedClasses,
                                               const MissingClassHook& hook, int depth, std::shared_ptr<Error>& error);
    std::shared_ptr<Coding> readRecord(const Id& record);
    Id value(std::string_view kind, std::string_view key);
    void fail(long code, const std::string& why);

    const std::vector<std::string>& mAllowed;
    const MissingClassHook& mHook;
    int mDepth;
    std::shared_ptr<Dictionary> mValues;
    std::shared_ptr<Error> mError;
};

} // namespace pf

#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace pf {
class Array;
class Dictionary;
class Number;
class String;
} // namespace pf
class SRJsonBase;

// The writing machinery of the error-tracing JSON writer: compact or indented JSON text of dictionaries,
// arrays, strings, numbers, the null object and objects that stand for a JSON value (SRJsonProxy). Failures go
// into the error trace of its owner, which also carries the nesting limit. A failed write gives null, never a
// partial text.
class SRJsonEmitter {
public:
    explicit SRJsonEmitter(SRJsonBase& owner) : mOwner(owner) {}

    // The JSON text of a dictionary or an array (or of what a proxy stands for); null otherwise.
    std::shared_ptr<pf::String> stringWithObject(const pf::Id& value);
    // The JSON text of any supported value; null on failure.
    std::shared_ptr<pf::String> stringWithFragment(const pf::Id& value);

    bool appendValue(const pf::Id& value, std::string& into);
    bool appendArray(const pf::Array& array, std::string& into);
    bool appendDictionary(const pf::Dictionary& dictionary, std::string& into);
    bool appendString(const std::string& text, std::string& into);
    // A line feed and two spaces per level of the current depth.
    std::string indent() const;

    bool humanReadable() const { return mHumanReadable.load(); }
    void setHumanReadable(bool on) { mHumanReadable.store(on); }
    bool sortKeys() const { return mSortKeys.load(); }
    void setSortKeys(bool on) { mSortKeys.store(on); }

private:
    void appendNumber(const pf::Number& number, std::string& into);
    void appendIndent(std::string& into) const;
    // Failures with a formatted message, kept out of the recursive steps so that their frames stay small.
    bool failUnsupported(const pf::Object* value);
    bool failForKey(const pf::Id& key);

    SRJsonBase& mOwner;
    std::atomic<bool> mHumanReadable{false};
    std::atomic<bool> mSortKeys{false};
};

#pragma once

#include <memory>
#include <string>

#include "codecs/trace/SRJsonEmitter.h"

namespace pf {
class String;
}

// The error-tracing JSON writer on top of a copy's base class (see TVStatSRJson.h and ZCOSDKSRJSON.h).
// A writer can be reused; it serves one call at a time.
template <class Base> class SRJsonWriterOf : public Base {
public:
    // The JSON text of a dictionary or an array; null otherwise, with the error trace telling why.
    std::shared_ptr<pf::String> stringWithObject(const pf::Id& value) { return mEmitter.stringWithObject(value); }
    // The JSON text of any supported value; null on failure.
    std::shared_ptr<pf::String> stringWithFragment(const pf::Id& value) { return mEmitter.stringWithFragment(value); }

    bool humanReadable() const { return mEmitter.humanReadable(); }
    void setHumanReadable(bool on) { mEmitter.setHumanReadable(on); }
    bool sortKeys() const { return mEmitter.sortKeys(); }
    void setSortKeys(bool on) { mEmitter.setSortKeys(on); }
    std::string indent() const { return mEmitter.indent(); }

private:
    SRJsonEmitter mEmitter{*this};
};

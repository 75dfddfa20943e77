#pragma once

#include <memory>

#include "codecs/trace/SRJsonScanner.h"

namespace pf {
class String;
}

// The error-tracing JSON parser on top of a copy's base class (see TVStatSRJson.h and ZCOSDKSRJSON.h).
// A parser can be reused; it serves one call at a time.
template <class Base> class SRJsonParserOf : public Base {
public:
    // A dictionary or an array; null on failure, with the error trace telling why.
    pf::Id objectWithString(const std::shared_ptr<pf::String>& text) { return mScanner.objectWithString(text); }
    // Any JSON value, top-level scalars included; null on failure.
    pf::Id fragmentWithString(const std::shared_ptr<pf::String>& text) { return mScanner.fragmentWithString(text); }
    // The scanning steps.
    SRJsonScanner& scanner() { return mScanner; }

private:
    SRJsonScanner mScanner{*this};
};

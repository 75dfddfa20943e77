#pragma once

#include <memory>

#include "codecs/trace/SRJsonBase.h"
#include "codecs/trace/SRJsonParserOf.h"
#include "codecs/trace/SRJsonWriterOf.h"

// The analytics SDK's copy of the error-tracing JSON codec. Its users make a new parser or writer for every
// call and log errorTrace() after a null result.
class TVStatSRJsonBase : public SRJsonBase {
public:
    const char* className() const override { return "TVStatSRJsonBase"; }
};

class TVStatSRJsonParser final : public SRJsonParserOf<TVStatSRJsonBase> {
public:
    static std::shared_ptr<TVStatSRJsonParser> create() { return std::make_shared<TVStatSRJsonParser>(); }
    const char* className() const override { return "TVStatSRJsonParser"; }
};

class TVStatSRJsonWriter final : public SRJsonWriterOf<TVStatSRJsonBase> {
public:
    static std::shared_ptr<TVStatSRJsonWriter> create() { return std::make_shared<TVStatSRJsonWriter>(); }
    const char* className() const override { return "TVStatSRJsonWriter"; }
};

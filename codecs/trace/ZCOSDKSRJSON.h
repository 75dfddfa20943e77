#pragma once

#include <memory>

#include "codecs/trace/SRJsonBase.h"
#include "codecs/trace/SRJsonParserOf.h"
#include "codecs/trace/SRJsonWriterOf.h"

namespace pf {
class Error;
class String;
} // namespace pf

// The QQ SDK's copy of the error-tracing JSON codec, with its facade.
class ZCOSDKSRJSONBase : public SRJsonBase {
public:
    const char* className() const override { return "ZCOSDKSRJSONBase"; }
};

class ZCOSDKSRJSONParser final : public SRJsonParserOf<ZCOSDKSRJSONBase> {
public:
    static std::shared_ptr<ZCOSDKSRJSONParser> create() { return std::make_shared<ZCOSDKSRJSONParser>(); }
    const char* className() const override { return "ZCOSDKSRJSONParser"; }
};

class ZCOSDKSRJSONWriter final : public SRJsonWriterOf<ZCOSDKSRJSONBase> {
public:
    static std::shared_ptr<ZCOSDKSRJSONWriter> create() { return std::make_shared<ZCOSDKSRJSONWriter>(); }
    const char* className() const override { return "ZCOSDKSRJSONWriter"; }
};

// A parser and a writer behind one object. After a call that returned null, errorTrace() holds a copy of the
// failed component's trace and the error out-parameter, when given, receives its last error; a successful call
// leaves the facade's trace as it was.
class ZCOSDKSRJSON final : public ZCOSDKSRJSONBase {
public:
    static std::shared_ptr<ZCOSDKSRJSON> create() { return std::make_shared<ZCOSDKSRJSON>(); }
    ZCOSDKSRJSON();

    const char* className() const override { return "ZCOSDKSRJSON"; }

    const std::shared_ptr<ZCOSDKSRJSONWriter>& jsonWriter() const { return mJsonWriter; }
    const std::shared_ptr<ZCOSDKSRJSONParser>& jsonParser() const { return mJsonParser; }

    std::shared_ptr<pf::String> stringWithObject(const pf::Id& value);
    std::shared_ptr<pf::String> stringWithObjectAllowScalarError(const pf::Id& value, bool allowScalar,
                                                                 std::shared_ptr<pf::Error>* error);
    std::shared_ptr<pf::String> stringWithFragmentError(const pf::Id& value, std::shared_ptr<pf::Error>* error);
    std::shared_ptr<pf::String> stringWithObjectError(const pf::Id& value, std::shared_ptr<pf::Error>* error);

    pf::Id objectWithString(const std::shared_ptr<pf::String>& text);
    pf::Id objectWithStringAllowScalarError(const std::shared_ptr<pf::String>& text, bool allowScalar,
                                            std::shared_ptr<pf::Error>* error);
    pf::Id fragmentWithStringError(const std::shared_ptr<pf::String>& text, std::shared_ptr<pf::Error>* error);
    pf::Id objectWithStringError(const std::shared_ptr<pf::String>& text, std::shared_ptr<pf::Error>* error);

    // The parser's limit; setting it sets the parser's and the writer's.
    std::uint32_t maxDepth() const override;
    void setMaxDepth(std::uint32_t maxDepth) override;

    bool humanReadable() const;
    void setHumanReadable(bool on);
    bool sortKeys() const;
    void setSortKeys(bool on);

private:
    void takeTraceOf(const SRJsonBase& component, std::shared_ptr<pf::Error>* error);

    std::shared_ptr<ZCOSDKSRJSONWriter> mJsonWriter;
    std::shared_ptr<ZCOSDKSRJSONParser> mJsonParser;
};

/*
 * Puts one writer and one parser behind a single object that forwards calls and settings to them.
 * The reading and writing variants each end in one AllowScalarError method, which picks the
 * fragment or the object call of the component. When that returns null, takeTraceOf copies the
 * component's errors into this object.
 */
#include "codecs/trace/ZCOSDKSRJSON.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/String.h"

// Both limits are set on the components because they do the nesting; this object's own inherited
// limit is bypassed by the maxDepth overrides.
ZCOSDKSRJSON::ZCOSDKSRJSON() : mJsonWriter(ZCOSDKSRJSONWriter::create()), mJsonParser(ZCOSDKSRJSONParser::create()) {
    mJsonWriter->setMaxDepth(kDefaultMaxDepth);
    mJsonParser->setMaxDepth(kDefaultMaxDepth);
}

// Copies the array because the component clears its trace at the start of its next call, while the
// trace kept here has to last. The last entry is the outermost context, not the root cause, which
// is the first.
void ZCOSDKSRJSON::takeTraceOf(const SRJsonBase& component, std::shared_ptr<pf::Error>* error) {
    auto trace = component.errorTrace();
    auto copy = trace ? pf::as<pf::MutableArray>(trace->mutableCopy()) : nullptr;
    // Passed without a move, since copy is still read below.
    setErrorTrace(copy);
    if (error != nullptr) {
        *error = copy ? pf::as<pf::Error>(copy->lastObject()) : nullptr;
    }
}

std::shared_ptr<pf::String> ZCOSDKSRJSON::stringWithObject(const pf::Id& value) {
    return stringWithObjectAllowScalarError(value, false, nullptr);
}

std::shared_ptr<pf::String> ZCOSDKSRJSON::stringWithObjectAllowScalarError(const pf::Id& value, bool allowScalar,
                                                                           std::shared_ptr<pf::Error>* error) {
    auto text = allowScalar ? mJsonWriter->stringWithFragment(value) : mJsonWriter->stringWithObject(value);
    // On success the error parameter is not written, so callers must judge by the returned value
    // and not by the error.
    if (!text) {
        takeTraceOf(*mJsonWriter, error);
    }
    return text;
}

std::shared_ptr<pf::String> ZCOSDKSRJSON::stringWithFragmentError(const pf::Id& value,
                                                                  std::shared_ptr<pf::Error>* error) {
    return stringWithObjectAllowScalarError(value, true, error);
}

std::shared_ptr<pf::String> ZCOSDKSRJSON::stringWithObjectError(const pf::Id& value,
                                                                std::shared_ptr<pf::Error>* error) {
    return stringWithObjectAllowScalarError(value, false, error);
}

pf::Id ZCOSDKSRJSON::objectWithString(const std::shared_ptr<pf::String>& text) {
    return objectWithStringAllowScalarError(text, false, nullptr);
}

pf::Id ZCOSDKSRJSON::objectWithStringAllowScalarError(const std::shared_ptr<pf::String>& text, bool allowScalar,
                                                      std::shared_ptr<pf::Error>* error) {
    auto value = allowScalar ? mJsonParser->fragmentWithString(text) : mJsonParser->objectWithString(text);
    if (!value) {
        takeTraceOf(*mJsonParser, error);
    }
    return value;
}

pf::Id ZCOSDKSRJSON::fragmentWithStringError(const std::shared_ptr<pf::String>& text,
                                             std::shared_ptr<pf::Error>* error) {
    return objectWithStringAllowScalarError(text, true, error);
}

pf::Id ZCOSDKSRJSON::objectWithStringError(const std::shared_ptr<pf::String>& text, std::shared_ptr<pf::Error>* error) {
    return objectWithStringAllowScalarError(text, false, error);
}

std::uint32_t ZCOSDKSRJSON::maxDepth() const {
    return mJsonParser->maxDepth();
}

// Sets both sides so that they keep the same limit; maxDepth reads only the parser's. Setting a
// limit directly on one component would make them differ.
void ZCOSDKSRJSON::setMaxDepth(std::uint32_t maxDepth) {
    mJsonParser->setMaxDepth(maxDepth);
    mJsonWriter->setMaxDepth(maxDepth);
}

bool ZCOSDKSRJSON::humanReadable() const {
    return mJsonWriter->humanReadable();
}

// Layout and key order concern writing only, so these settings go to the writer alone.
void ZCOSDKSRJSON::setHumanReadable(bool on) {
    mJsonWriter->setHumanReadable(on);
}

bool ZCOSDKSRJSON::sortKeys() const {
    return mJsonWriter->sortKeys();
}

void ZCOSDKSRJSON::setSortKeys(bool on) {
    mJsonWriter->setSortKeys(on);
}

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace pf {
class Array;
class MutableArray;
} // namespace pf

// The error domain of the error-tracing JSON codec, shared by all its copies.
inline constexpr const char* kSRJsonErrorDomain = "org.kemmo.SRJson.ErrorDomain";

// Common state of the error-tracing JSON parser and writer: the error trace, the nesting limit and the nesting
// counter of the current top-level call.
//
// The error trace runs from the innermost cause to the context in which the failure surfaced; each error holds
// the one before it under the underlying-error key. It is absent (null) until the first error after a clear.
class SRJsonBase : public pf::Object {
public:
    static constexpr std::uint32_t kDefaultMaxDepth = 512;
    // Nesting never goes deeper than this, whatever maxDepth says (0 included): deeper texts and values fail
    // with "Nested too deep" instead of exhausting the stack.
    static constexpr std::uint32_t kDepthCeiling = 1024;

    SRJsonBase();
    ~SRJsonBase() override;

    // The trace, or null.
    std::shared_ptr<pf::Array> errorTrace() const;

    virtual std::uint32_t maxDepth() const;
    virtual void setMaxDepth(std::uint32_t maxDepth);

    std::uint32_t depth() const { return mDepth; }
    void setDepth(std::uint32_t depth) { mDepth = depth; }

    // Creates the trace when absent and appends an error with the code and message.
    void addErrorWithCode(unsigned code, std::string_view description);
    void clearErrorTrace();

    // Called before (prior true) and after (prior false) every change of the trace.
    void setErrorTraceObserver(std::function<void(bool prior)> observer);

    // The nesting rule: entering a container adds one to depth and fails with error 7 beyond the limit;
    // leaving it subtracts one.
    bool enterContainer();
    void leaveContainer();

protected:
    // Replaces the trace (null makes it absent).
    void setErrorTrace(std::shared_ptr<pf::MutableArray> trace);

private:
    void willChangeTrace();
    void didChangeTrace();

    mutable std::mutex mTraceLock;
    std::shared_ptr<pf::MutableArray> mErrorTrace;
    std::function<void(bool)> mTraceObserver;
    std::atomic<std::uint32_t> mMaxDepth{kDefaultMaxDepth};
    std::uint32_t mDepth = 0;
};

// Objects that are not JSON values themselves but stand for one: the writer writes the returned value.
class SRJsonProxy {
public:
    virtual ~SRJsonProxy() = default;
    virtual pf::Id proxyForJson() const = 0;
};

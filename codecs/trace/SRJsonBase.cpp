/*
 * Keeps a trace of parsing errors and a nesting counter for JSON code built on it. Each change to
 * the trace is bracketed by two observer calls, true before and false after, and the trace and
 * observer share one mutex. A container that nests too deep is reported through the same trace.
 */
#include "codecs/trace/SRJsonBase.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"

SRJsonBase::SRJsonBase() = default;

SRJsonBase::~SRJsonBase() = default;

std::shared_ptr<pf::Array> SRJsonBase::errorTrace() const {
    std::lock_guard<std::mutex> guard(mTraceLock);
    return mErrorTrace;
}

std::uint32_t SRJsonBase::maxDepth() const {
    return mMaxDepth.load();
}

void SRJsonBase::setMaxDepth(std::uint32_t maxDepth) {
    mMaxDepth.store(maxDepth);
}

void SRJsonBase::addErrorWithCode(unsigned code, std::string_view description) {
    willChangeTrace();
    {
        std::lock_guard<std::mutex> guard(mTraceLock);
        auto userInfo = pf::MutableDictionary::dictionaryWithCapacity(2);
        userInfo->setObject(pf::String::create(std::string(description)), pf::kLocalizedDescriptionKey);
        if (!mErrorTrace) {
            mErrorTrace = pf::MutableArray::arrayWithCapacity(4);
        } else if (auto last = mErrorTrace->lastObject()) {
            // Links each new error to the one before it: after errors A, B and C, C has B as its
            // underlying error and B has A.
            userInfo->setObject(last, pf::kUnderlyingErrorKey);
        }
        mErrorTrace->addObject(pf::Error::create(kSRJsonErrorDomain, static_cast<long>(code), userInfo));
    }
    didChangeTrace();
}

void SRJsonBase::clearErrorTrace() {
    setErrorTrace(nullptr);
}

void SRJsonBase::setErrorTrace(std::shared_ptr<pf::MutableArray> trace) {
    willChangeTrace();
    {
        std::lock_guard<std::mutex> guard(mTraceLock);
        mErrorTrace = std::move(trace);
    }
    didChangeTrace();
}

void SRJsonBase::setErrorTraceObserver(std::function<void(bool prior)> observer) {
    std::lock_guard<std::mutex> guard(mTraceLock);
    mTraceObserver = std::move(observer);
}

void SRJsonBase::willChangeTrace() {
    std::function<void(bool)> observer;
    {
        std::lock_guard<std::mutex> guard(mTraceLock);
        // The observer is copied and called after the lock is released, so it may call
        // errorTrace() without deadlocking on the non-recursive mutex.
        observer = mTraceObserver;
    }
    if (observer) {
        observer(true);
    }
}

void SRJsonBase::didChangeTrace() {
    std::function<void(bool)> observer;
    {
        std::lock_guard<std::mutex> guard(mTraceLock);
        observer = mTraceObserver;
    }
    if (observer) {
        observer(false);
    }
}

bool SRJsonBase::enterContainer() {
    ++mDepth;
    std::uint32_t limit = maxDepth();
    // Zero switches off the configurable limit, but kDepthCeiling still applies. With a limit of
    // 2, the third nested container is refused, and the counter stays at 3 until leaveContainer()
    // runs.
    if ((limit != 0 && mDepth > limit) || mDepth > kDepthCeiling) {
        addErrorWithCode(7, "Nested too deep");
        return false;
    }
    return true;
}

void SRJsonBase::leaveContainer() {
    --mDepth;
}

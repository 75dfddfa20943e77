#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <vector>

class ZRRecord;

// Observer of a record; both calls are optional. Called on the main thread.
class ZRRecordDelegate {
public:
    virtual ~ZRRecordDelegate() = default;
    virtual void recordDidChangeHeight(const std::shared_ptr<ZRRecord>& /*record*/) {}
    virtual void recordDidUpdate(const std::shared_ptr<ZRRecord>& /*record*/) {}
};

// Base of every record the server describes. Keeps observers it does not own, the most recently attached first, and
// tells them when the record changed or its display height changed. Records are made through create factories.
class ZRRecord : public pf::Object {
public:
    // Does nothing when the observer is in the list; otherwise puts it first.
    void attachDelegate(const std::shared_ptr<ZRRecordDelegate>& observer);
    // Removes the observer, scanning from the last entry.
    void detachDelegate(const std::shared_ptr<ZRRecordDelegate>& observer);
    // recordDidUpdate to every observer, the most recently attached first. An observer may detach during its call.
    void notifyDelegates();
    // recordDidChangeHeight, the same walk.
    void notifyDelegatesForChangeHeight();

    std::size_t observerCount() const;
    const char* className() const override { return "ZRRecord"; }

protected:
    ZRRecord() { mObservers.reserve(4); }
    // The record as a shared pointer of one of its bases (the record must be owned by a shared pointer).
    template <class T> std::shared_ptr<T> selfAs() {
        auto me = self();
        return me ? std::shared_ptr<T>(me, dynamic_cast<T*>(this)) : nullptr;
    }

private:
    template <class F> void walk(F call);
    std::vector<std::weak_ptr<ZRRecordDelegate>> mObservers;
};

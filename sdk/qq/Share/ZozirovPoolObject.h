#pragma once

#include <memory>

#include "platform/foundation/Object.h"

// A native object kept in the bridge's pool (which holds platform objects) under a key.
template <class T> class ZozirovPoolObject : public pf::Object {
public:
    explicit ZozirovPoolObject(std::shared_ptr<T> value) : mValue(std::move(value)) {}
    static pf::Id box(std::shared_ptr<T> value) { return std::make_shared<ZozirovPoolObject<T>>(std::move(value)); }
    // The object held, when the pool entry holds one of this kind.
    static std::shared_ptr<T> unbox(const pf::Id& entry) {
        auto held = std::dynamic_pointer_cast<ZozirovPoolObject<T>>(entry);
        return held ? held->mValue : nullptr;
    }
    const char* className() const override { return "ZozirovPoolObject"; }

private:
    std::shared_ptr<T> mValue;
};

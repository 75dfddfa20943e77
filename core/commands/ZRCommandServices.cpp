/*
 * Holds the replaceable services that command code reaches through static calls: a position
 * source, a record factory and a signed-in user provider. Each lives in its own slot, and lookups
 * fall back to plain values when a slot is empty.
 */
#include "core/commands/ZRCommandServices.h"

#include "core/commands/ZRPositionSource.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRSignedInUserInterface.h"
#include "core/services/ZRServiceSlot.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"

namespace {

struct Registry {
    ZRServiceSlot<std::shared_ptr<ZRPositionSource>> position;
    ZRServiceSlot<std::shared_ptr<ZRRecordFactory>> records;
    ZRServiceSlot<ZRCommandServices::SignedInUserProvider> user;
};

Registry& registry() {
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static Registry* r = new Registry;
    return *r;
}

} // namespace

std::shared_ptr<ZRPositionSource> ZRCommandServices::positionSource() {
    return registry().position.get();
}

void ZRCommandServices::setPositionSource(std::shared_ptr<ZRPositionSource> source) {
    registry().position.set(std::move(source));
}

std::shared_ptr<ZRRecordFactory> ZRCommandServices::recordFactory() {
    return registry().records.get();
}

void ZRCommandServices::setRecordFactory(std::shared_ptr<ZRRecordFactory> factory) {
    registry().records.set(std::move(factory));
}

void ZRCommandServices::setSignedInUserProvider(SignedInUserProvider provider) {
    registry().user.set(std::move(provider));
}

std::shared_ptr<ZRSignedInUserInterface> ZRCommandServices::signedInUser() {
    // Takes the provider out of its slot before calling it; an empty provider means no signed-in
    // user.
    SignedInUserProvider provider = registry().user.get();
    return provider ? provider() : nullptr;
}

ZRCoordinate ZRCommandServices::latestLocation(ZRCoordinate fallback) {
    auto source = positionSource();
    // The fallback serves only when no source is set, not when a source has a poor position.
    return source ? source->latestLocation() : fallback;
}

pf::Id ZRCommandServices::recordWithDictionary(ZRRecordKind kind, const std::shared_ptr<pf::Dictionary>& dictionary) {
    if (!dictionary) return nullptr;
    if (auto factory = recordFactory()) return factory->recordWithDictionary(kind, dictionary);
    // User records need a mutable copy so that setVideosOfUser can later add "videoList"; other
    // kinds return the dictionary itself.
    if (kind == ZRRecordKind::ZRUser) return dictionary->mutableCopy();
    return dictionary;
}

void ZRCommandServices::setVideosOfUser(const pf::Id& user, const std::vector<pf::Id>& movies) {
    if (!user) return;
    if (auto factory = recordFactory()) {
        factory->setVideosOfUser(user, movies);
        return;
    }
    // Without a factory, a user that is not a mutable dictionary is left unchanged.
    if (auto dictionary = pf::as<pf::MutableDictionary>(user))
        dictionary->setObject(pf::Array::create(movies), "videoList");
}

void ZRCommandServices::applyOnMainThread(std::function<void()> fn) {
    pf::performOnMainThread(std::move(fn), true);
}

void ZRCommandServices::reset() {
    registry().position.reset();
    registry().records.reset();
    registry().user.reset();
}

// ZRCoreServices: what the command catalogue and the records need of the parts above them.
#include "core/services/ZRCoreServices.h"

#include "core/client/ZRClient.h"
#include "core/commands/ZRPositionSource.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRSignedInUserInterface.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServicesSlots.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"

// Commands and records reach the position source, the record classes, the signed-in user and the
// client hub through these functions. Where nothing is registered, plain dictionaries stand in for
// records, a caller's fallback for the location and the shared hub for the client. Registered
// providers are asked again on every call, so their answers are not cached here.
std::shared_ptr<ZRPositionSource> ZRCoreServices::positionSource() {
    return ZRCoreServicesSlots::shared().position.get();
}
void ZRCoreServices::setPositionSource(std::shared_ptr<ZRPositionSource> source) {
    ZRCoreServicesSlots::shared().position.set(std::move(source));
}

std::shared_ptr<ZRRecordFactory> ZRCoreServices::recordFactory() {
    return ZRCoreServicesSlots::shared().records.get();
}
void ZRCoreServices::setRecordFactory(std::shared_ptr<ZRRecordFactory> factory) {
    ZRCoreServicesSlots::shared().records.set(std::move(factory));
}

void ZRCoreServices::setSignedInUserProvider(SignedInUserProvider provider) {
    ZRCoreServicesSlots::shared().user.set(std::move(provider));
}
std::shared_ptr<ZRSignedInUserInterface> ZRCoreServices::signedInUser() {
    SignedInUserProvider provider = ZRCoreServicesSlots::shared().user.get();
    return provider ? provider() : nullptr;
}

ZRCoordinate ZRCoreServices::latestLocation(ZRCoordinate fallback) {
    auto source = positionSource();
    // The fallback covers only a missing source; whatever a registered source answers is passed on
    // unchanged.
    return source ? source->latestLocation() : fallback;
}

pf::Id ZRCoreServices::recordWithDictionary(ZRRecordKind kind, const std::shared_ptr<pf::Dictionary>& dictionary) {
    // Tested before the factory is looked up, so a factory is not called from here with a null
    // dictionary.
    if (!dictionary) return nullptr;
    if (auto factory = recordFactory()) return factory->recordWithDictionary(kind, dictionary);
    // A user must be mutable because setVideosOfUser later stores the video list in that same
    // dictionary; the other kinds share the caller's object.
    if (kind == ZRRecordKind::ZRUser) return dictionary->mutableCopy();
    return dictionary;
}

void ZRCoreServices::setVideosOfUser(const pf::Id& user, const std::vector<pf::Id>& movies) {
    if (!user) return;
    if (auto factory = recordFactory()) {
        factory->setVideosOfUser(user, movies);
        return;
    }
    // Without a factory, only a mutable dictionary can take the videos; any other user object is
    // left unchanged. An empty list is still stored, as an empty array.
    if (auto dictionary = pf::as<pf::MutableDictionary>(user))
        dictionary->setObject(pf::Array::create(movies), "videoList");
}

void ZRCoreServices::applyOnMainThread(std::function<void()> fn) {
    // Because the call waits, fn may capture the caller's locals by reference. A caller on another
    // thread must not hold a lock that the main thread needs, or both wait forever.
    pf::performOnMainThread(std::move(fn), true);
}

std::shared_ptr<ZRClient> ZRCoreServices::client() {
    // A null from a registered provider is returned as it is, with no fallback to the shared hub.
    if (auto provider = ZRCoreServicesSlots::shared().client.get()) return provider();
    return ZRClient::sharedClient();
}
void ZRCoreServices::setClientProvider(ClientProvider provider) {
    ZRCoreServicesSlots::shared().client.set(std::move(provider));
}

std::shared_ptr<ZRClientUser> ZRCoreServices::currentUser() {
    auto hub = client();
    // A hub user of another class fails the cast and gives null, just as when nobody is signed in.
    return hub ? std::dynamic_pointer_cast<ZRClientUser>(hub->currentUser()) : nullptr;
}

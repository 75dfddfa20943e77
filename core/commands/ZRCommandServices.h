#pragma once

#include "core/commands/ZRCoordinate.h"
#include "platform/foundation/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace pf {
class Dictionary;
}
class ZRPositionSource;
class ZRRecordFactory;
class ZRSignedInUserInterface;
enum class ZRRecordKind;

// What the command catalogue needs of the parts above it: the position source, the record classes and the
// signed-in user. The app registers them at start-up; tests register fakes. Safe from any thread.
class ZRCommandServices {
public:
    static std::shared_ptr<ZRPositionSource> positionSource();
    static void setPositionSource(std::shared_ptr<ZRPositionSource> source);

    static std::shared_ptr<ZRRecordFactory> recordFactory();
    static void setRecordFactory(std::shared_ptr<ZRRecordFactory> factory);

    // Answers the signed-in user, or null when nobody is signed in. Called on the main thread.
    using SignedInUserProvider = std::function<std::shared_ptr<ZRSignedInUserInterface>()>;
    static void setSignedInUserProvider(SignedInUserProvider provider);
    static std::shared_ptr<ZRSignedInUserInterface> signedInUser();

    // The position source's latest coordinate; without a source, `fallback`.
    static ZRCoordinate latestLocation(ZRCoordinate fallback);

    // A record of the kind from the dictionary, through the registered factory or as the dictionary itself.
    static pf::Id recordWithDictionary(ZRRecordKind kind, const std::shared_ptr<pf::Dictionary>& dictionary);
    static void setVideosOfUser(const pf::Id& user, const std::vector<pf::Id>& movies);

    // Runs fn on the main thread and waits until it has run (at once when called on the main thread).
    static void applyOnMainThread(std::function<void()> fn);

    // Forgets every registration (tests).
    static void reset();
};

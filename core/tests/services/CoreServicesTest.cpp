/*
 * Checks the static registry ZRCoreServices: what is registered comes back, a reset forgets it,
 * and built-in answers apply when nothing is registered. One table of registrations serves several
 * tests, each row pairing a setter with a check that tells whether the setter's value is in force.
 * The registry is shared by the whole process, so the tests depend on it being empty when they
 * start. Further tests follow the server port from the Info dictionary through its valid, invalid
 * and missing forms, and the last two tests form a pair whose order matters.
 */
#include "core/client/ZRClientUserRecord.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/network/NFNetworkEnvironment.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRCoreServicesSlots.h"
#include "core/services/ZRWebImageCacheInterface.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/NameResolver.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// A registration that is never called: the registry only hands it back.
template <class T> std::shared_ptr<T> stub() {
    // One owner exists per type T, so repeated calls of stub<T>() return equal pointers, and the
    // table can compare a handed-back value with a fresh stub<T>(). The aliasing constructor
    // shares ownership of the int while pointing at it as a T. No T lives there, so the pointer
    // may be stored and compared but must not be dereferenced.
    static const auto owner = std::make_shared<int>(0);
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

// `registered` must answer false before `set` has run and true afterwards. A check that is true
// from the start would fail the first expectation of the round-trip test.
struct Registration {
    const char* name;
    std::function<void()> set;
    std::function<bool()> registered;
};

// One case per entry of the registry: how a test registers it and how it reads whether it is registered.
std::vector<Registration> registrations() {
    using S = ZRCoreServices;
    // Plain values have to differ from the built-in ones, or the check could not tell them apart:
    // scale 3 against 2, width 1 against 320. Rows for entries without a default test for non-null
    // instead, while rows such as the network compare with the stub, because a built-in object
    // would also be non-null.
    return {
        {"library path", [] { S::setLibraryPath("/set/Library"); }, [] { return S::libraryPath() == "/set/Library"; }},
        {"caches path", [] { S::setCachesPath("/set/Caches"); }, [] { return S::cachesPath() == "/set/Caches"; }},
        {"vendor identifier", [] { S::setVendorIdentifier("V"); }, [] { return S::vendorIdentifier().has_value(); }},
        {"screen scale", [] { S::setScreenScale(3); }, [] { return S::screenScale() == 3; }},
        {"screen bounds",
         [] {
             // The height is set as well, but the width alone decides the check.
             S::setScreenBounds(pf::CGRect{{0, 0}, {1, 1}});
         },
         [] { return S::screenBounds().size.width == 1; }},
        {"three-line height", [] { S::setThreeLineHeight(1234.0f); }, [] { return S::threeLineHeight() == 1234.0f; }},
        {"client hub", [] { S::setClientHub(stub<ZRClientHubInterface>()); }, [] { return S::clientHub() != nullptr; }},
        {"music manager", [] { S::setMusicManager(stub<ZRMusicManagerInterface>()); },
         [] { return S::musicManager() != nullptr; }},
        {"alert presenter", [] { S::setAlertPresenter(stub<ZRAlertInterface>()); },
         [] { return S::alertPresenter() != nullptr; }},
        {"rich text", [] { S::setRichTextFactory([](const std::string&) { return stub<ZRRichTextInterface>(); }); },
         [] { return S::makeRichText("a") == stub<ZRRichTextInterface>(); }},
        {"web image cache", [] { S::setWebImageCache(stub<ZRWebImageCacheInterface>()); },
         [] { return S::webImageCache() != nullptr; }},
        {"named images",
         [] { S::setNamedImageProvider([](const std::string&) {
                  // The stub object makes the picture convert to true; without a provider
                  // imageNamed gives one that converts to false.
                  return ZRPicture{stub<const pf::Object>(), {}};
              }); },
         [] { return static_cast<bool>(S::imageNamed("a")); }},
        {"network environment", [] { S::setNetworkEnvironment(stub<NFNetworkEnvironment>()); },
         [] { return S::networkEnvironment() == stub<NFNetworkEnvironment>(); }},
        {"cloud SDK", [] { S::setCloudSDK(stub<ZRCloudSDKInterface>()); }, [] { return S::cloudSDK() != nullptr; }},
        {"device token binding", [] { S::setDeviceTokenBinding(stub<ZRDeviceTokenBindingInterface>()); },
         [] { return S::deviceTokenBinding() != nullptr; }},
        {"video transfer manager", [] { S::setVideoTransferManager(stub<ZRVideoTransferManagerInterface>()); },
         [] { return S::videoTransferManager() != nullptr; }},
        {"message database", [] { S::setMessageDatabase(stub<ZRMessageDatabaseInterface>()); },
         [] { return S::messageDatabase() != nullptr; }},
        {"list model factory", [] { S::setListModelFactory(stub<ZRListModelFactoryInterface>()); },
         [] { return S::listModelFactory() != nullptr; }},
        {"network", [] { S::setNetwork(stub<ZRClientNetworkInterface>()); },
         [] { return S::network() == stub<ZRClientNetworkInterface>(); }},
        {"user factory",
         [] {
             // The provider ignores its dictionary and returns the stub, which sets it apart from
             // the ZRClientUserRecord made without a factory.
             S::setUserFactory([](const std::shared_ptr<pf::Dictionary>&) { return stub<ZRClientUserInterface>(); });
         },
         [] { return S::makeClientUser(pf::dict({})) == stub<ZRClientUserInterface>(); }},
        {"position source", [] { S::setPositionSource(stub<ZRPositionSource>()); },
         [] { return S::positionSource() != nullptr; }},
        {"record factory", [] { S::setRecordFactory(stub<ZRRecordFactory>()); },
         [] { return S::recordFactory() != nullptr; }},
        {"signed-in user", [] { S::setSignedInUserProvider([] { return stub<ZRSignedInUserInterface>(); }); },
         [] { return S::signedInUser() != nullptr; }},
        // Read from the registry itself: without a provider, client() would make the shared hub.
        {"client", [] { S::setClientProvider([] { return stub<ZRClient>(); }); },
         [] { return static_cast<bool>(ZRCoreServicesSlots::shared().client.get()); }},
        {"message sound", [] { S::setMessageSound(stub<ZRMessageSoundInterface>()); },
         [] { return S::messageSound() != nullptr; }},
        {"transfer item factory", [] { S::setTransferItemFactory(stub<ZRVideoTransferItemFactory>()); },
         [] { return S::transferItemFactory() != nullptr; }},
        {"picture codec", [] { S::setPictureCodec(stub<ZRPictureCodec>()); },
         [] { return S::pictureCodec() != nullptr; }},
    };
}

} // namespace

// A new registry entry needs a row in registrations() to be covered by this round trip.
TEST(CoreServices, EveryRegistrationIsHandedBackUntilTheReset) {
    for (const auto& r : registrations()) {
        SCOPED_TRACE(r.name);
        // Checked just before this row's own setter, when the earlier rows are already set. It
        // therefore also shows that no earlier setter filled this entry.
        EXPECT_FALSE(r.registered());
        r.set();
        EXPECT_TRUE(r.registered());
    }
    // One call has to clear every row; the loop after it looks at them without setting anything
    // again.
    ZRCoreServices::reset();
    for (const auto& r : registrations()) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(r.registered());
    }
}

// Pins the fallbacks that callers get in a process that registers nothing. Changing a default in
// the registry means changing it here.
TEST(CoreServices, WithNothingRegisteredTheBuiltInFormsAnswer) {
    EXPECT_EQ(ZRCoreServices::libraryPath(), pf::Paths::libraryDirectory());
    EXPECT_EQ(ZRCoreServices::cachesPath(), pf::Paths::cachesDirectory());
    EXPECT_EQ(ZRCoreServices::screenScale(), 2.0f);
    EXPECT_EQ(ZRCoreServices::screenBounds().size.width, 320);
    EXPECT_EQ(ZRCoreServices::screenBounds().size.height, 568);
    EXPECT_TRUE(ZRCoreServices::network());
    // The real network: the Info dictionary's host, port 8013, the platform's resolver.
    const auto environment = ZRCoreServices::networkEnvironment();
    EXPECT_EQ(environment->serverHost(), pf::Bundle::main()->infoString(pf::Bundle::kServerHostKey));
    EXPECT_EQ(environment->serverPort(), 8013u);
    EXPECT_EQ(environment->resolver(), pf::NameResolver::shared());
    // Without a user factory, makeClientUser still builds a record, even from an empty dictionary.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZRClientUserRecord>(ZRCoreServices::makeClientUser(pf::dict({}))));
    // With no position source the coordinate passed in comes back, here latitude 1 of {1, 2}.
    EXPECT_EQ(ZRCoreServices::latestLocation(ZRCoordinate{1, 2}).latitude, 1);
    const auto dictionary = pf::dict({{"a", pf::num(1)}});
    // With no record factory the same dictionary object is returned, not a copy: the comparison is
    // between pointers.
    EXPECT_EQ(ZRCoreServices::recordWithDictionary(ZRRecordKind::ZRMovie, dictionary), dictionary);
    EXPECT_FALSE(ZRCoreServices::signedInUser());
    EXPECT_FALSE(ZRCoreServices::imageNamed("a"));
}

// The real network's port is the Info dictionary's "ZRServerPort" when it holds a port, else 8013.
TEST(CoreServices, TheRealNetworkTakesItsPortFromTheInfoDictionary) {
    // The whole text must be a number from 1 to 65535. The rows sit on both sides of each limit: 1
    // and 65535 are taken, 0 and 65536 fall back to 8013. "80x" and "12.5" are not cut down to a
    // leading number, and "99999999999", too large for 32 bits, falls back instead of wrapping.
    const struct {
        const char* value;
        std::uint32_t port;
    } cases[] = {
        {"9100", 9100}, {"1", 1},     {"65535", 65535}, {"0", 8013},  {"65536", 8013},
        {"-5", 8013},   {"80x", 8013}, {"", 8013},       {"12.5", 8013}, {"99999999999", 8013},
    };
    // Created once, before the first value is set. Since the same object must report a different
    // port in each pass, serverPort() has to read the dictionary at the call and not at
    // construction.
    const NFNetworkEnvironment environment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        pf::InfoKey port(pf::Bundle::kServerPortKey, c.value);
        EXPECT_EQ(environment.serverPort(), c.port);
    }
}

// Swaps the main bundle for a temporary one whose Info.plist has an identifier but no port, which
// is a different case from the empty value in the table above.
TEST(CoreServices, WithoutAPortInTheInfoDictionaryTheRealNetworkUses8013) {
    pf::TempHome home;
    const std::string bundle = home.file("bundle");
    std::filesystem::create_directories(bundle);
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::dict({{"CFBundleIdentifier", pf::str("com.example.kemmo")}}),
                                              bundle + "/Info.plist"));
    const char* previous = std::getenv("KM_RESOURCES_DIR");
    // Copied into a string because setenv may invalidate the pointer that getenv returned. The
    // optional keeps "not set" apart from "set to an empty text".
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("KM_RESOURCES_DIR", bundle.c_str(), 1);
    // The main bundle is dropped so that the next main() picks up the new directory.
    pf::Bundle::resetMain();
    // Confirms the precondition, that the key is absent. From the setenv call on, the checks are
    // non-fatal, so the restoring code below runs even when one fails.
    EXPECT_FALSE(pf::Bundle::main()->objectForInfoDictionaryKey(pf::Bundle::kServerPortKey));
    EXPECT_EQ(NFNetworkEnvironment().serverPort(), 8013u);
    if (saved) {
        ::setenv("KM_RESOURCES_DIR", saved->c_str(), 1);
    } else {
        ::unsetenv("KM_RESOURCES_DIR");
    }
    // Needed a second time after the variable is restored; otherwise later tests could still see
    // the bundle without a port.
    pf::Bundle::resetMain();
}

// The test program forgets every registration between tests: the first leaves everything registered, the next
// finds nothing.
TEST(CoreServices, ATestMayLeaveItsRegistrations) {
    // Deliberately no reset() here: what is left behind is the input of the next test.
    for (const auto& r : registrations())
        r.set();
}

// Meaningful only when the test before it ran in the same process. Run alone through a filter, it
// passes without proving that anything was forgotten.
TEST(CoreServices, TheNextTestFindsNoneOfThem) {
    for (const auto& r : registrations()) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(r.registered());
    }
}

#pragma once

#include "core/commands/ZRCoordinate.h"
#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIFont.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Dictionary;
}
class NFNetworkEnvironment;
class ZRAlertInterface;
class ZRClient;
class ZRClientHubInterface;
class ZRClientNetworkInterface;
class ZRClientUser;
class ZRClientUserInterface;
class ZRCloudSDKInterface;
class ZRDeviceTokenBindingInterface;
class ZRListModelFactoryInterface;
class ZRMessageDatabaseInterface;
class ZRMessageSoundInterface;
class ZRMusicManagerInterface;
class ZRPictureCodec;
class ZRPositionSource;
class ZRRecordFactory;
class ZRRichTextInterface;
class ZRSignedInUserInterface;
class ZRVideoTransferItemFactory;
class ZRVideoTransferManagerInterface;
class ZRWebImageCacheInterface;
enum class ZRRecordKind;
struct ZRPicture;

// The one registry of the services the client core calls in the subsystems above it, and of the start-up values it
// reads. The core declares each interface; the app registers the implementations at start-up, tests register fakes
// (the test programs forget every registration before and after each test). A service that nobody registered is
// skipped, or has a built-in form where said. Safe from any thread.
class ZRCoreServices {
public:
    // --- Start-up values

    // The Library directory; the platform's Library directory until the start-up sets it.
    static std::string libraryPath();
    static void setLibraryPath(std::string path);
    // The Caches directory; the platform's Caches directory until the start-up sets it.
    static std::string cachesPath();
    static void setCachesPath(std::string path);
    // The identifier for the vendor; absent until the start-up sets it.
    static std::optional<std::string> vendorIdentifier();
    static void setVendorIdentifier(std::optional<std::string> identifier);

    // The main screen's scale factor; 2 until the start-up sets it.
    static float screenScale();
    static void setScreenScale(float scale);
    // The main screen's bounds in points; 320 x 568 until the start-up sets them.
    static pf::CGRect screenBounds();
    static void setScreenBounds(pf::CGRect bounds);
    // The system fonts of 13, 14 and 16 points.
    static pf::UIFont systemFont13();
    static pf::UIFont systemFont14();
    static pf::UIFont systemFont16();
    // 3 x (the height of "i" in the 13-point system font + 1), measured on the shared text measurer until the
    // start-up sets it.
    static float threeLineHeight();
    static void setThreeLineHeight(std::optional<float> height);

    // --- The app and the media pipeline

    static std::shared_ptr<ZRClientHubInterface> clientHub();
    static void setClientHub(std::shared_ptr<ZRClientHubInterface> hub);

    static std::shared_ptr<ZRMusicManagerInterface> musicManager();
    static void setMusicManager(std::shared_ptr<ZRMusicManagerInterface> manager);

    static std::shared_ptr<ZRAlertInterface> alertPresenter();
    static void setAlertPresenter(std::shared_ptr<ZRAlertInterface> presenter);

    // A rich text of the text in the 14-point system font, not yet laid out: the registered layout, else the plain
    // stand-in.
    using RichTextFactory = std::function<std::shared_ptr<ZRRichTextInterface>(const std::string& text)>;
    static std::shared_ptr<ZRRichTextInterface> makeRichText(const std::string& text);
    static void setRichTextFactory(RichTextFactory factory);

    // The media pipeline's web image cache; null until registered.
    static std::shared_ptr<ZRWebImageCacheInterface> webImageCache();
    static void setWebImageCache(std::shared_ptr<ZRWebImageCacheInterface> cache);
    // A named picture of the app's resources; none until a provider is registered.
    using NamedImageProvider = std::function<ZRPicture(const std::string& name)>;
    static ZRPicture imageNamed(const std::string& name);
    static void setNamedImageProvider(NamedImageProvider provider);

    // --- The connection to the app server

    // Where the network centre's sockets connect and how; the real network unless another environment was set.
    static std::shared_ptr<NFNetworkEnvironment> networkEnvironment();
    static void setNetworkEnvironment(std::shared_ptr<NFNetworkEnvironment> environment);

    // --- The client hub (registered before the hub is first used)

    static std::shared_ptr<ZRCloudSDKInterface> cloudSDK();
    static void setCloudSDK(std::shared_ptr<ZRCloudSDKInterface> sdk);

    static std::shared_ptr<ZRDeviceTokenBindingInterface> deviceTokenBinding();
    static void setDeviceTokenBinding(std::shared_ptr<ZRDeviceTokenBindingInterface> binding);

    static std::shared_ptr<ZRVideoTransferManagerInterface> videoTransferManager();
    static void setVideoTransferManager(std::shared_ptr<ZRVideoTransferManagerInterface> manager);

    static std::shared_ptr<ZRMessageDatabaseInterface> messageDatabase();
    static void setMessageDatabase(std::shared_ptr<ZRMessageDatabaseInterface> database);

    static std::shared_ptr<ZRListModelFactoryInterface> listModelFactory();
    static void setListModelFactory(std::shared_ptr<ZRListModelFactoryInterface> factory);

    // The network centre unless something else was set.
    static std::shared_ptr<ZRClientNetworkInterface> network();
    static void setNetwork(std::shared_ptr<ZRClientNetworkInterface> network);

    // Makes the signed-in user from a dictionary; a ZRClientUserRecord unless another factory was set.
    using UserFactory = std::function<std::shared_ptr<ZRClientUserInterface>(const std::shared_ptr<pf::Dictionary>&)>;
    static std::shared_ptr<ZRClientUserInterface> makeClientUser(const std::shared_ptr<pf::Dictionary>& dict);
    static void setUserFactory(UserFactory factory);

    // --- The command catalogue: the position source, the record classes and the signed-in user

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

    // --- The records: how they reach the client hub (its signed-in user and its save). Main thread only.

    // The shared hub unless another provider was set.
    using ClientProvider = std::function<std::shared_ptr<ZRClient>()>;
    static std::shared_ptr<ZRClient> client();
    static void setClientProvider(ClientProvider provider);
    // The hub's current user as a full user record; null when nobody is signed in.
    static std::shared_ptr<ZRClientUser> currentUser();

    // --- The chat

    static std::shared_ptr<ZRMessageSoundInterface> messageSound();
    static void setMessageSound(std::shared_ptr<ZRMessageSoundInterface> sound);
    static std::shared_ptr<ZRVideoTransferItemFactory> transferItemFactory();
    static void setTransferItemFactory(std::shared_ptr<ZRVideoTransferItemFactory> factory);
    static std::shared_ptr<ZRPictureCodec> pictureCodec();
    static void setPictureCodec(std::shared_ptr<ZRPictureCodec> codec);

    // Forgets every registration and value (the test programs call it around each test).
    static void reset();
};

#pragma once

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIFont.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZRAlertInterface;
class ZRRichTextInterface;
class ZRWebImageCacheInterface;
struct ZRPicture;
class ZRClientHubInterface;
class ZRMusicManagerInterface;

// The services the client core calls in the subsystems above it, and the start-up values it reads. The app
// registers the implementations at start-up; tests register recording fakes. Safe from any thread.
class ZRCoreServices {
public:
    static std::shared_ptr<ZRClientHubInterface> clientHub();
    static void setClientHub(std::shared_ptr<ZRClientHubInterface> hub);

    static std::shared_ptr<ZRMusicManagerInterface> musicManager();
    static void setMusicManager(std::shared_ptr<ZRMusicManagerInterface> manager);

    static std::shared_ptr<ZRAlertInterface> alertPresenter();
    static void setAlertPresenter(std::shared_ptr<ZRAlertInterface> presenter);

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

    // A rich text of the text in the 14-point system font, not yet laid out: the registered layout, else the plain
    // stand-in. Safe from any thread.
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

    // Forgets every registration and value (tests).
    static void reset();
};

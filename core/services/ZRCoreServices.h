#pragma once

#include <memory>
#include <optional>
#include <string>

class ZRAlertInterface;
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

    // Forgets every registration and value (tests).
    static void reset();
};

#pragma once

#include "core/packets/ZRPacketSendDelegate.h"
#include "platform/foundation/Object.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ZRPacketUploadDeviceTokenSend;

// Binds the device's push token to the signed-in user on the app's server. Keeps the latest token the platform
// gave (upper-case hex) and the last token the server accepted in "Library/ZRDeviceToken.plist", uploads the
// latest token on every bind, forgets the accepted one at sign-out (the file keeps it) and reports openings of
// the app from a push notification. Main thread only.
class ZRDeviceTokenModel : public pf::Object, public ZRPacketSendDelegate {
public:
    static constexpr const char* kFileName = "ZRDeviceToken.plist";
    static constexpr const char* kLatestDeviceTokenKey = "ZRLatestDeviceToken";
    static constexpr const char* kUploadedDeviceTokenKey = "ZRUploadedDeviceToken";

    // The one model, made on first use.
    static std::shared_ptr<ZRDeviceTokenModel> sharedModel();
    // Forgets the shared model; the next use makes a new one from the file (tests).
    static void resetSharedModel();
    // A model of its own that has read the token file (tests; sharedModel makes its model so).
    static std::shared_ptr<ZRDeviceTokenModel> create();
    // Makes the shared model the client hub's device token binding.
    static void registerWithClient();
    static std::string tokenFilePath();

    // --- What the app calls on the shared model.
    // The platform's token bytes: stored as hex text and, while the signed-in user is authorized, bound.
    static void registerDeviceToken(std::string_view tokenBytes);
    // Binds, then reports a pending opening from a push notification (after each sign-in).
    static void bindSharedModel();
    // Unbinds (at sign-out).
    static void unbindSharedModel();
    // A push notification reached the app.
    static void didReceiveAPNSOnSharedModel();

    // Uploads the latest token unless an upload is pending.
    void bind();
    // Forgets the accepted token (in memory only) and the pending upload, whose reply is then ignored.
    void unbind();
    // Keeps a new token and writes the file; an absent or unchanged token changes nothing.
    void setLatestDeviceToken(const std::optional<std::string>& token);
    void saveData();
    void reportApnsIfNeeded();
    void didReceiveAPNS();
    void packetDidReceiveResponse(const std::shared_ptr<ZRPacketSendBase>& packet,
                                  const std::shared_ptr<ZRPacketRecvBase>& response) override;

    const std::optional<std::string>& latestDeviceToken() const { return mLatestDeviceToken; }
    const std::optional<std::string>& uploadedDeviceToken() const { return mUploadedDeviceToken; }
    void setUploadedDeviceToken(std::optional<std::string> token) { mUploadedDeviceToken = std::move(token); }
    // The pending upload; null when idle.
    const std::shared_ptr<ZRPacketUploadDeviceTokenSend>& request() const { return mRequest; }
    bool needsReport() const { return mNeedsReport; }

    // Two upper-case hex digits per byte, no separators.
    static std::string hexString(std::string_view bytes);

    const char* className() const override { return "ZRDeviceTokenModel"; }

private:
    ZRDeviceTokenModel() = default;
    void loadData();

    std::optional<std::string> mUploadedDeviceToken;
    std::optional<std::string> mLatestDeviceToken;
    std::shared_ptr<ZRPacketUploadDeviceTokenSend> mRequest;
    bool mNeedsReport = false;
};

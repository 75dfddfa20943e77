#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/analytics/zta/ZTA4QCEnv.h"
#include "sdk/analytics/zta/ZTA4QCUser.h"

// Owns the environment (gathered when the helper is made) and the user record, and offers the RC4, gzip, MAC
// address and Wi-Fi routines of the SDK.
class ZTA4QCHelper {
public:
    // Info key of the RC4 key shared with the ZTA service (32 characters, each one key byte).
    static constexpr const char* kRC4KeyInfoKey = "ZTA4QCRC4Key";
    // The Wi-Fi interface, by the platform's name.
    static constexpr const char* kWiFiInterface = "en0";

    static std::shared_ptr<ZTA4QCHelper> getInstance();
    // Forgets the helper (tests: a new process gathers its environment anew).
    static void resetForTesting();

    const ZTA4QCEnv& getEnv() const { return mEnv; }
    // The user record after the user-type rule, or nothing when the store cannot give one. Safe from any
    // thread, also from the store's own queue.
    std::optional<ZTA4QCUser> getUser();

    // Enciphers or deciphers the bytes in place with the SDK's key. False (bytes untouched) when there is no
    // usable key or no RC4 on this system, so that nothing goes out in the clear.
    static bool ChiperRC4(std::string& data);
    // 0 with the gzip member of the data in `out`, or -1 (out untouched) for empty data, no out or a failure.
    static int GZip(const std::string& data, std::string* out);
    // 0 with the inflated data (zlib or gzip) in `out`, or -1 (out untouched).
    static int GUnzip(const std::string& data, std::string* out);
    // The Wi-Fi interface's hardware address as "%02X:%02X:%02X:%02X:%02X:%02X", or the failure text:
    // "if_nametoindex failure" without the interface, "sysctl mgmtInfoBase failure" when it has no address.
    static std::string getMacAddress();
    // Whether the Wi-Fi interface has an IPv4 address and is not the loopback.
    static bool isWiFiAvailable();

private:
    ZTA4QCHelper();

    ZTA4QCEnv mEnv;
    std::mutex mUserLock;
    std::optional<ZTA4QCUser> mUser;
};

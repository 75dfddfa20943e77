#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Object.h"

class ZTA4QCDataConfig;
namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// Holds the current SDK and app configuration records, applies them, keeps them in the event store and tells
// the service which versions it holds. Made once, on the facade queue; replies reach it on the dispatcher's
// queue and events ask it on the other queues, so its records are guarded by a lock.
class ZTA4QCDataConfigHolder {
public:
    // The SDK's own version, the threshold of the online "__HIBERNATE__" switch.
    static constexpr const char* kSdkVersion = "0.5.5";

    // Makes the holder the first time (loading and applying the stored records, then running the callback);
    // afterwards answers the existing holder and does not run the callback.
    static std::shared_ptr<ZTA4QCDataConfigHolder> initSingleton(const std::function<void()>& block);
    // The holder, or null before initSingleton().
    static std::shared_ptr<ZTA4QCDataConfigHolder> getInstance();
    // Forgets the holder (tests: a new process).
    static void resetForTesting();

    // Applies one record: type 1 may change the report strategy ("rs") or switch the SDK off
    // ("__HIBERNATE__"); type 2 replaces the app properties. Content that does not decode changes nothing.
    void setConfig(const std::shared_ptr<ZTA4QCDataConfig>& config);
    std::shared_ptr<ZTA4QCDataConfig> getConfig(std::uint32_t type) const;
    // Applies and stores a reply record whose version is above the held one's.
    void updateConfig(const pf::Dictionary* record, std::uint32_t type);
    // Takes the "cfg" records of a reply.
    void updateOnlineConfig(const pf::Dictionary* reply);
    // Puts "cfg": {"1": {"v": ...}, "2": {"v": ...}} into an event's dictionary.
    void encode(pf::MutableDictionary& event) const;
    pf::Id getAppProperty(const std::string& key) const;

    std::shared_ptr<ZTA4QCDataConfig> sdkCfg() const;
    std::shared_ptr<ZTA4QCDataConfig> appCfg() const;

    // Compares version texts as the platform's numeric search does: runs of digits as numbers, else by
    // character. Negative, 0 or positive.
    static int compareNumeric(const std::string& a, const std::string& b);

private:
    explicit ZTA4QCDataConfigHolder(const std::function<void()>& block);

    mutable std::recursive_mutex mLock;
    std::shared_ptr<ZTA4QCDataConfig> mSdkCfg;
    std::shared_ptr<ZTA4QCDataConfig> mAppCfg;
    std::shared_ptr<pf::Dictionary> mAppProperties;
};

/*
 * Wraps the platform's location manager so the social kit can use it through its own interfaces.
 * The class object makes a new adapter per request; accuracy, start and stop go straight down to
 * the platform manager, while position updates come back up through the adapter, which turns
 * platform locations into the kit's struct before calling the kit's delegate. Registration puts
 * the class object under its name for lookup.
 */
#include "sdk/social/config/VDSocialPlatformLocation.h"

#include "platform/device/CLLocationManager.h"
#include "platform/foundation/Date.h"

namespace {

std::optional<VDSocialLocation> toLocation(const std::shared_ptr<pf::CLLocation>& location) {
    if (!location) return std::nullopt;
    VDSocialLocation out;
    out.latitude = location->coordinate().latitude;
    out.longitude = location->coordinate().longitude;
    out.horizontalAccuracy = location->horizontalAccuracy();
    // A location without a timestamp gets 0, the same value as the 1970 epoch itself.
    out.timestamp = location->timestamp() ? location->timestamp()->timeIntervalSince1970() : 0;
    return out;
}

// Hands the platform manager's calls on to the kit's delegate. The platform holds its delegate weakly, so the
// adapter keeps its forwarder alive.
class PlatformLocationManager : public VDSocialLocationManager,
                                public pf::CLLocationManagerDelegate,
                                public std::enable_shared_from_this<PlatformLocationManager> {
public:
    PlatformLocationManager() : mManager(pf::CLLocationManager::create()) {}

    void setDelegate(std::weak_ptr<VDSocialLocationManagerDelegate> delegate) override {
        mDelegate = std::move(delegate);
        // shared_from_this() throws unless a shared_ptr already owns the adapter, so this can't
        // move into the constructor; newLocationManager's make_shared meets the condition.
        mManager->setDelegate(std::static_pointer_cast<pf::CLLocationManagerDelegate>(shared_from_this()));
    }
    void setDesiredAccuracy(double accuracy) override { mManager->setDesiredAccuracy(accuracy); }
    void startUpdatingLocation() override { mManager->startUpdatingLocation(); }
    void stopUpdatingLocation() override { mManager->stopUpdatingLocation(); }
    std::optional<VDSocialLocation> location() const override { return toLocation(mManager->location()); }

    void locationManagerDidUpdateToLocationFromLocation(const std::shared_ptr<pf::CLLocationManager>&,
                                                        const std::shared_ptr<pf::CLLocation>& newLocation,
                                                        const std::shared_ptr<pf::CLLocation>& oldLocation) override {
        // The kit's delegate is held weakly, so an update that arrives after it has gone is
        // dropped. A null old location reaches it as nullopt.
        if (auto delegate = mDelegate.lock())
            delegate->locationManagerDidUpdateToLocation(*this, toLocation(newLocation), toLocation(oldLocation));
    }

private:
    std::shared_ptr<pf::CLLocationManager> mManager;
    std::weak_ptr<VDSocialLocationManagerDelegate> mDelegate;
};

} // namespace

std::shared_ptr<VDSocialLocationManager> VDSocialPlatformLocationClass::newLocationManager() {
    return std::make_shared<PlatformLocationManager>();
}

void VDSocialPlatformLocationClass::registerIfAbsent() {
    if (!pf::ClassRegistry::classNamed(kClassName))
        pf::ClassRegistry::registerClass(kClassName, std::make_shared<VDSocialPlatformLocationClass>());
}

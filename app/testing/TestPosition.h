#pragma once

#include <memory>

#include "core/location/ZRLocationManager.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/InfoKey.h"

namespace apptest {

// The device position the list models wait for, as the start-up's location service gives it: a manager of the
// test's own (the services are reset around each test, so the program's shared one would answer only the first),
// at the simulated position of the two Info keys.
struct Position {
    Position() { ZRCoreServices::setPositionSource(manager); }
    pf::InfoKey latitude{"ZRSimulatedLatitude", "31.23"};
    pf::InfoKey longitude{"ZRSimulatedLongitude", "121.47"};
    std::shared_ptr<ZRLocationManager> manager = ZRLocationManager::create();
};

} // namespace apptest

#pragma once

#include <cstdint>
#include <memory>

class NFReachability;

// Told when a reachability monitor's status changes (0 not reachable, 1 Wi-Fi or another route, 2 cellular).
class NFReachabilityDelegate {
public:
    virtual ~NFReachabilityDelegate() = default;

    virtual void reachabilityDidChangeStatus(const std::shared_ptr<NFReachability>& reachability,
                                             std::int32_t status) = 0;
};

#pragma once

#include <cstdint>
#include <memory>

// What the plain helpers need of the client hub: the id of the signed-in user, which object keys are bound to.
// The client hub registers its implementation at start-up; until then (and in tests that register none) the id
// reads 0, as when nobody is signed in.
class ZRSignedInUserIdInterface {
public:
    virtual ~ZRSignedInUserIdInterface() = default;

    // The signed-in user's id; 0 when nobody is signed in.
    virtual std::uint32_t signedInUserId() const = 0;

    // The registered source (null when none). Safe from any thread.
    static std::shared_ptr<ZRSignedInUserIdInterface> shared();
    // Registers the source; nullptr removes it.
    static void setShared(std::shared_ptr<ZRSignedInUserIdInterface> source);
};

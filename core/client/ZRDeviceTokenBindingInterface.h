#pragma once

// What the client hub needs of the device token model: the push token is bound to the user after every
// authorization and unbound at sign-out. The model registers itself with ZRCoreServices at start-up.
// Called on the main thread.
class ZRDeviceTokenBindingInterface {
public:
    virtual ~ZRDeviceTokenBindingInterface() = default;

    // Uploads the latest device token for the signed-in user, then reports a pending opening from a push.
    virtual void bind() = 0;
    // Forgets the token the server accepted and any pending upload.
    virtual void unbind() = 0;
};

#pragma once

#include "core/client/ZRDeviceTokenBindingInterface.h"

// The client hub's device token binding: forwards to the shared device token model.
class ZRDeviceTokenBinding : public ZRDeviceTokenBindingInterface {
public:
    void bind() override;
    void unbind() override;
};

/*
 * Holds no state: both calls reach the shared model through its static functions, which create it
 * on first use.
 */
#include "core/devicetoken/ZRDeviceTokenBinding.h"

#include "core/devicetoken/ZRDeviceTokenModel.h"

void ZRDeviceTokenBinding::bind() {
    ZRDeviceTokenModel::bindSharedModel();
}

void ZRDeviceTokenBinding::unbind() {
    ZRDeviceTokenModel::unbindSharedModel();
}

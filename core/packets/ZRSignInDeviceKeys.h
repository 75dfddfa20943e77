#pragma once

namespace pf {
class MutableDictionary;
}

// The device keys every sign-in body ends with.
namespace ZRSignInDeviceKeys {

// Adds "mac" (the Wi-Fi interface's address) and "idfa" (the vendor identifier); each is left out alone when
// its value is absent.
void appendTo(pf::MutableDictionary& body);

} // namespace ZRSignInDeviceKeys

#pragma once

#include <memory>

class ZRScreenFactory;

// The services the app shell calls in the subsystems above it, registered at start-up (tests register fakes and
// forget them around each test). Main thread only.
class ZRShellServices {
public:
    static constexpr const char* kLogName = "ZRShell";

    // The screens the shell opens; null until registered (the shell then opens nothing and logs it).
    static std::shared_ptr<ZRScreenFactory> screenFactory();
    static void setScreenFactory(std::shared_ptr<ZRScreenFactory> factory);

    // Forgets every registration.
    static void reset();
};

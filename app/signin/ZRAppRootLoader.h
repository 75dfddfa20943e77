#pragma once

// What the sign-in screens ask of the application delegate once a user is in: the root for the user's state, or
// the main tab bar. The app's delegate implements it; the screens find it as the shared application's delegate.
class ZRAppRootLoader {
public:
    virtual ~ZRAppRootLoader() = default;

    // Installs the root the client's state calls for (the tab bar for a held user, else the boot screen).
    virtual void loadUI() = 0;
    // Installs the main tab bar.
    virtual void loadMainUI() = 0;

    // The shared application's delegate when it loads roots; null otherwise.
    static ZRAppRootLoader* current();
};

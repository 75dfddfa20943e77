#pragma once

// The social kit's screens as its facades find them: the login page forms, the four share menus, the progress
// overlay and the screen base under their class names, and the alert view for the kit's alerts.
class VDSocialScreens {
public:
    // Registers them all; called once at start-up. Tests may register fakes over them afterwards.
    static void registerClasses();
};

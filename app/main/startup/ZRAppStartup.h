#pragma once

// The start-up the program and the tour share. It runs after MESA_SHADER_CACHE_DISABLE is set and the FFmpeg media
// backend registered, before any thread starts and before the application delegate's launch: it installs the Pango
// text measurer and fills every slot the lower libraries leave to the app with its adapter (each idle until first
// called), registers the SDKs' classes and presenters, the screens of the subsystems above the shell and the bar
// categories. Main thread.
class ZRAppStartup {
public:
    static void run();
};

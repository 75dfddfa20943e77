#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf {

// The other apps on the device, as far as this app can see them: the registry of URL schemes behind "can this URL
// be opened" and "open this URL". An app registers its schemes (compared without regard to case) with a handler;
// opening a URL of a registered scheme answers YES at once and hands the URL to the handler on a later pass of the
// main run loop, never inside openURL(), so a fake app can answer as a real one would. The app's own schemes are
// those its Info dictionary lists under "CFBundleURLTypes" / "CFBundleURLSchemes"; URLs of them go to the handler
// the app itself installs (setOwnAppHandler). Safe from any thread.
class OtherApps {
public:
    using Handler = std::function<void(const std::string& url)>;

    // Registers (or replaces) the app that opens URLs of the scheme.
    static void registerApp(const std::string& scheme, Handler handler);
    static void unregisterApp(const std::string& scheme);
    // Forgets every registered app and the app's own handler.
    static void removeAll();
    // The app's own handler of URLs of its own schemes; an empty handler removes it.
    static void setOwnAppHandler(Handler handler);

    // Whether an app (another one or this one) opens URLs of the URL's scheme.
    static bool canOpenURL(const std::string& url);
    // Whether an app took the URL; it receives it on a later pass of the main run loop.
    static bool openURL(const std::string& url);

    // The app's own URL schemes, from its Info dictionary.
    static std::vector<std::string> ownURLSchemes();
    // The scheme of a URL text, in lower case; empty when the text has none.
    static std::string schemeOf(const std::string& url);
};

} // namespace pf

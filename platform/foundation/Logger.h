#pragma once

#include <functional>
#include <string>

namespace pf {

// The one small logger of the app. Each SDK logs under a name of its own ("TVAN", "QQ", "Nimbra"...) whose switch
// is off until the SDK turns it on, as its debug setting says; lines under a switched-off name are dropped. Lines
// go to the sink: the standard error stream unless a test installs its own. Safe from any thread.
class Logger {
public:
    using Sink = std::function<void(const std::string& name, const std::string& line)>;

    static void setEnabled(const std::string& name, bool enabled);
    static bool isEnabled(const std::string& name);
    // Writes the line when the name's switch is on.
    static void log(const std::string& name, const std::string& line);
    // Replaces the sink; an empty sink restores the standard error stream.
    static void setSink(Sink sink);
    // Turns every switch off again.
    static void reset();
};

} // namespace pf

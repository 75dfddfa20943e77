#pragma once

#include <string>

namespace pf {

// The one EGL display of the process (Mesa's surfaceless platform: no window system, no environment needed) and its
// RGBA8 configuration for OpenGL ES 2 contexts. Made on first use from any thread and kept until exit: it is never
// terminated.
class GLDisplay {
public:
    static GLDisplay& shared();

    // False when the display, its configuration or the BGRA extensions are missing; error() says what.
    bool isValid() const { return mValid; }
    const std::string& error() const { return mError; }
    // EGLDisplay and EGLConfig handles.
    void* display() const { return mDisplay; }
    void* config() const { return mConfig; }

private:
    GLDisplay();
    void fail(const std::string& message);

    bool mValid = false;
    std::string mError;
    void* mDisplay = nullptr;
    void* mConfig = nullptr;
};

} // namespace pf

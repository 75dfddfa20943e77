/*
 * Sets up the process's EGL display and proves that it can do what the rest of the GL code needs.
 * The constructor works in steps: open the surfaceless display, check for contexts without
 * surfaces, choose a configuration, then make a throwaway context to read the driver's extensions.
 * A step that fails records its message through fail() and ends the setup, so mValid becomes true
 * just when all have passed.
 */
#include "platform/gl/GLDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/EGLHeaders.h"
#include "platform/gl/GLES2.h"

namespace pf {
namespace {

// Matches whole names in a space-separated list, since one extension's name can begin another's.
// Looking for EGL_KHR_image in "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by
// '_' and rejected, and the second is accepted. A null list, as from a failed query, contains
// nothing.
bool hasWord(const char* list, const char* word) {
    if (list == nullptr) {
        return false;
    }
    size_t n = std::strlen(word);
    for (const char* p = std::strstr(list, word); p != nullptr; p = std::strstr(p + 1, word)) {
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

} // namespace

GLDisplay& GLDisplay::shared() {
    // The language runs this initialiser once even when threads race to it. The object is never
    // deleted, so threads that end late can still use the display to release their contexts.
    static GLDisplay* display = new GLDisplay();
    return *display;
}

void GLDisplay::fail(const std::string& message) {
    mValid = false;
    mError = message;
    std::fprintf(stderr, "GLDisplay: %s\n", message.c_str());
}

GLDisplay::GLDisplay() {
    // Mesa would otherwise keep compiled shaders under the home's cache directory. main() of the programs sets it
    // before any thread starts; this is the fallback.
    if (std::getenv("MESA_SHADER_CACHE_DISABLE") == nullptr) {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        fail("eglGetPlatformDisplayEXT is missing");
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fail("no surfaceless EGL display");
        return;
    }
    // Contexts are made current with EGL_NO_SURFACE, which this extension permits.
    if (!hasWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        fail("EGL_KHR_surfaceless_context is missing");
        return;
    }
    // Contexts render into framebuffer objects only: any surface type will do (the surfaceless platform offers
    // pbuffer configurations, and the default asks for windows).
    const EGLint attributes[] = {EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SURFACE_TYPE,
                                 EGL_DONT_CARE,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no match, hence the test of the count.
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        fail("no RGBA8 configuration for OpenGL ES 2");
        return;
    }
    // Stored before the probe, so the handles can be non-null on a display that then fails;
    // isValid() is the test to use.
    mDisplay = display;
    mConfig = config;

    // The BGRA uploads and readbacks that the texture cache and the filters rely on.
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext probe = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (probe == EGL_NO_CONTEXT) {
        fail("no OpenGL ES 2 context");
        return;
    }
    // The first use may come on a thread that already has a context current, so its binding is
    // saved and put back after the probe.
    EGLDisplay oldDisplay = eglGetCurrentDisplay();
    EGLContext oldContext = eglGetCurrentContext();
    EGLSurface oldDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface oldRead = eglGetCurrentSurface(EGL_READ);
    bool ok = false;
    std::string missing;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, probe)) {
        // glGetString needs a current context, which is the reason for the probe.
        auto extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        for (const char* name : {"GL_EXT_read_format_bgra", "GL_EXT_texture_format_BGRA8888"}) {
            if (!hasWord(extensions, name)) {
                missing += missing.empty() ? name : std::string(", ") + name;
            }
        }
        ok = missing.empty();
        if (oldContext != EGL_NO_CONTEXT) {
            eglMakeCurrent(oldDisplay, oldDraw, oldRead, oldContext);
        } else {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    } else {
        missing = "a current context";
    }
    // The probe was unbound above; EGL would put off destroying a context that is still current.
    eglDestroyContext(display, probe);
    if (!ok) {
        fail("the GL driver lacks " + missing);
        return;
    }
    mValid = true;
}

} // namespace pf

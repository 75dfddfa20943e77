#pragma once

#include "media/gl/GLXImageOutput.h"
#include "platform/gl/GLES2.h"

// A source for a closing card (brand, display name, director). Nothing makes one; it has no behaviour of its own.
class GLXImageEnding : public GLXImageOutput {
public:
    explicit GLXImageEnding(pf::CMTimeRange timeRange) : GLXImageOutput(timeRange) {}

    const char* className() const override { return "GLXImageEnding"; }

private:
    [[maybe_unused]] GLuint mBrandTexture = 0;
    [[maybe_unused]] GLuint mDisplayNameTexture = 0;
    [[maybe_unused]] GLuint mDirectorTexture = 0;
};

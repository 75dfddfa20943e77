#pragma once

#include "platform/foundation/Object.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/base/CGGeometry.h"

// A GL texture name with its size. Nothing makes one.
class GLXImageTexture : public pf::Object {
public:
    GLuint texture() const { return mTexture; }

    const char* className() const override { return "GLXImageTexture"; }

private:
    GLuint mTexture = 0;
    [[maybe_unused]] pf::CGSize mSize{0, 0};
};

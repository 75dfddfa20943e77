#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/EAGLContext.h"
#include "platform/gl/GLES2.h"

namespace pf::gltest {

// Bytes of a w x h picture, 4 a pixel, rows from row 0 on.
using Pixels = std::vector<uint8_t>;

// A context made current on the calling thread for the life of the object.
class CurrentContext {
public:
    CurrentContext() : mContext(EAGLContext::createWithAPI(kEAGLRenderingAPIOpenGLES2)) {
        if (mContext) {
            EAGLContext::setCurrentContext(mContext);
        }
    }
    ~CurrentContext() { EAGLContext::setCurrentContext(nullptr); }
    const std::shared_ptr<EAGLContext>& context() const { return mContext; }

private:
    std::shared_ptr<EAGLContext> mContext;
};

inline const char* kQuadVertexShader = R"(
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;
varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;
void main() {
    gl_Position = position;
    textureCoordinate = inputTextureCoordinate.xy;
    textureCoordinate2 = inputTextureCoordinate2.xy;
}
)";

inline const char* kPassThroughFragmentShader = R"(
varying highp vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
void main() {
    gl_FragColor = texture2D(inputImageTexture, textureCoordinate);
}
)";

struct Program {
    GLuint program = 0;
    bool linked = false;
    std::string vertexLog, fragmentLog, programLog;
};

inline std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) {
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    }
    return log;
}

// Compiles and links with the attributes position (0), inputTextureCoordinate (1) and inputTextureCoordinate2 (2).
inline Program buildProgram(const std::string& vertex, const std::string& fragment) {
    Program p;
    auto compile = [](GLenum kind, const std::string& text, std::string& log) {
        GLuint shader = glCreateShader(kind);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        log = shaderLog(shader);
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, p.vertexLog);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, p.fragmentLog);
    p.program = glCreateProgram();
    glAttachShader(p.program, vs);
    glAttachShader(p.program, fs);
    glBindAttribLocation(p.program, 0, "position");
    glBindAttribLocation(p.program, 1, "inputTextureCoordinate");
    glBindAttribLocation(p.program, 2, "inputTextureCoordinate2");
    glLinkProgram(p.program);
    GLint status = GL_FALSE;
    glGetProgramiv(p.program, GL_LINK_STATUS, &status);
    p.linked = status == GL_TRUE;
    GLint length = 0;
    glGetProgramiv(p.program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        p.programLog.resize(size_t(length));
        glGetProgramInfoLog(p.program, length, nullptr, p.programLog.data());
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    return p;
}

inline GLuint makeTexture(int w, int h, GLint internalFormat, GLenum format, const uint8_t* bytes) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, bytes);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// A framebuffer object whose colour attachment 0 is the texture; left bound.
inline GLuint makeFramebuffer(GLuint texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return framebuffer;
}

inline Pixels readPixels(int w, int h, GLenum format) {
    Pixels out(size_t(w) * size_t(h) * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Draws the full quad (positions -1..1, texture coordinates 0..1 for both coordinate sets) with the program.
inline void drawQuad(GLuint program) {
    static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat coordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glUseProgram(program);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Binds the texture to the unit and points the program's sampler at it.
inline void bindSampler(GLuint program, const char* name, int unit, GLuint texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, name), unit);
}

// A reproducible picture: every byte from a small hash of its position and the seed.
inline Pixels pattern(int w, int h, uint32_t seed, bool opaque = false) {
    Pixels out(size_t(w) * size_t(h) * 4);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < out.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = uint8_t(x >> 11);
        if (opaque && i % 4 == 3) {
            out[i] = 255;
        }
    }
    return out;
}

// RGBA <-> BGRA: swaps bytes 0 and 2 of every pixel.
inline Pixels swizzle(Pixels p) {
    for (size_t i = 0; i + 3 < p.size(); i += 4) {
        std::swap(p[i], p[i + 2]);
    }
    return p;
}

// The largest difference between two pictures of the same size, in levels.
inline int maxDifference(const Pixels& a, const Pixels& b) {
    if (a.size() != b.size()) {
        return 256;
    }
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// ---- CPU references of the blends and the 3 x 3 kernel, shared by the GL layer's and the filter graph's tests.

// A colour as doubles 0..1 in R, G, B, A order.
struct Colour {
    double v[4];
};
// The colour a blend gives for a base colour c1 and an overlay colour c2.
using BlendReference = std::function<Colour(const Colour& c1, const Colour& c2)>;

inline double mixd(double a, double b, double t) {
    return a * (1 - t) + b * t;
}

inline uint8_t toByte(double v) {
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// The colour of the pixel at byte offset i of an RGBA picture.
inline Colour colourAt(const Pixels& p, size_t i) {
    return {{p[i] / 255.0, p[i + 1] / 255.0, p[i + 2] / 255.0, p[i + 3] / 255.0}};
}

namespace blend {

// rgb = c1.rgb (1 - c2.a) + c2.rgb c2.a; alpha 1.
inline Colour normal(const Colour& a, const Colour& b) {
    Colour o;
    for (int i = 0; i < 3; ++i)
        o.v[i] = a.v[i] * (1 - b.v[3]) + b.v[i] * b.v[3];
    o.v[3] = 1;
    return o;
}

// rgb = c1.rgb c1.a (1 - c2.a) + c2.rgb; alpha 1.
inline Colour cover(const Colour& a, const Colour& b) {
    Colour o;
    for (int i = 0; i < 3; ++i)
        o.v[i] = a.v[i] * a.v[3] * (1 - b.v[3]) + b.v[i];
    o.v[3] = 1;
    return o;
}

inline Colour add(const Colour& a, const Colour& b) {
    Colour o;
    for (int i = 0; i < 3; ++i) {
        o.v[i] = b.v[i] * a.v[3] + a.v[i] * b.v[3] >= b.v[3] * a.v[3]
                     ? b.v[3] * a.v[3] + b.v[i] * (1 - a.v[3]) + a.v[i] * (1 - b.v[3])
                     : b.v[i] + a.v[i];
    }
    o.v[3] = b.v[3] + a.v[3] - b.v[3] * a.v[3];
    return o;
}

inline Colour multiply(const Colour& a, const Colour& b) {
    Colour o;
    for (int i = 0; i < 4; ++i)
        o.v[i] = b.v[i] * a.v[i] + b.v[i] * (1 - a.v[3]) + a.v[i] * (1 - b.v[3]);
    return o;
}

// The base's colour with the overlay's mean brightness times its alpha as alpha.
inline Colour mask(const Colour& a, const Colour& b) {
    Colour o = a;
    o.v[3] = (b.v[0] + b.v[1] + b.v[2]) * 0.33333334 * b.v[3];
    return o;
}

inline Colour alpha(const Colour& a, const Colour& b, double mixturePercent) {
    Colour o;
    for (int i = 0; i < 3; ++i)
        o.v[i] = mixd(a.v[i], b.v[i], b.v[3] * mixturePercent);
    o.v[3] = a.v[3];
    return o;
}

inline Colour dissolve(const Colour& a, const Colour& b, double mixturePercent) {
    Colour o;
    for (int i = 0; i < 4; ++i)
        o.v[i] = mixd(a.v[i], b.v[i], mixturePercent);
    return o;
}

inline Colour subtract(const Colour& a, const Colour& b) {
    Colour o;
    for (int i = 0; i < 3; ++i)
        o.v[i] = a.v[i] - b.v[i];
    o.v[3] = a.v[3];
    return o;
}

// The hard-light expressions, the test on the overlay (hard light) or on the base (overlay blend).
inline Colour hardLight(const Colour& a, const Colour& b, bool testOnBase = false) {
    Colour o;
    for (int i = 0; i < 3; ++i) {
        double rest = b.v[i] * (1 - a.v[3]) + a.v[i] * (1 - b.v[3]);
        bool darken = testOnBase ? 2 * a.v[i] < a.v[3] : 2 * b.v[i] < b.v[3];
        o.v[i] =
            darken ? 2 * b.v[i] * a.v[i] + rest : b.v[3] * a.v[3] - 2 * (a.v[3] - a.v[i]) * (b.v[3] - b.v[i]) + rest;
    }
    o.v[3] = 1;
    return o;
}

} // namespace blend

// The blend of two RGBA pictures of the same size, pixel by pixel.
inline Pixels cpuBlend(const Pixels& base, const Pixels& overlay, const BlendReference& reference) {
    Pixels out(base.size());
    for (size_t i = 0; i < base.size(); i += 4) {
        Colour c = reference(colourAt(base, i), colourAt(overlay, i));
        for (int k = 0; k < 4; ++k)
            out[i + size_t(k)] = toByte(c.v[k]);
    }
    return out;
}

// The 1-2-1 by 1-2-1 kernel over each pixel's 3 x 3 neighbourhood (edges clamped), of a w x h picture.
inline Pixels cpuKernel(const Pixels& in, int w, int h) {
    static const int weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    Pixels out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 4; ++k) {
                double sum = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                        sum += weights[dy + 1][dx + 1] * in[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + size_t(k)];
                    }
                }
                out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)] = toByte(sum / 16.0 / 255.0);
            }
        }
    }
    return out;
}

} // namespace pf::gltest

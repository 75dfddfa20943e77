/*
 * Checks that fragment shaders compute what plain C++ computes. Each blend is held twice, as
 * shader text and as a CPU reference; renderCases draws each one over the same two generated
 * pictures, adds a 3 x 3 kernel, and returns both results for comparison. Further tests chain one
 * render into the next, repeat the work on another thread, read the logs of failed builds and look
 * for cache files left on disk. All drawing needs a CurrentContext on the calling thread, and a
 * picture is read back from whichever framebuffer is bound at that moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/gl/GLDisplay.h"
#include "platform/gl/tests/GLTestSupport.h"

namespace pf {
namespace {

using namespace gltest;

// A power of two, so the texel size 1 / 64 is exact in floating point.
constexpr int kSize = 64;

// Put before each blend body. The varyings must keep the names and types that kQuadVertexShader
// writes, or the program does not link. Fragment shaders have no default float precision, hence
// the explicit highp.
const char* kTwoInputHead = R"(
varying highp vec2 textureCoordinate;
varying highp vec2 textureCoordinate2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
)";

// The body and the reference state the same formula and have to be changed together. In both, the
// first input is the base and the second is the overlay.
struct BlendCase {
    const char* name;
    std::string body; // the fragment shader's main, after the two-input declarations
    BlendReference reference;
    // A case that mixes repeats this value inside its reference lambda, because the reference
    // receives only the two colours. Bodies without the uniform ignore it.
    float mixturePercent = 1;
};

// For normal, a base red of 200 under an overlay red of 100 with alpha 51 (0.2) gives 200 * 0.8 +
// 100 * 0.2 = 180. Results outside 0..1 are clamped on both sides: subtract with 50 - 80 gives 0,
// in the framebuffer as in toByte.
std::vector<BlendCase> blendCases() {
    return {
        {"normal",
         R"(void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(c1.rgb * (1.0 - c2.a) + c2.rgb * c2.a, 1.0);
})",
         blend::normal},
        {"cover",
         R"(void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(c1.rgb * c1.a * (1.0 - c2.a) + c2.rgb, 1.0);
})",
         blend::cover},
        {"add",
         R"(precision mediump float;
void main() {
    mediump vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    mediump vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    mediump float r;
    if (c2.r * c1.a + c1.r * c2.a >= c2.a * c1.a) { r = c2.a * c1.a + c2.r * (1.0 - c1.a) + c1.r * (1.0 - c2.a); }
    else { r = c2.r + c1.r; }
    mediump float g;
    if (c2.g * c1.a + c1.g * c2.a >= c2.a * c1.a) { g = c2.a * c1.a + c2.g * (1.0 - c1.a) + c1.g * (1.0 - c2.a); }
    else { g = c2.g + c1.g; }
    mediump float b;
    if (c2.b * c1.a + c1.b * c2.a >= c2.a * c1.a) { b = c2.a * c1.a + c2.b * (1.0 - c1.a) + c1.b * (1.0 - c2.a); }
    else { b = c2.b + c1.b; }
    mediump float a = c2.a + c1.a - c2.a * c1.a;
    gl_FragColor = vec4(r, g, b, a);
})",
         blend::add},
        {"multiply",
         R"(void main() {
    lowp vec4 base = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 overlayer = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = overlayer * base + overlayer * (1.0 - base.a) + base * (1.0 - overlayer.a);
})",
         blend::multiply},
        {"mask",
         R"(void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    lowp float mean = (c2.r + c2.g + c2.b) * 0.33333334;
    gl_FragColor = vec4(c1.rgb, mean * c2.a);
})",
         blend::mask},
        {"alpha, mix 0.6",
         R"(uniform lowp float mixturePercent;
void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(mix(c1.rgb, c2.rgb, c2.a * mixturePercent), c1.a);
})",
         [](const Colour& a, const Colour& b) { return blend::alpha(a, b, 0.6); }, 0.6f},
        {"dissolve, mix 0.5",
         R"(uniform lowp float mixturePercent;
void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = mix(c1, c2, mixturePercent);
})",
         [](const Colour& a, const Colour& b) { return blend::dissolve(a, b, 0.5); }, 0.5f},
        {"subtract",
         R"(void main() {
    lowp vec4 c1 = texture2D(inputImageTexture, textureCoordinate);
    lowp vec4 c2 = texture2D(inputImageTexture2, textureCoordinate2);
    gl_FragColor = vec4(c1.rgb - c2.rgb, c1.a);
})",
         blend::subtract},
        {"hard light",
         R"(void main() {
    mediump vec4 base = texture2D(inputImageTexture, textureCoordinate);
    mediump vec4 overlay = texture2D(inputImageTexture2, textureCoordinate2);
    highp vec3 lighten = overlay.a * base.a - 2.0 * (base.a - base.rgb) * (overlay.a - overlay.rgb)
        + overlay.rgb * (1.0 - base.a) + base.rgb * (1.0 - overlay.a);
    highp vec3 darken = 2.0 * overlay.rgb * base.rgb + overlay.rgb * (1.0 - base.a) + base.rgb * (1.0 - overlay.a);
    highp vec3 result = vec3(2.0 * overlay.r < overlay.a ? darken.r : lighten.r,
                             2.0 * overlay.g < overlay.a ? darken.g : lighten.g,
                             2.0 * overlay.b < overlay.a ? darken.b : lighten.b);
    gl_FragColor = vec4(result, 1.0);
})",
         [](const Colour& a, const Colour& b) { return blend::hardLight(a, b); }},
    };
}

// The 3 x 3 neighbourhood shaders: nine sampling coordinates from the texel size, a 1-2-1 kernel on them.
const char* kNeighbourhoodVertexShader = R"(
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform float texelWidth;
uniform float texelHeight;
varying vec2 textureCoordinate;
varying vec2 leftTextureCoordinate;
varying vec2 rightTextureCoordinate;
varying vec2 topTextureCoordinate;
varying vec2 topLeftTextureCoordinate;
varying vec2 topRightTextureCoordinate;
varying vec2 bottomTextureCoordinate;
varying vec2 bottomLeftTextureCoordinate;
varying vec2 bottomRightTextureCoordinate;
void main() {
    gl_Position = position;
    vec2 widthStep = vec2(texelWidth, 0.0);
    vec2 heightStep = vec2(0.0, texelHeight);
    vec2 widthHeightStep = vec2(texelWidth, texelHeight);
    vec2 widthNegativeHeightStep = vec2(texelWidth, -texelHeight);
    textureCoordinate = inputTextureCoordinate.xy;
    leftTextureCoordinate = inputTextureCoordinate.xy - widthStep;
    rightTextureCoordinate = inputTextureCoordinate.xy + widthStep;
    topTextureCoordinate = inputTextureCoordinate.xy - heightStep;
    topLeftTextureCoordinate = inputTextureCoordinate.xy - widthHeightStep;
    topRightTextureCoordinate = inputTextureCoordinate.xy + widthNegativeHeightStep;
    bottomTextureCoordinate = inputTextureCoordinate.xy + heightStep;
    bottomLeftTextureCoordinate = inputTextureCoordinate.xy - widthNegativeHeightStep;
    bottomRightTextureCoordinate = inputTextureCoordinate.xy + widthHeightStep;
}
)";

// The weights add up to 4 + 4 * 2 + 4 * 1 = 16, hence the final division, which leaves an even
// area unchanged. Samples past the border repeat the edge texel because makeTexture sets
// clamp-to-edge, matching the clamped indices in cpuKernel.
const char* kKernelFragmentShader = R"(
precision highp float;
uniform sampler2D inputImageTexture;
varying vec2 textureCoordinate;
varying vec2 leftTextureCoordinate;
varying vec2 rightTextureCoordinate;
varying vec2 topTextureCoordinate;
varying vec2 topLeftTextureCoordinate;
varying vec2 topRightTextureCoordinate;
varying vec2 bottomTextureCoordinate;
varying vec2 bottomLeftTextureCoordinate;
varying vec2 bottomRightTextureCoordinate;
void main() {
    vec4 sum = texture2D(inputImageTexture, textureCoordinate) * 4.0;
    sum += (texture2D(inputImageTexture, leftTextureCoordinate) + texture2D(inputImageTexture, rightTextureCoordinate)
          + texture2D(inputImageTexture, topTextureCoordinate)
          + texture2D(inputImageTexture, bottomTextureCoordinate)) * 2.0;
    sum += texture2D(inputImageTexture, topLeftTextureCoordinate) + texture2D(inputImageTexture, topRightTextureCoordinate)
         + texture2D(inputImageTexture, bottomLeftTextureCoordinate)
         + texture2D(inputImageTexture, bottomRightTextureCoordinate);
    gl_FragColor = sum / 16.0;
}
)";

// One case's result from both sides, as RGBA bytes of equal size with rows in the same order.
struct Rendered {
    std::string name;
    Pixels gpu;
    Pixels cpu;
};

// Renders every case into a framebuffer object of its own size on the calling thread's current context.
std::vector<Rendered> renderCases() {
    std::vector<Rendered> out;
    // Fixed seeds make every call work on the same pictures, which the test of two runs depends
    // on. The alpha bytes vary as well, so the alpha terms of the blends are exercised.
    Pixels base = pattern(kSize, kSize, 21);
    Pixels overlay = pattern(kSize, kSize, 22);
    GLuint inputs[2] = {makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, base.data()),
                        makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, overlay.data())};
    // Null data allocates the texture with undefined contents. It is separate from the inputs
    // because sampling a texture while rendering into it has no defined result.
    GLuint target = makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, nullptr);
    GLuint framebuffer = makeFramebuffer(target);
    for (const BlendCase& c : blendCases()) {
        Program p = buildProgram(kQuadVertexShader, std::string(kTwoInputHead) + c.body);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(p.linked) << c.name << p.fragmentLog << p.programLog;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        // Wipes the case before, so a draw that fails leaves black instead of an older picture.
        glClear(GL_COLOR_BUFFER_BIT);
        // Units 2 and 3 must differ, since each unit holds one 2D texture; the samplers receive
        // the same numbers.
        bindSampler(p.program, "inputImageTexture", 2, inputs[0]);
        bindSampler(p.program, "inputImageTexture2", 3, inputs[1]);
        // Sets the uniform on the current program, which bindSampler has just selected, so it must
        // come after those calls. Where the program has no such uniform the location is -1, and GL
        // ignores the value without an error.
        glUniform1f(glGetUniformLocation(p.program, "mixturePercent"), c.mixturePercent);
        drawQuad(p.program);
        // Reads the bound framebuffer, so it has to run before the next case clears it. Blending
        // in the GL state is off by default, so the shader's output is stored as it is, alpha
        // included.
        out.push_back({c.name, readPixels(kSize, kSize, GL_RGBA), cpuBlend(base, overlay, c.reference)});
        glDeleteProgram(p.program);
    }
    // The 3 x 3 kernel.
    Program p = buildProgram(kNeighbourhoodVertexShader, kKernelFragmentShader);
    EXPECT_TRUE(p.linked) << p.vertexLog << p.fragmentLog << p.programLog;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kSize, kSize);
    bindSampler(p.program, "inputImageTexture", 2, inputs[0]);
    // One texel in texture coordinates, so each of the nine samples lands on a texel centre and
    // linear filtering mixes nothing in.
    glUniform1f(glGetUniformLocation(p.program, "texelWidth"), 1.0f / kSize);
    glUniform1f(glGetUniformLocation(p.program, "texelHeight"), 1.0f / kSize);
    // The quad covers the whole viewport, so nothing of the last blend remains although there is
    // no clear before it.
    drawQuad(p.program);
    out.push_back({"3x3 kernel", readPixels(kSize, kSize, GL_RGBA), cpuKernel(base, kSize, kSize)});
    glDeleteProgram(p.program);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    GLuint textures[] = {inputs[0], inputs[1], target};
    glDeleteTextures(3, textures);
    return out;
}

TEST(ShaderTest, BlendsAndKernelMatchTheCpuWithinOneLevel) {
    CurrentContext current;
    ASSERT_TRUE(current.context());
    for (const Rendered& r : renderCases()) {
        // The shaders may compute at lower precision than the reference's doubles and round
        // differently, hence one level of slack. Pictures of unequal size count as 256 apart and
        // fail too.
        EXPECT_LE(maxDifference(r.gpu, r.cpu), 1) << r.name;
    }
    // GL keeps an error until it is read, so this single check covers all the calls above.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// A render into one texture feeds the next pass, drawn into a smaller target with that target's viewport: every
// target pixel is the bilinear mean of the texels under it.
TEST(ShaderTest, RenderToTextureChainsWithTheTargetViewport) {
    CurrentContext current;
    ASSERT_TRUE(current.context());
    Pixels source = pattern(kSize, kSize, 5);
    GLuint input = makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, source.data());
    GLuint middle = makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, nullptr);
    // Half the width and a quarter of the height, so the two directions are reduced by different
    // factors.
    GLuint small = makeTexture(32, 16, GL_RGBA, GL_RGBA, nullptr);
    GLuint first = makeFramebuffer(middle);
    GLuint second = makeFramebuffer(small);
    Program p = buildProgram(kQuadVertexShader, kPassThroughFragmentShader);

    glBindFramebuffer(GL_FRAMEBUFFER, first);
    glViewport(0, 0, kSize, kSize);
    bindSampler(p.program, "inputImageTexture", 2, input);
    drawQuad(p.program);
    // Drawn at its own size, the picture must come through unchanged, so the second pass starts
    // from known bytes.
    EXPECT_EQ(source, readPixels(kSize, kSize, GL_RGBA));

    glBindFramebuffer(GL_FRAMEBUFFER, second);
    // The viewport belongs to the context and does not follow the framebuffer. Left at 64 x 64,
    // the quad would reach past the 32 x 16 target, which would then show only a corner of the
    // picture.
    glViewport(0, 0, 32, 16);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The first pass's target can be sampled now that another framebuffer is bound.
    bindSampler(p.program, "inputImageTexture", 2, middle);
    drawQuad(p.program);
    Pixels got = readPixels(32, 16, GL_RGBA);
    // Target pixel (x, y) samples source texels 2x..2x+1 across (weights 1/2) and 4y+1..4y+2 down (weights 1/2).
    Pixels expected(got.size());
    // For x = 3 the centre maps to 3.5 / 32 * 64 = 7, the border between texels 6 and 7. For y = 2
    // it is 2.5 / 16 * 64 = 10, between rows 9 and 10; rows 8 and 11 add nothing, as linear
    // filtering without mipmaps reads just 2 x 2 texels.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            for (int k = 0; k < 4; ++k) {
                double sum = 0;
                for (int sy : {4 * y + 1, 4 * y + 2}) {
                    for (int sx : {2 * x, 2 * x + 1}) {
                        sum += source[(size_t(sy) * kSize + size_t(sx)) * 4 + size_t(k)];
                    }
                }
                // Dividing by 4 gives the mean and by 255 brings it to 0..1, the range toByte
                // expects.
                expected[(size_t(y) * 32 + size_t(x)) * 4 + size_t(k)] = toByte(sum / 4 / 255);
            }
        }
    }
    EXPECT_LE(maxDifference(got, expected), 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLuint framebuffers[] = {first, second};
    glDeleteFramebuffers(2, framebuffers);
    GLuint textures[] = {input, middle, small};
    glDeleteTextures(3, textures);
    glDeleteProgram(p.program);
}

// The same work on a fresh context on another thread gives the same bytes.
TEST(ShaderTest, TwoRunsGiveIdenticalBytes) {
    std::vector<Rendered> first, second;
    {
        // Ends with the block, so the first context is cleared before the second thread starts.
        CurrentContext current;
        first = renderCases();
    }
    std::thread([&] {
        CurrentContext current;
        second = renderCases();
    }).join();
    // Fatal, because the loop below indexes both lists by the first one's size.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].gpu, second[i].gpu) << first[i].name;
    }
}

TEST(ShaderTest, CompileAndLinkFailuresGiveTheirLogs) {
    CurrentContext current;
    ASSERT_TRUE(current.context());
    // The vertex shader is valid, so the undeclared name is the only cause of failure.
    // buildProgram links regardless, which is how the program gets a log of its own.
    Program broken = buildProgram(kQuadVertexShader, "void main() { gl_FragColor = undefinedColour; }");
    EXPECT_FALSE(broken.linked);
    EXPECT_NE(std::string::npos, broken.fragmentLog.find("undefinedColour")) << broken.fragmentLog;
    EXPECT_FALSE(broken.programLog.empty());

    // Both compile; the fragment shader reads a varying of another type than the vertex shader writes.
    Program mismatched =
        buildProgram(kQuadVertexShader, "varying highp vec3 textureCoordinate;\n"
                                        "void main() { gl_FragColor = vec4(textureCoordinate, 1.0); }");
    // Looks for the word instead of an empty log, since a shader that compiles may still leave
    // warnings.
    EXPECT_TRUE(mismatched.fragmentLog.find("error") == std::string::npos) << mismatched.fragmentLog;
    EXPECT_FALSE(mismatched.linked);
    EXPECT_FALSE(mismatched.programLog.empty());

    // Drawing with a program that did not link draws nothing.
    GLuint target = makeTexture(8, 8, GL_RGBA, GL_RGBA, nullptr);
    GLuint framebuffer = makeFramebuffer(target);
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // glUseProgram rejects an unlinked program with an error and keeps the current one, which is
    // none on this fresh context, so the clear colour must survive.
    drawQuad(broken.program);
    // The vector starts out as zeros, so setting bytes 2 and 3 of each pixel gives opaque blue,
    // (0, 0, 255, 255).
    Pixels blue(8 * 8 * 4);
    for (size_t i = 0; i < blue.size(); i += 4) {
        blue[i + 2] = 255;
        blue[i + 3] = 255;
    }
    EXPECT_EQ(blue, readPixels(8, 8, GL_RGBA));
    // Each call returns one recorded error and clears it, so the loop empties what the rejected
    // program raised.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteProgram(broken.program);
    glDeleteProgram(mismatched.program);
}

// Taken as the program loads, before any GL work.
const std::filesystem::file_time_type kProcessStart = std::filesystem::file_time_type::clock::now();

// Compiling leaves nothing in the home's cache directory (Mesa's shader cache is off): no Mesa cache entry there is
// newer than this process (an enabled cache makes its directory when the display starts).
TEST(ShaderTest, NothingIsWrittenUnderTheHomeCacheDirectory) {
    ASSERT_TRUE(GLDisplay::shared().isValid()) << GLDisplay::shared().error();
    // Read after shared() has run, so a value set while the display starts is seen as well.
    ASSERT_NE(nullptr, std::getenv("MESA_SHADER_CACHE_DISABLE"));
    EXPECT_STREQ("true", std::getenv("MESA_SHADER_CACHE_DISABLE"));
    {
        CurrentContext current;
        // A text no run has compiled before.
        auto salt = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000003);
        // The salt lies in 0..1000002, so the blue value stays below 1. The added ".0" is needed
        // because this shader language does not convert integers to floats: a salt of 42 becomes
        // 42.0 / 1000003.0.
        Program p = buildProgram(kQuadVertexShader,
                                 "void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, " + salt + ".0 / 1000003.0); }");
        EXPECT_TRUE(p.linked);
        glFinish();
        glDeleteProgram(p.program);
    }
    // Either variable may be unset; with neither, the list stays empty and there is nothing to
    // scan.
    std::vector<std::filesystem::path> places;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) {
        places.emplace_back(xdg);
    }
    if (const char* home = std::getenv("HOME")) {
        places.emplace_back(std::filesystem::path(home) / ".cache");
    }
    // Mesa's caches: "mesa_shader_cache" and its single-file and database variants.
    for (const auto& place : places) {
        std::error_code ec;
        // The error_code overloads report failure without throwing. A place that does not exist
        // sets ec, and the loop is skipped.
        for (auto entry = std::filesystem::directory_iterator(place, ec);
             !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
            // rfind with position 0 can match only at the start, so this passes over names that do
            // not begin with "mesa".
            if (entry->path().filename().string().rfind("mesa", 0) != 0) {
                continue;
            }
            std::error_code inner;
            // Entries left by earlier processes are allowed; only the time of writing counts. If
            // the time cannot be read, the call returns the smallest time value, which passes.
            EXPECT_LT(entry->last_write_time(inner), kProcessStart) << entry->path();
            // For a plain file this constructor sets the error and the loop is skipped, so a
            // single-file cache is judged by the check above alone.
            for (auto it = std::filesystem::recursive_directory_iterator(entry->path(), inner);
                 !inner && it != std::filesystem::recursive_directory_iterator(); it.increment(inner)) {
                EXPECT_LT(it->last_write_time(inner), kProcessStart) << it->path();
            }
        }
    }
}

} // namespace
} // namespace pf

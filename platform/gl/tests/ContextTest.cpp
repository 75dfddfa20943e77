/*
 * Tests GL contexts and the layer they draw for: which API values make a context, how a context
 * belongs to one thread at a time, what GL calls do with none current, and how a layer turns into
 * renderbuffer storage and presented frames. Tests that draw hold a CurrentContext, so their GL
 * names have to be deleted before it goes out of scope and clears the thread's context. For a
 * layer the order is to bind a renderbuffer, give it storage from the layer, attach it to a
 * framebuffer, draw, and then present.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/gl/CAEAGLLayer.h"
#include "platform/gl/tests/GLTestSupport.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

using namespace gltest;

class GLView : public UIView {
protected:
    // Replaces the view's default layer with a drawable one; renderbufferStorage refuses the layer
    // of a plain UIView, as the storage test shows.
    std::shared_ptr<CALayer> makeLayer() const override { return CAEAGLLayer::layer(); }
};

// Width and height are in points and the scale is set on the layer, so the pixel size is their
// product: 8 x 4 at scale 2 gives 16 x 8.
std::shared_ptr<GLView> glView(CGFloat width, CGFloat height, CGFloat scale) {
    auto view = UIView::create<GLView>(CGRectMake(0, 0, width, height));
    view->layer()->setContentsScale(scale);
    return view;
}

TEST(EAGLContextTest, OnlyTheES2ApiMakesAContext) {
    struct Case {
        EAGLRenderingAPI api;
        bool made;
    };
    // The cast puts a bare 0 through the same call, so refusal is checked for a raw number as well
    // as for the named APIs.
    for (Case c : {Case{kEAGLRenderingAPIOpenGLES1, false}, Case{kEAGLRenderingAPIOpenGLES2, true},
                   Case{kEAGLRenderingAPIOpenGLES3, false}, Case{EAGLRenderingAPI(0), false}}) {
        auto context = EAGLContext::createWithAPI(c.api);
        EXPECT_EQ(c.made, context != nullptr) << c.api;
        if (context) {
            EXPECT_EQ(kEAGLRenderingAPIOpenGLES2, context->API());
        }
    }
}

TEST(EAGLContextTest, ContextsAreCurrentPerThread) {
    auto a = EAGLContext::createWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(a);
    ASSERT_TRUE(EAGLContext::setCurrentContext(a));
    EXPECT_EQ(a, EAGLContext::currentContext());
    EXPECT_TRUE(EAGLContext::setCurrentContext(a)); // again: nothing changes

    // Both start at the failing value, so a thread that wrote nothing would fail the test. join()
    // orders the writes before the reads, which is why plain bools are enough.
    bool otherSawNone = false, otherCouldTake = true;
    std::thread([&] {
        otherSawNone = EAGLContext::currentContext() == nullptr;
        // Current on the main thread: another thread cannot take it, and keeps having none.
        otherCouldTake = EAGLContext::setCurrentContext(a) || EAGLContext::currentContext() != nullptr;
    }).join();
    EXPECT_TRUE(otherSawNone);
    EXPECT_FALSE(otherCouldTake);
    EXPECT_EQ(a, EAGLContext::currentContext());

    // Cleared with nil, it can move to another thread, which releases it when it ends.
    EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
    EXPECT_EQ(nullptr, EAGLContext::currentContext());
    bool moved = false;
    std::thread([&] {
        moved = EAGLContext::setCurrentContext(a) && EAGLContext::currentContext() == a && a->isCurrentOnThisThread();
    }).join();
    EXPECT_TRUE(moved);
    // The second thread ended without clearing the context, so taking it back here works only if
    // the end of that thread released it.
    EXPECT_TRUE(EAGLContext::setCurrentContext(a));
    EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
}

// Each thread renders its own picture through its own context, both at the same time, many frames over.
TEST(EAGLContextTest, TwoThreadsRenderAtOnceEachIntoItsOwnContext) {
    constexpr int kSize = 64;
    // The count must equal the number of threads: both finish their setup before either starts
    // drawing, and with a higher count they would wait for ever.
    std::latch start(2);
    Pixels results[2];
    Pixels expected[2];
    // Each thread touches only the array elements of its own index, and the main thread reads them
    // after both joins, so no lock is needed.
    auto work = [&](int index) {
        // Declared first and so destroyed last, which keeps the context current for the deletions
        // at the end.
        CurrentContext current;
        // Seeds 100 and 101 give different pictures, so a thread that drew into the other's target
        // would be noticed.
        Pixels source = pattern(kSize, kSize, 100 + index);
        expected[index] = source;
        GLuint input = makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, source.data());
        GLuint output = makeTexture(kSize, kSize, GL_RGBA, GL_RGBA, nullptr);
        GLuint framebuffer = makeFramebuffer(output);
        Program p = buildProgram(kQuadVertexShader, kPassThroughFragmentShader);
        start.arrive_and_wait();
        for (int frame = 0; frame < 20; ++frame) {
            // Viewport, target and source are all 64 x 64, so each pixel centre falls on a texel
            // centre: (x + 0.5) / 64. Linear filtering then returns the texel itself, and the
            // results can be compared byte for byte.
            glViewport(0, 0, kSize, kSize);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            bindSampler(p.program, "inputImageTexture", 2, input);
            drawQuad(p.program);
            glFinish();
        }
        results[index] = readPixels(kSize, kSize, GL_RGBA);
        glDeleteFramebuffers(1, &framebuffer);
        GLuint textures[] = {input, output};
        glDeleteTextures(2, textures);
        glDeleteProgram(p.program);
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(expected[0], results[0]);
    EXPECT_EQ(expected[1], results[1]);
    EXPECT_NE(results[0], results[1]);
}

TEST(EAGLContextTest, GLCallsWithoutACurrentContextDoNothing) {
    // Relies on the tests that ran earlier on this thread having cleared their context.
    ASSERT_EQ(nullptr, EAGLContext::currentContext());
    auto context = EAGLContext::createWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(context);
    // 0xA5 in every byte is neither the red of the clear below nor zero, so a read that wrote
    // anything would show.
    Pixels sentinel(16 * 16 * 4, 0xA5);
    Pixels read = sentinel;
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    GLuint name = 0;
    glGenTextures(1, &name);
    glFinish();
    EXPECT_EQ(sentinel, read);
    // glGenTextures never hands out 0, so an unchanged 0 means that it made no name.
    EXPECT_EQ(0u, name);

    // The context's own calls refuse to run where it is not current.
    auto view = glView(10, 10, 1);
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, view->layer()));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
}

TEST(CAEAGLLayerTest, RenderbufferStorageIsTheLayerBoundsTimesItsScale) {
    struct Case {
        CGFloat width, height, scale;
        bool ok;
        GLint pixelsWide, pixelsHigh;
    };
    // 0.2 points at scale 2 is 0.4 of a pixel, which leaves no whole pixel, so it is refused just
    // like a side of 0.
    const Case cases[] = {
        {240, 240, 2, true, 480, 480}, {100, 50, 1, true, 100, 50}, {320, 480, 2, true, 640, 960},
        {0, 0, 2, false, 0, 0},        {240, 0, 2, false, 0, 0},    {0.2f, 0.2f, 2, false, 0, 0},
        {100000, 10, 1, false, 0, 0}, // beyond the largest renderbuffer
    };
    CurrentContext current;
    ASSERT_TRUE(current.context());
    for (const Case& c : cases) {
        auto view = glView(c.width, c.height, c.scale);
        // A new renderbuffer for each case keeps the size of the case before from being read by
        // mistake.
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        EXPECT_EQ(c.ok, current.context()->renderbufferStorage(GL_RENDERBUFFER, view->layer())) << c.width;
        // No size is -1, so a query that wrote nothing would fail. A renderbuffer without storage
        // reports 0 x 0, which is what the refused cases expect.
        GLint w = -1, h = -1, format = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
        EXPECT_EQ(c.pixelsWide, w) << c.width;
        EXPECT_EQ(c.pixelsHigh, h) << c.width;
        if (c.ok) {
            EXPECT_EQ(GL_RGBA8_OES, format);
        }
        glDeleteRenderbuffers(1, &renderbuffer);
    }
    // A plain layer is no drawable, and without a bound renderbuffer there is nothing to give storage.
    auto plain = UIView::create(CGRectMake(0, 0, 10, 10));
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // A renderbuffer is bound here, so the layer's type is the only reason left to refuse; the
    // next check turns this round, with a proper layer and no renderbuffer.
    EXPECT_FALSE(current.context()->renderbufferStorage(GL_RENDERBUFFER, plain->layer()));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The temporary view lives until the end of the whole expression, so its layer outlasts the
    // call.
    EXPECT_FALSE(current.context()->renderbufferStorage(GL_RENDERBUFFER, glView(10, 10, 1)->layer()));
    EXPECT_FALSE(current.context()->presentRenderbuffer(GL_RENDERBUFFER));
    glDeleteRenderbuffers(1, &renderbuffer);
}

// The top row of the picture (GL's highest row) is row 0 of the presented frame and the top of the rendered view.
TEST(CAEAGLLayerTest, PresentIsTopDownAndIsWhatTheRendererShows) {
    CurrentContext current;
    ASSERT_TRUE(current.context());
    auto view = glView(8, 4, 2);
    auto layer = std::dynamic_pointer_cast<CAEAGLLayer>(view->layerRef());
    ASSERT_TRUE(layer);
    layer->setDrawableProperties(
        Dictionary::create({{kEAGLDrawablePropertyRetainedBacking, Number::numberWithBool(false)},
                            {kEAGLDrawablePropertyColorFormat, String::create(kEAGLColorFormatRGBA8)}}));
    EXPECT_EQ(kEAGLColorFormatRGBA8, layer->drawableProperties()->textForKey(kEAGLDrawablePropertyColorFormat));
    EXPECT_FALSE(layer->drawableProperties()->boolForKey(kEAGLDrawablePropertyRetainedBacking));
    EXPECT_EQ(nullptr, layer->presentedFrame());

    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(current.context()->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // The layer's 8 x 4 points at scale 2, in pixels.
    glViewport(0, 0, 16, 8);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear too: row 7, the highest of the 8 in GL's bottom-up order,
    // turns red while rows 0 to 6 stay blue.
    glScissor(0, 7, 16, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left on, the scissor would confine the later green clear to that one row.
    glDisable(GL_SCISSOR_TEST);

    ASSERT_TRUE(current.context()->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(1u, layer->presentCount());
    CGImageRef frame = layer->presentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(16, frame->width());
    EXPECT_EQ(8, frame->height());
    for (int x = 0; x < 16; ++x) {
        // Pixels read as 0xAARRGGBB, so this is opaque red, and GL's row 7 has become row 0 of the
        // frame.
        EXPECT_EQ(0xFFFF0000u, frame->pixel(x, 0));
        EXPECT_EQ(0xFF0000FFu, frame->pixel(x, 1));
        EXPECT_EQ(0xFF0000FFu, frame->pixel(x, 7));
    }
    // Present leaves the bindings it found.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLint(framebuffer), bound);

    // Rendering at the layer's own scale maps frame pixels one to one onto the picture, so the red
    // row stays one pixel high.
    auto shown = Renderer::render(*view, 2);
    ASSERT_TRUE(shown);
    CGImageRef picture = shown->CGImage();
    ASSERT_EQ(16, picture->width());
    EXPECT_EQ(0xFFFF0000u, picture->pixel(3, 0));
    EXPECT_EQ(0xFF0000FFu, picture->pixel(3, 5));

    // Each present is counted and replaces the frame.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(current.context()->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(2u, layer->presentCount());
    EXPECT_EQ(0xFF00FF00u, layer->presentedFrame()->pixel(0, 0));

    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
}

} // namespace
} // namespace pf

/*
 * Tests GLXImageView as the last stage of a filter graph, where frames leave GL and become the
 * content of a layer. Sources push pictures on the context's thread, directly or through a filter,
 * and the view draws them into its drawable and presents them. The tests then read the layer's
 * presented frame and present count, or render the whole window against stored goldens. View sizes
 * are in points and drawables in pixels, at a screen scale of 2.
 */
#include <gtest/gtest.h>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXImageFilter.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImageView.h"
#include "media/tests/GraphTestSupport.h"
#include "platform/gl/CAEAGLLayer.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"

namespace {

using namespace graphtest;
using pf::gltest::Pixels;

// Packs an opaque colour as 0xAARRGGBB, the form pixel() is compared with; red gives 0xFFFF0000.
uint32_t argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A picture whose top row (row 0) is red, the rest blue.
Pixels redTopRow() {
    Pixels picture = solid(0, 0, 255, 255);
    // Row 0 starts at offset 0, so x * 4 alone addresses it. Red is filled in and blue cleared,
    // while green and alpha keep their values from solid.
    for (int x = 0; x < kSize; ++x) {
        picture[size_t(x) * 4] = 255;
        picture[size_t(x) * 4 + 2] = 0;
    }
    return picture;
}

// The cast is unchecked, so the view's layer must really be a CAEAGLLayer; a GLXImageView is
// expected to create one.
pf::CAEAGLLayer& layerOf(GLXImageView& view) {
    return static_cast<pf::CAEAGLLayer&>(*view.layer());
}

TEST_F(GraphTest, AViewSizesItsDrawableToItsLayerAndPresentsTheTopRowAtTheTop) {
    // The pixel numbers below rest on this scale: 240 points x 2 = 480 pixels.
    ASSERT_EQ(2, pf::UIScreen::mainScreen().scale());
    auto view = pf::UIView::create<GLXImageView>(pf::CGRectMake(0, 0, 240, 240));
    EXPECT_EQ(2, view->layer()->contentsScale());
    EXPECT_TRUE(layerOf(*view).drawableProperties());
    auto source = std::make_shared<FrameSource>();
    GLuint framebuffer = 0, renderbuffer = 0;
    std::shared_ptr<GLShaderProgram> program;
    gl([&] {
        source->addTarget(view);
        source->start(context);
        // The names are taken after the first start and compared after the second, which shows
        // that repeated preparation keeps the same GL objects.
        framebuffer = view->framebuffer();
        renderbuffer = view->renderbuffer();
        program = view->shaderProgarm();
        source->start(context); // prepared again on the same context: nothing changes
        view->prepareToProcessWithContext(context);
        source->pushRGBA(redTopRow(), seconds(0));
    });
    EXPECT_EQ(480, view->sizeInPixels().width);
    EXPECT_EQ(480, view->sizeInPixels().height);
    EXPECT_NE(0u, framebuffer);
    EXPECT_EQ(framebuffer, view->framebuffer());
    EXPECT_EQ(renderbuffer, view->renderbuffer());
    EXPECT_EQ(program, view->shaderProgarm());
    ASSERT_TRUE(program && program->initialized());

    auto frame = layerOf(*view).presentedFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(480, frame->width());
    ASSERT_EQ(480, frame->height());
    // One source row is 7.5 presented rows; the rows between red and blue are mixed.
    EXPECT_EQ(argb(255, 0, 0), frame->pixel(0, 0));
    EXPECT_EQ(argb(255, 0, 0), frame->pixel(479, 2));
    EXPECT_EQ(argb(0, 0, 255), frame->pixel(240, 20));
    EXPECT_EQ(argb(0, 0, 255), frame->pixel(240, 479));
    // The view lets go of its input once the frame is drawn.
    EXPECT_EQ(nullptr, view->inputFramebuffer());
}

// Every frame pushed is drawn and presented, whatever its time; a view with no drawable size keeps no framebuffer
// and draws harmlessly; a second hand-over before a draw gives the replaced framebuffer's lock back. Preparation's
// unseen warm-up draw presents nothing and leaves the drawable black.
TEST_F(GraphTest, AViewDrawsEveryFrameAndToleratesNoDrawable) {
    auto view = pf::UIView::create<GLXImageView>(pf::CGRectMake(0, 0, 32, 32));
    auto hidden = pf::UIView::create<GLXImageView>(pf::CGRectZero);
    auto source = std::make_shared<FrameSource>();
    auto filter = std::make_shared<GLXImageFilter>();
    // Of the times pushed below only 0.5 lies inside this range; 7.0, -3.0 and the invalid time
    // must get through the filter all the same.
    filter->setTimeRange(pf::CMTimeRangeMake(seconds(0), seconds(1)));
    // The starting values of these three differ from the expected results, so a block that did not
    // run could not pass.
    int locksAfterReplace = -1;
    size_t presentsAfterStart = 99;
    uint8_t drawableAfterStart[4] = {1, 1, 1, 1};
    gl([&] {
        source->addTarget(filter);
        filter->addTarget(view);
        filter->addTarget(hidden);
        source->start(context);
        presentsAfterStart = layerOf(*view).presentCount();
        // glReadPixels reads the bound framebuffer, so the view's own is bound first. This has to
        // come before the first push, which would draw over the result of preparation.
        glBindFramebuffer(GL_FRAMEBUFFER, view->framebuffer());
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, drawableAfterStart);
        for (double t : {0.5, 7.0, -3.0}) {
            source->pushRGBA(redTopRow(), seconds(t));
        }
        source->pushRGBA(redTopRow(), pf::kCMTimeInvalid);
        auto first = context->fetchFramebufferWithOption(1);
        auto second = context->fetchFramebufferWithOption(1);
        // Called directly, without a frame time, so nothing is drawn between the two hand-overs.
        // The first framebuffer has the fetch's lock and the view's; replacing it takes the view's
        // away and leaves 1.
        view->setInputFramebuffer(first, *source);
        view->setInputFramebuffer(second, *source);
        locksAfterReplace = first->referenceCount();
        // Cancelling makes the view release the second framebuffer, and the two unlocks after it
        // give back the locks from fetching.
        view->cancelProcessing();
        first->unlock();
        second->unlock();
    });
    EXPECT_EQ(0u, presentsAfterStart);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), std::vector<uint8_t>(drawableAfterStart, drawableAfterStart + 4));
    // Three timed pushes and the invalid one make four; the direct hand-overs present nothing.
    EXPECT_EQ(4u, layerOf(*view).presentCount());
    EXPECT_EQ(64, view->sizeInPixels().width);
    EXPECT_EQ(0u, hidden->framebuffer());
    EXPECT_EQ(0u, hidden->renderbuffer());
    EXPECT_EQ(0, hidden->sizeInPixels().width);
    EXPECT_EQ(0u, layerOf(*hidden).presentCount());
    EXPECT_EQ(nullptr, hidden->inputFramebuffer());
    EXPECT_EQ(1, locksAfterReplace);
    EXPECT_EQ(nullptr, view->inputFramebuffer());
}

const std::string kGoldens = std::string(KM_SOURCE_DIR) + "/media/tests/goldens";

// A w x h RGBA picture from a function of the pixel's position.
Pixels picture(int w, int h, const std::function<pf::gltest::Colour(double x, double y)>& colour) {
    Pixels out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The function is sampled at pixel centres in the range 0 to 1. With w = 480 the first
            // x is 0.5 / 480 and the last 479.5 / 480.
            auto c = colour((x + 0.5) / w, (y + 0.5) / h);
            for (int k = 0; k < 4; ++k) {
                out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)] = pf::gltest::toByte(c.v[k]);
            }
        }
    }
    return out;
}

// A window holding the view, which presents a frame blended from a movie-like gradient and an overlay: a
// half-transparent disc in the upper left and an opaque bar along the bottom.
TEST(GLXImageViewScreenTest, AWindowShowsTheBlendedFramePresentedInTheView) {
    pf::UIDriver driver;
    auto window = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
    window->setBackgroundColor(pf::UIColor::colorWithRed(0.14f, 0.14f, 0.14f, 1));
    auto title = pf::UIView::create<pf::UILabel>(pf::CGRectMake(40, 60, 240, 24));
    title->setText("Normal blend, 480 x 480");
    title->setFont(pf::UIFont::systemFontOfSize(15));
    title->setTextColor(pf::UIColor::colorWithRed(1, 1, 1, 1));
    window->addSubview(title);
    auto view = pf::UIView::create<GLXImageView>(pf::CGRectMake(40, 100, 240, 240));
    window->addSubview(view);
    window->makeKeyAndVisible();
    driver.drain();

    constexpr int kPixels = 480;
    Pixels base = picture(kPixels, kPixels, [](double x, double y) {
        return pf::gltest::Colour{{0.15 + 0.8 * x, 0.3 + 0.4 * y, 0.9 - 0.7 * y, 1}};
    });
    Pixels overlay = picture(kPixels, kPixels, [](double x, double y) {
        double dx = x - 0.32, dy = y - 0.32;
        // At 480 pixels the disc has its centre at 153.6 and a radius of 96, so it ends well above
        // the bar. Its white is not multiplied by the alpha of 0.6.
        if (dx * dx + dy * dy < 0.2 * 0.2) {
            return pf::gltest::Colour{{1, 1, 1, 0.6}};
        }
        // The bar covers rows 408 to 479, as 408.5 / 480 is the first centre above 0.85.
        if (y > 0.85) {
            return pf::gltest::Colour{{0.95, 0.33, 0.25, 1}};
        }
        return pf::gltest::Colour{{0, 0, 0, 0}};
    });
    // The context has the size of the view's drawable, 240 points x 2, so the frame is presented
    // without scaling.
    auto context = GLXImageContext::create(pf::CGSize{kPixels, kPixels}, 1.0);
    auto movie = std::make_shared<FrameSource>(), effect = std::make_shared<FrameSource>();
    auto normal = std::make_shared<GLXImageNormalBlendFilter>();
    context->runSynchronously([&] {
        movie->addTarget(normal);
        effect->addTarget(normal);
        normal->addTarget(view);
        movie->start(context);
        effect->start(context);
        movie->pushRGBA(base, seconds(0));
        effect->pushRGBA(overlay, seconds(0));
        // finish also removes the source's targets, so it must come after both pushes.
        movie->finish();
        effect->finish();
    });
    // The context goes away before the window is rendered, so the presented frame has to outlive
    // it in the layer.
    context->invalidate();
    // Two pushes at the same time give one presentation: the blend draws once for the pair, not
    // once for each input.
    EXPECT_EQ(1u, layerOf(*view).presentCount());
    driver.drain();
    // The text golden compares the driver's description of the screen, and the image golden
    // compares its pixels rendered at scale 2.
    KM_EXPECT_TEXT_GOLDEN(kGoldens, "blended-frame-view", driver.describe());
    KM_EXPECT_GOLDEN(kGoldens, "blended-frame-view@2", pf::Renderer::render(2));
    driver.screenshot("blended-frame-view", 2);
}

} // namespace

/*
 * Checks what the player and preview layers really draw, by rendering a view to pixels and reading
 * back the number carried by the visible frame. That number tells which frame is shown, and the
 * reading also tells whether it is mirrored. The tests cover playback over time, the placing of
 * the picture and the camera preview. The simulated devices are shared by the whole process, so
 * the fixture resets them both before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/capture/AVCaptureOutput.h"
#include "platform/av/core/capture/AVCaptureSession.h"
#include "platform/av/core/playback/AVPlayer.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/SimulatedDevices.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/ui/AVCaptureVideoPreviewLayer.h"
#include "platform/av/ui/AVPlayerLayer.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
namespace {

// A view drawn by a video layer, as the app's player and preview views are.
template <typename Layer> class LayerView : public UIView {
public:
    // The unchecked cast holds because makeLayer() below creates exactly this layer type.
    Layer& videoLayer() const { return static_cast<Layer&>(*layer()); }

protected:
    std::shared_ptr<CALayer> makeLayer() const override { return Layer::layer(); }
};

// The rendered view at scale 1 as a pixel buffer, so its frame code can be read.
CVPixelBufferRef rendered(const UIView& view) {
    auto image = Renderer::render(view, 1)->CGImage();
    CVPixelBufferRef buffer;
    CVPixelBufferCreate(nullptr, image->width(), image->height(), kCVPixelFormatType_32BGRA, nullptr, &buffer);
    // Copies row by row because the two row lengths may differ: the buffer can pad its rows. Each
    // copy is one image row long, so a buffer row must be at least that long.
    for (int y = 0; y < image->height(); ++y) {
        std::memcpy(buffer->baseAddress() + static_cast<size_t>(y) * buffer->bytesPerRow(),
                    image->pixels() + static_cast<size_t>(y) * image->bytesPerRow(), image->bytesPerRow());
    }
    return buffer;
}

int renderedCode(const UIView& view) {
    return FrameCode::read(*rendered(view)).number;
}

class VideoLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeMediaBackend::install();
        // Clears whatever mode or devices an earlier test left behind.
        SimulatedDevices::shared().reset();
    }
    void TearDown() override {
        SimulatedDevices::shared().reset();
        MediaBackend::setShared(nullptr);
    }
    TempHome home;
    RunLoopDriver driver;
};

// The player's frame at its time, through play, the end and a seek; nothing before an item is ready.
TEST_F(VideoLayerTest, PlayerLayerShowsTheCurrentFrame) {
    MediaFixtures::Clip clip;
    clip.frames = 30;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(home.file("one.mp4"), clip));
    auto view = UIView::create<LayerView<AVPlayerLayer>>(CGRectMake(0, 0, 480, 480));
    view->setBackgroundColor(UIColor::redColor());
    auto& layer = view->videoLayer();
    // With no player set there is neither a picture nor readiness.
    EXPECT_FALSE(layer.isReadyForDisplay());
    EXPECT_FALSE(layer.contents());

    // A player for a missing file is still an object that can be set on the layer; the layer must
    // stay empty rather than show a stale or blank frame.
    auto missing = AVPlayer::playerWithURL(URL::create("file://" + home.file("missing.mp4")));
    layer.setPlayer(missing);
    EXPECT_FALSE(layer.isReadyForDisplay());
    EXPECT_FALSE(layer.contents());

    auto player = AVPlayer::playerWithURL(URL::create("file://" + home.file("one.mp4")));
    layer.setPlayer(player);
    EXPECT_TRUE(layer.isReadyForDisplay());
    // The first frame shows as soon as the player is set, before play().
    EXPECT_EQ(renderedCode(*view), 0);
    player->play();
    driver.advance(0.5);
    // The clip runs at 30 frames a second, so 0.5 s lands on frame 15.
    EXPECT_EQ(renderedCode(*view), 15);
    driver.advance(1.0); // paused at the end: the last frame stays
    EXPECT_EQ(player->rate(), 0);
    // Frames count from 0, so the last of 30 is number 29.
    EXPECT_EQ(renderedCode(*view), 29);
    // A third of a second at 30 frames a second is frame 10. The player is paused here, so the new
    // picture comes from the seek and not from playback.
    player->seekToTime(CMTimeMake(1, 3));
    driver.drainMain();
    EXPECT_EQ(renderedCode(*view), 10);
}

// The video gravity places the picture in a wide layer: fitted between the background, filling, or stretched.
TEST_F(VideoLayerTest, VideoGravityPlacesThePicture) {
    MediaFixtures::Clip clip;
    // Only the first frame is looked at, so a very short clip will do.
    clip.frames = 2;
    ASSERT_TRUE(MediaFixtures::writeCameraClip(home.file("one.mp4"), clip));
    struct Case {
        const char* gravity;
        const char* contentsGravity;
        // Whether the picture reaches the left edge of the view, hiding the red background there.
        bool edgeCovered;
    };
    const Case cases[] = {
        {AVLayerVideoGravityResizeAspect, kCAGravityResizeAspect, false},
        {AVLayerVideoGravityResizeAspectFill, kCAGravityResizeAspectFill, true},
        {AVLayerVideoGravityResize, kCAGravityResize, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gravity);
        // The view is twice as wide as it is high, so a fitted picture of a narrower shape leaves
        // background at both sides. A square one, for example, would be 240 wide with 120 free on
        // the left and right.
        auto view = UIView::create<LayerView<AVPlayerLayer>>(CGRectMake(0, 0, 480, 240));
        view->setBackgroundColor(UIColor::redColor());
        auto& layer = view->videoLayer();
        layer.setPlayer(AVPlayer::playerWithURL(URL::create("file://" + home.file("one.mp4"))));
        layer.setVideoGravity(c.gravity);
        EXPECT_EQ(layer.videoGravity(), c.gravity);
        EXPECT_EQ(layer.contentsGravity(), c.contentsGravity);
        // A point 4 pixels from the left edge at half height lies in the side strip when the
        // picture is fitted, and inside the picture when it fills or is stretched.
        uint32_t edge = Renderer::render(*view, 1)->CGImage()->pixel(4, 120);
        // 0xffff0000 is the opaque red of the background. One comparison serves both outcomes: the
        // pixel must be red when the edge is uncovered and must not be red otherwise.
        EXPECT_EQ(edge == 0xffff0000, !c.edgeCovered) << std::hex << edge;
    }
}

// The preview shows the session's latest frame, portrait, mirrored for the front camera unless the connection
// says otherwise; nothing before the first frame.
TEST_F(VideoLayerTest, PreviewLayerShowsTheLatestCapturedFrame) {
    // In this mode the test itself sends the frames with emit(), so it knows which number is the
    // latest.
    SimulatedDevices::shared().setMode(SimulatedDevices::Mode::Manual);
    struct Case {
        AVCaptureDevicePosition position;
        bool automatic;
        // With automatic on, the camera position decides and mirroredSetting has no effect: the
        // front camera row sets false and still expects a mirrored picture. With automatic off,
        // the setting decides for either camera.
        bool mirroredSetting;
        bool mirrored;
    };
    const Case cases[] = {
        {AVCaptureDevicePositionBack, true, false, false},
        {AVCaptureDevicePositionFront, true, false, true},
        {AVCaptureDevicePositionFront, false, false, false},
        {AVCaptureDevicePositionBack, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " automatic " << c.automatic);
        auto session = AVCaptureSession::create();
        for (auto& device : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)) {
            if (device->position() == c.position) {
                session->addInput(AVCaptureDeviceInput::deviceInputWithDevice(device));
            }
        }
        auto view = UIView::create<LayerView<AVCaptureVideoPreviewLayer>>(CGRectMake(0, 0, 480, 640));
        auto& layer = view->videoLayer();
        layer.setSession(session);
        layer.setVideoGravity(AVLayerVideoGravityResizeAspectFill);
        // The connection is used only after the layer has its session and the session its input.
        // The automatic flag goes first, so that the explicit setting after it counts in the cases
        // that turn automatic off.
        layer.connection()->setAutomaticallyAdjustsVideoMirroring(c.automatic);
        layer.connection()->setVideoMirrored(c.mirroredSetting);
        EXPECT_EQ(layer.session(), session);
        session->startRunning();
        // Starting the session isn't enough to show anything; the first picture comes with the
        // first emitted frame.
        EXPECT_FALSE(layer.contents());
        // Four frames numbered 0 to 3, so the latest is 3. The two sent later are 4 and 5. Each
        // case expects 3 again, so the numbering starts afresh with each new session.
        SimulatedDevices::shared().emit(4, 0);
        // Lets the emitted frames reach the layer before the view is rendered.
        SimulatedDevices::shared().drain();
        auto reading = FrameCode::read(*rendered(*view));
        EXPECT_EQ(reading.number, 3);
        EXPECT_EQ(reading.mirrored, c.mirrored);
        SimulatedDevices::shared().emit(2, 0);
        SimulatedDevices::shared().drain();
        EXPECT_EQ(renderedCode(*view), 5);
        // Ends this session before the next case starts one of its own.
        session->stopRunning();
    }
}

} // namespace
} // namespace pf

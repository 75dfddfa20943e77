/*
 * Drives the head picture screen from opening to upload result, and then the toast view on its
 * own. A test hands a generated picture to the kit, confirms it, and inspects the cuts that reach
 * Uploader, which stands in for the login session. Answers are fed back by hand through
 * setViewControllerResponse, and the clock moves only through `ui`, so toasts and delayed closings
 * can be checked just before and just after they fall due. The kit holds one window at a time, so
 * a test has to close it before it opens the next picture.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/RunLoop.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/APIResponse.h"
#include "sdk/qq/Login/PerformBlockAfterDelay.h"
#include "sdk/qq/Login/SetHeadImageViewController.h"
#include "sdk/qq/Login/SetUserHeaderImageUiKit.h"
#include "sdk/qq/Login/UINotifyView.h"
#include "sdk/qq/Login/setHeadImageDelegate.h"
#include "sdk/qq/tests/QQScreenFixture.h"

namespace {

// A picture of the size in pixels, its rows coloured by `row` (0xRRGGBB).
std::shared_ptr<pf::UIImage> picture(
    int width, int height, const std::function<uint32_t(int y)>& row = [](int) { return 0x3366AAu; }) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        uint32_t colour = row(y);
        for (int x = 0; x < width; ++x) {
            // Rows are stored one after another without padding, at four bytes per pixel: pixel
            // (x, y) starts at (y * width + x) * 4.
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // The low byte goes first, so 0x3366AA is stored as AA, 66, 33 and then 255 for full
            // alpha.
            p[0] = uint8_t(colour);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour >> 16);
            p[3] = 255;
        }
    }
    return std::const_pointer_cast<pf::UIImage>(
        pf::UIImage::imageWithCGImage(pf::CGImage::adopt(width, height, std::move(pixels), false)));
}

// The uploader: records the cuts offered and answers from its list (7 once the list is used up); told to close,
// it closes the kit's window 0.1 s later, as the login session does.
class Uploader : public setHeadImageDelegate {
public:
    std::vector<std::pair<int, int>> cuts;
    std::vector<std::shared_ptr<const pf::UIImage>> images;
    std::vector<std::string> files;
    // Used up from the front: with {-1, 9} the first cut is refused, the second gets the number 9,
    // and later ones get 7. A negative answer means refusal.
    std::vector<int> answers;
    std::vector<int> cancelled;
    // Weak, so that the uploader does not keep the kit alive: a test that resets its own pointer
    // relies on the kit ending right there.
    std::weak_ptr<SetUserHeaderImageUiKit> kit;

    int didFinishedSetUserLocalPic(const std::shared_ptr<SetHeadImageViewController>&,
                                   const std::shared_ptr<pf::UIImage>& image,
                                   const std::optional<std::string>& fileName) override {
        cuts.emplace_back(int(image->CGImage()->width()), int(image->CGImage()->height()));
        images.push_back(image);
        // An absent name is logged as "-", which keeps it apart from an empty one.
        files.push_back(fileName.value_or("-"));
        int answer = answers.empty() ? 7 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return answer;
    }
    bool didCancelled(std::int32_t seq) override {
        cancelled.push_back(seq);
        // The block runs later, when the test may already have dropped the kit; the lock then
        // fails and nothing is closed.
        std::weak_ptr<SetUserHeaderImageUiKit> weak = kit;
        pf::RunLoop::current()->performAfterDelay(
            [weak] {
                if (auto k = weak.lock()) k->doClose();
            },
            0.1);
        return true;
    }
};

// Builds three shapes of answer: no reply at all when `withReply` is false, a reply without "ret"
// when `ret` is null, and otherwise a reply that carries it.
std::shared_ptr<APIResponse> response(int retCode, pf::Id ret, bool withReply = true) {
    auto answer = APIResponse::create();
    answer->setRetCode(retCode);
    if (withReply) {
        auto reply = pf::MutableDictionary::create();
        if (ret) reply->setObject(ret, "ret");
        answer->setJsonResponse(reply);
    }
    return answer;
}

class HeadPictureTest : public QQScreenFixture {
public:
    std::shared_ptr<Uploader> uploader = std::make_shared<Uploader>();
    std::shared_ptr<SetUserHeaderImageUiKit> kit;

    void SetUp() override {
        QQScreenFixture::SetUp();
        kit = SetUserHeaderImageUiKit::initWithAppId("100");
        uploader->kit = kit;
    }
    void TearDown() override {
        // The kit's end moves the app's windows back, so it has to happen while the fixture's
        // screen still exists.
        kit.reset();
        QQScreenFixture::TearDown();
    }
    // The screen in the kit's window with the picture and nickname handed over.
    std::shared_ptr<SetHeadImageViewController> open(const std::shared_ptr<pf::UIImage>& image,
                                                     std::optional<std::string> nick = std::nullopt,
                                                     std::optional<std::string> file = std::nullopt) {
        // A function that returns a value cannot use ASSERT, so a refused opening is only noted
        // here, and callers that need the screen check the pointer themselves.
        EXPECT_TRUE(kit->popSetHeadImageViewWnd(uploader, image, file, nick));
        ui.advance(0.02);
        return kit->screen();
    }
    void confirm(SetHeadImageViewController& screen) {
        screen.selectBtn()->sendAction();
        ui.advance(0.02);
    }
    std::string toastText(SetHeadImageViewController& screen) {
        // "(none)" means that no toast is up, which is different from a toast with an empty text.
        return screen.notify() ? screen.notify()->text() : "(none)";
    }
};

TEST_F(HeadPictureTest, PicturesShowZoomedOnTheSquare) {
    // The smallest zoom makes the shorter side fill the 320-point square: 320 / 640 = 0.5, or 320
    // / 100 = 3.2. The largest zoom is 1, or twice the smallest once that reaches 1, as with 3.2
    // and 6.4. Pictures with a longer side over 2048 are first reduced: 4000 x 3000 becomes 2048 x
    // 1536.
    struct Case {
        int w, h;
        int shownW, shownH; // after the reduction of large pictures
        double zoom, maxZoom;
        double contentW, contentH;
    } cases[] = {
        {640, 960, 640, 960, 0.5, 1, 320, 480},
        {4000, 3000, 2048, 1536, 320.0 / 1536, 1, 2048 * 320.0 / 1536, 320},
        {320, 320, 320, 320, 1, 2, 320, 320},
        {200, 100, 200, 100, 3.2, 6.4, 640, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        auto screen = open(picture(c.w, c.h));
        ASSERT_TRUE(screen);
        EXPECT_EQ(int(screen->image()->CGImage()->width()), c.shownW);
        EXPECT_EQ(int(screen->image()->CGImage()->height()), c.shownH);
        auto* scroll = screen->scrollView();
        EXPECT_NEAR(scroll->zoomScale(), c.zoom, 1e-4);
        EXPECT_NEAR(scroll->minimumZoomScale(), c.zoom, 1e-4);
        EXPECT_NEAR(scroll->maximumZoomScale(), c.maxZoom, 1e-4);
        EXPECT_NEAR(scroll->contentSize().width, c.contentW, 0.01);
        EXPECT_NEAR(scroll->contentSize().height, c.contentH, 0.01);
        EXPECT_NEAR(scroll->contentOffset().x, (c.contentW - 320) / 2, 0.01);
        // The band is the room above and below the square: 124 points on a view 568 high. As an
        // inset it lets the picture's edges scroll as far as the square's edges. It also shifts
        // the centred offset, so the 480-point-high picture starts at 80 - band.
        const double band = (screen->view()->bounds().size.height - 320) / 2;
        EXPECT_NEAR(scroll->contentOffset().y, (c.contentH - 320) / 2 - band, 0.01);
        EXPECT_NEAR(scroll->contentInset().top, band, 0.01);
        EXPECT_FALSE(screen->activityView()->superview());
        kit->doClose();
    }
    // A size of zero answers the plain square instead of a ratio with a zero divisor.
    EXPECT_EQ(SetHeadImageViewController::ajustDisplaySize(pf::CGSizeMake(0, 0)), pf::CGSizeMake(320, 320));
}

TEST_F(HeadPictureTest, TheSquareIsCutAndASecondCutFollowsARefusal) {
    // 1280 x 1920 shows at zoom 0.25: the square is the 1272-pixel square from (4, 324), sent as 640 x 640.
    auto tall = picture(1280, 1920, [](int y) {
        // Black rows lie above the cut and a red stripe lies near its lower end, so the colours in
        // the result tell which rows were taken.
        return y < 324 ? 0x000000u : y >= 1500 && y < 1600 ? 0xFF0000u : 0xFFFFFFu;
    });
    auto screen = open(tall, std::nullopt, std::string(""));
    confirm(*screen);
    ASSERT_EQ(uploader->cuts.size(), 1u);
    EXPECT_EQ(uploader->cuts[0], std::make_pair(640, 640));
    EXPECT_EQ(uploader->files[0], "qqPic");
    auto cut = uploader->images[0]->CGImage();
    // A cut row stands for 1272 / 640, about 1.99, picture rows. Row 2 comes from about row 328,
    // just below the black part, and row 620 from about row 1556, inside the red stripe. The mask
    // drops the top byte, so only the colour is compared.
    EXPECT_EQ(cut->pixel(320, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(cut->pixel(320, 620) & 0xFFFFFF, 0xFF0000u);
    // The screen keeps the uploader's answer as its number. While it waits for the result, the
    // indicator turns and the button is off.
    EXPECT_EQ(screen->seq(), 7);
    EXPECT_TRUE(screen->activityView()->isAnimating());
    EXPECT_FALSE(screen->selectBtn()->isEnabled());
    kit->doClose();

    // Refused: the centre square of half the shorter side; refused again: the button is enabled, nothing else.
    uploader->cuts.clear();
    uploader->answers = {-1, 9};
    screen = open(picture(2000, 1000), std::nullopt, std::string("me.png"));
    confirm(*screen);
    // The second cut is 500 because half of the shorter side, 1000, is 500. It is offered only
    // after the first answer was negative.
    EXPECT_EQ(uploader->cuts, (std::vector<std::pair<int, int>>{{640, 640}, {500, 500}}));
    EXPECT_EQ(screen->seq(), 9);
    uploader->cuts.clear();
    uploader->answers = {-1, -1};
    // Upload 9 is still waiting for its result; the null response ends that wait, so that the
    // screen can be confirmed again.
    screen->setUserHeadPicResponse(nullptr);
    confirm(*screen);
    EXPECT_EQ(uploader->cuts.size(), 2u);
    EXPECT_EQ(screen->seq(), -1);
    EXPECT_TRUE(screen->selectBtn()->isEnabled());
    EXPECT_FALSE(screen->notify());
}

TEST_F(HeadPictureTest, EveryStepIsReportedAtTheReportHost) {
    // Each report goes out on a request of its own: the test lets each step's reports arrive before the next step,
    // so the server sees them in the order they were sent.
    auto screen = open(picture(640, 960), std::string("Ann"));
    actions(1); // 10653
    ui.advance(2);
    // Moving the picture is a step of its own and gives 10654.
    ui.drag(*screen->scrollView()).to(0, -20).release();
    actions(2);
    confirm(*screen); // 10655 after 2 s
    actions(3);
    screen->setViewControllerResponse(response(0, pf::Number::numberWithInt(3))); // 10660
    actions(4);
    // Long enough for the failure toast, which goes after 1.1 s, to be gone before the second try.
    ui.advance(1.2);
    confirm(*screen); // 10657: the button reads "重试"
    actions(5);
    screen->setViewControllerResponse(response(0, pf::Number::numberWithInt(0))); // 10658
    actions(6);
    // The toast takes 1.1 s and the uploader another 0.1 s before it closes the window, so 1.3 s
    // covers both.
    ui.advance(1.3); // closed by the uploader: 10659
    ASSERT_FALSE(kit->window());
    actions(7);
    screen = open(picture(640, 960));
    actions(8);
    // Closing after a cancel ends in 10661, whereas closing after a success gave 10659.
    screen->cancelBtnClick(); // 10656
    actions(9);
    ui.advance(0.2); // 10661
    auto ids = actions(10);
    EXPECT_EQ(ids, (std::vector<std::string>{"10653", "10654", "10655", "10660", "10657", "10658", "10659", "10653",
                                             "10656", "10661"}));
    ASSERT_GE(reports.requests().size(), 3u);
    // The third request belongs to the confirm; its elt=2 reflects the 2 s advanced since the
    // screen opened.
    EXPECT_NE(reports.requests()[2].target.find("strValue=100&nValue=10655&qver=ios.SDK.1.8&elt=2"), std::string::npos)
        << reports.requests()[2].target;
}

TEST_F(HeadPictureTest, ResponsesShowTheirToastAndASuccessClosesAfterIt) {
    struct Case {
        const char* what;
        std::shared_ptr<APIResponse> answer;
        std::string text;
        bool closes;
    } cases[] = {
        {"transport failure", response(1, nullptr), SetHeadImageViewController::kNetworkErrorText, false},
        {"no reply", response(0, nullptr, false), SetHeadImageViewController::kNetworkErrorText, false},
        {"refused", response(0, pf::Number::numberWithInt(100030)), SetHeadImageViewController::kServerErrorText,
         false},
        {"ret not a number", response(0, pf::String::create("0")), "", true},
        {"accepted", response(0, pf::Number::numberWithInt(0)), SetHeadImageViewController::kSuccessText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uploader->cancelled.clear();
        auto screen = open(picture(640, 960), std::string("Ann"));
        confirm(*screen);
        EXPECT_TRUE(screen->setViewControllerResponse(c.answer));
        // The text "0" in place of a number closes the screen like a success but leaves the
        // toast's text empty, so the toast exists and does not read "(none)".
        EXPECT_EQ(toastText(*screen), c.text);
        EXPECT_TRUE(screen->selectBtn()->isEnabled());
        EXPECT_EQ(screen->selectBtn()->title(), c.closes ? "选取" : "重试");
        // The checks lie around the 1.1 s mark, at 1.05 and 1.15 s. On success the uploader is
        // told at 1.1 s and closes at 1.2 s, so the window is looked at only at 1.25 s.
        ui.advance(1.05);
        EXPECT_TRUE(screen->notify());
        EXPECT_TRUE(uploader->cancelled.empty());
        ui.advance(0.1); // the toast goes 1.1 s after the result
        EXPECT_FALSE(screen->notify());
        // The number passed is -1, not the 7 of the upload: once a result has come in, no upload
        // is pending.
        EXPECT_EQ(uploader->cancelled, c.closes ? std::vector<int>{-1} : std::vector<int>{});
        ui.advance(0.1);
        EXPECT_EQ(kit->window() == nullptr, c.closes);
        // After a failure the screen stays open for another try, so it has to be closed here
        // before the next case can open its own.
        kit->doClose();
    }
    EXPECT_EQ(appX(), 0);
    EXPECT_TRUE(appWindow->isKeyWindow());
}

TEST_F(HeadPictureTest, NoNetworkShowsTheRetryToastWithoutUploading) {
    // No flags means that nothing is reachable. The confirm then stops before any cut is offered.
    network->setFlags(0);
    auto screen = open(picture(640, 960));
    confirm(*screen);
    EXPECT_TRUE(uploader->cuts.empty());
    EXPECT_EQ(toastText(*screen), SetHeadImageViewController::kNetworkErrorText);
    EXPECT_EQ(screen->selectBtn()->title(), "重试");
    EXPECT_TRUE(screen->selectBtn()->isEnabled());
    EXPECT_FALSE(screen->isSetUserPic());
    ui.advance(1.2);
    EXPECT_TRUE(uploader->cancelled.empty());
    // The same screen works again once the flag is back, so the network state is looked at on each
    // confirm and not just when the screen opens.
    network->setFlags(pf::kReachabilityFlagsReachable);
    confirm(*screen);
    EXPECT_EQ(uploader->cuts.size(), 1u);
}

TEST_F(HeadPictureTest, NicknamesAreCutToTwentyFourUnits) {
    // A Chinese character counts as two units and a Latin letter as one, so 12 characters fill the
    // 24 exactly. A longer name keeps at most 23 units and gets the dots: 13 characters count 26
    // and are cut to 11, which is 22, as a twelfth would make 24.
    struct Case {
        std::string nick;
        std::string shown;
    } cases[] = {
        {std::string(30, 'a'), std::string(23, 'a') + "…"},
        {std::string(24, 'a'), std::string(24, 'a')},
        {"一二三四五六七八九十一二", "一二三四五六七八九十一二"},
        {"一二三四五六七八九十一二三", "一二三四五六七八九十一…"},
        // A character beyond the BMP is never split: its pair would be cut at the 23rd unit.
        {std::string(21, 'a') + "😀😀", std::string(21, 'a') + "…"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nick);
        EXPECT_EQ(SetHeadImageViewController::stringByZCOSDKTruncateWithDotAtLimit(24, c.nick), c.shown);
    }
    auto screen = open(picture(320, 320), std::string("Kemmo"));
    EXPECT_EQ(screen->nickLabel()->text(), "Kemmo");
    // Icon and text are centred together, the text 3.5 points right of the icon.
    auto icon = screen->qqImage()->frame();
    auto label = screen->nickLabel()->frame();
    EXPECT_NEAR(label.origin.x, icon.origin.x + icon.size.width + 3.5, 0.01);
    // Icon and text would be centred on 160 if they touched. The gap moves only the text, by 3.5,
    // so the middle of the pair moves by half of that, 1.75.
    EXPECT_NEAR(icon.origin.x + (icon.size.width + 3.5 + label.size.width) / 2, 160 + 1.75, 0.01);
    // An empty nickname is refused, while the next call, made on the kit, reaches the label of its
    // open screen.
    EXPECT_FALSE(
        screen->setViewControllerData(pf::Dictionary::create({{pf::String::create("nick"), pf::String::create("")}})));
    EXPECT_TRUE(
        kit->setViewControllerData(pf::Dictionary::create({{pf::String::create("nick"), pf::String::create("Ann")}})));
    EXPECT_EQ(screen->nickLabel()->text(), "Ann");
}

TEST_F(HeadPictureTest, OneWindowAtATimeAndBadPicturesDoNotCrash) {
    // Without a picture both ways of opening are refused. The kit stays usable, as the opening
    // that follows shows.
    EXPECT_FALSE(kit->popSetHeadImageViewWnd(uploader, nullptr, std::nullopt, std::nullopt));
    EXPECT_FALSE(kit->getHeadImageViewController(uploader, nullptr, std::nullopt, std::nullopt));
    auto screen = open(picture(320, 480));
    EXPECT_EQ(appX(), 320);
    // Refused because the kit already has a window up; the first screen stays and is used below.
    EXPECT_FALSE(kit->popSetHeadImageViewWnd(uploader, picture(10, 10), std::nullopt, std::nullopt));
    // A picture of no size: nothing to show or cut, and nothing offered.
    screen->setImage(nullptr);
    confirm(*screen);
    EXPECT_TRUE(uploader->cuts.empty());
    EXPECT_TRUE(screen->selectBtn()->isEnabled());
    // These eight bytes are only the PNG signature with no chunk after it, so there is nothing to
    // decode. The length is given explicitly because the data is binary.
    EXPECT_FALSE(pf::UIImage::imageWithData(pf::Data::create(std::string("\x89PNG\r\n\x1a\n", 8))));
    // The kit's end returns the app's windows.
    kit.reset();
    EXPECT_EQ(appX(), 0);
    EXPECT_TRUE(appWindow->isKeyWindow());

    // A screen handed out: no window, the picture after 0.1 s.
    kit = SetUserHeaderImageUiKit::initWithAppId("100");
    // The kit hands the screen out under a more general type, so the cast is needed to reach its
    // picture.
    auto handed = std::dynamic_pointer_cast<SetHeadImageViewController>(
        kit->getHeadImageViewController(uploader, picture(640, 960), std::nullopt, std::string("Bo")));
    ASSERT_TRUE(handed);
    EXPECT_FALSE(kit->window());
    EXPECT_EQ(kit->headImageViewController(), handed);
    // Asking for the view makes the screen load it, since no window does so here. The picture is
    // still missing at 0.05 s and there at 0.11 s.
    handed->view();
    ui.advance(0.05);
    EXPECT_FALSE(handed->image());
    ui.advance(0.06);
    EXPECT_TRUE(handed->image());
    kit->doClose();
    // The kit lets go of the screen on closing, although `handed` still keeps the object alive.
    EXPECT_FALSE(kit->headImageViewController());
}

TEST_F(HeadPictureTest, GoldenScreenWithANicknameAndTheSuccessToast) {
    auto screen = open(picture(960, 640,
                               [](int y) {
                                   // v runs from 60 in the top row to 209 in the bottom one, so no
                                   // colour part leaves its byte: the top is (20, 60, 190) and the
                                   // bottom (69, 209, 116) in red, green and blue.
                                   int v = 60 + y * 150 / 640;
                                   return uint32_t(v / 3) << 16 | uint32_t(v) << 8 | uint32_t(220 - v / 2);
                               }),
                       std::string("小企鹅 Kemmo"));
    confirm(*screen);
    screen->setViewControllerResponse(response(0, pf::Number::numberWithInt(0)));
    // This moment lies before the toast leaves at 1.1 s. Changing it could change the toast's
    // opacity and with it the stored pictures.
    ui.advance(0.6);
    // The text form shows what changed in the views, and the rendering at scale 2 catches
    // differences in the pixels.
    KM_EXPECT_TEXT_GOLDEN(kQQGoldens, "head-picture-success", ui.describe());
    KM_EXPECT_GOLDEN(kQQGoldens, "head-picture-success@2", pf::Renderer::render(2));
    ui.screenshot("head-picture-success", 2);
}

// ---- the toast

class ToastTest : public QQScreenFixture {};

TEST_F(ToastTest, PresentationRunsTwoSecondsAndAnInterruptionStopsIt) {
    auto toast = UINotifyView::notifyViewWithImage(SetHeadImageViewController::bundleImage("success"), "Done");
    appWindow->addSubview(toast);
    int completed = 0;
    // The two seconds are a fade-in of 0.5 s, a hold of 1 s and a fade-out of 0.5 s. At 0.6 s the
    // toast is in its hold at the full opacity of 0.75, and the completion comes between 1.95 and
    // 2.05 s.
    toast->presentWithDuration(1.0f, 0.5f, nullptr, [&] { ++completed; });
    EXPECT_TRUE(toast->isAnimating());
    ui.advance(0.6);
    EXPECT_FLOAT_EQ(toast->currentOpacity(), 0.75f);
    EXPECT_EQ(toast->textLabel().alpha(), 1);
    ui.advance(1.35);
    EXPECT_EQ(completed, 0);
    ui.advance(0.1);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(toast->isAnimating());
    EXPECT_FLOAT_EQ(toast->currentOpacity(), 0);
    EXPECT_EQ(toast->textLabel().alpha(), 0);

    // Removed while fading in: no fade-out, no completion, still animating.
    toast->presentWithDuration(1.0f, 0.5f, nullptr, [&] { ++completed; });
    ui.advance(0.2);
    // At 0.2 s the fade-in of 0.5 s is still running. The 3 s that follow are longer than a whole
    // presentation, so a late completion would have raised the count to 2.
    toast->removeFromSuperview();
    ui.advance(3);
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(toast->isAnimating());
}

TEST_F(ToastTest, PictureAndTextAreCentredTogether) {
    auto toast = UINotifyView::notifyViewWithImage(nullptr, "Saved");
    const auto text = toast->textLabel().frame();
    // Without a picture the text alone is centred in the toast's width of 280.
    EXPECT_NEAR(text.origin.x, (280 - text.size.width) / 2, 0.01);
    EXPECT_EQ(text.size.height, 45);
    toast->setImage(SetHeadImageViewController::bundleImage("error"));
    const auto image = toast->imageView().frame();
    EXPECT_EQ(image.size, pf::CGSizeMake(24, 24));
    // Picture and text are centred as one block with no gap between them, so the picture's 24
    // points are taken off as well. Its top is (45 - 24) / 2 = 10.5.
    EXPECT_NEAR(image.origin.x, (280 - 24 - text.size.width) / 2, 0.01);
    EXPECT_EQ(image.origin.y, 10.5);
    // A new text changes the width of the block, so the picture has to move too and not just the
    // label.
    toast->setText("A longer message");
    const auto longer = toast->textLabel().frame();
    EXPECT_GT(longer.size.width, text.size.width);
    EXPECT_NEAR(toast->imageView().frame().origin.x, (280 - 24 - longer.size.width) / 2, 0.01);
    EXPECT_EQ(longer.origin.x, toast->imageView().frame().origin.x + 24);
    EXPECT_EQ(toast->roundness(), 10);
    EXPECT_EQ(toast->backgroundView().layer()->cornerRadius(), 10);
}

TEST_F(ToastTest, ADelayedBlockRunsOnALaterPass) {
    int runs = 0;
    // Even with a delay of 0 the block does not run inside the call, so a caller can finish its
    // own work first.
    PerformBlockAfterDelay::performBlock([&] { ++runs; }, 0);
    EXPECT_EQ(runs, 0);
    ui.drain();
    EXPECT_EQ(runs, 1);
    PerformBlockAfterDelay::performBlock([&] { ++runs; }, 0.5);
    // The clock stops at 0.49 s and then at 0.51 s, one step on each side of the delay.
    ui.advance(0.49);
    EXPECT_EQ(runs, 1);
    ui.advance(0.02);
    EXPECT_EQ(runs, 2);
}

} // namespace

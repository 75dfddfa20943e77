#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <algorithm>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/KMCampaignThemesPanel.h"
#include "app/recording/ZRActivityInputViewController.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/LeaveQuestionCheck.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRCloudSDKInterface.h"
#include "core/client/ZRSocialAuthorizationInterface.h"
#include "core/model/KMRecordModel.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetWriterInput.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/controls/ShareButton.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/text/UIPlaceHolderTextView.h"
#include "widgets/text/ZRFaceTable.h"

using apptest::ShellScreenFixture;
using apptest::StandInRoadScreens;
using apptest::StandInScreen;
using Screen = ZRActivityInputViewController;

namespace {

// The social login module of the tests: the platforms with a valid stored login, and every login asked for, whose
// listeners the test calls.
class RecordingAuthorization : public ZRSocialAuthorizationInterface {
public:
    bool isAuthorizationInfoValidWithPlatform(const std::string& platform) override {
        return valid.count(platform) != 0;
    }
    bool clearAllAuthorizationInfo() override {
        valid.clear();
        return true;
    }
    // Answers nothing by itself: the request is logged and the listeners are kept, so the test
    // decides when and how the login ends.
    void authorizeWithPlatform(const std::string& platform, const std::optional<std::string>& scope, int orientations,
                               bool statusBarHidden, CancelListener onCancel, FailureListener onFailure,
                               ResultListener onResult) override {
        // One comparable line for each request, for example "sinaweibo scope=none orientations=2
        // bar shown 3 listeners". One empty listener among the three is enough to change the
        // ending to "listeners missing".
        requests.push_back(platform + " scope=" + scope.value_or("none") + " orientations=" +
                           std::to_string(orientations) + (statusBarHidden ? " bar hidden" : " bar shown") +
                           (onCancel && onFailure && onResult ? " 3 listeners" : " listeners missing"));
        // A new request replaces the listeners of the one before, so only the latest login can
        // still be ended by the test.
        cancel = std::move(onCancel);
        failure = std::move(onFailure);
        result = std::move(onResult);
    }

    // Set by the tests alone: ending a login through result() adds nothing here, so a later tap
    // that needs a login asks again.
    std::set<std::string> valid;
    std::vector<std::string> requests;
    // These hold nothing until a login has been asked for, so a test taps a share button before it
    // calls one.
    CancelListener cancel;
    FailureListener failure;
    ResultListener result;
};

// A module that only checks: its logins go through the interface's own authorization.
class CheckingAuthorization : public ZRSocialAuthorizationInterface {
public:
    // No platform counts as logged in, so a tap that would select a share button has to go through
    // a login first.
    bool isAuthorizationInfoValidWithPlatform(const std::string&) override { return false; }
    bool clearAllAuthorizationInfo() override { return true; }
};

// Hands out whatever module the field holds at the moment of the call. A test can therefore swap
// the module, or set it to null for an app without one, and need not register the SDK again.
class TestCloudSDK : public ZRCloudSDKInterface {
public:
    std::shared_ptr<ZRSocialAuthorizationInterface> getAuthorization() override { return authorization; }
    std::shared_ptr<ZRSocialAuthorizationInterface> authorization;
};

// Draws the cover in code, a gold box on a green ground, so that the golden pictures need no image
// file. At scale 2 the 140 x 140 points make 280 x 280 pixels.
std::shared_ptr<const pf::UIImage> coverPicture() {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(140, 140), true, 2);
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.2, 0.45, 0.35, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 140, 140));
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.85, 0.7, 0.3, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(30, 50, 80, 60));
    // Ends the context begun at the top; a return placed before this line would leave that context
    // current for later drawing.
    return pf::UIGraphicsEndImageContextTakingImage();
}

// A count of zero or less gives an empty string. The count is of units, not of UTF-16 length: a
// face repeated once already measures 2.
std::string repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// Builds the server's answer to a campaign request. Ids count from 1 in list order, so {"summer",
// "night sky"} get 1 and 2, and no names give an empty themeList. Names go in unescaped, so they
// must hold no quote or backslash.
std::string campaignReply(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (i ? "," : "") + std::string(R"({"themeId":)") + std::to_string(i + 1) + R"(,"themeName":")" +
                names[i] + "\"}";
    }
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"pageInfo":{"currentPage":1},"themeList":[)" +
           list + "]}}";
}

// The fake server files frames by command number, so this one value serves to count the campaign
// requests and to set their reply.
constexpr std::uint32_t kCampaignCommand = 86;

// A movie of five 8 x 8 pictures, one a second, each a lighter grey than the one before.
bool writeMovie(const std::string& path) {
    auto writer = pf::AVAssetWriter::assetWriterWithPath(path, pf::AVFileTypeMPEG4);
    auto input = pf::AVAssetWriterInput::assetWriterInputWithMediaType(pf::AVMediaTypeVideo,
                                                                       pf::MediaFixtures::cameraVideoSettings(8, 8));
    // The input has to be added before startWriting(); a writer that has started takes no more
    // inputs.
    writer->addInput(input);
    if (!writer->startWriting()) {
        return false;
    }
    // The session starts at zero, so a sample's time is also its position in the movie.
    writer->startSessionAtSourceTime(pf::kCMTimeZero);
    pf::CVPixelBufferRef picture;
    pf::CVPixelBufferCreate(nullptr, 8, 8, pf::kCVPixelFormatType_32BGRA, nullptr, &picture);
    for (int second = 0; second < 5; ++second) {
        // The greys are 40, 90, 140, 190 and 240, which all fit in a byte. Each second has its own
        // shade, and second 3, the one movieInfo() names, is 190.
        std::fill(picture->baseAddress(), picture->baseAddress() + picture->bytesPerRow() * 8,
                  std::uint8_t(40 + 50 * second));
        // With a timescale of 1 the value is in whole seconds: picture 3 starts at 3 s and lasts 1
        // s, and the five make a movie of 5 s.
        auto sample = pf::CMSampleBuffer::createForImageBuffer(picture, pf::CMTimeMake(second, 1), pf::CMTimeMake(1, 1));
        // The input may be busy for a while. The status check is what ends this loop when the
        // writer fails, since a failed writer might never become ready again.
        while (!input->isReadyForMoreMediaData()) {
            if (writer->status() != pf::AVAssetWriterStatus::Writing) {
                return false;
            }
            std::this_thread::yield();
        }
        if (!input->appendSampleBuffer(sample)) {
            return false;
        }
    }
    // The input is closed before the writer finishes, which tells the writer that no more samples
    // will come.
    input->markAsFinished();
    return writer->finishWriting();
}

// Each test gets a fresh instance, with its own movie, transfer folder and login module.
class PublishScreenTest : public ::testing::Test {
protected:
    PublishScreenTest() {
        ZRRecordingScreenFactory::setShared(screens);
        sdk->authorization = authorization;
        ZRCoreServices::setCloudSDK(sdk);
        // No remembered sign-in, so Sina Weibo is not preselected unless a test stores one before
        // open().
        ZRUserDefaultsManager::sharedInstance()->setThirdPartyUserType(std::nullopt);
        // Cleared so that a test finding this flag set knows that publishing set it.
        pf::UserDefaults::standard()->removeObjectForKey(Screen::kCameraHelpDisplayedKey);
        ZRVideoTransferManager::createSharedManagerWithDirectory(fx.home.tmp() + "/transfers", 7);
        // Installed before writeMovie(), so the movie is written with the fake backend in place.
        pf::FakeMediaBackend::install();
        moviePath = fx.home.tmp() + "/mixed.mp4";
        // EXPECT rather than ASSERT, because an ASSERT returns from the function and cannot be
        // used in a constructor. A failed write is reported and the set-up goes on.
        EXPECT_TRUE(writeMovie(moviePath));
        fx.show(StandInScreen::make("KMHomeViewController"));
    }
    ~PublishScreenTest() override {
        ZRVideoTransferManager::cleanup();
        ZRRecordingScreenFactory::setShared(nullptr);
        // The publishing test hides the status bar; this shows it again even if that test stopped
        // early.
        pf::UIApplication::sharedApplication().setStatusBarHidden(false, pf::UIStatusBarAnimationNone);
        pf::MediaBackend::setShared(nullptr);
    }

    // Describes the recorded movie the way the screen expects it: the file's path, the second the
    // cover was taken from and the cover itself. Publishing passes the 3 on, and the queued item's
    // frame() is checked against it.
    std::shared_ptr<pf::Dictionary> movieInfo() {
        auto info = pf::MutableDictionary::create();
        info->setObject(pf::String::create(moviePath), "url");
        info->setObject(pf::Number::numberWithInt(3), "frame");
        // coverPicture() returns a pointer to const, and the cast removes that so the dictionary
        // can take the picture.
        info->setObject(std::const_pointer_cast<pf::UIImage>(coverPicture()), "image");
        return info;
    }

    // The screen on a road presented over the home screen, pushed the way the road's delegate pushes it.
    std::shared_ptr<Screen> open(const std::optional<std::string>& campaign = std::nullopt) {
        auto screen = Screen::createWithMovieInfo(movieInfo());
        // The theme is set before the push, so it is already there when the view loads.
        if (campaign) {
            screen->setCampaignTitle(campaign);
        }
        // Replaces the road of an earlier call. A test that opens the screen more than once has to
        // get the earlier road dismissed first, either by publishing or by dismissing it itself.
        road = ZRVideoPickerController::create();
        fx.navigation->presentViewController(road, false);
        fx.settle();
        // Pushed once the presentation has settled. The screen lands above the road's own first
        // screen, the camera, which is where the back button leads.
        road->pushViewController(screen, false);
        fx.settle();
        return screen;
    }
    // The hub asks for the campaigns when the user is set up; the tests start from an empty list with that request
    // forgotten. Answers the count of campaign requests so far.
    std::size_t forgetCampaigns() {
        // The order matters: the request has to reach the server and its answer has to be handled
        // before the list is cleared, or a late answer would fill the list again.
        EXPECT_TRUE(fx.appServer.waitFor([&] { return !fx.appServer.frames(kCampaignCommand).empty(); }));
        fx.settle();
        std::dynamic_pointer_cast<KMRecordModel>(fx.client()->campaignModel())->clearAllData();
        return fx.appServer.frames(kCampaignCommand).size();
    }
    // Meaningful only after open(): with no road and nothing presented, both sides would be null
    // and compare equal.
    bool roadUp() const { return fx.navigation->presentedViewController() == road.get(); }
    // Without a manager, as after cleanup(), the queue reads as empty. The list is returned by
    // value, so a caller can remove an item while holding it.
    std::vector<std::shared_ptr<ZRVideoTransferItem>> queued() const {
        auto manager = ZRVideoTransferManager::sharedManager();
        return manager ? manager->transferItems() : std::vector<std::shared_ptr<ZRVideoTransferItem>>{};
    }
    // Without an alert the title is empty, so a comparison with an expected prompt fails instead
    // of reading through null.
    static std::string frontAlertTitle() {
        auto alert = pf::UIAlertView::frontAlert();
        return alert ? alert->title() : std::string();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    ShellScreenFixture fx;
    pf::FakeHttpServer storage;
    // Must stay below storage: members are built in the order of declaration, and this one reads
    // the server's address while it is being built.
    pf::InfoKey uploadURL{"ZRCloudUploadURL", storage.url("/")};
    std::shared_ptr<StandInRoadScreens> screens = std::make_shared<StandInRoadScreens>();
    std::shared_ptr<RecordingAuthorization> authorization = std::make_shared<RecordingAuthorization>();
    std::shared_ptr<TestCloudSDK> sdk = std::make_shared<TestCloudSDK>();
    // Keeps the road alive after it is dismissed, until the next open() or a reset. A test that
    // checks for released screens has to drop it.
    std::shared_ptr<ZRVideoPickerController> road;
    std::string moviePath;
};

// Holds every way in to the same limit. Typed or pasted text that would pass 40 units is refused
// whole, while faces and themes are added and then cut to 40, and a face the cut would split is
// dropped entirely.
TEST_F(PublishScreenTest, TheTitleHoldsFortyUnitsWhicheverWayTextArrives) {
    const std::string face = std::string(ZRFaceTable::faceString(0));
    // The cases below count on a face taking two units: 38 + 2 just fits, 39 + 2 does not.
    ASSERT_EQ(pf::utf16Length(face), 2u);
    const std::string forty = repeat("a", 40);
    struct Case {
        const char* what;
        std::string start;
        std::function<void(Screen&, pf::UIDriver&)> act;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a 41st unit typed is refused", forty, [](Screen&, pf::UIDriver& d) { d.type("b"); }, forty},
        {"a face typed on 39 units is refused", repeat("a", 39), [&](Screen&, pf::UIDriver& d) { d.type(face); },
         repeat("a", 39)},
        {"a replaced selection staying at 40 is allowed", forty,
         [](Screen& s, pf::UIDriver& d) {
             // Five of the 40 units are replaced by five: 40 - 5 + 5 = 40, still within the limit.
             s.textView()->setSelectedRange({0, 5});
             d.paste("bbbbb");
         },
         "bbbbb" + repeat("a", 35)},
        {"a replaced selection growing past 40 is refused", forty,
         [](Screen& s, pf::UIDriver& d) {
             // One unit more than the case before: 40 - 5 + 6 = 41, so the paste is refused and
             // the selected text stays.
             s.textView()->setSelectedRange({0, 5});
             d.paste("bbbbbb");
         },
         forty},
        {"a face added to 40 units leaves the title", forty,
         [](Screen& s, pf::UIDriver&) { s.faceKeyboardDidChooseFace(0); }, forty},
        {"a theme added to 40 units leaves the title", forty,
         [](Screen& s, pf::UIDriver&) { s.appendText("#summer#"); }, forty},
        {"a face cut at 40 goes whole", repeat("a", 39), [](Screen& s, pf::UIDriver&) { s.faceKeyboardDidChooseFace(5); },
         repeat("a", 39)},
        {"a theme is cut to 40", repeat("a", 36), [](Screen& s, pf::UIDriver&) { s.appendText("#summer#"); },
         repeat("a", 36) + "#sum"},
        {"a face fills the title up to 40", repeat("a", 38), [](Screen& s, pf::UIDriver&) { s.faceKeyboardDidChooseFace(0); },
         repeat("a", 38) + face},
        {"a face alone on an empty title", "", [](Screen& s, pf::UIDriver&) { s.faceKeyboardDidChooseFace(62); },
         std::string(ZRFaceTable::faceString(62))},
    };
    // One screen serves all the cases, so each sets its own text and cursor and takes nothing from
    // the case before.
    auto screen = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->textView()->setText(c.start);
        // The cursor goes to the end, counted in UTF-16 units, with nothing selected, so typed
        // text is added after the start text.
        screen->textView()->setSelectedRange({pf::utf16Length(c.start), 0});
        c.act(*screen, fx.driver);
        // 0.1 s is longer than the hundredth of a second after which the delayed length check
        // runs, so a late cut would show here.
        fx.settle(0.1);
        EXPECT_EQ(screen->textView()->text(), c.expected);
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(PublishScreenTest, ConfirmedMarkedTextBeyondFortyIsCutOneHundredthOfASecondLater) {
    const std::string face = std::string(ZRFaceTable::faceString(1));
    auto screen = open();
    // The driver types into the view that has the focus, so nothing below would mean anything if
    // the title box had not taken it on opening.
    ASSERT_TRUE(screen->textView()->isFirstResponder());
    fx.driver.type(repeat("x", 37));
    // The composition passes no check: 37 + 4 units stand until the delayed check.
    fx.driver.markText("ab" + face);
    // Confirming the composition leaves 37 + 2 + 2 = 41 units for the moment; only the delayed
    // check shortens them.
    screen->textView()->unmarkText();
    EXPECT_EQ(pf::utf16Length(screen->textView()->text()), 41u);
    // Two steps on either side of the 0.01 s delay: at 0.005 s the text is still whole, at 0.011 s
    // it has been cut.
    fx.driver.advance(0.005);
    EXPECT_EQ(pf::utf16Length(screen->textView()->text()), 41u);
    fx.driver.advance(0.006);
    // 40 units would split the face: it goes whole.
    EXPECT_EQ(screen->textView()->text(), repeat("x", 37) + "ab");
}

TEST_F(PublishScreenTest, ReturnPublishesOnlyANonEmptyTitleAndNeverEntersANewline) {
    auto screen = open();
    fx.driver.pressReturn();
    // Text with a newline in it is refused as a whole. The empty title found further down, after
    // one letter is typed and removed, shows that neither "line" nor "break" got in.
    fx.driver.paste("line\nbreak");
    // The publish button follows the length of what typing leaves.
    fx.driver.type("a");
    EXPECT_TRUE(screen->publishButton()->isEnabled());
    fx.driver.backspace();
    EXPECT_FALSE(screen->publishButton()->isEnabled());
    fx.settle();
    EXPECT_EQ(screen->textView()->text(), "");
    // Return on an empty title does nothing at all, whereas a tap on the publish button with an
    // empty title brings up a prompt.
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(roadUp());

    fx.driver.type("Sunset");
    fx.driver.pressReturn();
    fx.settle();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0]->title(), "Sunset");
    EXPECT_FALSE(roadUp());
}

// Only the space character is trimmed: a leading tab stays, and so do spaces inside the title. A
// title with nothing left after trimming is refused with a prompt.
TEST_F(PublishScreenTest, OnlySpacesAtBothEndsAreTrimmedAndSpacesAloneAreRefused) {
    const struct {
        const char* title;
        const char* published; // null: refused with the prompt
    } cases[] = {
        {"  a  b  ", "a  b"},
        {"\tab ", "\tab"},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto screen = open();
        // Set from code and not typed, so the publish button stays enabled even for an empty title
        // and the tap reaches the screen's own check.
        screen->textView()->setText(c.title);
        fx.driver.tap(*screen->publishButton());
        fx.settle();
        if (c.published) {
            ASSERT_EQ(queued().size(), 1u);
            EXPECT_EQ(queued()[0]->title(), c.published);
            EXPECT_FALSE(roadUp());
            // Published cases leave an item in the queue and take the movie file. Both are put
            // back so that the next case again starts from an empty queue and a movie to publish.
            ZRVideoTransferManager::sharedManager()->removeItem(queued()[0]);
            EXPECT_TRUE(writeMovie(moviePath));
        } else {
            EXPECT_EQ(frontAlertTitle(), pf::localizedString("PLZINPUTVIDEOCOMMENT"));
            fx.driver.alert().tap(pf::localizedString("OK_TEXT"));
            // The trimmed title is written back even when it is refused, so three spaces leave an
            // empty box.
            EXPECT_EQ(screen->textView()->text(), "");
            EXPECT_TRUE(queued().empty());
            EXPECT_TRUE(roadUp());
            // A refused title leaves the road up, so it is taken down here before the next open()
            // presents another.
            road->dismissViewControllerAnimated(false);
            fx.settle();
        }
    }
}

// The theme is shown between two # signs. The cursor in front of it lets the user type before the
// theme, as "Go " does below.
TEST_F(PublishScreenTest, ACampaignThemeSetBeforeLoadingOpensAsTheTitleWithTheCursorAtTheStart) {
    auto screen = open(std::string("summer"));
    EXPECT_EQ(screen->campaignTitle(), "summer");
    EXPECT_EQ(screen->textView()->text(), "#summer#");
    EXPECT_EQ(screen->textView()->selectedRange(), (pf::Range{0, 0}));
    EXPECT_TRUE(screen->textView()->isFirstResponder());

    // The same theme again changes nothing; another one replaces the title.
    fx.driver.type("Go ");
    // The new theme is compared with the stored one and not with the text, so the typed "Go "
    // survives.
    screen->setCampaignTitle(std::string("summer"));
    EXPECT_EQ(screen->textView()->text(), "Go #summer#");
    // A different theme replaces the whole title, including what was typed in front of the old
    // one.
    screen->setCampaignTitle(std::string("winter"));
    EXPECT_EQ(screen->textView()->text(), "#winter#");
    EXPECT_EQ(screen->textView()->selectedRange(), (pf::Range{0, 0}));
    // An empty theme keeps the text and moves the cursor to the start.
    screen->textView()->setSelectedRange({3, 0});
    screen->setCampaignTitle(std::string());
    EXPECT_EQ(screen->textView()->text(), "#winter#");
    EXPECT_EQ(screen->textView()->selectedRange(), (pf::Range{0, 0}));
}

TEST_F(PublishScreenTest, BackspaceOnTheFaceKeyboardRemovesWholeCharacters) {
    const std::string face = std::string(ZRFaceTable::faceString(3));
    auto screen = open();
    // "ab" and a face make four units but three characters; the first backspace has to take both
    // units of the face at once.
    screen->textView()->setText("ab" + face);
    screen->faceKeyboardDidBackspace();
    EXPECT_EQ(screen->textView()->text(), "ab");
    // Three presses for the two letters left: the last one meets an empty title and must do no
    // harm.
    screen->faceKeyboardDidBackspace();
    screen->faceKeyboardDidBackspace();
    screen->faceKeyboardDidBackspace();
    EXPECT_EQ(screen->textView()->text(), "");
    // The send key on the face keyboard publishes nothing while the title is empty.
    screen->faceKeyboardDidSend();
    EXPECT_TRUE(queued().empty());
}

TEST_F(PublishScreenTest, ATapOnTheTitleBoxStartsTypingAndOneBesideItStops) {
    auto screen = open();
    // A spot on the background beside the title box. Other tests tap the same point to end typing.
    fx.driver.tap(pf::CGPointMake(250, 205));
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    fx.driver.tap(*screen->textView());
    ASSERT_TRUE(screen->textView()->isFirstResponder());
    fx.driver.type("Sea");
    EXPECT_EQ(screen->textView()->text(), "Sea");
    fx.driver.tap(pf::CGPointMake(250, 205));
    EXPECT_FALSE(screen->textView()->isFirstResponder());
}

// An empty title box says what goes there, in grey, until text arrives; emptied again, it says so again.
TEST_F(PublishScreenTest, AnEmptyTitleBoxSaysWhatGoesThere) {
    auto screen = open();
    auto* placeholder = screen->textView()->placeHolderLabel();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), pf::localizedString("PUBLISH_TITLE_PLACE_HOLDER"));
    // Typing hides the label through its alpha, so the same label can be watched through the whole
    // test.
    EXPECT_EQ(placeholder->alpha(), 1);
    fx.expectGoldens("PublishScreenEmpty");

    fx.driver.tap(*screen->textView());
    fx.driver.type("Sea");
    EXPECT_EQ(placeholder->alpha(), 0);
    for (int i = 0; i < 3; ++i) {
        fx.driver.backspace();
    }
    EXPECT_EQ(screen->textView()->text(), "");
    EXPECT_EQ(placeholder->alpha(), 1);
}

TEST_F(PublishScreenTest, TheFaceKeyboardMovesOnTheSystemKeyboardsTiming) {
    // The test picks the duration, so that the checks at 0.35 s and 0.45 s fall on either side of
    // its end.
    gKeyboardAnimationDuration = 0.4;
    auto screen = open();
    auto* keyboard = screen->faceKeyboard();
    // Hidden means placed just below the 568 point high screen. Shown, the 216 point keyboard
    // starts at 568 - 216 = 352.
    EXPECT_EQ(keyboard->frame(), pf::CGRectMake(0, 568, 320, 216));
    EXPECT_FALSE(screen->isFaceKeyboardDisplayed());

    fx.driver.tap(*screen->faceButton());
    EXPECT_TRUE(screen->isFaceKeyboardDisplayed());
    // The frame holds the end position as soon as the animation starts, so whether it is still
    // moving has to be asked separately.
    EXPECT_EQ(keyboard->frame(), pf::CGRectMake(0, 352, 320, 216));
    // Showing the faces leaves the editor editing.
    EXPECT_TRUE(screen->textView()->isFirstResponder());
    fx.driver.advance(0.35);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*keyboard));
    fx.driver.advance(0.1);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*keyboard));
    // Up already: the face button does nothing more.
    fx.driver.tap(*screen->faceButton());
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*keyboard));

    // A face pressed on the keyboard enters the title.
    fx.driver.tap(*keyboard->faceButtons()[0]);
    EXPECT_EQ(screen->textView()->text(), std::string(ZRFaceTable::faceString(0)));

    // A tap on the background ends the editing and lowers the faces on the same timing.
    fx.driver.tap(pf::CGPointMake(250, 205));
    EXPECT_FALSE(screen->textView()->isFirstResponder());
    EXPECT_FALSE(screen->isFaceKeyboardDisplayed());
    EXPECT_EQ(keyboard->frame(), pf::CGRectMake(0, 568, 320, 216));
    fx.driver.advance(0.35);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*keyboard));
    fx.settle();

    // Opening the theme panel lowers them too.
    fx.driver.tap(*screen->faceButton());
    fx.settle();
    fx.driver.tap(*screen->themeButton());
    EXPECT_FALSE(screen->isFaceKeyboardDisplayed());
    EXPECT_EQ(keyboard->frame(), pf::CGRectMake(0, 568, 320, 216));
}

// Three things have to hold together: the last sign-in was through Sina Weibo, that login is still
// valid and a login module is present. The cases leave out one at a time.
TEST_F(PublishScreenTest, SinaWeiboIsPreselectedOnlyAfterASinaWeiboSignInWithAValidLogin) {
    const struct {
        std::optional<std::string> lastSignIn;
        std::set<std::string> valid;
        bool withModule;
        bool selected;
    } cases[] = {
        {"sinaweibo", {"sinaweibo"}, true, true},
        {"sinaweibo", {}, true, false},
        {"sinaweibo", {"sinaweibo"}, false, false},
        {"qqdenglu", {"sinaweibo", "qqdenglu", "qqweibo"}, true, false},
        {std::nullopt, {"sinaweibo"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastSignIn.value_or("none") + (c.withModule ? "" : ", no module"));
        ZRUserDefaultsManager::sharedInstance()->setThirdPartyUserType(c.lastSignIn);
        authorization->valid = c.valid;
        // Swapped before open(), because the preselection is decided while the screen opens.
        sdk->authorization = c.withModule ? authorization : nullptr;
        auto screen = open();
        EXPECT_EQ(screen->sinaWeiboButton()->isSelected(), c.selected);
        EXPECT_FALSE(screen->zozirovWeiboButton()->isSelected());
        // The button starts enabled even though the title is empty; typing is what later switches
        // it.
        EXPECT_TRUE(screen->publishButton()->isEnabled());
        road->dismissViewControllerAnimated(false);
        fx.settle();
    }
    // Opening the screen only checks for a stored login and must not start one.
    EXPECT_TRUE(authorization->requests.empty());
}

TEST_F(PublishScreenTest, ShareTapsSelectWithAValidLoginOrAfterASuccessfulOne) {
    auto screen = open();
    auto* sina = screen->sinaWeiboButton();
    auto* zozirov = screen->zozirovWeiboButton();

    // A valid login: selected at once; a second tap deselects.
    authorization->valid = {"qqweibo"};
    fx.driver.tap(*zozirov);
    EXPECT_TRUE(zozirov->isSelected());
    fx.driver.tap(*zozirov);
    EXPECT_FALSE(zozirov->isSelected());
    EXPECT_TRUE(authorization->requests.empty());
    // From here on no login is valid, so each tap that would select has to ask for one.
    authorization->valid.clear();

    // No valid login: a login is asked for; cancelled or failed, the button stays off.
    fx.driver.tap(*sina);
    // A plain comparison with the whole list also shows that the earlier taps, made with a valid
    // login, asked for nothing.
    ASSERT_EQ(authorization->requests,
              std::vector<std::string>{"sinaweibo scope=none orientations=2 bar shown 3 listeners"});
    authorization->cancel();
    EXPECT_FALSE(sina->isSelected());
    fx.driver.tap(*sina);
    authorization->failure(-1, "authorization failed");
    EXPECT_FALSE(sina->isSelected());
    fx.driver.tap(*sina);
    authorization->result();
    EXPECT_TRUE(sina->isSelected());
    fx.driver.tap(*zozirov);
    EXPECT_EQ(authorization->requests.back(), "qqweibo scope=none orientations=2 bar shown 3 listeners");
    authorization->result();
    EXPECT_TRUE(zozirov->isSelected());
    EXPECT_TRUE(sina->isSelected());
    EXPECT_FALSE(pf::UIAlertView::frontAlert());

    // A module that cannot log in fails at once and the button stays off.
    sdk->authorization = std::make_shared<CheckingAuthorization>();
    // Two taps, because the button is still selected from above: the first deselects it and the
    // second asks for the login that fails.
    fx.driver.tap(*zozirov);
    fx.driver.tap(*zozirov);
    EXPECT_FALSE(zozirov->isSelected());
    EXPECT_FALSE(pf::UIAlertView::frontAlert());

    // A login that ends after the screen went selects nothing.
    sdk->authorization = authorization;
    fx.driver.tap(*zozirov);
    // Three requests for Sina Weibo and one for the other button came before this one. The module
    // that only checks records nothing, so its failed login is not counted.
    ASSERT_EQ(authorization->requests.size(), 5u);
    std::weak_ptr<Screen> gone = screen;
    road->dismissViewControllerAnimated(false);
    fx.settle();
    screen.reset();
    road.reset();
    fx.settle();
    EXPECT_TRUE(gone.expired());
    // The login succeeds after the screen is gone; the test passes if this late call touches
    // nothing that was released.
    authorization->result();
}

TEST_F(PublishScreenTest, TheCoverPlaysTheMovieAndBackReturnsToTheStepBefore) {
    auto screen = open();
    fx.driver.tap(*screen->playButton());
    auto player = ZRFullScreenMovieView::openView();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->URLString(), moviePath);
    // The player first shows the same picture that covers the play button.
    EXPECT_EQ(player->imageView()->image(), screen->playButton()->backgroundImageForState(pf::UIControlStateNormal));
    player->dismiss();
    fx.settle();

    fx.driver.tap(*screen->backButton());
    fx.settle();
    // Only the camera screen is left on the road, which itself stays up: back goes one step and
    // does not leave the recording.
    ASSERT_EQ(road->viewControllers().size(), 1u);
    EXPECT_STREQ(road->topViewController()->className(), "ZRVideoCameraViewController");
    EXPECT_TRUE(roadUp());
    EXPECT_TRUE(queued().empty());
}

// Back with a title typed asks before the title is dropped; the campaign's theme the screen opened with is no typing.
TEST_F(PublishScreenTest, BackWithATitleTypedAsksFirst) {
    // The helper may open the screen repeatedly, so a road left from before is dismissed first. On
    // the first call there is none.
    auto reopen = [&](const std::optional<std::string>& campaign) {
        if (road) {
            fx.navigation->dismissViewControllerAnimated(false);
            fx.settle();
        }
        return open(campaign);
    };
    // The shared check is told how to open the screen, make it worth asking about, recognise that
    // the title is still there and press back. The strings name the prompt and the button to look
    // for.
    apptest::checkLeaveQuestion(
        fx, {[&] { return reopen(std::nullopt); }, [&](pf::UIViewController&) { fx.driver.type("my title"); },
             [](pf::UIViewController& screen) {
                 return static_cast<Screen&>(screen).textView()->text() == "my title";
             },
             "PUBLISH_LEAVE_PROMPT", "DONT_PUBLISH", ShellScreenFixture::goldens(), "PublishScreen_leave",
             [&](pf::UIViewController& screen) { fx.driver.tap(*static_cast<Screen&>(screen).backButton()); }});
    EXPECT_TRUE(queued().empty()) << "nothing published";

    auto themed = reopen(std::string("summer"));
    // The title box holds "#summer#" but nothing was typed, so back leaves at once without a
    // question.
    fx.driver.tap(*themed->backButton());
    fx.settle();
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_NE(road->topViewController(), themed.get());
}

TEST_F(PublishScreenTest, PublishingQueuesTheMovieThenDismissesTheRoadAndAnnouncesItOnce) {
    pf::NotificationRecorder notes({Screen::kDidPublishNotification});
    authorization->valid = {"sinaweibo", "qqweibo"};
    // Hidden on purpose, so that the check at the end proves publishing brings the status bar
    // back.
    pf::UIApplication::sharedApplication().setStatusBarHidden(true, pf::UIStatusBarAnimationNone);
    auto screen = open();
    // Read before publishing, because the file is gone from this path afterwards and its bytes are
    // compared with the queued copy.
    const auto movieBytes = pf::FileUtil::readFile(moviePath);
    ASSERT_TRUE(movieBytes);
    fx.driver.type("  Harbour at dusk ");
    // Tapped in the opposite order to the one expected below: the queued list puts Sina Weibo
    // first whichever button was pressed first.
    fx.driver.tap(*screen->zozirovWeiboButton());
    fx.driver.tap(*screen->sinaWeiboButton());
    fx.driver.tap(*screen->publishButton());
    // Publishing again during the dismissal queues nothing more.
    screen->onPublish();
    EXPECT_EQ(screen->textView()->text(), "Harbour at dusk");
    // Checked before settling: the news is out as soon as publishing returns, while the road is
    // still being dismissed. The second check after settling shows it is not repeated.
    EXPECT_EQ(notes.count(Screen::kDidPublishNotification), 1u);
    EXPECT_TRUE(pf::UserDefaults::standard()->boolForKey(Screen::kCameraHelpDisplayedKey));
    fx.settle();

    ASSERT_EQ(queued().size(), 1u);
    const auto item = queued()[0];
    EXPECT_EQ(item->title(), "Harbour at dusk");
    EXPECT_EQ(item->frame(), 3);
    EXPECT_EQ(item->snsTypes(), (std::vector<std::string>{"sinaweibo", "qqweibo"}));
    // The movie is moved and not copied: nothing is left at the old path, and the queued file
    // holds the same bytes.
    EXPECT_FALSE(pf::FileUtil::exists(moviePath));
    EXPECT_EQ(pf::FileUtil::readFile(item->sourcePath()), movieBytes);
    // The cover came from second 3 of the movie.
    ASSERT_TRUE(item->snapshot());
    EXPECT_FALSE(item->snapshotName().empty());
    EXPECT_FALSE(roadUp());
    EXPECT_FALSE(pf::UIApplication::sharedApplication().isStatusBarHidden());
    EXPECT_EQ(notes.count(Screen::kDidPublishNotification), 1u);
    EXPECT_FALSE(notes.last(Screen::kDidPublishNotification)->object);
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
}

TEST_F(PublishScreenTest, WithoutSharesTheListIsEmptyAndTheUploadStillStarts) {
    auto screen = open();
    fx.driver.type("Quiet");
    fx.driver.tap(*screen->publishButton());
    fx.settle();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_TRUE(queued()[0]->snsTypes().empty());
    EXPECT_FALSE(roadUp());
}

// When the queue refuses the movie, nothing that marks a success may happen: no notification, no
// help flag, no dismissal. The title stays, so the user can try again.
TEST_F(PublishScreenTest, AQueueThatTakesNothingLeavesTheScreenTheMovieAndTheNewsAlone) {
    const struct {
        const char* what;
        bool signedIn;
        bool movieThere;
    } cases[] = {
        {"nobody signed in", false, true},
        {"the movie cannot be queued", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so its count starts from zero.
        pf::NotificationRecorder notes({Screen::kDidPublishNotification});
        if (!c.signedIn) {
            // No manager is how this test stands for nobody being signed in. The second case
            // creates one again, because the first has taken it away.
            ZRVideoTransferManager::cleanup();
        } else {
            ZRVideoTransferManager::createSharedManagerWithDirectory(fx.home.tmp() + "/transfers", 7);
        }
        if (!c.movieThere) {
            pf::FileUtil::remove(moviePath);
        }
        auto screen = open();
        fx.driver.type("Lost");
        fx.driver.tap(*screen->publishButton());
        fx.settle();
        EXPECT_EQ(frontAlertTitle(), pf::localizedString("TRANSFERING_FAILED"));
        fx.driver.alert().tap(pf::localizedString("OK_TEXT"));
        EXPECT_TRUE(queued().empty());
        EXPECT_TRUE(roadUp());
        EXPECT_EQ(screen->textView()->text(), "Lost");
        EXPECT_EQ(notes.count(), 0u);
        EXPECT_FALSE(pf::UserDefaults::standard()->boolForKey(Screen::kCameraHelpDisplayedKey));
        // In the first case this shows that a refused movie is left in its place for another
        // attempt.
        EXPECT_EQ(pf::FileUtil::exists(moviePath), c.movieThere);
        road->dismissViewControllerAnimated(false);
        fx.settle();
    }
}

TEST_F(PublishScreenTest, TheThemePanelAsksForThemesListsThemAndAppendsTheChoice) {
    // The baseline for the request counts below: opening the panel adds exactly one request, and
    // opening it again adds none.
    const std::size_t before = forgetCampaigns();
    fx.appServer.setReply(kCampaignCommand, campaignReply({"summer", "night sky"}));
    auto screen = open();
    fx.driver.type("Go ");
    // The system keyboard down first, so the whole panel shows.
    fx.driver.tap(pf::CGPointMake(250, 205));
    fx.driver.tap(*screen->themeButton());
    auto* panel = screen->campaignThemesPanel();
    ASSERT_TRUE(panel);
    // Waits for the model and not for the table, which does not list the themes that arrive now.
    ASSERT_TRUE(fx.waitForServers([&] { return panel->campaignModel()->hasData(); }, 5));
    fx.settle();
    EXPECT_EQ(fx.appServer.frames(kCampaignCommand).size(), before + 1);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_FLOAT_EQ(panel->alpha(), 1);
    EXPECT_EQ(panel->frame(), pf::CGRectMake(0, 0, 320, 568));
    // The box spans 30 to 290 across and 100 to 508 down. Its table starts 44 below the top and
    // fills the rest, 44 + 364 = 408.
    EXPECT_EQ(panel->backgroundView()->frame(), pf::CGRectMake(30, 100, 260, 408));
    EXPECT_EQ(panel->tableView()->frame(), pf::CGRectMake(0, 44, 260, 364));
    // The 32 point button is centred on the box's top right corner: 274 + 16 = 290 and 84 + 16 =
    // 100.
    EXPECT_EQ(panel->closeButton()->frame(), pf::CGRectMake(274, 84, 32, 32));
    // The panel lists what the model held when its table laid out: nothing yet. The next panel, made anew, lists
    // the themes and asks for nothing more.
    EXPECT_TRUE(panel->tableView()->visibleCells().empty());
    fx.driver.tap(*panel->closeButton());
    fx.settle();
    EXPECT_FALSE(screen->campaignThemesPanel());
    fx.driver.tap(*screen->themeButton());
    fx.settle();
    // Fetched again because the pointer from before belongs to the closed panel.
    panel = screen->campaignThemesPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(fx.appServer.frames(kCampaignCommand).size(), before + 1);
    ASSERT_EQ(panel->tableView()->visibleCells().size(), 2u);
    EXPECT_EQ(panel->tableView()->visibleCells()[0]->textLabel()->text(), "#summer#");
    EXPECT_EQ(panel->tableView()->visibleCells()[1]->textLabel()->text(), "#night sky#");
    fx.expectGoldens("ThemePanel");

    fx.driver.tap(*panel->tableView()->visibleCells()[1]);
    fx.settle();
    // The chosen theme is added after the typed text; a campaign set on the screen would have
    // replaced it.
    EXPECT_EQ(screen->textView()->text(), "Go #night sky#");
    EXPECT_FALSE(screen->campaignThemesPanel());
}

TEST_F(PublishScreenTest, TheThemePanelClosesOnATouchOutsideItsBoxAndIsMadeAnewEachTime) {
    forgetCampaigns();
    fx.appServer.setReply(kCampaignCommand, campaignReply({}));
    auto screen = open();
    fx.driver.tap(*screen->themeButton());
    // Held weakly, so the test can tell whether the closed panel was really released without
    // keeping it alive itself.
    std::weak_ptr<pf::Object> first = screen->campaignThemesPanel()->self();
    fx.settle();
    // Inside the box: it stays.
    fx.driver.tap(pf::CGPointMake(160, 300));
    fx.settle();
    ASSERT_TRUE(screen->campaignThemesPanel());
    // Outside: it fades and goes.
    fx.driver.tap(pf::CGPointMake(160, 540));
    // The panel is still there right after the tap, since it goes only when the fade has ended.
    EXPECT_TRUE(screen->campaignThemesPanel());
    fx.settle();
    EXPECT_FALSE(screen->campaignThemesPanel());
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(screen->textView()->text(), "");

    fx.driver.tap(*screen->themeButton());
    fx.settle();
    ASSERT_TRUE(screen->campaignThemesPanel());
    // The server answered with an empty list, so even a panel made after the answer shows no rows.
    EXPECT_TRUE(screen->campaignThemesPanel()->tableView()->visibleCells().empty());
    fx.driver.tap(*screen->campaignThemesPanel()->closeButton());
    fx.settle();
    EXPECT_FALSE(screen->campaignThemesPanel());
    // The screen stays usable under it.
    fx.driver.tap(*screen->faceButton());
    EXPECT_TRUE(screen->isFaceKeyboardDisplayed());
}

TEST_F(PublishScreenTest, GoldenWithAThemeAndSinaWeiboSelected) {
    ZRUserDefaultsManager::sharedInstance()->setThirdPartyUserType(std::string("sinaweibo"));
    authorization->valid = {"sinaweibo"};
    auto screen = open(std::string("summer"));
    // Ends the editing that starts on opening, so the golden picture shows the whole screen with
    // the keyboard down.
    fx.driver.tap(pf::CGPointMake(250, 205));
    fx.settle();
    // With the keyboard down, the view has to stand at its normal place before its parts are
    // measured.
    EXPECT_EQ(screen->view()->frame().origin.y, 0);
    EXPECT_EQ(screen->textView()->frame(), pf::CGRectMake(156, 8, 156, 100));
    EXPECT_EQ(screen->publishButton()->frame(), pf::CGRectMake(15, 275, 290, 43));
    fx.expectGoldens("PublishScreen");
}

} // namespace

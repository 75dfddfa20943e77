#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZREffectChain.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoCoverViewController.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "media/capture/ZRVideoCamera.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageMovieDirector.h"
#include "media/gl/GLXImageView.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetWriterInput.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UINavigationController.h"

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

namespace {

// Real time a render or a cut may take on a sanitized build when the machine is busy: a safety limit only a fault
// reaches (what is left of the program's own limit; 240 s in a program run by hand).
double realLimit() {
    return pf::realTimeSafetyLimit(240);
}

// A codec-free movie of `frames` plain 8 x 8 pictures at 30 a second, in the grey given.
bool writeMovie(const std::string& path, int frames, std::uint8_t grey = 120) {
    if (!pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(path))) return false;
    if (pf::FileUtil::exists(path) && !pf::FileUtil::remove(path)) return false;
    auto writer = pf::AVAssetWriter::assetWriterWithPath(path, pf::AVFileTypeMPEG4);
    auto input = pf::AVAssetWriterInput::assetWriterInputWithMediaType(pf::AVMediaTypeVideo,
                                                                       pf::MediaFixtures::cameraVideoSettings(8, 8));
    writer->addInput(input);
    if (!writer->startWriting()) return false;
    writer->startSessionAtSourceTime(pf::kCMTimeZero);
    pf::CVPixelBufferRef picture;
    pf::CVPixelBufferCreate(nullptr, 8, 8, pf::kCVPixelFormatType_32BGRA, nullptr, &picture);
    std::fill(picture->baseAddress(), picture->baseAddress() + picture->bytesPerRow() * 8, grey);
    for (int k = 0; k < frames; ++k) {
        while (!input->isReadyForMoreMediaData()) {
            if (writer->status() != pf::AVAssetWriterStatus::Writing) return false;
            std::this_thread::yield();
        }
        auto sample = pf::CMSampleBuffer::createForImageBuffer(picture, pf::CMTimeMake(k, 30), pf::CMTimeMake(1, 30));
        if (!input->appendSampleBuffer(sample)) return false;
    }
    input->markAsFinished();
    return writer->finishWriting();
}

// The names in a directory, sorted ("" for none: the directory is missing).
std::vector<std::string> listing(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const std::string& path) {
    return pf::FileUtil::readFile(path).value_or("<none>");
}

// The capable-device flag set for a test, and put back after it.
class CapableDevice {
public:
    explicit CapableDevice(bool capable) : mSaved(gIsCapableDevice) { gIsCapableDevice = capable; }
    ~CapableDevice() { gIsCapableDevice = mSaved; }
    CapableDevice(const CapableDevice&) = delete;
    CapableDevice& operator=(const CapableDevice&) = delete;

private:
    bool mSaved;
};

// The road's first screens: a stand-in camera and the real effects screen.
class RoadScreens : public ZRRecordingScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeCameraScreen() override {
        return StandInScreen::make("ZRVideoCameraViewController");
    }
    std::shared_ptr<pf::UIViewController> makeEffectsScreen(const std::string& moviePath) override {
        return ZRVideoFilterViewController::createWithPath(moviePath);
    }
};

class RoadDelegate : public ZRVideoPickerControllerDelegate {
public:
    bool respondsToDidSaveDraft() const override { return true; }
    void videoPickerControllerDidSaveDraft(ZRVideoPickerController&) override { ++drafts; }
    int drafts = 0;
};

// The shell's screen setting on codec-free movies: a 1 s recording as the camera joins it, and a recording road
// presented over a home stand-in.
class ZRVideoFilterViewControllerTest : public ::testing::Test {
protected:
    ZRVideoFilterViewControllerTest() {
        pf::FakeMediaBackend::install();
        ZRRecordingScreenFactory::setShared(std::make_shared<RoadScreens>());
        cameraDirectory = ZRVideoCamera::cacheDirectory();
        source = cameraDirectory + "/clips/" + ZRVideoCamera::kJoinedMovieName;
        EXPECT_TRUE(writeMovie(source, 30));
        draftDirectory = ZRCoreServices::currentUser()->draftDirectory();
        EXPECT_FALSE(draftDirectory.empty());
        makeBundleWithStandInEffects();
        fx.show(StandInScreen::make("KMHomeViewController"));
    }
    ~ZRVideoFilterViewControllerTest() override {
        KXToastView::resetSharedInstance();
        pf::UIAlertView::reset();
        if (road) {
            fx.navigation->dismissViewControllerAnimated(false);
            fx.settle();
        }
        screen.reset();
        road.reset();
        fx.settle();
        ChatVideoTransfer::shareTransfer()->setIsTransfer(false);
        ZRRecordingScreenFactory::setShared(nullptr);
        pf::MediaBackend::setShared(nullptr);
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }

    // The app's resources with a stand-in for the media of every effect the screen lists (a codec-free movie, a
    // picture) as the main bundle.
    void makeBundleWithStandInEffects() {
        namespace fs = std::filesystem;
        bundleFolder = fx.home.tmp() + "/bundle";
        ASSERT_TRUE(pf::FileUtil::createDirectories(bundleFolder));
        for (const auto& entry : fs::directory_iterator(pf::Bundle::main()->resourcePath()))
            fs::create_symlink(fs::absolute(entry.path()), fs::path(bundleFolder) / entry.path().filename());
        const std::string movie = fx.home.tmp() + "/effect.mp4";
        ASSERT_TRUE(writeMovie(movie, 30, 200));
        const std::string picture = pf::Bundle::main()->pathForResource("1", "png", "camera/effectPicker/filter");
        ASSERT_FALSE(picture.empty());
        const char* folders[] = {"light", "mask", "word", "filter"};
        for (int kind = 0; kind < ZRVideoFilterViewController::kNumberOfTypes; ++kind) {
            const bool still = kind == ZRVideoFilterViewController::kTypeFilter;
            const std::string folder = bundleFolder + "/mv/" + folders[kind];
            ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
            for (size_t n = 1; n < ZRVideoFilterViewController::effectTitles(kind).size(); ++n)
                ASSERT_TRUE(pf::FileUtil::copy(still ? picture : movie,
                                               folder + "/" + std::to_string(n) + (still ? ".png" : ".mp4")));
        }
        ::setenv("KM_RESOURCES_DIR", bundleFolder.c_str(), 1);
        pf::Bundle::resetMain();
    }

    // A road whose camera step pushed the effects screen of the movie.
    void openAfterCamera(const std::string& moviePath) {
        road = ZRVideoPickerController::create();
        road->setVideoPickerDelegate(delegate);
        fx.navigation->presentViewController(road, false);
        fx.settle();
        screen = ZRVideoFilterViewController::createWithPath(moviePath);
        ASSERT_TRUE(screen);
        road->pushViewController(screen, false);
        fx.settle();
    }
    // A road resuming the draft's movie at the effects screen.
    void openDraft(const std::string& moviePath) {
        road = ZRVideoPickerController::createWithDraftPath(moviePath);
        road->setVideoPickerDelegate(delegate);
        screen = std::dynamic_pointer_cast<ZRVideoFilterViewController>(road->viewControllers().at(0));
        ASSERT_TRUE(screen);
        fx.navigation->presentViewController(road, false);
        fx.settle();
    }
    // The road taken down and its screens gone.
    void closeRoad() {
        if (roadUp()) fx.navigation->dismissViewControllerAnimated(false);
        fx.settle();
        screen.reset();
        road.reset();
        fx.settle();
    }
    bool roadUp() const { return fx.navigation->presentedViewController() == road.get(); }

    // Touches the kind's title in the row of kinds.
    void tapKind(unsigned type) {
        auto* picker = screen->typePickerView();
        const auto rect = picker->selectionRect(type);
        fx.driver.tap(picker->convertPointToView(
            pf::CGPointMake(pf::CGRectGetMidX(rect), pf::CGRectGetMidY(rect)), nullptr));
    }
    // Taps the effect's thumbnail in the strip (scrolled to show it).
    void tapEffect(unsigned index) {
        auto* strip = screen->effectPickerView();
        const auto rect = strip->selectionRect(index);
        const pf::CGPoint offset = strip->contentOffset();
        fx.driver.tap(strip->convertPointToView(
            pf::CGPointMake(pf::CGRectGetMidX(rect) - offset.x, pf::CGRectGetMidY(rect) - offset.y), nullptr));
    }

    // Save, then the prompt's button.
    void save(const std::string& button) {
        fx.driver.tap(*screen->saveButton());
        auto prompt = fx.driver.alert();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt.alert->title(), "");
        EXPECT_EQ(prompt.alert->message(), "Keep this recording as a draft? Effects and music are not kept.");
        EXPECT_EQ(prompt.alert->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(prompt.alert->buttonTitleAtIndex(1), "Save");
        prompt.tap(button);
    }
    // The alert in front: title and buttons.
    std::string frontAlert() {
        auto alert = fx.driver.alert();
        if (!alert) return "none";
        std::string text = alert.alert->title();
        for (long i = 0; i < alert.alert->numberOfButtons(); ++i) text += " [" + alert.alert->buttonTitleAtIndex(i) + "]";
        return text;
    }

    std::shared_ptr<pf::Array> drafts() {
        return pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(draftDirectory + "/draft.plist"));
    }

    ShellScreenFixture fx;
    std::string bundleFolder;
    std::string cameraDirectory;
    std::string source;
    std::string draftDirectory;
    std::shared_ptr<RoadDelegate> delegate = std::make_shared<RoadDelegate>();
    std::shared_ptr<ZRVideoPickerController> road;
    std::shared_ptr<ZRVideoFilterViewController> screen;
};

TEST_F(ZRVideoFilterViewControllerTest, LaysOutBySreenHeightWithTheSaveButtonOutsideChatOnly) {
    struct Case {
        int height;
        bool chat;
        pf::CGFloat rowHeight; // of the kinds
        pf::CGRect strip;
    };
    const Case cases[] = {
        {568, false, 44, pf::CGRectMake(0, 410, 320, 156)},
        {480, false, 30, pf::CGRectMake(0, 396, 320, 82)},
        {568, true, 44, pf::CGRectMake(0, 410, 320, 156)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << (c.chat ? " chat" : ""));
        auto profile = *pf::DeviceProfile::current();
        profile.screenHeight = c.height;
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        ChatVideoTransfer::shareTransfer()->setIsTransfer(c.chat);
        ASSERT_TRUE(writeMovie(source, 30));
        openAfterCamera(source);
        EXPECT_TRUE(screen->prefersStatusBarHidden());
        EXPECT_EQ(screen->backButton()->frame(), pf::CGRectMake(0, 0, 44, 44));
        EXPECT_FALSE(screen->backButton()->titleForState(pf::UIControlStateNormal));
        EXPECT_EQ(screen->saveButton() != nullptr, !c.chat);
        if (!c.chat) {
            EXPECT_EQ(screen->saveButton()->frame(), pf::CGRectMake(138, 0, 44, 44));
        }
        EXPECT_EQ(screen->nextButton()->frame(), pf::CGRectMake(240, 0, 80, 44));
        EXPECT_EQ(screen->nextButton()->titleForState(pf::UIControlStateNormal), "Next");
        EXPECT_EQ(screen->snapshotView()->frame(), pf::CGRectMake(0, 44, 320, 320));
        EXPECT_TRUE(screen->snapshotView()->image()); // the recording's picture
        EXPECT_EQ(screen->playButton()->frame(), pf::CGRectMake(0, 0, 320, 320));
        EXPECT_FALSE(screen->playButton()->showsTouchWhenHighlighted());
        EXPECT_EQ(screen->playerView()->frame(), pf::CGRectMake(0, 44, 320, 320));
        EXPECT_EQ(screen->typePickerView()->frame(), pf::CGRectMake(50, 364, 260, c.rowHeight));
        EXPECT_EQ(screen->musicButton()->frame(), pf::CGRectMake(10, 364, 30, 30));
        EXPECT_EQ(screen->effectPickerView()->frame(), c.strip);
        EXPECT_TRUE(screen->effectPickerView()->isEnabled());
        EXPECT_EQ(screen->effectPickerView()->numberOfItems(), 8u);
        EXPECT_EQ(screen->effectPickerView()->titleLabel(1)->text(), "Flares");
        bool separator = false;
        for (const auto& view : screen->typePickerView()->superview()->subviews()) {
            separator = separator || view->frame() == pf::CGRectMake(0, 408, 320, 1);
        }
        EXPECT_EQ(separator, c.height > 480);
        // The preview starts by itself 0.15 s after the screen shows and then shows the GL view.
        EXPECT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->playerView()->isHidden(); }, 1));
        EXPECT_TRUE(screen->playButton()->isHidden());
        closeRoad();
    }
}

// An effect's name shows through its string-table key; a key the table lacks, or a name without a key, leaves the
// name as it stands.
TEST(ZRVideoFilterViewControllerNames, NamesShowThroughTheStringTableOrAsTheyStand) {
    pf::TempHome home;
    const std::string folder = home.tmp() + "/bundle";
    ASSERT_TRUE(pf::FileUtil::createDirectories(folder));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(
        folder + "/Localizable.strings",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>EFFECT_GLOW</key>\n\t<string>Glow</string>\n</dict>\n</plist>\n"));
    const pf::Bundle bundle(folder);
    EXPECT_EQ(ZRVideoFilterViewController::localizedTitles({"微光", "绿色森林", "新效果", ""}, bundle),
              (std::vector<std::string>{"Glow", "绿色森林", "新效果", ""}));
    const pf::Bundle empty(home.tmp() + "/nothing");
    EXPECT_EQ(ZRVideoFilterViewController::localizedTitles({"微光"}, empty), std::vector<std::string>{"微光"});
}

TEST_F(ZRVideoFilterViewControllerTest, SwitchingKindsRestoresEachKindsOffsetAndChoice) {
    openAfterCamera(source);
    auto* kinds = screen->typePickerView();
    auto* strip = screen->effectPickerView();
    tapEffect(3);
    EXPECT_EQ(screen->selectedEffect(ZRVideoFilterViewController::kTypeLight), 3u);
    strip->setContentOffset(pf::CGPointMake(60, 0));

    tapKind(ZRVideoFilterViewController::kTypeMask);
    EXPECT_EQ(screen->selectedType(), ZRVideoFilterViewController::kTypeMask);
    EXPECT_EQ(kinds->selectedIndex(), 1u);
    EXPECT_EQ(strip->numberOfItems(), 6u);
    EXPECT_EQ(strip->titleLabel(0)->text(), "None");
    EXPECT_EQ(strip->contentOffset(), pf::CGPointMake(0, 0));
    EXPECT_EQ(strip->selectedIndex(), 0u);
    tapEffect(2);
    strip->setContentOffset(pf::CGPointMake(20, 0));

    tapKind(ZRVideoFilterViewController::kTypeFilter);
    EXPECT_EQ(strip->numberOfItems(), 9u);
    EXPECT_EQ(strip->selectedIndex(), 0u);

    tapKind(ZRVideoFilterViewController::kTypeLight);
    EXPECT_EQ(strip->numberOfItems(), 8u);
    EXPECT_EQ(strip->contentOffset(), pf::CGPointMake(60, 0));
    EXPECT_EQ(strip->selectedIndex(), 3u);
    tapKind(ZRVideoFilterViewController::kTypeMask);
    EXPECT_EQ(strip->contentOffset(), pf::CGPointMake(20, 0));
    EXPECT_EQ(strip->selectedIndex(), 2u);

    // Each kind with an effect keeps its mark; index 0 clears the mark of its kind only.
    EXPECT_TRUE(kinds->isChecked(0));
    EXPECT_TRUE(kinds->isChecked(1));
    EXPECT_FALSE(kinds->isChecked(2));
    EXPECT_FALSE(kinds->isChecked(3));
    tapEffect(0);
    EXPECT_FALSE(kinds->isChecked(1));
    EXPECT_TRUE(kinds->isChecked(0));
    EXPECT_EQ(screen->chain()->choice().light, 3);
    EXPECT_EQ(screen->chain()->choice().mask, 0);
}

TEST_F(ZRVideoFilterViewControllerTest, EveryChoiceAndEveryMusicChoiceRemovesTheMixedMovie) {
    openAfterCamera(source);
    const std::string mixed = screen->mixedMoviePath();
    EXPECT_EQ(mixed, cameraDirectory + "/tmp/mixed.mp4");
    const auto putMixed = [&] { ASSERT_TRUE(pf::FileUtil::writeFileAtomically(mixed, "a render")); };

    putMixed();
    tapEffect(2);
    EXPECT_FALSE(pf::FileUtil::exists(mixed));
    putMixed();
    tapEffect(0); // back to none is a choice too
    EXPECT_FALSE(pf::FileUtil::exists(mixed));

    // The music picker comes up over the road in a plain navigation controller and hands its choice back.
    putMixed();
    fx.driver.tap(*screen->musicButton());
    fx.settle();
    auto* holder = dynamic_cast<pf::UINavigationController*>(road->presentedViewController());
    ASSERT_TRUE(holder);
    auto* picker = dynamic_cast<ZRMusicPickerController*>(holder->topViewController());
    ASSERT_TRUE(picker);
    picker->tableViewDidSelectRowAtIndexPath(*picker->tableView(), pf::NSIndexPath::indexPathForRowInSection(2, 1));
    const int builds = screen->chain()->buildCount();
    picker->onDone();
    fx.settle();
    EXPECT_FALSE(road->presentedViewController());
    EXPECT_EQ(screen->chain()->buildCount(), builds + 1); // the preview starts again with the new music
    ASSERT_TRUE(screen->musicInfo());
    EXPECT_EQ(screen->musicInfo()->objectForKey("type")->intValue(), 1);
    EXPECT_EQ(screen->musicInfo()->objectForKey("index")->intValue(), 2);
    EXPECT_FALSE(pf::FileUtil::exists(mixed));

    // The picker opens again on the choice held.
    fx.driver.tap(*screen->musicButton());
    fx.settle();
    holder = dynamic_cast<pf::UINavigationController*>(road->presentedViewController());
    ASSERT_TRUE(holder);
    picker = dynamic_cast<ZRMusicPickerController*>(holder->topViewController());
    ASSERT_TRUE(picker && picker->selectedIndexPath());
    EXPECT_EQ(picker->selectedIndexPath()->section, 1);
    EXPECT_EQ(picker->selectedIndexPath()->row, 2);
    picker->onClose();
    fx.settle();
}

TEST_F(ZRVideoFilterViewControllerTest, NextWithAFinishedRenderGoesOnToTheCoverOnce) {
    openAfterCamera(source);
    EXPECT_EQ(pf::AVAudioSession::sharedInstance().category(), pf::AVAudioSessionCategoryAmbient);
    tapKind(ZRVideoFilterViewController::kTypeMask);
    tapEffect(1);
    fx.settle();
    // The previews (the screen's first and the choice's), each built at once.
    const int previews = screen->chain()->buildCount();
    ASSERT_TRUE(writeMovie(screen->mixedMoviePath(), 10));
    fx.driver.tap(*screen->nextButton());
    screen->onNextStep(); // a second "next" while the cover comes up
    fx.settle();
    ASSERT_EQ(road->viewControllers().size(), 3u);
    auto* cover = dynamic_cast<ZRVideoCoverViewController*>(road->topViewController());
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->moviePath(), screen->mixedMoviePath());
    EXPECT_TRUE(cover->maskUsed());
    EXPECT_EQ(pf::AVAudioSession::sharedInstance().category(), pf::AVAudioSessionCategorySoloAmbient);
    EXPECT_EQ(screen->chain()->buildCount(), previews); // nothing was rendered

    // Back from the cover: the preview starts again and the render is still good for "next".
    road->popViewControllerAnimated(false);
    fx.settle();
    EXPECT_EQ(pf::AVAudioSession::sharedInstance().category(), pf::AVAudioSessionCategoryAmbient);
    EXPECT_TRUE(pf::FileUtil::isRegularFile(screen->mixedMoviePath()));
}

// Views dropped under memory pressure while the cover screen shows come back with every choice.
TEST_F(ZRVideoFilterViewControllerTest, ViewsDroppedBehindTheCoverComeBackWithTheChoices) {
    openAfterCamera(source);
    tapEffect(3);
    tapKind(ZRVideoFilterViewController::kTypeWord);
    tapEffect(1);
    screen->effectPickerView()->setContentOffset(pf::CGPointMake(30, 0));
    ASSERT_TRUE(writeMovie(screen->mixedMoviePath(), 10));
    fx.driver.tap(*screen->nextButton());
    fx.settle();
    ASSERT_EQ(road->viewControllers().size(), 3u);
    // Held weakly: a player made again could take the old one's address.
    std::weak_ptr<pf::Object> player = screen->playerView()->self();
    screen->didReceiveMemoryWarning();
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_FALSE(screen->typePickerView());

    road->popViewControllerAnimated(false);
    fx.settle();
    ASSERT_TRUE(screen->typePickerView());
    EXPECT_EQ(screen->playerView(), player.lock().get()); // the graph's end node is kept
    EXPECT_EQ(screen->typePickerView()->selectedIndex(), 2u);
    EXPECT_TRUE(screen->typePickerView()->isChecked(0));
    EXPECT_TRUE(screen->typePickerView()->isChecked(2));
    EXPECT_FALSE(screen->typePickerView()->isChecked(1));
    EXPECT_EQ(screen->effectPickerView()->selectedIndex(), 1u);
    EXPECT_EQ(screen->effectPickerView()->contentOffset(), pf::CGPointMake(30, 0));
    // The render kept its picture: the snapshot shows the mixed movie, and the preview runs again.
    EXPECT_TRUE(screen->snapshotView()->image());
    EXPECT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->playerView()->isHidden(); }, 1));
}

TEST_F(ZRVideoFilterViewControllerTest, ADraftAppendsOneStoredFormWithItsMovieAndPicture) {
    struct Case {
        const char* name;
        int earlier;       // entries already in the list
        bool plainFileAtD; // a file where the draft directory belongs
    };
    const Case cases[] = {{"a first draft", 0, false}, {"after two others", 2, false}, {"over a plain file", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)pf::FileUtil::remove(draftDirectory);
        std::vector<pf::Id> earlier;
        for (int i = 0; i < c.earlier; ++i) {
            earlier.push_back(pf::Dictionary::create({{"videoURL", pf::String::create("/old/" + std::to_string(i))}}));
        }
        if (c.plainFileAtD) {
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(draftDirectory, "in the way"));
        } else if (c.earlier) {
            ASSERT_TRUE(pf::FileUtil::createDirectories(draftDirectory));
            ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Array::create(earlier), draftDirectory + "/draft.plist"));
        }
        ASSERT_TRUE(writeMovie(source, 30));
        const std::string recording = bytesOf(source);
        openAfterCamera(source);
        const int draftsBefore = delegate->drafts;
        const double before = pf::Date::date()->timeIntervalSinceReferenceDate();
        save("Save");
        EXPECT_EQ(frontAlert(), "Saved to your drafts [OK]");
        fx.driver.alert().tap("OK");
        fx.settle();
        EXPECT_FALSE(roadUp());
        EXPECT_EQ(delegate->drafts, draftsBefore + 1);

        auto list = drafts();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), size_t(c.earlier + 1));
        for (int i = 0; i < c.earlier; ++i) {
            EXPECT_TRUE(pf::as<pf::Dictionary>(list->objectAtIndex(size_t(i)))->isEqual(*earlier[size_t(i)])) << i;
        }
        auto entry = pf::as<pf::Dictionary>(list->objectAtIndex(size_t(c.earlier)));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->count(), 3u);
        const std::string movie = entry->textForKey("videoURL");
        const std::string picture = entry->textForKey("snapshotURL");
        const std::string key = movie.substr(draftDirectory.size() + 1, 27);
        EXPECT_EQ(movie, draftDirectory + "/" + key + ".mp4");
        EXPECT_EQ(picture, draftDirectory + "/" + key + ".png");
        auto date = pf::as<pf::Date>(entry->objectForKey("creationDate"));
        ASSERT_TRUE(date);
        EXPECT_NEAR(date->timeIntervalSinceReferenceDate(), before, 5);
        std::vector<std::string> files = {key + ".mp4", key + ".png", "draft.plist"};
        EXPECT_EQ(listing(draftDirectory), files);
        // The camera's recording goes with the road; the draft keeps its own copy and picture.
        closeRoad();
        EXPECT_FALSE(pf::FileUtil::exists(source));
        EXPECT_EQ(bytesOf(movie), recording);
        auto image = pf::UIImage::imageWithContentsOfFile(picture);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), pf::CGSizeMake(100, 100));
    }
}

TEST_F(ZRVideoFilterViewControllerTest, TheSavedMovieIsTheRecordingByteForByteAndCancelWritesNothing) {
    openAfterCamera(source);
    const std::string recording = bytesOf(source);
    save("Cancel");
    EXPECT_EQ(listing(draftDirectory), std::vector<std::string>{});
    EXPECT_TRUE(roadUp());
    tapEffect(4); // effects are not kept
    save("Save");
    auto list = drafts();
    ASSERT_TRUE(list && list->count() == 1);
    EXPECT_EQ(bytesOf(pf::as<pf::Dictionary>(list->objectAtIndex(0))->textForKey("videoURL")), recording);
}

TEST_F(ZRVideoFilterViewControllerTest, AResumedDraftWritesNothingAndSaysSaved) {
    const std::string movie = draftDirectory + "/resumed.mp4";
    ASSERT_TRUE(writeMovie(movie, 30));
    ASSERT_TRUE(pf::PropertyList::writeToFile(
        pf::Array::create({pf::Dictionary::create({{"videoURL", pf::String::create(movie)}})}),
        draftDirectory + "/draft.plist"));
    const std::string list = bytesOf(draftDirectory + "/draft.plist");
    const auto files = listing(draftDirectory);
    openDraft(movie);
    EXPECT_EQ(road->viewControllers().size(), 1u);
    save("Save");
    EXPECT_EQ(frontAlert(), "Saved to your drafts [OK]");
    fx.settle();
    EXPECT_FALSE(roadUp());
    EXPECT_EQ(delegate->drafts, 1);
    screen.reset();
    road.reset();
    fx.settle();
    // Nothing new, and the draft's movie outlives the screen.
    EXPECT_EQ(listing(draftDirectory), files);
    EXPECT_EQ(bytesOf(draftDirectory + "/draft.plist"), list);
}

// Back from a draft's effects screen with effects chosen asks before dropping them, as the privacy settings ask:
// "Don't keep" goes back to the drafts, "Keep" stays with the choices, and so does Escape, which only closes the
// question. With nothing chosen, Back leaves at once.
TEST_F(ZRVideoFilterViewControllerTest, BackWithEffectsChosenAsksBeforeDroppingThem) {
    const std::string movie = draftDirectory + "/resumed.mp4";
    ASSERT_TRUE(writeMovie(movie, 30));
    struct Case {
        const char* name;
        unsigned effects; // kinds given an effect, in order
        const char* answer; // none: not asked; "" presses Escape
        bool roadStays;
    };
    const Case cases[] = {{"nothing chosen", 0, nullptr, false},
                          {"four effects, kept", 4, "Keep", true},
                          {"four effects, dropped", 4, "Don't keep", false},
                          {"four effects, Escape", 4, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openDraft(movie);
        for (unsigned kind = 0; kind < c.effects; ++kind) {
            tapKind(kind);
            tapEffect(2);
        }
        fx.driver.tap(*screen->backButton());
        fx.driver.drain();
        if (c.answer) {
            EXPECT_EQ(frontAlert(), "Keep the chosen effects? [Don't keep] [Keep]");
            EXPECT_EQ(fx.driver.alert().alert->message(), pf::localizedString("EFFECTS_KEEP_MESSAGE"));
            if (*c.answer) {
                fx.driver.alert().tap(c.answer);
            } else {
                EXPECT_TRUE(fx.driver.pressEscape());
            }
        } else {
            EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
        }
        fx.settle();
        EXPECT_EQ(roadUp(), c.roadStays);
        if (c.roadStays) {
            for (int kind = 0; kind < ZRVideoFilterViewController::kNumberOfTypes; ++kind)
                EXPECT_EQ(screen->selectedEffect(kind), 2u) << kind;
        }
        closeRoad();
    }
}

// A save that cannot be completed leaves the list byte for byte and no file of its own, says so and keeps the road
// up, whatever the reason (none of them needs permissions that a superuser would pass).
TEST_F(ZRVideoFilterViewControllerTest, AFailedSaveLeavesTheListAndTheRoadAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(const std::string& list)> spoil;
    };
    const std::string earlier = *pf::PropertyList::bytesWithPropertyList(
        pf::Array::create({pf::Dictionary::create({{"videoURL", pf::String::create("/old/1.mp4")}})}));
    const Case cases[] = {
        {"a damaged list",
         [](const std::string& list) { ASSERT_TRUE(pf::FileUtil::writeFileAtomically(list, "<plist><array><dic")); }},
        {"a list that is no array",
         [](const std::string& list) {
             ASSERT_TRUE(pf::PropertyList::writeToFile(
                 pf::Dictionary::create({{"videoURL", pf::String::create("/old/1.mp4")}}), list));
         }},
        {"a directory named draft.plist",
         [](const std::string& list) {
             ASSERT_TRUE(pf::FileUtil::createDirectories(list));
             ASSERT_TRUE(pf::FileUtil::writeFileAtomically(list + "/inside", "kept"));
         }},
        {"the recording gone",
         [&](const std::string& list) {
             ASSERT_TRUE(pf::FileUtil::writeFileAtomically(list, earlier));
             ASSERT_TRUE(pf::FileUtil::remove(source));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = draftDirectory + "/draft.plist";
        (void)pf::FileUtil::remove(draftDirectory);
        ASSERT_TRUE(pf::FileUtil::createDirectories(draftDirectory));
        ASSERT_TRUE(writeMovie(source, 30));
        openAfterCamera(source);
        c.spoil(list);
        const auto files = listing(draftDirectory);
        const std::string bytes = bytesOf(list);
        save("Save");
        EXPECT_EQ(frontAlert(), "The draft could not be saved [OK]");
        fx.driver.alert().tap("OK");
        fx.settle();
        EXPECT_EQ(listing(draftDirectory), files);
        EXPECT_EQ(bytesOf(list), bytes);
        EXPECT_TRUE(roadUp());
        EXPECT_EQ(road->topViewController(), screen.get());
        EXPECT_EQ(delegate->drafts, 0);
        closeRoad();
    }
}

TEST_F(ZRVideoFilterViewControllerTest, TheBackgroundPausesThePreviewAndTheForegroundContinuesIt) {
    openAfterCamera(source);
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->playerView()->isHidden(); }, 1));
    auto paused = [&] {
        bool answer = false;
        screen->context()->runSynchronously([&] { answer = screen->chain()->director()->isPaused(); });
        return answer;
    };
    EXPECT_FALSE(paused());
    pf::UIApplication::sharedApplication().enterBackground();
    EXPECT_TRUE(paused());
    pf::UIApplication::sharedApplication().enterForeground();
    EXPECT_FALSE(paused());
}

TEST_F(ZRVideoFilterViewControllerTest, GoingAwayDeletesTheSourceOnlyBelowTheCameraDirectory) {
    const std::string caches = pf::FileUtil::directoryOf(cameraDirectory);
    const struct {
        std::string path;
        bool deleted;
    } cases[] = {
        {source, true},
        {cameraDirectory + "/move/0.mp4", true},
        {draftDirectory + "/kept.mp4", false},
        {caches + "/camera-old/0.mp4", false},
        {cameraDirectory + "/../0.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(writeMovie(c.path, 30));
        openAfterCamera(c.path);
        EXPECT_TRUE(pf::FileUtil::isDirectory(cameraDirectory + "/tmp"));
        fx.driver.tap(*screen->backButton()); // back to the camera
        fx.settle();
        EXPECT_EQ(road->viewControllers().size(), 1u);
        EXPECT_TRUE(pf::FileUtil::exists(c.path));
        screen.reset();
        EXPECT_EQ(pf::FileUtil::exists(c.path), !c.deleted);
        closeRoad();
    }
}

// A movie that does not open and effects whose media are missing show and render nothing (the missing effects are
// not taken), and "next" brings the play button back without going on.
TEST_F(ZRVideoFilterViewControllerTest, AnUnopenableMovieAndMissingEffectsGoNowhere) {
    const std::string broken = cameraDirectory + "/clips/broken.mp4";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(broken, "no movie at all"));
    ASSERT_TRUE(pf::FileUtil::remove(bundleFolder + "/mv/light/1.mp4"));
    ASSERT_TRUE(pf::FileUtil::remove(bundleFolder + "/mv/filter/2.png"));
    openAfterCamera(broken);
    EXPECT_FALSE(screen->snapshotView()->image());
    tapEffect(1);
    tapKind(ZRVideoFilterViewController::kTypeFilter);
    tapEffect(2);
    fx.settle(1);
    EXPECT_EQ(screen->selectedEffect(ZRVideoFilterViewController::kTypeLight), 0u);
    EXPECT_EQ(screen->selectedEffect(ZRVideoFilterViewController::kTypeFilter), 0u);
    fx.driver.tap(*screen->nextButton());
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->playButton()->isHidden(); }, 5));
    fx.settle(1);
    EXPECT_FALSE(screen->blockView());
    EXPECT_TRUE(screen->playerView()->isHidden());
    EXPECT_FALSE(pf::FileUtil::exists(screen->mixedMoviePath()));
    EXPECT_EQ(road->topViewController(), screen.get());
    // The play button starts the preview again, which cannot show the movie either: the button comes back and a
    // toast says why.
    KXToastView::resetSharedInstance();
    fx.driver.tap(*screen->playButton());
    fx.driver.advance(0.2);
    EXPECT_TRUE(screen->chain()->preview());
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !screen->playButton()->isHidden(); }, 1, realLimit()));
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), "The preview could not be made. Touch play to try again.");
    EXPECT_TRUE(screen->playerView()->isHidden());
}

// While a choice's preview loads (two kinds on a device without the capable flag: a render, then its movie plays), a
// touch on a kind or in the strip is taken at once: the loading mark lies over the picture only.
TEST_F(ZRVideoFilterViewControllerTest, ATouchWhileAChoiceLoadsIsTaken) {
    const CapableDevice lesser(false);
    openAfterCamera(source);
    tapEffect(1);
    tapKind(ZRVideoFilterViewController::kTypeWord);
    const int builds = screen->chain()->buildCount();
    tapEffect(2);
    // The load has started (on the main loop's next turn).
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return screen->chain()->buildCount() > builds; }, 1, realLimit()));
    EXPECT_EQ(screen->chain()->previewMode(), ZREffectRun::kPreRender);
    EXPECT_FALSE(screen->loadingIndicatorView()) << "no mark before the picture is slow to show the choice";
    EXPECT_FALSE(screen->blockView());
    tapKind(ZRVideoFilterViewController::kTypeMask);
    EXPECT_EQ(screen->selectedType(), ZRVideoFilterViewController::kTypeMask);
    EXPECT_EQ(screen->effectPickerView()->numberOfItems(), 6u);
    tapEffect(3);
    EXPECT_EQ(screen->selectedEffect(ZRVideoFilterViewController::kTypeMask), 3u);
    // The last choice's render ends in its movie playing, the mark gone.
    ASSERT_TRUE(fx.driver.loop().runMainUntil(
        [&] {
            return screen->chain()->previewMode() == ZREffectRun::kPlayMixed && !screen->loadingIndicatorView() &&
                   screen->chain()->shownRunNumber() == screen->chain()->runNumber() &&
                   !screen->playerView()->isHidden();
        },
        5, realLimit()));
    EXPECT_EQ(screen->chain()->choice().mask, 3);
    EXPECT_TRUE(screen->playButton()->isHidden());
}

// Once the picture shows a choice whose render is still being written (two kinds on a device without the capable
// flag), no loading mark lies over it: the mark is for a picture slow to show the choice.
TEST_F(ZRVideoFilterViewControllerTest, TheLoadingMarkGoesOnceThePictureShowsTheChoice) {
    const CapableDevice lesser(false);
    ASSERT_TRUE(writeMovie(source, 90)); // a render long enough to be seen under way
    openAfterCamera(source);
    tapEffect(1);
    tapKind(ZRVideoFilterViewController::kTypeWord);
    tapEffect(2);
    const auto& chain = *screen->chain();
    ASSERT_TRUE(fx.driver.loop().runMainUntil(
        [&] { return chain.previewMode() == ZREffectRun::kPreRender && chain.shownRunNumber() == chain.runNumber(); },
        5, realLimit()));
    EXPECT_FALSE(screen->loadingIndicatorView());
    EXPECT_FALSE(screen->playerView()->isHidden());
    EXPECT_TRUE(screen->playButton()->isHidden());
}

// A render for an earlier choice that ends just as a newer choice is made (its outcome still on its way to the main
// thread) changes nothing: the newer choice is what shows, and the screen stays.
TEST_F(ZRVideoFilterViewControllerTest, AnEarlierChoicesLoadEndingLateLeavesTheLatestChoice) {
    const CapableDevice lesser(false);
    openAfterCamera(source);
    tapEffect(1);
    tapKind(ZRVideoFilterViewController::kTypeWord);
    const int builds = screen->chain()->buildCount();
    tapEffect(2); // two kinds: a render
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return screen->chain()->buildCount() > builds; }, 1, realLimit()));
    const std::uint64_t earlier = screen->chain()->runNumber();
    // The words taken off again: one kind, previewed live.
    tapEffect(0);
    // The earlier render's outcome arrives only now, its movie written.
    ASSERT_TRUE(writeMovie(screen->chain()->mixingPath(), 10));
    screen->chain()->runRenderDidFinish(earlier, true);
    ASSERT_TRUE(fx.driver.loop().runMainUntil(
        [&] { return screen->chain()->shownRunNumber() == screen->chain()->runNumber(); }, 5, realLimit()));
    fx.settle(1);
    EXPECT_EQ(road->topViewController(), screen.get());
    EXPECT_EQ(screen->chain()->previewMode(), ZREffectRun::kLive);
    EXPECT_EQ(screen->chain()->choice().word, 0);
    EXPECT_FALSE(pf::FileUtil::exists(screen->mixedMoviePath()));
    EXPECT_FALSE(screen->playerView()->isHidden());
    EXPECT_TRUE(screen->playButton()->isHidden());
    EXPECT_FALSE(screen->loadingIndicatorView());
}

// An effect whose file is there but does not open ends in a toast naming it, previewed live or through a render;
// the rest of the choice still shows.
TEST_F(ZRVideoFilterViewControllerTest, AnEffectThatDoesNotOpenSaysSo) {
    struct Case {
        const char* name;
        bool withLight; // a second kind: a render on this device
    };
    const Case cases[] = {{"live", false}, {"rendered", true}};
    const CapableDevice lesser(false);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(bundleFolder + "/mv/mask/2.mp4", "no movie at all"));
    const std::string name = ZRVideoFilterViewController::effectTitles(ZRVideoFilterViewController::kTypeMask)[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeMovie(source, 30));
        openAfterCamera(source);
        if (c.withLight) tapEffect(1);
        tapKind(ZRVideoFilterViewController::kTypeMask);
        fx.settle(1);
        KXToastView::resetSharedInstance();
        tapEffect(2);
        ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return KXToastView::sharedInstance()->titleText().has_value(); },
                                                  5, realLimit()));
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(), "The effect " + name + " could not be shown.");
        EXPECT_EQ(screen->selectedEffect(ZRVideoFilterViewController::kTypeMask), 2u);
        EXPECT_FALSE(screen->playerView()->isHidden());
        closeRoad();
    }
}

// A choice whose preview shows nothing (the recording no longer reads once the screen is open, so the run never
// has a frame) brings the loading mark up while it is slow and ends in a message, the mark gone and the play button
// back over the picture: never nothing without a mark.
TEST_F(ZRVideoFilterViewControllerTest, AChoiceThatShowsNothingEndsInAMessage) {
    openAfterCamera(source);
    auto& loop = fx.driver.loop();
    ASSERT_TRUE(loop.runMainUntil([&] { return screen->chain()->shownRunNumber() == screen->chain()->runNumber(); },
                                  5, realLimit()));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(source, "no movie any more"));
    KXToastView::resetSharedInstance();
    tapEffect(1);
    ASSERT_TRUE(loop.runMainUntil([&] { return screen->loadingIndicatorView() != nullptr; }, 1, realLimit()));
    EXPECT_FALSE(KXToastView::sharedInstance()->titleText().has_value());
    EXPECT_FALSE(screen->blockView()); // a mark, not a cover: the kinds stay touchable
    ASSERT_TRUE(loop.runMainUntil([&] { return KXToastView::sharedInstance()->titleText().has_value(); },
                                  ZREffectChain::kFirstFrameTimeout + 1, realLimit()));
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), "The preview could not be made. Touch play to try again.");
    EXPECT_FALSE(screen->loadingIndicatorView());
    EXPECT_FALSE(screen->playButton()->isHidden());
    EXPECT_TRUE(screen->playerView()->isHidden());
    EXPECT_NE(screen->chain()->shownRunNumber(), screen->chain()->runNumber());
}

// An effect whose media the app lacks is not taken: a toast names it, and the strip, the kind's mark, the chain and
// the finished render stay with the effect in use. Each kind's last effect is the missing one.
TEST_F(ZRVideoFilterViewControllerTest, AnEffectWithoutItsMediaSaysSoAndKeepsTheOneInUse) {
    const char* folders[] = {"light", "mask", "word", "filter"};
    for (int kind = 0; kind < ZRVideoFilterViewController::kNumberOfTypes; ++kind) {
        const unsigned last = unsigned(ZRVideoFilterViewController::effectTitles(kind).size() - 1);
        ASSERT_TRUE(pf::FileUtil::remove(bundleFolder + "/mv/" + folders[kind] + "/" + std::to_string(last) +
                                         (kind == ZRVideoFilterViewController::kTypeFilter ? ".png" : ".mp4")));
    }
    openAfterCamera(source);
    for (int kind = 0; kind < ZRVideoFilterViewController::kNumberOfTypes; ++kind) {
        SCOPED_TRACE(folders[kind]);
        const auto titles = ZRVideoFilterViewController::effectTitles(kind);
        const unsigned last = unsigned(titles.size() - 1);
        tapKind(unsigned(kind));
        tapEffect(1);
        fx.settle(1);
        const int builds = screen->chain()->buildCount();
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(screen->mixedMoviePath(), "a render"));
        KXToastView::resetSharedInstance();
        auto* strip = screen->effectPickerView();
        const pf::CGFloat end = pf::CGRectGetMaxX(strip->selectionRect(last)) + ZREffectPickerView::kLeadingMargin;
        strip->setContentOffset(pf::CGPointMake(std::max<pf::CGFloat>(0, end - strip->bounds().size.width), 0));
        tapEffect(last);
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(),
                  "The effect " + titles[last] + " could not be found in the app.");
        EXPECT_NE(fx.driver.describe().find(titles[last] + " could not be found"), std::string::npos);
        EXPECT_EQ(screen->selectedEffect(kind), 1u);
        EXPECT_EQ(strip->selectedIndex(), 1u);
        EXPECT_TRUE(screen->typePickerView()->isChecked(unsigned(kind)));
        EXPECT_TRUE(pf::FileUtil::exists(screen->mixedMoviePath()));
        fx.driver.screenshot(std::string("missing-") + folders[kind]);
        fx.settle(1);
        EXPECT_EQ(screen->chain()->buildCount(), builds);
    }
    const ZREffectChoice choice = screen->chain()->choice();
    EXPECT_EQ(choice.light + choice.mask + choice.word + choice.filter, 4);
}

} // namespace

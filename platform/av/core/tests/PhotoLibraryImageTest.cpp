/*
 * Saves small pictures to the photo library and checks what is stored, how it is shown and what a
 * refused save leaves behind. The saves and lookups answer on the main run loop, so each test
 * drains it before looking at a result. An observer counts change notifications for the whole
 * test, which lets the tests tell a stored picture from a refused one. The two-coloured test
 * picture makes a turn visible: its unequal sides and its halves show which way it went.
 */
#include <gtest/gtest.h>

#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

namespace pf {
namespace {

// Alpha is in the top byte, then red, green and blue.
constexpr uint32_t kRed = 0xffff0000, kBlue = 0xff0000ff;

// 4 x 2 pixels: the left half red, the right half blue.
CGImageRef halves() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint32_t p = x < 2 ? kRed : kBlue;
            // The lowest byte goes first, so a pixel is stored as blue, green, red, alpha: red
            // 0xffff0000 becomes 00 00 ff ff.
            pixels.insert(pixels.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
        }
    }
    return CGImage::adopt(4, 2, std::move(pixels), false);
}

class PhotoLibraryImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture = std::make_unique<PhotoLibraryFixture>(home.file("Photos"));
        // The block uses this object, so TearDown has to remove the observer before the test
        // object goes.
        token = NotificationCenter::defaultCenter().addObserverForName(ALAssetsLibraryChangedNotification, nullptr,
                                                                       nullptr, [this](const auto&) { ++changes; });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token);
        // The authorization status is static and outlives the library object. It is put back here
        // so that a test that stops early while access is denied doesn't affect the next one.
        ALAssetsLibrary::setAuthorizationStatus(ALAuthorizationStatusAuthorized);
    }
    std::shared_ptr<ALAssetsGroup> savedPhotos() {
        std::shared_ptr<ALAssetsGroup> saved;
        library->enumerateGroupsWithTypes(
            ALAssetsGroupSavedPhotos,
            [&](const std::shared_ptr<ALAssetsGroup>& g, bool*) {
                // The enumeration ends with a null group, which must not overwrite the one found.
                if (g) {
                    saved = g;
                }
            },
            nullptr);
        driver.drainMain();
        return saved;
    }

    TempHome home;
    RunLoopDriver driver;
    std::unique_ptr<PhotoLibraryFixture> fixture;
    std::shared_ptr<ALAssetsLibrary> library = ALAssetsLibrary::create();
    ObserverToken token;
    int changes = 0;
};

// A picture saved from another thread is answered on main, keeps its bitmap and orientation, and shows upright.
TEST_F(PhotoLibraryImageTest, SavedImageKeepsBitmapAndOrientation) {
    std::shared_ptr<URL> saved;
    auto worker = Thread::create([&] {
        library->writeImageToSavedPhotosAlbum(halves(), ALAssetOrientationRight,
                                              [&](const std::shared_ptr<URL>& url, const std::shared_ptr<Error>& e) {
                                                  EXPECT_TRUE(Thread::isMainThread());
                                                  EXPECT_FALSE(e);
                                                  saved = url;
                                              });
    });
    worker->start();
    worker->join();
    // The worker has finished, yet nothing has been answered: the completion waits for the main
    // run loop. This also makes the captured references sound, since the block runs during the
    // drain below while they are still in scope.
    EXPECT_FALSE(saved);
    driver.drainMain();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->scheme(), "assets-library");
    // One save gives one notification.
    EXPECT_EQ(changes, 1);

    std::shared_ptr<ALAsset> asset;
    library->assetForURL(
        saved, [&](const std::shared_ptr<ALAsset>& a) { asset = a; }, nullptr);
    driver.drainMain();
    ASSERT_TRUE(asset);
    EXPECT_EQ(std::dynamic_pointer_cast<String>(asset->valueForProperty(ALAssetPropertyType))->utf8(),
              ALAssetTypePhoto);
    auto representation = asset->defaultRepresentation();
    EXPECT_EQ(representation->orientation(), ALAssetOrientationRight);
    auto bitmap = representation->fullResolutionImage();
    ASSERT_TRUE(bitmap);
    // The stored bitmap is still 4 x 2: the orientation is kept beside the pixels, not applied to
    // them.
    ASSERT_EQ(bitmap->width(), 4);
    ASSERT_EQ(bitmap->height(), 2);
    EXPECT_EQ(bitmap->pixel(0, 1), kRed);
    EXPECT_EQ(bitmap->pixel(3, 0), kBlue);

    // Turned a quarter clockwise, the picture stands 2 x 4 with the red half on top.
    auto upright = asset->aspectRatioThumbnail();
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 2);
    EXPECT_EQ(upright->height(), 4);
    // A clockwise quarter turn takes the bottom left corner to the top left, so this is the
    // bitmap's pixel (0, 1), and (1, 3) below is its pixel (3, 0), the two checked above.
    EXPECT_EQ(upright->pixel(0, 0), kRed);
    EXPECT_EQ(upright->pixel(1, 3), kBlue);
    auto group = savedPhotos();
    ASSERT_TRUE(group);
    // The filter decides what numberOfAssets counts: the one picture is there for photos and gone
    // for videos.
    group->setAssetsFilter(ALAssetsFilter::allPhotos());
    EXPECT_EQ(group->numberOfAssets(), 1);
    auto poster = group->posterImage();
    ASSERT_TRUE(poster);
    // The poster is a square of fixed size, even though the picture is twice as wide as high.
    EXPECT_EQ(poster->width(), ALAsset::kThumbnailSize);
    EXPECT_EQ(poster->height(), ALAsset::kThumbnailSize);
    group->setAssetsFilter(ALAssetsFilter::allVideos());
    EXPECT_EQ(group->numberOfAssets(), 0);
}

TEST_F(PhotoLibraryImageTest, RefusedImagesLeaveNothing) {
    struct Case {
        const char* name;
        bool image;
        // Kept as an int so that the table can hold 8, one past the last orientation, which runs
        // from 0 to 7.
        int orientation;
        bool denied;
        long code;
    };
    const Case cases[] = {
        {"no image", false, ALAssetOrientationUp, false, ALAssetsLibraryWriteInvalidDataError},
        {"unknown orientation", true, 8, false, ALAssetsLibraryWriteInvalidDataError},
        {"access denied", true, ALAssetOrientationUp, true, ALAssetsLibraryAccessUserDeniedError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in each round, because the status would otherwise carry over from the round before.
        ALAssetsLibrary::setAuthorizationStatus(c.denied ? ALAuthorizationStatusDenied
                                                         : ALAuthorizationStatusAuthorized);
        std::shared_ptr<Error> error;
        // Tells a block that ran without an error from one that never ran.
        bool answered = false;
        library->writeImageToSavedPhotosAlbum(c.image ? halves() : nullptr,
                                              static_cast<ALAssetOrientation>(c.orientation),
                                              [&](const std::shared_ptr<URL>& url, const std::shared_ptr<Error>& e) {
                                                  EXPECT_TRUE(Thread::isMainThread());
                                                  EXPECT_FALSE(url);
                                                  error = e;
                                                  answered = true;
                                              });
        driver.drainMain();
        ASSERT_TRUE(answered);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
    }
    // The last case leaves access denied, and a denied library would also refuse the enumeration
    // in savedPhotos below.
    ALAssetsLibrary::setAuthorizationStatus(ALAuthorizationStatusAuthorized);
    EXPECT_EQ(changes, 0);
    // A refused save must not even create the folder for the assets.
    EXPECT_FALSE(FileUtil::exists(home.file("Photos/assets")));
    auto group = savedPhotos();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->numberOfAssets(), 0);
}

} // namespace
} // namespace pf

/*
 * Runs the photo library against a folder in the temporary home: saving clips, making albums,
 * listing groups and assets, and starting from a damaged index. Most answers come through blocks
 * queued on the main run loop, so a test makes a call, drains the loop by hand and only then looks
 * at the result. Each change notice raises a counter that the tests compare before and after a
 * step.
 */
#include <gtest/gtest.h>

#include "MediaTestSupport.h"
#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"

namespace pf::testing_media {
namespace {

// Builds on the media fixture: the backend is registered first, then the library folder is set up,
// then the observer is added. Tests that need their own SetUp steps have to keep that order.
class PhotoLibraryTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        fixture = std::make_unique<PhotoLibraryFixture>(home.file("Photos"));
        token = NotificationCenter::defaultCenter().addObserverForName(ALAssetsLibraryChangedNotification, nullptr,
                                                                       nullptr, [this](const auto&) {
                                                                           EXPECT_TRUE(Thread::isMainThread());
                                                                           ++changes;
                                                                       });
    }
    void TearDown() override {
        // The observer's block captures this fixture, so it is removed before anything it could
        // touch is torn down; the rest goes in the reverse order of SetUp.
        NotificationCenter::defaultCenter().removeObserver(token);
        fixture.reset();
        MediaTest::TearDown();
    }
    std::string clip(const std::string& name, int frames) {
        MediaFixtures::Clip c;
        c.frames = frames;
        // An ASSERT would return without a value, which a function returning a string cannot do,
        // so a failed write is noted here and the path is returned all the same.
        EXPECT_TRUE(MediaFixtures::writeCameraClip(file(name), c));
        return file(name);
    }
    // Album names as the main run loop hears them; the enumeration must end with a nil group.
    std::vector<std::string> albumNames(ALAssetsLibrary& library, ALAssetsGroupType types) {
        std::vector<std::string> names;
        bool ended = false;
        library.enumerateGroupsWithTypes(
            types,
            [&](const std::shared_ptr<ALAssetsGroup>& group, bool*) {
                EXPECT_TRUE(Thread::isMainThread());
                // Catches a group, or a second nil, that arrives after the enumeration has ended.
                EXPECT_FALSE(ended);
                if (!group) {
                    ended = true;
                    return;
                }
                names.push_back(
                    std::dynamic_pointer_cast<String>(group->valueForProperty(ALAssetsGroupPropertyName))->utf8());
            },
            nullptr);
        // The blocks above capture locals of this function by reference, so the loop has to be
        // drained before it returns.
        EXPECT_TRUE(names.empty()); // nothing before the main run loop runs
        driver.drainMain();
        EXPECT_TRUE(ended);
        return names;
    }

    RunLoopDriver driver;
    std::unique_ptr<PhotoLibraryFixture> fixture;
    ObserverToken token;
    int changes = 0;
};

TEST_F(PhotoLibraryTest, AlbumCreatedOnceSavesFromAnotherThreadAnsweredOnMain) {
    auto library = ALAssetsLibrary::create();
    EXPECT_EQ(albumNames(*library, ALAssetsGroupAll), std::vector<std::string>{"Saved Photos"});

    // A save from another thread is answered on the main run loop.
    std::shared_ptr<URL> saved;
    std::string movie = clip("a.mp4", 3);
    auto worker = Thread::create([&] {
        library->writeVideoAtPathToSavedPhotosAlbum(
            URL::create("file://" + movie), [&](const std::shared_ptr<URL>& url, const std::shared_ptr<Error>& e) {
                EXPECT_TRUE(Thread::isMainThread());
                EXPECT_FALSE(e);
                saved = url;
            });
    });
    worker->start();
    // The worker has finished before the main loop runs, so an empty result on the next line shows
    // that the answer was queued for the main thread and not given on the worker.
    worker->join();
    EXPECT_FALSE(saved);
    driver.drainMain();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->scheme(), "assets-library");
    EXPECT_GE(changes, 1);

    // The album is made once; the same name again gives a nil group.
    std::shared_ptr<ALAssetsGroup> album;
    int answers = 0;
    for (int i = 0; i < 2; ++i) {
        library->addAssetsGroupAlbumWithName(
            "Kemmo",
            [&](const std::shared_ptr<ALAssetsGroup>& g) {
                ++answers;
                // The block reads i by reference, which works because the loop is drained inside
                // each pass: the first answer sees 0, the second sees 1.
                if (i == 0) {
                    album = g;
                } else {
                    EXPECT_EQ(g, nullptr);
                }
            },
            nullptr);
        driver.drainMain();
    }
    EXPECT_EQ(answers, 2);
    ASSERT_TRUE(album);
    EXPECT_TRUE(album->isEditable());
    std::shared_ptr<ALAsset> asset;
    library->assetForURL(
        saved, [&](const std::shared_ptr<ALAsset>& a) { asset = a; }, nullptr);
    driver.drainMain();
    ASSERT_TRUE(asset);
    // Earlier steps have already raised the counter, so only a rise from here on counts as the
    // notice for the added asset.
    int before = changes;
    EXPECT_TRUE(album->addAsset(asset));
    driver.drainMain();
    EXPECT_GT(changes, before);

    // A second save adds to the same album.
    library->writeVideoAtPathToSavedPhotosAlbum(
        URL::create("file://" + clip("b.mp4", 3)),
        [&](const std::shared_ptr<URL>& url, const std::shared_ptr<Error>&) { saved = url; });
    // Has to run before the lookup below: until the save is answered, saved still holds the first
    // clip's URL.
    driver.drainMain();
    library->assetForURL(
        saved, [&](const std::shared_ptr<ALAsset>& a) { asset = a; }, nullptr);
    driver.drainMain();
    // By now asset is the second clip's, so the album grows to two and does not get the first one
    // again.
    EXPECT_TRUE(album->addAsset(asset));
    EXPECT_EQ(album->numberOfAssets(), 2);
    // Asking for albums alone leaves out Saved Photos, which the listing of all groups gave at the
    // start.
    EXPECT_EQ(albumNames(*library, ALAssetsGroupAlbum), std::vector<std::string>{"Kemmo"});

    // Asset enumeration is synchronous and ends with a nil asset at NSNotFound.
    std::vector<long> indexes;
    album->setAssetsFilter(ALAssetsFilter::allVideos());
    album->enumerateAssetsUsingBlock([&](const std::shared_ptr<ALAsset>& a, long index, bool*) {
        // -1 stands for the closing nil asset, so two clips give 0, 1, -1 and the order of the
        // calls is checked along with their number. The block is done when the call returns, so no
        // drain is needed before the comparison.
        indexes.push_back(a ? index : -1);
        if (a) {
            // Each clip has 3 frames at 30 a second, which is 0.1 s.
            EXPECT_NEAR(std::dynamic_pointer_cast<Number>(a->valueForProperty(ALAssetPropertyDuration))->doubleValue(),
                        0.1, 0.001);
        }
    });
    EXPECT_EQ(indexes, (std::vector<long>{0, 1, -1}));
    // Thumbnails and the album's poster come from the first frame.
    auto thumbnail = asset->thumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), ALAsset::kThumbnailSize);
    EXPECT_EQ(thumbnail->height(), ALAsset::kThumbnailSize);
    auto poster = album->posterImage();
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->width(), ALAsset::kThumbnailSize);
    EXPECT_NEAR(static_cast<int>((poster->pixel(75, 110) >> 8) & 0xff), 96, 12); // the grey background
    // Library URLs open as assets.
    auto opened = AVURLAsset::URLAssetWithURL(saved);
    // One video and one audio track, as in the clip that was saved.
    EXPECT_EQ(opened->tracks().size(), 2u);
}

TEST_F(PhotoLibraryTest, CorruptIndexReadsAsEmptyAndIncompatibleFilesAreRefused) {
    ASSERT_TRUE(FileUtil::createDirectories(home.file("Photos")));
    // The JSON breaks off inside an array, so it cannot be parsed. It is written before the
    // library is created, so that the library meets it on its first read.
    ASSERT_TRUE(FileUtil::writeFileAtomically(home.file("Photos/library.json"), "{\"albums\": [1, 2"));
    auto library = ALAssetsLibrary::create();
    EXPECT_EQ(albumNames(*library, ALAssetsGroupAll), std::vector<std::string>{"Saved Photos"});
    ASSERT_TRUE(FileUtil::writeFileAtomically(file("text.mp4"), "not a movie"));
    // The file has a movie's extension but plain text inside, so the answer has to come from the
    // content and not from the name.
    EXPECT_FALSE(library->videoAtPathIsCompatibleWithSavedPhotosAlbum(URL::create("file://" + file("text.mp4"))));
    std::shared_ptr<Error> error;
    library->writeVideoAtPathToSavedPhotosAlbum(
        URL::create("file://" + file("text.mp4")),
        [&](const std::shared_ptr<URL>&, const std::shared_ptr<Error>& e) { error = e; });
    driver.drainMain();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -3302);
    // The first write keeps the corrupt index aside.
    library->addAssetsGroupAlbumWithName("New", nullptr, nullptr);
    driver.drainMain();
    EXPECT_TRUE(FileUtil::exists(home.file("Photos/library.json.corrupt")));
    // The new album comes after Saved Photos, and the damaged index no longer has a say in the
    // list.
    EXPECT_EQ(albumNames(*library, ALAssetsGroupAll), (std::vector<std::string>{"Saved Photos", "New"}));
}

} // namespace
} // namespace pf::testing_media

#include <gtest/gtest.h>

#include "media/capture/ALAssetsLibrary+CustomPhotoAlbum.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "media/capture/ALGroupItem.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <map>

namespace {

using Call = pf::ALAssetsLibrary::Call;
namespace Album = ALAssetsLibrary_CustomPhotoAlbum;

// What the delegates heard, in order, each line "<delegate> <event>".
struct Log {
    std::vector<std::string> lines;
};

struct Listener : ALAssetsLibraryManagerDelegate {
    Listener(std::string name, std::shared_ptr<Log> log) : name(std::move(name)), log(std::move(log)) {}
    void assetsLibraryManagerDidUpdatePosterImage(const std::shared_ptr<ALAssetsLibraryManager>&) override {
        EXPECT_TRUE(pf::Thread::isMainThread());
        log->lines.push_back(name + " poster");
    }
    void assetsLibraryManagerDidUpdateItems(const std::shared_ptr<ALAssetsLibraryManager>&) override {
        EXPECT_TRUE(pf::Thread::isMainThread());
        log->lines.push_back(name + " items");
    }
    std::string name;
    std::shared_ptr<Log> log;
};

// The grey of a poster's background (the camera clip's frames are grey around their frame code).
int posterGrey(const pf::UIImageRef& poster) {
    if (!poster || !poster->CGImage()) return -1;
    return static_cast<int>((poster->CGImage()->pixel(75, 110) >> 8) & 0xff);
}

std::string nameOf(const std::shared_ptr<pf::ALAssetsGroup>& group) {
    return pf::as<pf::String>(group->valueForProperty(pf::ALAssetsGroupPropertyName))->utf8();
}

class PhotoLibraryHelperTest : public ::testing::Test {
protected:
    void SetUp() override { pf::registerFFmpegBackend(); }
    void TearDown() override {
        ALAssetsLibraryManager::resetSharedManager();
        driver.drainMain();
        pf::MediaBackend::setShared(nullptr);
    }

    // A short camera clip of the grey (written once per grey); its duration in the library is what the test says.
    std::string clip(int grey) {
        std::string path = home.tmp() + "/clip" + std::to_string(grey) + ".mp4";
        if (!clips.count(grey)) {
            pf::MediaFixtures::Clip c;
            c.frames = 3;
            c.grey = static_cast<uint8_t>(grey);
            EXPECT_TRUE(pf::MediaFixtures::writeCameraClip(path, c));
            clips[grey] = path;
        }
        return path;
    }
    std::shared_ptr<Listener> listen(ALAssetsLibraryManager& manager, const std::string& name) {
        auto listener = std::make_shared<Listener>(name, log);
        manager.attachDelegate(listener);
        return listener;
    }
    // The groups of the types, as the library lists them.
    std::map<std::string, std::shared_ptr<pf::ALAssetsGroup>>
    groups(pf::ALAssetsGroupType types = pf::ALAssetsGroupAll) {
        std::map<std::string, std::shared_ptr<pf::ALAssetsGroup>> found;
        library->enumerateGroupsWithTypes(
            types,
            [&](const std::shared_ptr<pf::ALAssetsGroup>& g, bool*) {
                if (g) found[nameOf(g)] = g;
            },
            nullptr);
        driver.drainMain();
        return found;
    }
    long assetsIn(const std::string& album) {
        auto all = groups();
        return all.count(album) ? all[album]->numberOfAssets() : -1;
    }
    std::vector<std::string> itemNames(const ALAssetsLibraryManager& manager) {
        std::vector<std::string> names;
        for (const auto& item : manager.groupItems())
            names.push_back(item->name());
        return names;
    }
    // Saves the movie into the album; the errors its completion was given, one per call.
    std::vector<long> saveVideo(const std::string& path, const std::string& albumName) {
        std::vector<long> codes;
        Album::saveVideoAtPath(library, path, albumName, [&](const std::shared_ptr<pf::Error>& error) {
            EXPECT_TRUE(pf::Thread::isMainThread());
            codes.push_back(error ? error->code() : 0);
        });
        driver.drainMain();
        return codes;
    }

    pf::TempHome home;
    pf::RunLoopDriver driver;
    pf::PhotoLibraryFixture fixture{home.file("Photos")};
    std::shared_ptr<pf::ALAssetsLibrary> library = pf::ALAssetsLibrary::create();
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::map<int, std::string> clips;
};

// A scan lists the albums holding videos (not those with only pictures or nothing), takes the last one's poster
// and tells the poster, then the items.
TEST_F(PhotoLibraryHelperTest, ScanListsAlbumsWithVideosAndTakesTheLastPoster) {
    std::string trips = fixture.addAlbum("Trips");
    fixture.addVideo(clip(60), 4, "Trips");
    fixture.addAlbum("Empty");
    std::vector<long> pictureSaved;
    Album::saveImage(library,
                     pf::UIImage::imageWithCGImage(pf::CGImage::adopt(2, 2, std::vector<uint8_t>(16, 0xff), false)),
                     "Stills", [&](const std::shared_ptr<pf::Error>& e) { pictureSaved.push_back(e ? e->code() : 0); });
    driver.drainMain();
    EXPECT_EQ(pictureSaved, std::vector<long>{0});
    EXPECT_EQ(assetsIn("Stills"), 1);
    fixture.addVideo(clip(60), 5, "Pets");
    fixture.addVideo(clip(160), 6, "Pets");

    auto manager = ALAssetsLibraryManager::sharedManager();
    EXPECT_EQ(ALAssetsLibraryManager::sharedManager(), manager);
    auto listener = listen(*manager, "a");
    manager->startUpdating();
    EXPECT_TRUE(log->lines.empty()); // the scan ends on the main run loop
    EXPECT_FALSE(manager->isUpdating());
    driver.drainMain();

    EXPECT_EQ(itemNames(*manager), (std::vector<std::string>{"Saved Photos", "Trips", "Pets"}));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"a poster", "a items"}));
    EXPECT_NEAR(posterGrey(manager->posterImage()), 160, 12);
    EXPECT_EQ(manager->posterImage(), manager->groupItems().back()->posterImage());
    EXPECT_EQ(manager->groupItems()[1]->persistentID(), trips);
    EXPECT_NEAR(posterGrey(manager->groupItems()[1]->posterImage()), 60, 12);
}

// An empty library: one items update and no poster; a delegate attached twice is told once, delegates in the order
// of attaching, a detached one not at all.
TEST_F(PhotoLibraryHelperTest, EmptyLibraryTellsItemsOnceToEachDelegateInAttachOrder) {
    auto manager = ALAssetsLibraryManager::sharedManager();
    auto first = listen(*manager, "first");
    auto second = listen(*manager, "second");
    auto gone = listen(*manager, "gone");
    manager->attachDelegate(first);
    manager->detachDelegate(gone);
    auto third = listen(*manager, "third");
    manager->startUpdating();
    driver.drainMain();
    EXPECT_TRUE(manager->groupItems().empty());
    EXPECT_FALSE(manager->posterImage());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"first items", "second items", "third items"}));
}

// A scan that fails (the library denied, or its enumeration failing) keeps the list and poster and tells nobody.
TEST_F(PhotoLibraryHelperTest, FailedScanChangesNothing) {
    fixture.addVideo(clip(60), 4, "Trips");
    auto manager = ALAssetsLibraryManager::sharedManager();
    manager->startUpdating();
    driver.drainMain();
    ASSERT_EQ(itemNames(*manager), (std::vector<std::string>{"Saved Photos", "Trips"}));
    auto poster = manager->posterImage();
    ASSERT_TRUE(poster);
    auto listener = listen(*manager, "a");
    fixture.addVideo(clip(160), 5, "Pets");

    for (bool denied : {true, false}) {
        SCOPED_TRACE(denied ? "denied" : "enumeration failing");
        if (denied)
            fixture.setDenied(true);
        else
            fixture.setFailing(Call::GroupEnumeration, true);
        manager->startUpdating();
        driver.drainMain();
        EXPECT_EQ(itemNames(*manager), (std::vector<std::string>{"Saved Photos", "Trips"}));
        EXPECT_EQ(manager->posterImage(), poster);
        EXPECT_TRUE(log->lines.empty());
        fixture.setDenied(false);
        fixture.setFailing(Call::GroupEnumeration, false);
    }
}

// Every library change starts a scan (overlapping scans each replace the list); the manager going stops that.
TEST_F(PhotoLibraryHelperTest, LibraryChangeStartsAScan) {
    auto manager = ALAssetsLibraryManager::sharedManager();
    auto listener = listen(*manager, "a");
    fixture.addVideo(clip(60), 4, "Trips");
    pf::ALAssetsLibrary::postLibraryChanged();
    pf::ALAssetsLibrary::postLibraryChanged();
    driver.drainMain();
    EXPECT_EQ(itemNames(*manager), (std::vector<std::string>{"Saved Photos", "Trips"}));
    EXPECT_EQ(log->lines, (std::vector<std::string>{"a poster", "a items", "a poster", "a items"}));

    // A save changes the library too.
    log->lines.clear();
    EXPECT_EQ(saveVideo(clip(160), "Pets"), std::vector<long>{0});
    driver.drainMain();
    EXPECT_EQ(itemNames(*manager), (std::vector<std::string>{"Saved Photos", "Trips", "Pets"}));
    EXPECT_NEAR(posterGrey(manager->posterImage()), 160, 12);
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back(), "a items");

    std::weak_ptr<ALAssetsLibraryManager> weak = manager;
    manager.reset();
    ALAssetsLibraryManager::resetSharedManager();
    EXPECT_TRUE(weak.expired());
    log->lines.clear();
    pf::ALAssetsLibrary::postLibraryChanged();
    driver.drainMain();
    EXPECT_TRUE(log->lines.empty());
    EXPECT_NE(ALAssetsLibraryManager::sharedManager(), nullptr);
}

// An album lists its videos of 3 to 180 seconds, both ends included; the list is built once, synchronously.
TEST_F(PhotoLibraryHelperTest, GroupItemListsVideosOfThreeToHundredEightySecondsOnce) {
    for (double seconds : {2.99, 3.0, 90.0, 180.0, 180.01})
        fixture.addVideo(clip(60), seconds, "Trips");
    fixture.addVideo(clip(60), 1.0, "Short");
    fixture.addVideo(clip(60), 2.5, "Short");
    auto albums = groups(pf::ALAssetsGroupAlbum);
    ASSERT_EQ(albums.size(), 2u);

    auto item = ALGroupItem::initWithAssetsGroup(albums["Trips"]);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "Trips");
    const auto& videos = item->assetItems();
    std::vector<double> durations;
    for (const auto& asset : videos)
        durations.push_back(pf::as<pf::Number>(asset->valueForProperty(pf::ALAssetPropertyDuration))->doubleValue());
    EXPECT_EQ(durations, (std::vector<double>{3.0, 90.0, 180.0}));
    // Videos added afterwards are not listed by this item: the same list comes back.
    fixture.addVideo(clip(60), 10, "Trips");
    EXPECT_EQ(&item->assetItems(), &videos);
    EXPECT_EQ(item->assetItems().size(), 3u);

    EXPECT_TRUE(ALGroupItem::initWithAssetsGroup(albums["Short"])->assetItems().empty());
    EXPECT_EQ(ALGroupItem::initWithAssetsGroup(nullptr), nullptr);
}

// The movie goes into the album named after the app, made once; a second save adds to it.
TEST_F(PhotoLibraryHelperTest, SavedMovieFiledInTheAlbumNamedAfterTheApp) {
    pf::InfoKey appName("CFBundleName", "Zozirov Clips");
    std::string album = pf::Bundle::main()->localizedInfoDictionary()->textForKey("CFBundleName");
    ASSERT_EQ(album, "Zozirov Clips");
    EXPECT_EQ(saveVideo(clip(60), album), std::vector<long>{0});
    EXPECT_EQ(saveVideo(clip(160), album), std::vector<long>{0});
    auto albums = groups(pf::ALAssetsGroupAlbum);
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums.begin()->first, "Zozirov Clips");
    EXPECT_EQ(albums.begin()->second->numberOfAssets(), 2);
    EXPECT_EQ(assetsIn("Saved Photos"), 2);
}

// Filing fails with an error the caller can fall back on: the asset stays in Saved Photos only (where the camera's
// fallback saves it as well), and no album is made when its creation fails.
TEST_F(PhotoLibraryHelperTest, FailedFilingCompletesWithTheError) {
    const struct Case {
        const char* name;
        bool albumExists;
        bool knownAsset;
        std::vector<Call> failing;
        bool denied;
        long code;
        long albumAssets; // -1: no album
    } cases[] = {
        {"found album refuses an unknown asset", true, false, {}, false, pf::ALAssetsLibraryWriteFailedError, 0},
        {"new album refuses an unknown asset", false, false, {}, false, pf::ALAssetsLibraryWriteFailedError, 0},
        {"look-up fails in a found album", true, true, {Call::AssetLookup}, false, pf::ALAssetsLibraryUnknownError, 0},
        {"look-up fails in a new album", false, true, {Call::AssetLookup}, false, pf::ALAssetsLibraryUnknownError, 0},
        {"album creation fails", false, true, {Call::AlbumCreation}, false, pf::ALAssetsLibraryWriteFailedError, -1},
        {"enumeration fails", true, true, {Call::GroupEnumeration}, false, pf::ALAssetsLibraryUnknownError, 0},
        {"library denied", false, true, {}, true, pf::ALAssetsLibraryAccessUserDeniedError, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string albumName = "Album " + std::to_string(++n);
        if (c.albumExists) fixture.addAlbum(albumName);
        std::string url = c.knownAsset
                              ? fixture.addVideo(clip(60), 4)
                              : "assets-library://asset/asset.mp4?id=0BADF00D-0000-0000-0000-000000000000&ext=mp4";
        for (Call call : c.failing)
            fixture.setFailing(call, true);
        fixture.setDenied(c.denied);
        std::vector<long> codes;
        Album::addAssetURL(library, pf::URL::create(url), albumName, [&](const std::shared_ptr<pf::Error>& error) {
            EXPECT_TRUE(pf::Thread::isMainThread());
            codes.push_back(error ? error->code() : 0);
        });
        driver.drainMain();
        for (Call call : c.failing)
            fixture.setFailing(call, false);
        fixture.setDenied(false);
        EXPECT_EQ(codes, std::vector<long>{c.code});
        EXPECT_EQ(assetsIn(albumName), c.albumAssets);
    }
    EXPECT_EQ(assetsIn("Saved Photos"), 5);
}

// An app named "Saved Photos": the album creation answers no group, nothing is filed and the completion is called
// once without an error (the movie is in Saved Photos already). A denied library fails the first write: nothing is
// saved and the completion is not called.
TEST_F(PhotoLibraryHelperTest, SaveWithoutAnAlbumOrWithoutAccess) {
    EXPECT_EQ(saveVideo(clip(60), "Saved Photos"), std::vector<long>{0});
    EXPECT_TRUE(groups(pf::ALAssetsGroupAlbum).empty());
    EXPECT_EQ(assetsIn("Saved Photos"), 1);

    fixture.setDenied(true);
    EXPECT_TRUE(saveVideo(clip(60), "Trips").empty());
    fixture.setDenied(false);
    EXPECT_EQ(assetsIn("Saved Photos"), 1);
    EXPECT_EQ(assetsIn("Trips"), -1);
}

} // namespace

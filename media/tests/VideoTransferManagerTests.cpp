/*
 * Drives a transfer manager from the outside and checks three things against one another: the
 * items it holds, the delegate calls it makes, and the queue file it writes. The fixture sets
 * canned server replies, opens a manager on a user directory and logs its callbacks. A test then
 * queues items, turns the main loop until an item reaches a state, and compares. Restarts are
 * played by dropping the manager and opening another on the same directory, so the queue file
 * carries the state across.
 */
#include "media/tests/TransferServerKit.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "media/transfer/ZRVideoTransferManagerDelegate.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"


using namespace transfertest;

namespace {

using Item = ZRVideoTransferItem;
using Manager = ZRVideoTransferManager;

// Turns each callback into a string in order of arrival, so one comparison of the whole vector
// checks kind, item and order, and also fails on an unexpected extra call such as "update".
struct ManagerLog : ZRVideoTransferManagerDelegate {
    std::vector<std::string> events;
    void transferManagerDidAddItem(const std::shared_ptr<Manager>&, const std::shared_ptr<Item>& item) override {
        events.push_back("add " + item->fileName());
    }
    void transferManagerDidRemoveItem(const std::shared_ptr<Manager>&, const std::shared_ptr<Item>& item) override {
        events.push_back("remove " + item->fileName());
    }
    void transferManagerDidFinishUploadItem(const std::shared_ptr<Manager>&,
                                            const std::shared_ptr<Item>& item) override {
        events.push_back("finish " + item->fileName());
    }
    void transferManagerDidUpdateItems(const std::shared_ptr<Manager>&) override { events.push_back("update"); }
};

class ManagerTest : public PublishTest {
protected:
    void SetUp() override {
        PublishTest::SetUp();
        pf::registerFFmpegBackend();
        // The default answer accepts a record with videoId 12. A test that needs a refusal sets
        // another reply for the same command before its item gets that far.
        app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":12})"));
    }
    // Cleanup writes the queue file and so runs while the base fixture is still up. The media
    // backend is shared by the whole process, so it is cleared last and does not leak into the
    // next test.
    void TearDown() override {
        Manager::cleanup();
        manager.reset();
        PublishTest::TearDown();
        pf::MediaBackend::setShared(nullptr);
    }
    std::string userDirectory() const { return gCachesPath + "/clients/7"; }
    std::string queueFile() const { return userDirectory() + "/ZRTransferMovies.plist"; }
    // The queue is restored inside initWithDirectory, before the delegate is set, so the log holds
    // what happens after the opening.
    std::shared_ptr<Manager> openManager() {
        auto m = Manager::initWithDirectory(userDirectory(), kUserId);
        m->setDelegate(managerLog);
        return m;
    }
    // A movie whose pictures carry their frame numbers, 540 x 720 at 30 frames a second.
    std::string portraitMovie(const std::string& name, int frames) {
        const std::string path = home.tmp() + "/" + name;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(
            pf::MediaFixtures::encodeWithTool(path, frames, 540, 720, 1000, "-c:v libx264 -pix_fmt yuv420p -c:a aac"));
        return path;
    }
    // The queue file as python3's plistlib reads it, as JSON.
    pf::Id queueAsPythonReadsIt() {
        // A second, independent reader checks the format itself, not just that the program can
        // read back its own output. json.dumps raises on raw data and dates, so an entry holding
        // either would fail here too.
        const std::string out = python3(home.tmp(), R"(import sys, json, plistlib
with open(sys.argv[1], "rb") as f:
    print(json.dumps(plistlib.load(f)))
)",
                                        {queueFile()});
        auto parsed = pf::PlatformJson::JSONObjectWithData(out);
        EXPECT_TRUE(parsed) << out;
        return parsed;
    }

    // One log serves every manager a test opens; a test that opens several clears it in between.
    std::shared_ptr<ManagerLog> managerLog = std::make_shared<ManagerLog>();
    std::shared_ptr<Manager> manager;
};

// The frame number a picture carries.
int frameNumberOf(const pf::UIImageRef& image) {
    // No picture gives -1, which matches no expected frame, so a missing cover shows as a failed
    // comparison instead of a null dereference.
    return image ? pf::frameCodeOf(*image->CGImage()) : -1;
}

TEST_F(ManagerTest, PublishingQueuesAnItemWithItsCoverThenRecordsIt) {
    manager = openManager();
    // 64 frames at 30 a second last about 2.13 s, just long enough for a picture at 2 s to exist.
    const std::string movie = portraitMovie("mixed.mp4", 64);
    ASSERT_TRUE(manager->uploadVideoAtPath(movie, "Dawn", 2, {"sinaweibo"}));
    ASSERT_EQ(manager->transferItems().size(), 1u);
    auto item = manager->transferItems()[0];
    // The main loop has not been turned by the test yet, so the add must have been reported from
    // within uploadVideoAtPath.
    EXPECT_EQ(managerLog->events, std::vector<std::string>{"add " + item->fileName()});
    EXPECT_EQ(item->state(), Item::kStateUploading);
    EXPECT_EQ(item->title(), "Dawn");
    EXPECT_EQ(item->snsTypes(), std::vector<std::string>{"sinaweibo"});
    EXPECT_EQ(item->bucketName(), "zirranpublic");
    EXPECT_FALSE(pf::FileUtil::exists(movie));
    // The cover is the picture 2 s in, at most 480 pixels a side.
    ASSERT_TRUE(item->snapshot());
    // 540 x 720 is scaled by 480 / 720 = 2/3, giving 360 x 480 with the aspect kept.
    EXPECT_EQ(item->snapshot()->size().width, 360);
    EXPECT_EQ(item->snapshot()->size().height, 480);
    // 2 s x 30 frames a second = frame 60, counted from 0. The item's own frame() stays in
    // seconds, hence the 2 below.
    EXPECT_EQ(frameNumberOf(item->snapshot()), 60);
    EXPECT_EQ(item->frame(), 2);

    ASSERT_TRUE(runUntil([&] { return item->isFinished(); }));
    // Just the last event is compared, since others may arrive while the upload runs.
    EXPECT_EQ(managerLog->events.back(), "finish " + item->fileName());
    EXPECT_EQ(pf::intValue(bodies(ZRCommand::UploadVideo).at(0)->objectForKey("frame")), 2);
    ASSERT_EQ(share->shared.size(), 1u);
    EXPECT_EQ(share->shared[0].content.url, "http://www.example/playVideo.html#aWQ9MTI");
    // Each change was written: the file now holds the published item.
    auto queue = pf::as<pf::Array>(queueAsPythonReadsIt());
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->count(), 1u);
    EXPECT_TRUE(pf::isEqual(queue->objectAtIndex(0), item->dictionary())) << queue->description();
    // The literal 5 pins the number stored on disk. Renumbering the states would change the
    // meaning of queue files already written.
    EXPECT_EQ(pf::intValue(pf::as<pf::Dictionary>(queue->objectAtIndex(0))->objectForKey("ZRState")), 5);
}

TEST_F(ManagerTest, PublishingWithoutAMovieQueuesNothing) {
    manager = openManager();
    const std::pair<const char*, std::string> cases[] = {
        {"an empty path", ""},
        {"a relative path", "mixed.mp4"},
        {"a movie that cannot be moved", home.tmp() + "/gone.mp4"},
    };
    // One manager goes through all the cases, so a refusal that left something behind would also
    // show in the cases after it.
    for (const auto& [name, path] : cases) {
        EXPECT_FALSE(manager->uploadVideoAtPath(path, "t", 0, {})) << name;
        EXPECT_TRUE(manager->transferItems().empty()) << name;
    }
    EXPECT_TRUE(managerLog->events.empty());
    // Adding an item writes the queue file, so its absence shows that no refused movie got as far
    // as being stored.
    EXPECT_FALSE(pf::FileUtil::exists(queueFile()));
}

TEST_F(ManagerTest, AMovieWithoutPicturesIsQueuedWithoutACoverAndFailsOnceUp) {
    manager = openManager();
    // 3000 letters are no movie, so no cover can be decoded, yet the call still succeeds and
    // queues the item.
    ASSERT_TRUE(manager->uploadVideoAtPath(writeFile("noise.mp4", std::string(3000, 'n')), "t"));
    auto item = manager->transferItems().at(0);
    EXPECT_FALSE(item->snapshot());
    EXPECT_TRUE(item->snapshotName().empty());
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploadFailed; }));
    // The file itself did go up; the failed state comes on top of that, and the item stays in the
    // queue.
    EXPECT_TRUE(item->videoUploaded());
    EXPECT_EQ(manager->transferItems().size(), 1u);
}

TEST_F(ManagerTest, AddingTwiceAnswersNoAndTellsNobody) {
    manager = openManager();
    auto item = Item::initPublicWithPath(writeFile("a.mp4", "a"));
    ASSERT_TRUE(manager->addItem(item));
    EXPECT_FALSE(manager->addItem(item));
    EXPECT_EQ(manager->transferItems().size(), 1u);
    EXPECT_EQ(managerLog->events, std::vector<std::string>{"add " + item->fileName()});
}

TEST_F(ManagerTest, ClosingOrCancellingRemovesTheItemAndTellsTheDelegate) {
    manager = openManager();
    auto first = Item::initPublicWithPath(writeFile("a.mp4", "a"));
    auto second = Item::initPublicWithPath(writeFile("b.mp4", "b"));
    manager->addItem(first);
    manager->addItem(second);
    // The item is closed directly, without naming the manager, and must still leave the queue just
    // as the cancelled one does.
    first->close();
    manager->cancelItem(second);
    EXPECT_TRUE(manager->transferItems().empty());
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(managerLog->events,
              (std::vector<std::string>{"add " + first->fileName(), "add " + second->fileName(),
                                        "remove " + first->fileName(), "remove " + second->fileName()}));
    auto queue = pf::as<pf::Array>(queueAsPythonReadsIt());
    ASSERT_TRUE(queue);
    // An emptied queue is written as an empty array; the file is not deleted.
    EXPECT_EQ(queue->count(), 0u);
}

// Given the queue's own entry, removing tells the delegate of that very item, and the item lives on until the
// current turn of the main loop is over.
TEST_F(ManagerTest, RemovingTheQueuesOwnEntryTellsOfItAndKeepsItForTheTurn) {
    struct Case {
        const char* name;
        std::size_t queued;
        std::size_t removed; // position in the queue
        bool cancel;         // cancelItem rather than removeItem
    };
    const Case cases[] = {
        {"removing the first of two", 2, 0, false}, {"removing the last of two", 2, 1, false},
        {"removing the only one", 1, 0, false},     {"cancelling the first of two", 2, 0, true},
        {"cancelling the last of two", 2, 1, true}, {"cancelling the only one", 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.reset();
        // Cases that start with two items leave one in the file, which the next manager could
        // restore, so each case starts without a file.
        if (pf::FileUtil::exists(queueFile())) {
            ASSERT_TRUE(pf::FileUtil::remove(queueFile()));
        }
        manager = openManager();
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.queued; ++i) {
            // The local pointer ends with each pass. Were it kept, the test itself would hold the
            // item and the expiry check at the end could not pass.
            auto item = Item::initPublicWithPath(writeFile("m" + std::to_string(i) + ".mp4", "m"));
            ASSERT_TRUE(item);
            names.push_back(item->fileName());
            manager->addItem(item);
        }
        std::weak_ptr<Item> removed = manager->transferItems()[c.removed];
        managerLog->events.clear();
        // The argument is the queue's own element, not a copy held here. An erase that came before
        // the last use of it would shift the neighbour into its place, and removing the first of
        // two would then report the second.
        if (c.cancel)
            manager->cancelItem(manager->transferItems()[c.removed]);
        else
            manager->removeItem(manager->transferItems()[c.removed]);

        // Checked before the name is erased from the list below, since the index refers to the
        // full list.
        EXPECT_EQ(managerLog->events, std::vector<std::string>{"remove " + names[c.removed]});
        std::vector<std::string> left;
        for (const auto& item : manager->transferItems())
            left.push_back(item->fileName());
        names.erase(names.begin() + std::ptrdiff_t(c.removed));
        EXPECT_EQ(left, names);
        EXPECT_FALSE(removed.expired()) << "let go within the turn";
        // Ends the turn: whatever kept the item alive until now must let go of it here.
        driver.drainMain();
        EXPECT_TRUE(removed.expired()) << "kept past the turn";
    }
}

TEST_F(ManagerTest, ASecondCreateKeepsTheFirstAndCleanupSavesAndLetsGo) {
    Manager::createSharedManagerWithDirectory(userDirectory(), kUserId);
    auto first = Manager::sharedManager();
    ASSERT_TRUE(first);
    // Another directory and user id, so a replaced manager would show in both the pointer and
    // userId().
    Manager::createSharedManagerWithDirectory(gCachesPath + "/clients/8", 8);
    EXPECT_EQ(Manager::sharedManager(), first);
    EXPECT_EQ(first->userId(), kUserId);
    first->addItem(Item::initPublicWithPath(writeFile("a.mp4", "a")));
    // Adding already wrote the file. With it removed, its presence at the end can come from
    // cleanup alone.
    ASSERT_TRUE(pf::FileUtil::remove(queueFile()));
    // Gives up the test's own reference before cleanup, so that it does not keep the manager
    // alive.
    first.reset();
    Manager::cleanup();
    EXPECT_FALSE(Manager::sharedManager());
    EXPECT_TRUE(pf::FileUtil::exists(queueFile()));
}

TEST_F(ManagerTest, EnteringTheBackgroundWritesTheQueue) {
    manager = openManager();
    manager->addItem(Item::initPublicWithPath(writeFile("a.mp4", "a")));
    ASSERT_TRUE(pf::FileUtil::remove(queueFile()));
    // The file is read straight after this without turning the loop, so the write must happen
    // while the notification is being delivered.
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationDidEnterBackgroundNotification);
    auto queue = pf::as<pf::Array>(queueAsPythonReadsIt());
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->count(), 1u);
}

TEST_F(ManagerTest, TheRestoreKeepsWhatIsNotPublishedAndCanStillGoUp) {
    app.setReply(ZRCommand::MovieState, serverReply(0, ""));
    manager = openManager();
    auto queued = [&](const std::string& name) {
        auto item = Item::initPublicWithPath(writeFile(name, name));
        // The first letter of the name sets the shade, so the covers differ from item to item.
        item->setSnapshot(flatPicture(16, 16, static_cast<std::uint8_t>(name[0])), 1);
        manager->addItem(item);
        return item;
    };
    // Still uploading when the app goes: its uploads hang.
    auto uploading = queued("u.mp4");
    // Both keys are held before the upload starts; otherwise it might finish and the item would no
    // longer be caught midway.
    bucket.holdKeysEndingWith(uploading->fileName());
    bucket.holdKeysEndingWith(uploading->snapshotName());
    uploading->startUploadingFile();
    // Published.
    auto published = queued("p.mp4");
    // Must finish while the accepting reply is still in force, as the refusing one is set next.
    published->startUploadingFile();
    ASSERT_TRUE(runUntil([&] { return published->isFinished(); }));
    // Files up, record refused: the movie is no longer in the cache.
    app.setReply(ZRCommand::UploadVideo, serverReply(9, ""));
    auto refused = queued("r.mp4");
    refused->startUploadingFile();
    ASSERT_TRUE(runUntil([&] { return refused->state() == Item::kStateRecordFailed; }));
    // Never got up, and its movie is gone.
    auto lost = queued("l.mp4");
    // The stored state stays that of an unfinished upload, so the restore can drop this item only
    // by noticing that its movie is missing.
    ASSERT_TRUE(pf::FileUtil::remove(lost->sourcePath()));

    auto written = pf::as<pf::Array>(queueAsPythonReadsIt());
    ASSERT_TRUE(written);
    ASSERT_EQ(written->count(), 4u);
    std::vector<int> states;
    for (std::size_t i = 0; i < written->count(); ++i)
        states.push_back(pf::intValue(pf::as<pf::Dictionary>(written->objectAtIndex(i))->objectForKey("ZRState")));
    // In queue order: uploading 2, published 5, refused 4, lost 2. The first and last share a
    // state but part ways at the restore.
    EXPECT_EQ(states, (std::vector<int>{2, 5, 4, 2}));

    // The app goes without a sign-out.
    manager.reset();
    // The held uploads are released and settled with the old manager gone, so their late answers
    // do not fall into the next one's run.
    uploading.reset();
    bucket.releaseAll();
    settle();

    // The next set-up: the upload and the refused record come back, in file order, and both can go up.
    managerLog->events.clear();
    manager = openManager();
    ASSERT_EQ(manager->transferItems().size(), 2u);
    auto again = manager->transferItems()[0];
    auto record = manager->transferItems()[1];
    // Stored as uploading, but no upload runs after a restart, so it comes back as failed and can
    // be started again.
    EXPECT_EQ(again->state(), Item::kStateUploadFailed);
    EXPECT_EQ(record->fileName(), refused->fileName());
    EXPECT_EQ(record->state(), Item::kStateRecordFailed);
    EXPECT_TRUE(managerLog->events.empty());
    // Replaces the refusal set earlier, which would turn the record down again.
    app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":4})"));
    EXPECT_TRUE(record->startUploading());
    EXPECT_TRUE(again->startUploading());
    ASSERT_TRUE(runUntil([&] { return record->isFinished() && again->isFinished(); }));
    EXPECT_TRUE(bucket.has(again->fileName()));
    EXPECT_TRUE(bucket.has(again->snapshotName()));
}

TEST_F(ManagerTest, AnUnreadableQueueIsEmptyAndBadEntriesAreSkipped) {
    ASSERT_TRUE(pf::FileUtil::createDirectories(userDirectory()));
    // The movie must really exist, because an entry whose movie is missing is dropped at the
    // restore and the good entry would not count.
    const std::string kept = writeFile("kept.mp4", "k");
    auto item = Item::initPublicWithPath(kept);
    ASSERT_TRUE(item);
    const auto good = item->dictionary();
    struct Case {
        const char* name;
        std::string bytes; // written as the queue file; empty: the good entry and bad ones as a property list
        std::size_t restored;
    };
    // Three bad entries surround the good one: a number as file name, a string in place of a
    // dictionary, and the right file name with its state stored as a string.
    auto withBadEntries = [&] {
        auto entries = pf::arr({pf::dict({{"ZRFileName", pf::num(4)}}), good, pf::str("not a dictionary"),
                                pf::dict({{"ZRFileName", pf::str(item->fileName())}, {"ZRState", pf::str("2")}})});
        return pf::PropertyList::bytesWithPropertyList(entries).value_or("");
    };
    // The dictionary at the root is the good entry itself, so nothing but the missing array around
    // it is wrong.
    const Case cases[] = {
        {"not a property list", "<plist><array><dict><key>ZR", 0},
        {"a dictionary at the root", pf::PropertyList::bytesWithPropertyList(good).value_or(""), 0},
        {"binary garbage", std::string("bplist00\xff\xff\x01\x02", 12), 0},
        {"one good entry among bad ones", withBadEntries(), 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(queueFile(), c.bytes));
        // The manager lives for one pass, so it is gone before the next case writes its file.
        auto m = openManager();
        EXPECT_EQ(m->transferItems().size(), c.restored) << c.name;
    }
}

} // namespace

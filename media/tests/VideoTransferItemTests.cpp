/*
 * Takes a video transfer item through its life against fake storage and application servers: the
 * movie and its snapshot go up to the bucket, the record follows, and the published item is
 * shared. Observers write what they are told into one log, which the tests compare along with the
 * keys the bucket received and the bodies the application server got. Further tests break this
 * road at one point, check the failed state and its reason, and retry to see which steps are
 * repeated. Items also go through dictionaries and back, since a restored item has to go on from
 * what was stored.
 */
#include <optional>

#include "media/tests/TransferServerKit.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "core/client/ZRListModelFactoryInterface.h"
#include "core/client/ZRListModelInterface.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/testing/LoopbackConnection.h"

using namespace transfertest;

namespace {

using Item = ZRVideoTransferItem;

// Builds items together with their two observers and keeps the movie's bytes for comparison with
// the bucket. Tests that loop over cases share the log, the bucket and the application server
// between items, so they clear these before they count again.
class VideoItemTest : public PublishTest {
protected:
    // A new public item for a movie of `size` bytes, observed by A (which starts the record when both files are up,
    // as the manager does, when `record` holds) and then B.
    std::shared_ptr<Item> newItem(std::size_t size = 30000, bool record = true) {
        movieBytes = std::string(size, 'm');
        // The item moves the source file into its own cache, so each call writes a new one first.
        auto item = Item::initPublicWithPath(writeFile("mixed.mp4", movieBytes));
        EXPECT_TRUE(item);
        if (!item) return nullptr;
        a = observer("A");
        b = observer("B");
        // Without this hook nobody asks for the record, and the item rests in kStateUploaded.
        // Tests that look at the uploads alone pass false for that reason.
        if (record) a->onUploaded = [item](const auto&) { item->startUploadingRecord(); };
        // A before B: the order of attaching is the order in which the log is expected to show
        // them.
        item->attachDelegate(a);
        item->attachDelegate(b);
        return item;
    }
    std::string cachePath(const std::string& name) const { return Item::transferCacheDirectory() + "/" + name; }
    // Keys that reached the storage service since the mark.
    std::vector<std::string> keysSince(std::size_t mark) const {
        // The mark is an earlier size of the same list. The list must not have been cleared in
        // between, or the offset would lie past its end.
        const auto all = bucket.keysReceived();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    }

    std::string movieBytes;
    std::shared_ptr<RecordingObserver> a, b;
};

TEST_F(VideoItemTest, TheRoadToPublished) {
    // The reply is set before the upload starts, because A sends the record by itself as soon as
    // both files are up.
    app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":77})"));
    auto item = newItem();
    ASSERT_TRUE(item);
    item->attachDelegate(a); // a second time: still once
    item->setSnapshot(flatPicture(120, 90), 3);
    item->setTitle("Sunset");
    item->setSnsTypes({"sinaweibo", "qqweibo"});
    // Paths and the snapshot's bytes are taken now, since publishing removes both local files.
    const std::string movie = item->sourcePath(), snapshot = cachePath(item->snapshotName());
    const auto jpeg = pf::FileUtil::readFile(snapshot);
    ASSERT_TRUE(jpeg);

    EXPECT_TRUE(item->startUploadingFile());
    EXPECT_EQ(item->state(), Item::kStateUploading);
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateFinished; }));

    // Both files are in the bucket under the item's names, and gone here.
    EXPECT_EQ(bucket.objects(),
              (std::map<std::string, std::string>{{item->fileName(), movieBytes}, {item->snapshotName(), *jpeg}}));
    EXPECT_FALSE(pf::FileUtil::exists(movie));
    EXPECT_FALSE(pf::FileUtil::exists(snapshot));
    // The record.
    const auto sent = bodies(ZRCommand::UploadVideo);
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole body, so an extra or a missing key fails as well. The frame is the 3
    // given with the snapshot, and both addresses are built from the item's file names.
    EXPECT_TRUE(pf::isEqual(sent[0], jsonDictionary(R"({"title":"Sunset","url":"http://dl.example/pub/)" +
                                                    item->fileName() + R"(","frame":3,"pic":"http://dl.example/pub/)" +
                                                    item->snapshotName() + R"("})")))
        << sent[0]->description();
    // The share: the page of video 77 and the frame picture at 3 s, 640 pixels wide screens capped at 480.
    const std::string imageUrl =
        "http://dl.example/pub/" + item->fileName() + "?vframe/png/offset/3/w/480/h/480/img.jpg";
    ASSERT_EQ(share->shared.size(), 1u);
    const auto& shared = share->shared[0];
    EXPECT_EQ(shared.platforms, (std::vector<std::string>{"sinaweibo", "qqweibo"}));
    EXPECT_EQ(shared.content.title, "Sunset");
    EXPECT_EQ(shared.content.description, "Watch my video: Sunset");
    EXPECT_EQ(shared.content.url, "http://www.example/playVideo.html#aWQ9Nzc");
    EXPECT_EQ(shared.content.imageUrl, imageUrl);
    // The picture was 120 by 90; the share gets a square of 80 by 80.
    ASSERT_TRUE(shared.content.thumbnail);
    EXPECT_EQ(shared.content.thumbnail->size().width, 80);
    EXPECT_EQ(shared.content.thumbnail->size().height, 80);
    EXPECT_EQ(item->movieId(), 77u);
    EXPECT_EQ(item->snapshotUrl(), imageUrl);
    EXPECT_EQ(item->progress(), 1.0f);
    // Publishing leaves one activity. A refused record leaves none, as checked in the test of
    // refusals.
    EXPECT_EQ(activityCount(), 1u);
    EXPECT_FALSE(item->startUploading()) << "5 is final";

    // Every call reached A, then B, once each; the last was the publication.
    ASSERT_FALSE(log->events.empty());
    ASSERT_EQ(log->events.size() % 2, 0u);
    // The log alternates: "A uploaded" at an even index has to be followed by "B uploaded". A's
    // second attachment would show here as two entries of A in a row.
    for (std::size_t i = 0; i < log->events.size(); i += 2) {
        EXPECT_EQ(log->events[i].substr(0, 2), "A ");
        EXPECT_EQ(log->events[i + 1], "B " + log->events[i].substr(2));
    }
    EXPECT_EQ(log->events.back(), "B finished");
    EXPECT_EQ(log->count("A uploaded"), 1u);
}

TEST_F(VideoItemTest, NamesOfTheMovieAndOfTheSnapshots) {
    const std::string source = writeFile("clip.mp4", "movie");
    auto item = Item::initPublicWithPath(source);
    ASSERT_TRUE(item);
    EXPECT_FALSE(pf::FileUtil::exists(source));
    // 27 characters of generated name and the 4 of ".mp4", which is taken over from the source
    // file.
    EXPECT_EQ(item->fileName().size(), 27u + 4);
    EXPECT_EQ(item->fileName().substr(27), ".mp4");
    EXPECT_EQ(item->sourcePath(), gCachesPath + "/7/VideoTransferingCache/" + item->fileName());
    EXPECT_EQ(pf::FileUtil::readFile(item->sourcePath()), "movie");
    EXPECT_EQ(item->bucketName(), "zirranpublic");
    EXPECT_EQ(Item::initPrivateWithPath(writeFile("p.mov", "x"))->bucketName(), "zirranprivate");

    const std::string base = item->fileName().substr(0, 27);
    // One movie gets three snapshots in turn. The name keeps the movie's 27 characters and adds a
    // suffix that depends on the frame, so another frame gives another file and another key in the
    // bucket.
    struct Case {
        std::int32_t frame;
        const char* suffix;
    };
    const Case cases[] = {{0, "-ZnJhbWU9MA.jpg"}, {10, "-ZnJhbWU9YQ.jpg"}, {14, "-ZnJhbWU9ZQ.jpg"}};
    for (const auto& c : cases) {
        // The shade follows the frame (0, 100, 140), so each round really brings a new picture and
        // is not ignored as the same one.
        auto picture = flatPicture(40, 30, static_cast<std::uint8_t>(c.frame * 10));
        item->setSnapshot(picture, c.frame);
        EXPECT_EQ(item->snapshotName(), base + c.suffix) << c.frame;
        EXPECT_EQ(item->frame(), c.frame);
        EXPECT_TRUE(pf::FileUtil::isRegularFile(cachePath(item->snapshotName()))) << c.frame;
        // The same picture again changes nothing, not even the frame.
        item->setSnapshot(picture, 99);
        EXPECT_EQ(item->frame(), c.frame);
    }
}

// Creating an item means moving the movie. When that fails there must be no item, and the person's
// file must not be lost on the way.
TEST_F(VideoItemTest, AMovieThatCannotBeMovedGivesNoItemAndStaysWhereItWas) {
    struct Case {
        const char* name;
        bool blockCache;
        bool sourceExists;
    };
    const Case cases[] = {{"the transfer cache cannot be made", true, true}, {"no such movie", false, false}};
    for (const auto& c : cases) {
        const std::string source = home.tmp() + "/movie.mp4";
        if (c.sourceExists) writeFile("movie.mp4", "movie");
        if (c.blockCache) {
            // A plain file where a folder is needed makes it impossible to create the cache below
            // it.
            ASSERT_TRUE(pf::FileUtil::writeFileAtomically(gCachesPath + "/7", "not a folder"));
        }
        EXPECT_FALSE(Item::initPublicWithPath(source)) << c.name;
        EXPECT_EQ(pf::FileUtil::exists(source), c.sourceExists) << c.name;
        if (c.blockCache) {
            // Clears the obstacle and the movie away, so the second case fails for its missing
            // source alone.
            ASSERT_TRUE(pf::FileUtil::remove(gCachesPath + "/7"));
            ASSERT_TRUE(pf::FileUtil::remove(source));
        }
    }
}

// The item counts as uploaded when both files are up, so one failing upload fails the item. The
// retry sends what was not confirmed: both files in the first case, and just the snapshot when the
// movie was already up.
TEST_F(VideoItemTest, EitherUploadFailingStopsBothAndTheRetryResumes) {
    struct Case {
        const char* name;
        bool movieFails;
        std::vector<bool> retried; // movie, snapshot: uploaded again by the retry
    };
    // In the first case the snapshot had reached the service but had no answer yet when the movie
    // failed, so it does not count as uploaded and is sent again.
    const Case cases[] = {{"the movie fails", true, {true, true}},
                          {"the snapshot fails after the movie is up", false, {false, true}}};
    for (const auto& c : cases) {
        bucket.clearFailures();
        log->events.clear();
        auto item = newItem(20000, false);
        ASSERT_TRUE(item);
        item->setSnapshot(flatPicture(64, 48), 1);
        // Holding the snapshot's answer leaves the movie to be decided first in both cases.
        bucket.holdKeysEndingWith(".jpg");
        // The movie's refusal waits until the snapshot has reached the service, so the first attempt has sent
        // all it will before the retry is counted.
        auto movieAnswer = std::make_shared<pf::ServerGate>();
        if (c.movieFails) {
            bucket.failKey(item->fileName());
            bucket.gateKey(item->fileName(), movieAnswer);
        } else {
            // The refusal of the snapshot is held as well, so the movie is confirmed before it is
            // delivered.
            bucket.failKeysEndingWith(".jpg");
        }
        ASSERT_TRUE(item->startUploadingFile());
        if (c.movieFails) {
            ASSERT_TRUE(runUntil([&] { return bucket.received(item->snapshotName()); })) << c.name;
            movieAnswer->open();
            ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploadFailed; })) << c.name;
            bucket.releaseAll();
        } else {
            ASSERT_TRUE(runUntil([&] { return item->videoUploaded(); })) << c.name;
            // One file up is not enough to leave the uploading state while the other is still
            // open.
            EXPECT_EQ(item->state(), Item::kStateUploading);
            bucket.releaseAll();
            ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploadFailed; })) << c.name;
        }
        // Lets late results of both uploads come in before the count: the observers must hear of
        // the failure once, not once per file.
        settle();
        EXPECT_EQ(log->count("A failed"), 1u) << c.name;
        EXPECT_TRUE(item->isFailed());

        bucket.clearFailures();
        // Taken after the first attempt has come to rest, so the keys that follow belong to the
        // retry.
        const std::size_t mark = bucket.keysReceived().size();
        EXPECT_TRUE(item->startUploading()) << c.name;
        ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploaded; })) << c.name;
        std::vector<std::string> expected;
        if (c.retried[0]) expected.push_back(item->fileName());
        if (c.retried[1]) expected.push_back(item->snapshotName());
        auto keys = keysSince(mark);
        // The two uploads may arrive in either order, so both lists are sorted before they are
        // compared.
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected) << c.name;
        EXPECT_EQ(log->count("A uploaded"), 1u) << c.name;
    }
}

// A missing snapshot does not stop the movie from going up first. The item then fails with
// videoUploaded() true, which lets the retry leave the movie out.
TEST_F(VideoItemTest, ASnapshotThatNeverComesFailsTheItemOnceTheMovieIsUp) {
    struct Case {
        const char* name;
        bool written; // a snapshot was written, and its file is then lost
    };
    const Case cases[] = {{"never written", false}, {"its file gone", true}};
    for (const auto& c : cases) {
        log->events.clear();
        auto item = newItem(20000, false);
        ASSERT_TRUE(item);
        if (c.written) {
            item->setSnapshot(flatPicture(64, 48), 2);
            // The item still has the snapshot's name, but there is no file behind it to send.
            ASSERT_TRUE(pf::FileUtil::remove(cachePath(item->snapshotName())));
        }
        ASSERT_TRUE(item->startUploadingFile());
        ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploadFailed; })) << c.name;
        EXPECT_TRUE(item->videoUploaded()) << c.name;
        EXPECT_EQ(log->count("A failed"), 1u) << c.name;

        // A new picture: the retry uploads the snapshot alone.
        item->setSnapshot(flatPicture(64, 48, 40), 4);
        const std::size_t mark = bucket.keysReceived().size();
        EXPECT_TRUE(item->startUploading());
        ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploaded; })) << c.name;
        EXPECT_EQ(keysSince(mark), std::vector<std::string>{item->snapshotName()}) << c.name;
    }
}

// The answer to an upload need not have a body: the files count as up, and the observers are told
// once as usual.
TEST_F(VideoItemTest, AnEmptyReplyOfTheStorageServiceStillCompletesTheFiles) {
    bucket.setEmptyReplies(true);
    auto item = newItem(5000, false);
    ASSERT_TRUE(item);
    item->setSnapshot(flatPicture(32, 32), 0);
    ASSERT_TRUE(item->startUploadingFile());
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploaded; }));
    EXPECT_EQ(log->count("A uploaded"), 1u);
}

// The item keeps why the server refused (its text, else that it did not work). The server's text is shown in an
// alert with OK; a refusal without text is left to the queue's owner to tell.
TEST_F(VideoItemTest, ARefusedRecordFailsTheItemAndReportsTheMovieState) {
    struct Case {
        const char* info;
        std::string why;
        bool alerted;
    };
    const Case cases[] = {{"Title taken", "Title taken", true}, {"", pf::localizedString("REQUEST_FAILED"), false}};
    // The server answers the movie state (one such request waits at a time).
    app.setReply(ZRCommand::MovieState, serverReply(0, ""));
    // Frames, alert titles and log are emptied in each round, because the checks below count from
    // zero.
    for (const auto& c : cases) {
        app.clearFrames();
        services->alert->titles.clear();
        log->events.clear();
        app.setReply(ZRCommand::UploadVideo, serverReply(17, c.info));
        // Here the observer A sends the record, so the refusal comes without a further call by the
        // test.
        auto item = newItem(4000);
        ASSERT_TRUE(item);
        item->setSnapshot(flatPicture(32, 32), 1);
        ASSERT_TRUE(item->startUploadingFile());
        ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateRecordFailed; })) << c.info;
        EXPECT_EQ(item->failureText(), c.why) << c.info;
        // An empty list is expected when the server sent no text: the reason is then kept in the
        // item, with failureAlerted() false, and no alert is shown.
        EXPECT_EQ(services->alert->titles,
                  c.alerted ? std::vector<std::string>{c.info} : std::vector<std::string>{}) << c.info;
        EXPECT_EQ(item->failureAlerted(), c.alerted) << c.info;
        EXPECT_EQ(log->count("A failed"), 1u);
        // The item asks for the movie state on its own after a refusal; the test has set the reply
        // but sends nothing itself.
        ASSERT_TRUE(runUntil([&] { return app.frames(ZRCommand::MovieState).size() == 1; }));
        EXPECT_TRUE(pf::isEqual(bodies(ZRCommand::MovieState)[0], jsonDictionary(R"({"type":3})")));
        EXPECT_EQ(activityCount(), 0u);

        // The retry sends the record again; this time the server takes it.
        app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":5})"));
        EXPECT_TRUE(item->startUploading());
        // The retry has just put a record on its way, so a second one must be turned down.
        // Accepted, it could publish the movie twice.
        EXPECT_FALSE(item->startUploadingRecord()) << "one record at a time";
        ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateFinished; })) << c.info;
        // One refused record and one from the retry. The files themselves were up already.
        EXPECT_EQ(bodies(ZRCommand::UploadVideo).size(), 2u);
        client = signedInClient(); // a fresh count for the next case
    }
}

// Why an item failed, as the person reads it: no connection to the storage service, the service's own text, the
// server's refusal. The reason is stored with the failed item and read back; a retry drops it, and a published
// item has none.
TEST_F(VideoItemTest, AFailedItemKeepsWhyAndStoresIt) {
    // The link of the chain that breaks: no connection to storage, storage answering with a
    // refusal, or the application server turning down the record.
    enum class Fault { StorageGone, StorageRefuses, RecordRefused };
    struct Case {
        const char* name;
        Fault fault;
        std::string why;
        std::int32_t state;
    };
    const Case cases[] = {
        {"storage unreachable", Fault::StorageGone, pf::localizedString("NOT_CONNECTED"), Item::kStateUploadFailed},
        {"storage refuses", Fault::StorageRefuses, "refused", Item::kStateUploadFailed},
        {"record refused", Fault::RecordRefused, "Title taken", Item::kStateRecordFailed},
    };
    app.setReply(ZRCommand::MovieState, serverReply(0, ""));
    // The upload endpoint: the storage service, or a port nothing listens on. (An Info key set anew replaces the
    // one before; dropped, it leaves none.)
    std::optional<pf::InfoKey> endpoint;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the endpoint before the item is made, so its uploads run into a refused
        // connection instead of an answer.
        if (c.fault == Fault::StorageGone) {
            endpoint.emplace("ZRCloudUploadURL", pf::unusedLoopbackURL());
        }
        // Just the movie is refused; one failing file is enough to fail the item.
        if (c.fault == Fault::StorageRefuses) bucket.failKeysEndingWith(".mp4");
        app.setReply(ZRCommand::UploadVideo, c.fault == Fault::RecordRefused ? serverReply(17, "Title taken")
                                                                             : serverReply(0, "", R"({"videoId":5})"));
        auto item = newItem(4000);
        ASSERT_TRUE(item);
        item->setSnapshot(flatPicture(32, 32), 1);
        item->startUploadingFile();
        // The state differs with the fault: the first two end in kStateUploadFailed, the refused
        // record in kStateRecordFailed, since its files are up.
        ASSERT_TRUE(runUntil([&] { return item->state() == c.state; }));
        EXPECT_EQ(item->failureText(), c.why);
        EXPECT_EQ(log->count("A failed"), 1u);

        // Stored and read back with the failed item.
        auto stored = item->dictionary();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->stringForKey(Item::kFailureTextKey)->utf8(), c.why);
        // A restored item has to tell the same reason without another attempt, as the person may
        // look at the queue after a restart.
        auto restored = Item::initWithDictionary(stored);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->failureText(), c.why);

        // The retry, with the fault gone, drops it; the published item stores none.
        endpoint.emplace("ZRCloudUploadURL", storage.url("/"));
        bucket.clearFailures();
        app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":5})"));
        EXPECT_TRUE(item->startUploading());
        // A's hook is still attached, so the retry goes all the way: uploads where they are
        // needed, then the record.
        ASSERT_TRUE(runUntil([&] { return item->isFinished(); }));
        EXPECT_EQ(item->failureText(), std::nullopt);
        // The key is absent altogether rather than stored with an empty text.
        EXPECT_EQ(item->dictionary()->objectForKey(Item::kFailureTextKey), nullptr);
        log->events.clear();
        client = signedInClient();
    }
}

// A refusal of the storage service in the person's words: the service's "error" text made one printable line of at
// most kMaxReasonLength characters (never half a character); without words, what the status means; the generic
// words for a refusal that says nothing.
TEST_F(VideoItemTest, ARefusedUploadIsToldByTheServicesWordsElseByItsStatus) {
    const std::string notKept = "The server cannot keep the upload now. Try again later.";
    const std::string x99(99, 'x');
    // A body of nullopt stands for a reply without one, which differs from the empty JSON object
    // "{}".
    struct Case {
        int status;
        std::optional<std::string> body;
        std::string why;
    };
    // Without usable words 507 and 503 give "not kept", 413 "too large", and 500 and 502 the
    // generic text. Runs of blanks and control characters become one space and are trimmed at the
    // ends. For the length, 99 x and "y" make 100 and stay whole, while "yz" makes 101 and is cut
    // to 100 plus an ellipsis. The emoji counts as two units, 100 and 101, so it is dropped whole,
    // leaving 99 and the ellipsis.
    const Case cases[] = {
        {507, R"({"error":")" + notKept + R"("})", notKept},
        {507, "{}", pf::localizedString("UPLOAD_NOT_KEPT")},
        {503, std::nullopt, pf::localizedString("UPLOAD_NOT_KEPT")},
        {413, "{}", pf::localizedString("UPLOAD_TOO_LARGE")},
        {500, "{}", pf::localizedString("REQUEST_FAILED")},
        {502, "<html>Bad gateway</html>", pf::localizedString("REQUEST_FAILED")},
        {507, R"({"error":" \t\r\n "})", pf::localizedString("UPLOAD_NOT_KEPT")},
        {500, R"({"error":"  Line one\r\n\tline\u0007two\u202e\u0085 "})", "Line one line two"},
        {500, R"({"error":")" + x99 + R"(y"})", x99 + "y"},
        {500, R"({"error":")" + x99 + R"(yz"})", x99 + "y\u2026"},
        {500, R"({"error":")" + x99 + R"(\ud83d\ude00 tail"})", x99 + "\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.value_or("(no body)"));
        EXPECT_EQ(Item::failureTextForUploadError(CirroSimpleUploader::failureError(c.status, c.body, nullptr)), c.why);
    }
}

// No platforms are set, so nothing is shared. The id from the reply and the picture's address must
// be filled in all the same and not hang on the sharing step.
TEST_F(VideoItemTest, WithoutSharePlatformsThePublishedItemStillKeepsItsIdAndPicture) {
    app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":91})"));
    auto item = newItem(4000);
    ASSERT_TRUE(item);
    item->setSnapshot(flatPicture(32, 32), 0);
    ASSERT_TRUE(item->startUploadingFile());
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateFinished; }));
    EXPECT_TRUE(share->shared.empty());
    EXPECT_EQ(item->movieId(), 91u);
    EXPECT_EQ(item->snapshotUrl(),
              "http://dl.example/pub/" + item->fileName() + "?vframe/png/offset/0/w/480/h/480/img.jpg");
}

// A published video is in the account's own videos from then on: the client's list of them, which outlives the
// centre's screen, asks for its first page again once the server has the record.
TEST_F(VideoItemTest, APublishedVideoReloadsTheAccountsOwnVideos) {
    // Counts requests for the first page and loads nothing.
    struct OwnVideos : ZRListModelInterface {
        int firstPages = 0;
        void loadFirstPage() override { ++firstPages; }
        void clearAllData() override {}
    };
    // Hands out the same list each time, so the test can look at the very object the client uses.
    struct Factory : ZRListModelFactoryInterface {
        std::shared_ptr<OwnVideos> own = std::make_shared<OwnVideos>();
        std::shared_ptr<ZRListModelInterface> makeFeedModel(ZRFeedModelKind) override { return nullptr; }
        std::shared_ptr<ZRListModelInterface> makeUserCenterModel(const std::shared_ptr<ZRClientUserInterface>&) override {
            return own;
        }
    };
    auto factory = std::make_shared<Factory>();
    const auto previous = ZRCoreServices::listModelFactory();
    ZRCoreServices::setListModelFactory(factory);
    // Puts the previous factory back in its destructor. A failed ASSERT returns from the test at
    // once, and a plain call at the end would then be skipped, leaving this factory to later
    // tests.
    struct Restore {
        std::shared_ptr<ZRListModelFactoryInterface> factory;
        ~Restore() { ZRCoreServices::setListModelFactory(factory); }
    } restore{previous};
    client->setAuthorizedWithUserInfo(pf::dict({{"userId", pf::num(kUserId)}}));
    // Makes sure the client took its list from this factory; otherwise the count below would say
    // nothing.
    ASSERT_EQ(client->currentUserCenterModel(), factory->own);
    // Signing in may already have loaded the list, so the check is for one more than now.
    const int before = factory->own->firstPages;

    app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":92})"));
    auto item = newItem(4000);
    ASSERT_TRUE(item);
    item->setSnapshot(flatPicture(32, 32), 0);
    ASSERT_TRUE(item->startUploadingFile());
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateFinished; }));
    EXPECT_EQ(factory->own->firstPages, before + 1);
}

TEST_F(VideoItemTest, TheDictionaryRoundTrip) {
    // An upload cannot be running after a restart, so the stored state differs from the live one.
    // Uploading is written as upload failed, and uploaded without a record as record failed; from
    // either the item can be retried.
    struct Case {
        const char* name;
        std::int32_t state; // the state when written
        std::int32_t restored;
    };
    const Case cases[] = {{"uploading", Item::kStateUploading, Item::kStateUploadFailed},
                          {"files up, not recorded", Item::kStateUploaded, Item::kStateRecordFailed}};
    for (const auto& c : cases) {
        bucket.clearFailures();
        auto item = newItem(6000, false);
        ASSERT_TRUE(item);
        item->setSnapshot(flatPicture(48, 32), 6);
        item->setTitle("Tide");
        item->setSnsTypes({"qqweibo"});
        // The empty suffix matches any key, so both files stay unanswered and the item remains in
        // the uploading state.
        if (c.state == Item::kStateUploading) bucket.holdKeysEndingWith("");
        ASSERT_TRUE(item->startUploadingFile());
        // Both files must have reached the service, so the dictionary is written in the middle of
        // the uploads and not before they began.
        ASSERT_TRUE(runUntil([&] { return item->state() == c.state && bucket.arrived() >= 2; })) << c.name;

        const auto d = item->dictionary();
        const bool up = c.state == Item::kStateUploaded;
        // The dictionaries must be equal as a whole. The frame is not among the keys, so the 6 set
        // above is lost on the way.
        EXPECT_TRUE(pf::isEqual(d, pf::dict({{"ZRTitle", pf::str("Tide")},
                                             {"ZRFileName", pf::str(item->fileName())},
                                             {"ZRSnapshotName", pf::str(item->snapshotName())},
                                             {"ZRBucketName", pf::str("zirranpublic")},
                                             {"ZRSnsTypes", pf::arr({pf::str("qqweibo")})},
                                             {"ZRState", pf::num(c.restored)},
                                             {"ZRVideoUploaded", pf::boolean(up)},
                                             {"ZRSnapshotUploaded", pf::boolean(up)},
                                             {"ZRCreatedTime", pf::num(item->createdTime())}})))
            << d->description();
        // Through a file, as the queue keeps it.
        const std::string file = home.tmp() + "/item.plist";
        ASSERT_TRUE(pf::PropertyList::writeToFile(d, file));
        // Read back from the file, so a value that a property list cannot hold would be noticed
        // here.
        auto restored =
            Item::initWithDictionary(pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(file)));
        ASSERT_TRUE(restored) << c.name;
        EXPECT_EQ(restored->state(), c.restored) << c.name;
        EXPECT_EQ(restored->title(), "Tide");
        EXPECT_EQ(restored->fileName(), item->fileName());
        EXPECT_EQ(restored->snapshotName(), item->snapshotName());
        EXPECT_EQ(restored->snsTypes(), std::vector<std::string>{"qqweibo"});
        EXPECT_EQ(restored->createdTime(), item->createdTime());
        EXPECT_EQ(restored->compare(*item), 0);
        // The frame was not stored, so it starts again at 0.
        EXPECT_EQ(restored->frame(), 0);
        EXPECT_EQ(restored->videoUploaded(), up);
        // The snapshot comes from its file while it is still here.
        EXPECT_EQ(static_cast<bool>(restored->snapshot()), !up) << c.name;
        // Lets the held uploads end and drops the first item, so that nothing of it runs on into
        // the restored item's retry or the next case.
        bucket.releaseAll();
        item.reset();
        settle();

        if (up) {
            // Its record carries frame 0.
            app.setReply(ZRCommand::UploadVideo, serverReply(0, "", R"({"videoId":8})"));
            // The files are up, so the start goes straight to the record. No observer is attached
            // to the restored item, and none is needed for this.
            EXPECT_TRUE(restored->startUploading());
            ASSERT_TRUE(runUntil([&] { return restored->state() == Item::kStateFinished; }));
            EXPECT_EQ(pf::intValue(bodies(ZRCommand::UploadVideo).back()->objectForKey("frame")), 0);
        }
    }
}

TEST_F(VideoItemTest, DictionariesThatAreNotItemsAreRefused) {
    // Each entry has a single flaw; apart from the first, the file name is present. The name with
    // a folder matters because the name is joined to the cache directory, and "../" would lead out
    // of it.
    const std::pair<const char*, std::shared_ptr<pf::Dictionary>> cases[] = {
        {"no file name", pf::dict({{"ZRState", pf::num(2)}})},
        {"a title that is a number", pf::dict({{"ZRFileName", pf::str("a.mp4")}, {"ZRTitle", pf::num(3)}})},
        {"a platform that is no text",
         pf::dict({{"ZRFileName", pf::str("a.mp4")}, {"ZRSnsTypes", pf::arr({pf::str("x"), pf::num(1)})}})},
        {"an unknown state", pf::dict({{"ZRFileName", pf::str("a.mp4")}, {"ZRState", pf::num(9)}})},
        {"a name with a folder", pf::dict({{"ZRFileName", pf::str("../a.mp4")}})},
        {"a time that is text", pf::dict({{"ZRFileName", pf::str("a.mp4")}, {"ZRCreatedTime", pf::str("now")}})},
    };
    for (const auto& [name, d] : cases)
        EXPECT_FALSE(Item::initWithDictionary(d)) << name;
    EXPECT_FALSE(Item::initWithDictionary(nullptr));
    // A file name alone is enough, so the refusals above come from the bad value and not from keys
    // left out.
    EXPECT_TRUE(Item::initWithDictionary(pf::dict({{"ZRFileName", pf::str("a.mp4")}})));
}

TEST_F(VideoItemTest, AStartWithBothFilesUpTellsTheObserversOnce) {
    auto item = Item::initWithDictionary(pf::dict({{"ZRFileName", pf::str("up.mp4")},
                                                   {"ZRState", pf::num(4)},
                                                   {"ZRVideoUploaded", pf::boolean(true)},
                                                   {"ZRSnapshotUploaded", pf::boolean(true)}}));
    ASSERT_TRUE(item);
    a = observer("A");
    item->attachDelegate(a);
    // Nothing is left to send, so the observer is told inside the call: the log is compared before
    // the loop is pumped.
    EXPECT_TRUE(item->startUploadingFile());
    EXPECT_EQ(log->events, std::vector<std::string>{"A uploaded"});
    settle();
    // Checked after settling, so an upload started late would be counted too.
    EXPECT_EQ(storage.requestCount(), 0u);
}

TEST_F(VideoItemTest, ARestoredItemGivenANewSnapshotSendsItUp) {
    // The movie and a first snapshot are in the bucket; the new picture is another frame under another name.
    auto item = Item::initWithDictionary(pf::dict({{"ZRFileName", pf::str("Abc.mp4")},
                                                   {"ZRSnapshotName", pf::str("Abc-ZnJhbWU9MA.jpg")},
                                                   {"ZRBucketName", pf::str("zirranpublic")},
                                                   {"ZRState", pf::num(2)},
                                                   {"ZRVideoUploaded", pf::boolean(true)},
                                                   {"ZRSnapshotUploaded", pf::boolean(true)}}));
    ASSERT_TRUE(item);
    // The new picture makes the stored "snapshot uploaded" invalid, while the movie's flag stays.
    // The start below therefore sends one file.
    item->setSnapshot(flatPicture(20, 20), 7);
    EXPECT_EQ(item->snapshotName(), "Abc-ZnJhbWU9Nw.jpg");
    EXPECT_TRUE(item->startUploading());
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploaded; }));
    // The list covers all keys received in this test, so it also shows that "Abc.mp4" was not sent
    // again.
    EXPECT_EQ(bucket.keysReceived(), std::vector<std::string>{"Abc-ZnJhbWU9Nw.jpg"});
}

// Progress is reported by calling the item's own callback, without an upload. With no movie file
// on disk, the 0.5 must not show up as progress, and the result is a plain 0.
TEST_F(VideoItemTest, ARestoredItemWithoutItsMovieHasNoProgress) {
    auto item = Item::initWithDictionary(pf::dict({{"ZRFileName", pf::str("gone.mp4")}, {"ZRState", pf::num(2)}}));
    ASSERT_TRUE(item);
    item->uploadProgressUpdatedPercent("gone.mp4", 0.5f);
    EXPECT_EQ(item->progress(), 0.0f);
}

} // namespace

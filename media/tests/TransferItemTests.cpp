/*
 * Takes a ZRTransferItem from a file on disk through an upload to a storage service on loopback,
 * and from a saved dictionary back to an item. Each test writes a file, makes an item from it and
 * attaches an observer whose callbacks land as text in a shared log. Starting an upload returns
 * before the reply is in, so runUntil turns the main thread until the item's state changes. Holds
 * and failures are set on the bucket before the start, because it settles its answer once the
 * request has arrived.
 */
#include "media/tests/TransferServerKit.h"
#include "media/transfer/ZRTransferItem.h"
#include "platform/foundation/Dictionary.h"
#include "widgets/util/ZRBase64.h"

using namespace transfertest;

namespace {

using Item = ZRTransferItem;

class SingleItemTest : public TransferTest {
protected:
    std::shared_ptr<Item> observed(std::shared_ptr<Item> item) {
        // A null item passes through, so a caller's own check can report it instead of a crash
        // here.
        if (item) item->attachDelegate(a);
        return item;
    }
    // The bucket a token lets the upload write into.
    static std::string scopeOf(const std::string& token) {
        // The policy is the part after the last colon, as web-safe base64 of a JSON text. With no
        // colon, npos + 1 wraps to 0 and the whole token is decoded.
        const auto policy = ZRBase64::webSafeDecodeString(token.substr(token.rfind(':') + 1));
        if (!policy) return "unreadable";
        auto d = jsonDictionary(std::string(policy->begin(), policy->end()));
        auto scope = d ? d->stringForKey("scope") : nullptr;
        return scope ? scope->utf8() : "none";
    }

    // Outlives TearDown, which waits for running requests, so a test that holds an upload has to
    // release it itself.
    FakeBucket bucket{storage};
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    std::shared_ptr<RecordingObserver> a = std::make_shared<RecordingObserver>("A", log);
};

TEST_F(SingleItemTest, APrivateItemUploadsItsFileToThePublicBucket) {
    const std::string source = writeFile("avatar.jpg", "PICTURE");
    auto item = observed(Item::initPrivateWithPath(source));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isPrivate());
    EXPECT_EQ(item->bucketName(), "zirranprivate");
    EXPECT_FALSE(pf::FileUtil::exists(source));
    EXPECT_EQ(item->sourcePath(), home.library() + "/7/ZRTransferingCaches/" + item->fileName());
    // The generated name has 27 characters before the extension; substr throws if the name is
    // shorter than that.
    EXPECT_EQ(item->fileName().substr(27), ".jpg");

    EXPECT_TRUE(item->startUploadingFile());
    EXPECT_EQ(item->state(), Item::kStateUploading);
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploaded; }));
    EXPECT_EQ(bucket.objects(), (std::map<std::string, std::string>{{item->fileName(), "PICTURE"}}));
    // The token's scope names the public bucket although the item's own bucketName() is the
    // private one.
    EXPECT_EQ(scopeOf(bucket.tokens().at(item->fileName())), "zirranpublic");
    EXPECT_EQ(item->percent(), 1.0f);
    EXPECT_FALSE(pf::FileUtil::exists(item->sourcePath()));
    EXPECT_EQ(log->events.front(), "A updated");
    EXPECT_EQ(log->events.back(), "A uploaded");
    // Up already: a start only says so.
    EXPECT_TRUE(item->startUploadingFile());
    EXPECT_EQ(log->events.back(), "A uploaded");
}

TEST_F(SingleItemTest, ASecondStartWhileUploadingFailsForTheObserversAndTheFirstGoesOn) {
    auto item = observed(Item::initPublicWithPath(writeFile("a.bin", "first")));
    bucket.holdKeysEndingWith(item->fileName());
    ASSERT_TRUE(item->startUploadingFile());
    // A held upload counts as arrived, so the second start surely meets a first one in progress.
    ASSERT_TRUE(runUntil([&] { return bucket.arrived() == 1; }));
    EXPECT_FALSE(item->startUploadingFile());
    EXPECT_EQ(log->events.back(), "A failed");
    EXPECT_EQ(item->state(), Item::kStateUploading);
    bucket.releaseAll();
    ASSERT_TRUE(runUntil([&] { return item->state() == Item::kStateUploaded; }));
    // One key received in all: the refused start sent no request.
    EXPECT_EQ(bucket.keysReceived().size(), 1u);
}

TEST_F(SingleItemTest, AFailedUploadAndAMissingFile) {
    auto failing = observed(Item::initPublicWithPath(writeFile("a.bin", "a")));
    bucket.failKey(failing->fileName());
    // The start still succeeds; the bucket's 500 reply turns the state to failed later.
    ASSERT_TRUE(failing->startUploadingFile());
    ASSERT_TRUE(runUntil([&] { return failing->state() == Item::kStateUploadFailed; }));
    EXPECT_TRUE(failing->isFailed());
    EXPECT_EQ(log->events.back(), "A failed");

    // A file that went away: yes, and nothing else.
    auto missing = observed(Item::initPublicWithPath(writeFile("b.bin", "b")));
    ASSERT_TRUE(pf::FileUtil::remove(missing->sourcePath()));
    log->events.clear();
    EXPECT_TRUE(missing->startUploadingFile());
    EXPECT_EQ(missing->state(), Item::kStateNew);
    EXPECT_TRUE(log->events.empty());
}

TEST_F(SingleItemTest, ARestoredItemShowsItsSnapshotAtOnce) {
    auto item = observed(Item::initPublicWithPath(writeFile("c.bin", "c")));
    auto picture = flatPicture(30, 20, 200);
    item->setSnapshot(picture);
    EXPECT_EQ(log->events, std::vector<std::string>{"A updated"});
    item->setSnapshot(picture); // the same picture: nothing
    EXPECT_EQ(log->events.size(), 1u);
    EXPECT_EQ(item->snapshotName().size(), 27u + 4);
    EXPECT_EQ(item->snapshotName().substr(27), ".png");
    item->setTitle("Me");
    item->setSubmitFailed();
    EXPECT_EQ(item->state(), Item::kStateSubmitFailed);

    const auto d = item->dictionary();
    // The whole dictionary is compared, so an added key fails here too. State 4 is the saved form
    // of kStateSubmitFailed, so renumbering the states would change what stored items mean.
    EXPECT_TRUE(pf::isEqual(d, pf::dict({{"ZRTitle", pf::str("Me")},
                                         {"ZRFileName", pf::str(item->fileName())},
                                         {"ZRSnapshotName", pf::str(item->snapshotName())},
                                         {"ZRBucketName", pf::str("zirranpublic")},
                                         {"ZRState", pf::num(4)},
                                         {"ZRCreatedTime", pf::num(item->createdTime())}})))
        << d->description();
    auto restored = Item::initWithDictionary(d);
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->snapshot());
    EXPECT_EQ(restored->snapshot()->size().width, 30);
    // Grey 200 is 0xC8 in each colour channel; the mask drops the alpha byte.
    EXPECT_EQ(restored->snapshot()->CGImage()->pixel(5, 5) & 0xFFFFFF, 0xC8C8C8u);
    EXPECT_EQ(restored->state(), Item::kStateSubmitFailed);
    EXPECT_EQ(restored->sourcePath(), item->sourcePath());
    // A file name of the wrong type gives no item at all.
    EXPECT_FALSE(Item::initWithDictionary(pf::dict({{"ZRFileName", pf::arr()}})));
}

} // namespace

/*
 * Sends a chat video through the real upload code to a fake bucket, with the message going to a
 * fake app server, and checks the message, the retry files left on disk and the registered
 * services. The fixture's send helper starts the upload first, creates the message next and then
 * gives the transfer the message's id, which also names the retry files. The managers involved are
 * process-wide singletons, so they are reset before and after each test.
 */
#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRMessageManager.h"
#include "core/client/ZRVideoTransferManagerInterface.h"
#include "core/model/ZRUser.h"
#include "media/tests/TransferServerKit.h"
#include "media/transfer/ZRTransferServices.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"

using namespace transfertest;

namespace {

// The chat's video upload over the media pipeline's items and picture codec, as the app's start-up registers them.
class ChatTransferTest : public PublishTest {
protected:
    // Old singletons go before the services are registered, and registration comes before the
    // sign-in, so the client is set up with the chat services in place.
    void SetUp() override {
        PublishTest::SetUp();
        resetChat();
        ZRChatServices::registerChat();
        ZRTransferServices::registerServices();
        // The user set up again, now with the chat database.
        client = signedInClient();
        driver.drainMain();
        messages = ZRMessageManager::shareMessageManager();
        messages->loadChatRecordWithUser(ZRUser::initWithUserId(kPeer), false);
        transfer = ChatVideoTransfer::shareTransfer();
    }
    // The fixture's own references go first, so the reset that follows is not left with objects
    // still held here. The database is closed before the last queued main-thread work runs, and
    // the base is torn down last.
    void TearDown() override {
        transfer.reset();
        messages.reset();
        DBMsgMgr::sharedInstance()->closeDatabase();
        driver.drainMain();
        resetChat();
        PublishTest::TearDown();
    }
    static void resetChat() {
        ZRMessageManager::resetShared();
        ChatVideoTransfer::resetShared();
        ZRResetChatSingletons();
    }
    // Records a video for the peer: the upload starts, then the message waits for it.
    std::shared_ptr<ZRMessage> sendVideo(std::uint32_t frame) {
        // The upload starts before any message exists, so the receiver and the message id can only
        // be handed over afterwards. The result is null when the newest entry is not a ZRMessage,
        // which is why callers assert it.
        const auto cover = flatPicture(60, 60, 90);
        transfer->uploadVideo(writeFile("chat.mp4", std::string(8000, 'c')), ZRPicture{cover, cover->size()}, frame);
        transfer->setReceId(kPeer);
        messages->sendVideoMessage();
        auto m = std::dynamic_pointer_cast<ZRMessage>(messages->messageArray().back());
        if (m) transfer->setMsgId(m->msgId());
        return m;
    }
    // The id is written as a signed number: 7 gives 7.plist, while 4294967295 gives -1.plist.
    std::string retryFile(std::uint32_t id, const char* extension) const {
        return home.library() + "/Chat/" + std::to_string(static_cast<std::int32_t>(id)) + "." + extension;
    }

    static constexpr std::uint32_t kPeer = 42;
    std::shared_ptr<ZRMessageManager> messages;
    std::shared_ptr<ChatVideoTransfer> transfer;
};

TEST_F(ChatTransferTest, TheMessageGetsThePublicAddressesOfTheUploadedFiles) {
    auto m = sendVideo(5);
    ASSERT_TRUE(m);
    // Held from before the loop runs, so its file names can still be compared after the upload
    // ends.
    auto item = std::dynamic_pointer_cast<ZRVideoTransferItem>(transfer->transferItem());
    ASSERT_TRUE(item);
    // The Message frame marks the end of the flow, so the addresses and the bucket are read only
    // after it.
    ASSERT_TRUE(runUntil([&] { return app.frames(ZRCommand::Message).size() == 1; }));
    EXPECT_EQ(m->content(), "http://dl.example/pub/" + item->fileName());
    EXPECT_EQ(m->snapshotUrl(), "http://dl.example/pub/" + item->snapshotName());
    EXPECT_TRUE(bucket.has(item->fileName()));
    EXPECT_TRUE(bucket.has(item->snapshotName()));
    const auto sent = bodies(ZRCommand::Message).at(0);
    EXPECT_EQ(sent->stringForKey("url")->utf8(), "http://dl.example/pub/" + item->fileName());
    EXPECT_EQ(pf::intValue(sent->objectForKey("frame")), 5);
}

TEST_F(ChatTransferTest, AFailedUploadIsSavedAndItsRetryUploads) {
    // Only the movie's key is refused; the cover's key does not match this ending.
    bucket.failKeysEndingWith(".mp4");
    auto m = sendVideo(9);
    ASSERT_TRUE(m);
    const std::string movie = transfer->transferItem()->fileName();
    // Needs both a request seen by the bucket and an item marked failed. The item is tested for
    // null before its state is read.
    ASSERT_TRUE(runUntil([&] {
        return bucket.keysReceived().size() >= 1 && transfer->transferItem() &&
               std::dynamic_pointer_cast<ZRVideoTransferItem>(transfer->transferItem())->isFailed();
    }));
    driver.advance(1.1);
    EXPECT_EQ(m->state(), ZRMessage::kStateFailed);
    // The saved file nests the item's own dictionary under ZRDictionary, beside the transfer's
    // state. The cover is kept next to it as a PNG with the same id.
    auto saved =
        pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(retryFile(m->msgId(), "plist")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(pf::intValue(saved->objectForKey("ZRState")), ChatVideoTransfer::kStateFailed);
    auto itemDictionary = pf::as<pf::Dictionary>(saved->objectForKey("ZRDictionary"));
    ASSERT_TRUE(itemDictionary);
    EXPECT_EQ(itemDictionary->stringForKey("ZRFileName")->utf8(), movie);
    EXPECT_TRUE(pf::FileUtil::isRegularFile(retryFile(m->msgId(), "png")));

    // A later launch retries it.
    bucket.clearFailures();
    // Both the local and the shared reference must go, or the retry would run on the old object,
    // which still has its item in memory. The message then leads the new transfer to the saved
    // files through its id.
    transfer.reset();
    ChatVideoTransfer::resetShared();
    transfer = ChatVideoTransfer::shareTransfer();
    transfer->setMessage(m);
    EXPECT_TRUE(transfer->afreshUploadVideo());
    ASSERT_TRUE(runUntil([&] { return app.frames(ZRCommand::Message).size() == 1; }));
    EXPECT_TRUE(bucket.has(movie));
    EXPECT_EQ(m->content(), "http://dl.example/pub/" + movie);
    // A finished retry removes its saved state, so it is not offered again.
    EXPECT_FALSE(pf::FileUtil::exists(retryFile(m->msgId(), "plist")));
}

TEST_F(ChatTransferTest, TheRegisteredServicesReachTheMediaPipeline) {
    // The picture codec: PNG both ways; bytes that are no picture give none.
    auto codec = ZRCoreServices::pictureCodec();
    ASSERT_TRUE(codec);
    const auto cover = flatPicture(12, 8, 77);
    const auto png = codec->pngData(ZRPicture{cover, cover->size()});
    ASSERT_GT(png.size(), 8u);
    // A PNG starts with the byte 0x89 followed by the letters PNG, so the P is at index 1.
    EXPECT_EQ(png[1], 'P');
    const auto back = codec->pictureWithData(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.size.width, 12);
    // No bytes at all, a signature cut short, and enough bytes but no signature.
    const std::vector<std::vector<std::uint8_t>> bad = {{}, {0x89, 'P', 'N', 'G'}, std::vector<std::uint8_t>(64, 0)};
    for (const auto& bytes : bad)
        EXPECT_FALSE(codec->pictureWithData(bytes));
    EXPECT_TRUE(codec->pngData(ZRPicture{}).empty());

    // The manager's class methods, as the user's set-up and the sign-out call them.
    auto transfers = ZRCoreServices::videoTransferManager();
    ASSERT_TRUE(transfers);
    transfers->createSharedManagerWithDirectory(gCachesPath + "/clients/7", kUserId);
    ASSERT_TRUE(ZRVideoTransferManager::sharedManager());
    EXPECT_EQ(ZRVideoTransferManager::sharedManager()->path(), gCachesPath + "/clients/7/ZRTransferMovies.plist");
    // Cleanup drops the shared manager but leaves its list on disk.
    transfers->cleanup();
    EXPECT_FALSE(ZRVideoTransferManager::sharedManager());
    EXPECT_TRUE(pf::FileUtil::exists(gCachesPath + "/clients/7/ZRTransferMovies.plist"));
}

} // namespace

// The chat screen's video road: the attention request, the recording road 1.0 s later, its endings, the upload by
// the shared chat-video transfer and the message sent with the uploaded file's address, and the message sequence
// across a restart. On the app server and the picture server on loopback (which takes the uploads), in virtual
// time.
#include "social/tests/ChatScreenTestKit.h"

#include <memory>
#include <string>
#include <vector>

#include "app/testing/RecordingRoadScreens.h"
#include "core/commands/ZRCommandNotifications.h"
#include "media/transfer/ZRTransferServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/ServerGate.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

using namespace chatscreentest;

// The fixture that the tests below share. The upload route and the test body both touch `mUploads`
// and `mGate`, so both go through `mMutex`. `openRoad` builds on `askForVideo`: it scripts the
// reply, lets the delay pass and returns the presented picker, or null if none came up.
class ChatScreenVideo : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        ZRTransferServices::registerServices();
        ZRRecordingScreenFactory::setShared(road);
        // The cloud storage takes every upload.
        fx.pictureServer.route("POST", "/", [this](const pf::FakeHttpServer::Request& request) {
            // The key is a field of the multipart body: its value starts after the blank line and
            // runs to the next line break. With `name="key"`, a blank line and `abc`, the marker
            // is skipped and `abc` is cut out.
            const std::string marker = "name=\"key\"\r\n\r\n";
            std::string key;
            if (const auto at = request.body.find(marker); at != std::string::npos) {
                key = request.body.substr(at + marker.size(),
                                          request.body.find("\r\n", at + marker.size()) - at - marker.size());
            }
            std::shared_ptr<pf::ServerGate> gate;
            {
                std::lock_guard<std::mutex> guard(mMutex);
                // Recorded before any waiting, so a test can see that an upload has arrived while
                // its answer is still held back. A body without the field is recorded as an empty
                // key.
                mUploads.push_back(key);
                // The gate is copied under the lock and waited on outside it. Waiting with the
                // lock held would block `uploads()` until the gate opened, and the copy keeps the
                // gate alive if the test drops `mGate` meanwhile.
                gate = mGate;
            }
            if (gate) {
                gate->wait();
            }
            return pf::FakeHttpServer::Response::text(200, R"({"hash":"Fq1","key":")" + key + R"("})");
        });
    }

    std::vector<std::string> uploads() const {
        std::lock_guard<std::mutex> guard(mMutex);
        return mUploads;
    }

    // Asks for a video with the server answering the attention request so; waits for the answer.
    void askForVideo(ChatViewController& chat, const std::string& answer) {
        fx.appServer.setReply(ZRCommand::Attention, answer);
        // The recorder has to exist before the request is made, or a quick answer could be posted
        // with nobody counting it. Either outcome ends the wait.
        pf::NotificationRecorder replies(
            {ZRNotificationName::userAttentionStateOK, ZRNotificationName::userAttentionStateFailed});
        chat.inputBoxTakeVideo();
        // A fatal assertion leaves only this helper, not the test that called it. Callers still
        // have to check the picker they get.
        ASSERT_TRUE(fx.waitForServers([&] { return replies.count() > 0; }, 0.5));
        fx.driver.drain();
    }
    ZRVideoPickerController* presentedRoad() const {
        // Null when nothing is presented and also when the presented controller is of another
        // type.
        return dynamic_cast<ZRVideoPickerController*>(fx.navigation->presentedViewController());
    }
    // Opens the road (relation 1, then the delay) and answers it.
    ZRVideoPickerController* openRoad(ChatViewController& chat) {
        askForVideo(chat, reply(0, R"({"relation":1})"));
        // The extra 0.05 s carries virtual time past the delay instead of stopping right on it.
        fx.driver.advance(ChatViewController::kTakeVideoDelay + 0.05);
        fx.settle(1);
        return presentedRoad();
    }
    std::string movie(const std::string& name) {
        const std::string path = fx.home.tmp() + "/" + name;
        // The content is 6000 filler bytes, not a playable movie; the tests only need a file to
        // upload. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(pf::FileUtil::writeFileAtomically(path, std::string(6000, 'v')));
        return path;
    }
    static std::shared_ptr<pf::UIImage> cover() {
        // Scale 1 makes the cover exactly 40 by 40 pixels. The context begun here is ended by the
        // call that takes the image.
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(40, 40), true, 1);
        pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.3, 0.5, 0.7, 1);
        pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 40, 40));
        return std::const_pointer_cast<pf::UIImage>(pf::UIGraphicsEndImageContextTakingImage());
    }
    std::string sequenceFile() const {
        // An unreadable file gives "(none)", which equals no number, so a comparison fails with a
        // readable text.
        return pf::FileUtil::readFile(ChatViewController::messageSequencePath()).value_or("(none)");
    }
    // Counts rows in whatever state they are: "me: video [2]" and "me: video [3]" each add one.
    // Rows of earlier passes in the same chat count too.
    std::size_t videoRows(const ChatViewController& chat) const {
        std::size_t n = 0;
        for (const auto& row : rowTexts(chat)) {
            n += row.find(": video [") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<apptest::StandInRoadScreens> road = std::make_shared<apptest::StandInRoadScreens>();
    // Both keys are set up after the base class, so `fx.pictureServer` already has its address.
    // Uploads go to the "/" route of `SetUp`, and sent addresses are expected to begin with
    // "/pub/".
    pf::InfoKey uploadURL{"ZRCloudUploadURL", fx.pictureServer.url("/")};
    pf::InfoKey bucket{"ZRPublicBucketBaseURL", fx.pictureServer.url("/pub/")};
    mutable std::mutex mMutex;
    std::vector<std::string> mUploads;
    // While set, uploads are answered once it opens.
    std::shared_ptr<pf::ServerGate> mGate;
};

TEST_F(ChatScreenVideo, TheAttentionReplyDecidesWhetherTheRoadOpensASecondLater) {
    struct Case {
        const char* what;
        std::string answer;
        const char* alert; // the row instead of the road, or null
    };
    // A missing relation is treated like relation 0, while a refused request gets its own alert.
    // Relations 1 and 3 both open the road.
    const std::vector<Case> cases = {
        {"no relation", reply(0, R"({"relation":0})"), "MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO"},
        {"refused", reply(3, "{}", "busy"), "NETWORK_IS_UNUSED_PLEASE_CHECK"},
        {"a relation without its value", reply(0, "{}"), "MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO"},
        {"a relation", reply(0, R"({"relation":1})"), nullptr},
        {"another relation", reply(0, R"({"relation":3})"), nullptr},
    };
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases run in one chat and alert rows stay in it, so rows and sequence are compared
        // with their values at the start of each case.
        const auto rows = rowTexts(*chat).size();
        const auto before = ChatViewController::messageSequence();
        askForVideo(*chat, c.answer);
        EXPECT_EQ(pf::intValue(bodies(ZRCommand::Attention).back()->objectForKey("receiverId")),
                  static_cast<int>(kAnn));
        // Nothing for a second.
        fx.driver.advance(ChatViewController::kTakeVideoDelay - 0.1);
        EXPECT_EQ(rowTexts(*chat).size(), rows);
        EXPECT_EQ(presentedRoad(), nullptr);
        // 0.9 s have passed without effect; 0.15 s more makes 1.05 s, just beyond the delay.
        fx.driver.advance(0.15);
        fx.settle(1);
        if (c.alert) {
            EXPECT_EQ(lastRow(*chat), "| " + pf::localizedString(c.alert));
            EXPECT_EQ(presentedRoad(), nullptr);
            // A number is used up only when the road opens, so an alert leaves the sequence as it
            // was.
            EXPECT_EQ(ChatViewController::messageSequence(), before);
            continue;
        }
        auto picker = presentedRoad();
        ASSERT_NE(picker, nullptr);
        // `what` is a C string, so it is compared with a `std::string`; two bare pointers would
        // compare addresses.
        EXPECT_EQ(chat->relation(), c.what == std::string("a relation") ? 1 : 3);
        // The transfer waits for the video of this chat, numbered by the sequence, which is written at once.
        auto transfer = ChatVideoTransfer::shareTransfer();
        EXPECT_TRUE(transfer->isTransfer());
        EXPECT_EQ(transfer->receId(), kAnn);
        EXPECT_EQ(ChatViewController::messageSequence(), before + 1);
        EXPECT_EQ(sequenceFile(), std::to_string(before + 1));
        // The message id is the new sequence number plus the time in whole seconds. The clock is
        // read after the id was made, so the id may lag by up to 2: with `before` 7 and `now` 1000
        // it must lie between 1006 and 1008.
        const auto now = static_cast<std::uint32_t>(pf::Date::date()->timeIntervalSince1970());
        EXPECT_LE(transfer->msgId(), before + 1 + now);
        EXPECT_GE(transfer->msgId(), before + 1 + now - 2);
        // Cancelled: no message.
        picker->cancel();
        fx.settle(1);
        EXPECT_EQ(presentedRoad(), nullptr);
        EXPECT_FALSE(transfer->isTransfer());
        EXPECT_EQ(videoRows(*chat), 0u);
    }
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::Message).empty());
}

TEST_F(ChatScreenVideo, ASavedDraftLeavesNoMessage) {
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    auto picker = openRoad(*chat);
    ASSERT_NE(picker, nullptr);
    picker->draftDidSave();
    fx.settle(1);
    EXPECT_EQ(presentedRoad(), nullptr);
    EXPECT_FALSE(ChatVideoTransfer::shareTransfer()->isTransfer());
    EXPECT_EQ(videoRows(*chat), 0u);
    EXPECT_TRUE(uploads().empty());
}

TEST_F(ChatScreenVideo, APickedVideoIsUploadedThenSentWithItsAddressAndSendingUntilTheReceipt) {
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    // Both orders of the two endings are covered: first the road closes while the upload is held
    // at the gate, then the upload finishes before the road has closed.
    for (const bool uploadEndsFirst : {false, true}) {
        SCOPED_TRACE(uploadEndsFirst ? "the upload ends while the road closes" : "the upload ends after");
        const auto frames = fx.appServer.frames(ZRCommand::Message).size();
        auto picker = openRoad(*chat);
        ASSERT_NE(picker, nullptr);
        auto gate = std::make_shared<pf::ServerGate>();
        // The gate must be in place before the picker finishes, since the route looks at `mGate`
        // as each upload arrives.
        if (!uploadEndsFirst) {
            std::lock_guard<std::mutex> guard(mMutex);
            mGate = gate;
        }
        auto info = pf::MutableDictionary::create();
        info->setObject(pf::str(movie(uploadEndsFirst ? "second.mp4" : "first.mp4")), "url");
        info->setObject(cover(), "image");
        info->setObject(pf::num(4), "frame");
        picker->finishWithInfo(info);
        auto transfer = ChatVideoTransfer::shareTransfer();
        if (uploadEndsFirst) {
            // Real time only: the road is still on its way out.
            ASSERT_TRUE(fx.driver.loop().runMainUntil(
                [&] { return transfer->state() == ChatVideoTransfer::kStateUploaded; }, 0));
            // The one row is from the first pass. A finished upload does not create the message by
            // itself.
            EXPECT_EQ(videoRows(*chat), 1u);
        }
        fx.settle(1);
        EXPECT_EQ(presentedRoad(), nullptr);
        // The message is made when the chat shows again, sending.
        ASSERT_EQ(videoRows(*chat), uploadEndsFirst ? 2u : 1u);
        EXPECT_EQ(lastRow(*chat), "me: video [2]");
        // In the first pass the upload is still held here, so this flag going false does not mean
        // that the upload is done.
        EXPECT_FALSE(transfer->isTransfer());
        auto message = std::dynamic_pointer_cast<ZRMessage>(chat->rows().back());
        ASSERT_TRUE(message);
        if (!uploadEndsFirst) {
            // Nothing goes out before the upload is done.
            ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !uploads().empty(); }, 0));
            fx.settle(1);
            EXPECT_EQ(fx.appServer.frames(ZRCommand::Message).size(), frames);
            gate->open();
        }

        ASSERT_TRUE(waitForFrames(ZRCommand::Message, frames + 1, 30));
        const auto sent = bodies(ZRCommand::Message).back();
        const std::string url = pf::stringValue(sent->objectForKey("url"));
        // `rfind` with position 0 can match only at the start, so this is a prefix check.
        EXPECT_EQ(url.rfind(fx.pictureServer.url("/pub/"), 0), 0u) << url;
        EXPECT_NE(url.find(".mp4"), std::string::npos) << url;
        EXPECT_EQ(pf::intValue(sent->objectForKey("msgType")), 1);
        EXPECT_EQ(pf::intValue(sent->objectForKey("receiverId")), static_cast<int>(kAnn));
        EXPECT_EQ(pf::intValue(sent->objectForKey("frame")), 4);
        // The sent id must be that of the row, because the receipt below is matched to the message
        // by it.
        EXPECT_EQ(static_cast<std::uint32_t>(pf::intValue(sent->objectForKey("msgId"))), message->msgId());
        fx.driver.drain();
        // The uploaded address becomes the content of the row, but being sent is not enough to
        // change its state.
        EXPECT_EQ(message->content().value_or(""), url);
        EXPECT_EQ(message->state(), ZRMessage::kStateSending);

        ASSERT_TRUE(receipt(message->msgId()));
        ASSERT_TRUE(fx.waitForServers([&] { return message->state() == ZRMessage::kStateDelivered; }));
        EXPECT_EQ(lastRow(*chat), "me: video [3]");
        {
            std::lock_guard<std::mutex> guard(mMutex);
            // Without a gate the second pass gets its upload answered at once.
            mGate.reset();
        }
    }
    // One frame for each pass, so neither order of endings sends a message twice.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::Message).size(), 2u);
}

TEST_F(ChatScreenVideo, EachRoadOpenedAddsOneToTheSequenceAlsoAcrossARestart) {
    // The file is written first and the value in memory reset after it, so that counting goes on
    // from 7. The three roads then give 8, 9 and 10.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(ChatViewController::messageSequencePath(), "7"));
    ChatViewController::resetMessageSequenceForTesting();
    auto chat = open(kAnn);
    ASSERT_TRUE(chat);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        auto picker = openRoad(*chat);
        ASSERT_NE(picker, nullptr);
        // Written at each increment, not only when the chat leaves.
        EXPECT_EQ(sequenceFile(), std::to_string(7 + n));
        // Cancelling does not give the number back; the next road takes a new one.
        picker->cancel();
        fx.settle(1);
    }

    // A restart: the chat, the manager, the transfer and the sequence made again on the same home.
    fx.navigation->setViewControllers({}, false);
    // The screen and the test's own reference go first, and pending work is settled, before the
    // shared objects are reset beneath them.
    chat.reset();
    fx.settle();
    ZRMessageManager::resetShared();
    ChatVideoTransfer::resetShared();
    ChatViewController::resetMessageSequenceForTesting();
    ASSERT_EQ(sequenceFile(), "10");
    EXPECT_EQ(ChatViewController::messageSequence(), 10u);
    auto again = open(kBo);
    ASSERT_TRUE(again);
    auto picker = openRoad(*again);
    ASSERT_NE(picker, nullptr);
    // The sequence belongs to no single chat: a road opened with another receiver goes on from 10
    // to 11.
    EXPECT_EQ(sequenceFile(), "11");
    EXPECT_EQ(ChatVideoTransfer::shareTransfer()->receId(), kBo);
    picker->cancel();
    fx.settle(1);
}

} // namespace

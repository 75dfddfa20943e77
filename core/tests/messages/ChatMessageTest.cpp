/*
 * Checks the chat message model without a server: row height, thumbnail address, distance and time
 * texts, equality, decoding of server dictionaries, the link to the peer's user record and the
 * upload callbacks. The tests build a message by hand, set its fields and compare what its getters
 * derive from them. Some results also depend on process-wide settings, namely the shared text
 * measurer, the screen scale and the main bundle, so these are set before the getter is called.
 * Tests that touch user records or the database hold a ChatStore while they run.
 */
#include "core/services/ZRCoreServices.h"
#include "core/tests/messages/ChatTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/ui/base/TextMeasurer.h"

#include <gtest/gtest.h>

using namespace chattest;

TEST(ChatMessage, CellHeightUnderTheFixedMeasurer) {
    // The measurer is shared by the whole process. A fixed advance per character makes the
    // wrapping, and so the heights below, independent of real fonts.
    pf::TextMeasurer::setShared(std::make_shared<pf::FixedAdvanceMeasurer>());
    struct Case {
        const char* name;
        std::uint32_t type;
        std::optional<std::string> content;
        // A text cell is 46 plus 20 for each line: "hello there" gives 66, and 30 characters wrap
        // as 21 + 9 into two lines, 86. For 5,000 characters, 5000 / 21 is a little over 238, so
        // 239 lines and 4826. Missing and empty text count no line at all.
        float height;
    };
    // 16-point lines are 20 high and take 21 characters in the width of 170.
    const Case cases[] = {
        {"video", ZRMessage::kTypeVideo, std::string("http://v/1.mp4"), 208},
        {"empty text", ZRMessage::kTypeText, std::nullopt, 46},
        {"empty string", ZRMessage::kTypeText, std::string(), 46},
        {"one line", ZRMessage::kTypeText, std::string("hello there"), 66},
        {"two lines", ZRMessage::kTypeText, std::string(30, 'a'), 86},
        {"taller than the screen keeps all 40 lines", ZRMessage::kTypeText, std::string(21 * 40, 'a'), 846},
        {"a pasted text of 5,000 characters keeps all its 239 lines", ZRMessage::kTypeText, std::string(5000, 'a'),
         20 * 239 + 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = ZRMessage::create();
        m->setMsgType(c.type);
        m->setContent(c.content);
        EXPECT_FLOAT_EQ(m->fullHeight(), c.height);
    }
    // The height is kept, and measured again for a new content, a new type or another measurer.
    auto m = ZRMessage::create();
    m->setContent(std::string("hello there"));
    EXPECT_FLOAT_EQ(m->fullHeight(), 66);
    // Asking again with nothing changed must give the same answer, now from the kept height.
    EXPECT_FLOAT_EQ(m->fullHeight(), 66);
    m->setContent(std::string(30, 'a'));
    EXPECT_FLOAT_EQ(m->fullHeight(), 86);
    m->setMsgType(ZRMessage::kTypeVideo);
    EXPECT_FLOAT_EQ(m->fullHeight(), 208);
    // The content is still the 30 characters, so going back to text must give 86 again and not the
    // 208 kept for the video.
    m->setMsgType(ZRMessage::kTypeText);
    EXPECT_FLOAT_EQ(m->fullHeight(), 86);
    // Under a measurer twice as wide per character the 30 characters take three lines.
    struct Wide : pf::FixedAdvanceMeasurer {
        pf::TextBox layout(std::string_view utf8, const pf::UIFont& font, int32_t wrapWidth, pf::UILineBreakMode mode,
                           int maxLines) override {
            // Doubling the text stands in for doubling the character width: 30 characters become
            // 60, and 60 / 21 rounds up to three lines, 3 * 20 + 46 = 106.
            const std::string doubled = std::string(utf8) + std::string(utf8);
            return pf::FixedAdvanceMeasurer::layout(doubled, font, wrapWidth, mode, maxLines);
        }
    };
    // No setter of the message runs between this line and the next check, so the message itself
    // has to notice that the measurer behind its kept height is no longer the shared one.
    pf::TextMeasurer::setShared(std::make_shared<Wide>());
    EXPECT_FLOAT_EQ(m->fullHeight(), 106);
    // The shared measurer would outlast this test, so it is taken out again for the tests that
    // follow.
    pf::TextMeasurer::setShared(nullptr);
}

TEST(ChatMessage, ThumbnailAddresses) {
    // Sides are given in points and multiplied by this scale: 100 becomes 300 and 50 becomes 150,
    // while 200 would become 600 and is cut to 480 for a frame grab.
    ZRCoreServices::setScreenScale(3);
    struct Case {
        const char* name;
        std::uint32_t type;
        std::optional<std::string> snapshot;
        std::optional<std::string> content;
        int side;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"snapshot wins", 1, "http://s/p.png", "http://v/1.mp4", 100, "http://s/p.png?imageView/1/w/300/h/300/q/100"},
        {"frame grab capped at 480", 1, std::nullopt, "http://v/1.mp4", 200,
         "http://v/1.mp4?vframe/png/offset/12/w/480/h/480"},
        {"frame grab under the cap", 1, std::nullopt, "http://v/1.mp4", 50,
         "http://v/1.mp4?vframe/png/offset/12/w/150/h/150"},
        {"no address", 1, std::nullopt, std::nullopt, 50, std::nullopt},
        {"text never", 0, "http://s/p.png", "http://v/1.mp4", 50, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = ZRMessage::create();
        m->setMsgType(c.type);
        m->setSnapshotUrl(c.snapshot);
        m->setContent(c.content);
        // The frame shows up as the offset in a frame grab address; an address made from a
        // snapshot does not contain it.
        m->setFrame(12);
        EXPECT_EQ(m->snapshotURLForSize(c.side), c.expected);
    }
}

TEST(ChatMessage, DistanceEqualityAndTimeInterval) {
    auto m = ZRMessage::create();
    m->setHasDistance(true);
    // As a float, 0.005 lies just below half of a hundredth, so plain rounding to two decimals
    // would print 0.00. The expected text is 0.01km.
    m->setDistance(0.005f);
    EXPECT_EQ(m->distanceForDisplay(), "0.01km");
    m->setDistance(1.234f);
    EXPECT_EQ(m->distanceForDisplay(), "1.23km");
    // The distance of 1.234 is still set; the flag alone decides that it is shown as unknown.
    m->setHasDistance(false);
    EXPECT_EQ(m->distanceForDisplay(), pf::localizedString("UNKNOWN"));

    auto a = message(1, 2, 5, "one", "2013-07-15 12:30:45");
    auto b = message(1, 3, 5, "two", "");
    // Sender 1 and id 5 agree, and that is enough although receiver, text and time differ. The
    // next check has the same id from sender 2, which is another message, so an id by itself does
    // not identify one.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*message(2, 1, 5, "one", "")));
    EXPECT_FALSE(a->isEqual(*pf::str("3 minutes ago")));
    EXPECT_FALSE(pf::isEqual(pf::Id(a), nullptr));

    a->updateTimeInterval();
    const std::uint32_t first = a->timeInterval();
    EXPECT_EQ(first, ZRChatTimeInterval(std::string("2013-07-15 12:30:45")));
    EXPECT_NE(first, 0u);
    // The interval is worked out once. With a value already present, a later create time followed
    // by another update must leave it as it was.
    a->setCreateTime("2014-01-01 00:00:00");
    a->updateTimeInterval();
    EXPECT_EQ(a->timeInterval(), first);
    // Without a time: no interval and no relative text.
    b->updateTimeInterval();
    EXPECT_EQ(b->timeInterval(), 0u);
    EXPECT_EQ(b->dateForDisplay(), "");
}

TEST(ChatMessage, ServerDictionariesDecodeAndJunkDecodesHarmlessly) {
    auto video = ZRMessage::initWithDictionary(pf::dict({{"senderId", pf::num(42)},
                                                         {"receiverId", pf::str("7")},
                                                         {"msgType", pf::num(1)},
                                                         {"msgId", pf::num(99)},
                                                         {"sendTime", pf::str("2013-07-15 12:30:45")},
                                                         {"frame", pf::num(3)},
                                                         {"windowState", pf::num(1)},
                                                         {"topState", pf::num(1)},
                                                         {"avatarUrl", pf::str("http://a")},
                                                         {"content", pf::str("ignored")},
                                                         {"url", pf::str("http://v")},
                                                         {"videoPic", pf::str("http://p")}}));
    EXPECT_EQ(video->senderId(), 42u);
    EXPECT_EQ(video->receiverId(), 7u);
    EXPECT_EQ(video->msgId(), 99u);
    // For a video the address under "url" becomes the content and the "content" entry is passed
    // over. Numbers may also arrive as text, as the receiver "7" does.
    EXPECT_EQ(video->content(), std::optional<std::string>("http://v"));
    EXPECT_EQ(video->snapshotUrl(), std::optional<std::string>("http://p"));
    EXPECT_EQ(video->frame(), 3u);
    EXPECT_EQ(video->windowState(), 1u);
    EXPECT_EQ(video->firstChat(), 1u);
    EXPECT_EQ(video->state(), 0);
    EXPECT_FALSE(video->peerName());

    // Values of the wrong type fall back to 0. The type therefore becomes 0, which is text, so
    // "content" is read and the number 5 turns into "5"; a null time leaves the create time unset.
    auto junk = ZRMessage::initWithDictionary(pf::dict({{"senderId", pf::arr({pf::num(1)})},
                                                        {"msgType", pf::dict()},
                                                        {"content", pf::num(5)},
                                                        {"sendTime", pf::null()}}));
    EXPECT_EQ(junk->senderId(), 0u);
    EXPECT_EQ(junk->msgType(), 0u);
    EXPECT_EQ(junk->content(), std::optional<std::string>("5"));
    EXPECT_FALSE(junk->createTime());
    // Even a null dictionary yields a message, with id 0, and not a null pointer.
    EXPECT_EQ(ZRMessage::initWithDictionary(nullptr)->msgId(), 0u);
}

TEST(ChatMessage, PeerIsTheOtherPartyAndItsUserRecordIsMadeOnce) {
    ChatStore store;
    // The peer's cached record: loading it asks no server.
    ZRUser::initWithDictionary(pf::dict({{"userId", pf::num(kPeer)}, {"petName", pf::str("Peer")}}))->saveData();
    auto incoming = message(kPeer, kMe, 1, "x", "");
    auto outgoing = message(kMe, kPeer, 2, "y", "");
    EXPECT_EQ(incoming->peerUserId(), kPeer);
    EXPECT_EQ(outgoing->peerUserId(), kPeer);
    auto peer = incoming->peerUser();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->userId(), kPeer);
    EXPECT_EQ(peer->nickName(), std::optional<std::string>("Peer"));
    EXPECT_EQ(incoming->peerUser(), peer);
    // The message was asked for its peer twice but observes the user record once. Destroying the
    // message must remove that observer, which the count of 0 after the reset shows.
    EXPECT_EQ(peer->observerCount(), 1u);
    incoming.reset();
    EXPECT_EQ(peer->observerCount(), 0u);
    // A peer id of 0 names nobody, so there is no user record to return.
    EXPECT_FALSE(message(0, kMe, 3, "", "")->peerUser());
}

TEST(ChatMessage, AUserMadeFromAMessageIsItsPeer) {
    ChatStore store;
    auto m = message(kPeer, kMe, 1, "x", "");
    m->setPeerName("Peer");
    m->setAvatarUrl("http://a/42.jpg");
    m->setDistance(2.5f);
    m->setHasDistance(true);
    // The message is incoming, so the user takes the sender's id, along with the name, avatar and
    // distance held by the message.
    auto user = ZRUser::initWithMessage(m);
    EXPECT_EQ(user->userId(), kPeer);
    EXPECT_EQ(user->nickName(), std::optional<std::string>("Peer"));
    EXPECT_EQ(user->avatarURL(), std::optional<std::string>("http://a/42.jpg"));
    EXPECT_FLOAT_EQ(user->distance(), 2.5f);
    EXPECT_TRUE(user->hasDistance());
}

TEST(ChatMessage, DirectUploadCallbacksTellTheDelegateAndStoreTheMessage) {
    ::setenv("KM_INFO_ZRPrivateBucketBaseURL", "http://private.example/", 1);
    // Reset after the variable is set, and again after it is removed, so that the base address
    // holds for this test alone.
    pf::Bundle::resetMain();
    {
        ChatStore store;
        struct UploadLog : MsgInfoUploadDelegate {
            std::vector<std::string> calls;
            void msgInfoUploadStartUpload() override { calls.push_back("start"); }
            void msgInfoUploadSuccess() override { calls.push_back("success"); }
            void msgInfoUploadProgress(float p) override {
                calls.push_back("progress " + std::to_string(int(p * 100)));
            }
            void msgInfoUploadFail(const std::string& e) override { calls.push_back("fail " + e); }
        };
        auto log = std::make_shared<UploadLog>();
        auto m = message(kMe, kPeer, 5, "", "2013-07-15 12:00:00", 0, ZRMessage::kStateSending);
        m->setMsgType(ZRMessage::kTypeVideo);
        m->setDelegate(log);
        // The upload callbacks are called by hand below, in the order an upload would make them,
        // so the test transfers no file.
        m->startUpload(nullptr);
        m->qnUploadProgress(0.5f);
        m->qnUploadSucceeded("chat/v.mp4", "hash");
        EXPECT_EQ(m->content(), std::optional<std::string>("http://private.example/chat/v.mp4"));
        EXPECT_EQ(m->msgUploadState(), 2);
        // Success does not raise the percentage; it stays at the last reported progress.
        EXPECT_FLOAT_EQ(m->uploadPercent(), 0.5f);
        // The test has not stored the message itself: the success callback writes the row, with
        // the base address and the uploaded key joined as content.
        EXPECT_EQ(shell(store.file(), "SELECT Content FROM messages7;"), "http://private.example/chat/v.mp4\n");
        m->qnUploadFailed(nullptr, "timed out");
        EXPECT_EQ(m->msgUploadState(), 3);
        EXPECT_EQ(log->calls, (std::vector<std::string>{"start", "progress 50", "success", "fail timed out"}));
    }
    ::unsetenv("KM_INFO_ZRPrivateBucketBaseURL");
    pf::Bundle::resetMain();
}

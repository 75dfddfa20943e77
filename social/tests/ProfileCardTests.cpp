// The profile card: made for an id or a nick name, filled by the search and profile replies of its own user, the
// video strip, follow and its toasts, the player, the message and centre buttons, copying the user number, and bad
// replies, against the demo seed's app server on loopback in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketAddFollowingRecv.h"
#include "core/commands/ZRPacketCancelFollowRecv.h"
#include "core/commands/ZRPacketSearchByNameRecv.h"
#include "core/commands/ZRPacketUserProfileRecv.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/ui/MPMoviePlayerViewController.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/testing/Golden.h"
#include "social/chat/ChatViewController.h"
#include "social/profile/UserProfileViewController.h"
#include "widgets/controls/KXToastView.h"

namespace {

using apptest::ShellScreenFixture;
using Card = UserProfileViewController;

// The id every reply about Ann carries. Expectations spell it out as "21" and replies about
// someone else use 22, so changing it means changing those literals too.
constexpr std::uint32_t kAnn = 21;

std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

pf::Id json(const std::string& text) {
    return pf::PlatformJson::JSONObjectWithData(text);
}

// A body that isn't a JSON object has no dictionary to give, so a test that reads a member checks
// the result first.
std::shared_ptr<pf::Dictionary> body(const pf::FakeAppServer::Frame& frame) {
    return pf::as<pf::Dictionary>(json(frame.body));
}

// Both strings are spliced in unescaped: `response` is a list of members without its outer braces,
// and `info` must hold no quotes. For example, status 1 with response "relation":0 and info Nope
// gives {"response_header":{"status":1,"errorInfo":"Nope"},"response":{"relation":0}}. An empty
// `response` still gives a well-formed, empty object.
std::string envelope(int status, const std::string& response, const std::string& info = {}) {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":")" + info +
           R"("},"response":{)" + response + "}}";
}

std::string mediaBase(ShellScreenFixture& fx) {
    // The last character, the slash, is dropped because the paths appended later begin with one;
    // keeping it would give "//v/clip1.jpg".
    std::string base = fx.pictureServer.url("/");
    return base.substr(0, base.size() - 1);
}

// Ann's record in the server's words, with `videos` videos whose pictures and files are the seed's clips.
std::string annJson(ShellScreenFixture& fx, int videos, const std::string& signature = "Sea, sand and slow mornings",
                    std::uint32_t id = kAnn, unsigned relation = 0) {
    const std::string base = mediaBase(fx);
    std::string list;
    for (int i = 0; i < videos; ++i) {
        // Numbers run from 1 to 16 and then start again, so video 0 and video 16 both use clip1.
        // Ids and titles go on counting and stay distinct.
        const std::string clip = base + "/v/clip" + std::to_string(1 + i % 16);
        // The comma goes before each entry but the first, which keeps the array valid for any
        // count, zero included.
        list += std::string(i ? "," : "") + R"({"videoId":)" + std::to_string(600 + i) + R"(,"title":"Clip )" +
                std::to_string(i + 1) + R"(","videoPic":")" + clip + R"(.jpg","url":")" + clip + R"(.mp4"})";
    }
    // The signature goes in unescaped, so it must be free of quotes and backslashes. The name
    // stays "Ann" whatever the id, so a reply made with id 22 differs from Ann's by id and not by
    // name.
    return R"({"userId":)" + std::to_string(id) + R"(,"petName":"Ann","sex":2,"age":23,"signature":")" + signature +
           R"(","fans":34,"flowers":56,"attentions":12,"relation":)" + std::to_string(relation) +
           R"(,"distance":0.85,"loginDate":"2013-12-31 23:40:00","pic":")" + base +
           R"(/a/avatar21.jpg","videoList":[)" + list + "]}";
}

std::string profileReply(ShellScreenFixture& fx, int videos,
                         const std::string& signature = "Sea, sand and slow mornings", unsigned relation = 0) {
    return envelope(0, R"("userInfo":)" + annJson(fx, videos, signature, kAnn, relation));
}

// An absent nick name and an empty one are different inputs, which is why the parameter is
// optional and not just a string.
std::shared_ptr<ZRUser> userWith(std::uint32_t id, std::optional<std::string> nickName) {
    auto user = ZRUser::initWithUserId(id);
    user->setNickName(std::move(nickName));
    return user;
}

// The card pushed over a plain root screen.
std::shared_ptr<Card> openCard(ShellScreenFixture& fx, const std::shared_ptr<ZRUser>& user) {
    auto card = Card::createWithUser(user);
    // An expectation followed by a return, because the fatal ASSERT macros can't be used in a
    // function that returns a value.
    EXPECT_TRUE(card);
    if (!card) {
        return nullptr;
    }
    // The root goes in first so that the card is pushed over something and the tests can pop it
    // again.
    fx.show(ZRViewController::create<ZRViewController>());
    fx.navigation->pushViewController(card, true);
    fx.settle();
    return card;
}

// The card of Ann once her profile (command 5) has filled it.
std::shared_ptr<Card> openFilledCard(ShellScreenFixture& fx, const std::string& profile) {
    // The reply has to be in place before the card opens, since opening a card for a user with an
    // id is what sends the request.
    fx.appServer.setReply(ZRCommand::UserProfile, profile);
    auto card = openCard(fx, ZRUser::initWithUserId(kAnn));
    // The account label is empty until a reply has been accepted, so its text marks the moment the
    // card is filled. Waiting on the request alone would let a test read the card too early.
    EXPECT_TRUE(fx.waitForServers([&] { return card->accountLabel()->text() == std::to_string(kAnn); }));
    fx.settle();
    return card;
}

// The result can't pass kVideoSlots however many videos the user has: seven videos give 6.
int visiblePlayButtons(const Card& card) {
    int count = 0;
    for (int i = 0; i < Card::kVideoSlots; ++i) {
        count += card.videoButton(i)->isHidden() ? 0 : 1;
    }
    return count;
}

// True when no direct subview of either panel is hidden. This isn't the opposite of panelsHidden:
// a panel with some subviews hidden and some shown makes both false, so a half-filled card fails
// whichever one a test expects.
bool panelsShown(const Card& card) {
    for (auto* panel :
         {static_cast<pf::UIView*>(card.groupTopView()), static_cast<pf::UIView*>(card.groupBottomView())}) {
        for (const auto& subview : panel->subviews()) {
            if (subview->isHidden()) {
                return false;
            }
        }
    }
    return true;
}

bool panelsHidden(const Card& card) {
    for (auto* panel :
         {static_cast<pf::UIView*>(card.groupTopView()), static_cast<pf::UIView*>(card.groupBottomView())}) {
        for (const auto& subview : panel->subviews()) {
            if (!subview->isHidden()) {
                return false;
            }
        }
    }
    return true;
}

// Takes the server out of the path: the text becomes a packet of the given type and is posted
// straight to the card's observers. The caller must pair the packet type with the right
// notification name, as nothing here checks it. The ASSERT leaves this helper only; the calling
// test carries on.
template <class Reply> void postReply(const char* name, const std::string& text) {
    auto reply = ZRPacketRecvBase::createWithDictionary<Reply>(pf::as<pf::Dictionary>(json(text)));
    ASSERT_TRUE(reply) << text;
    pf::NotificationCenter::defaultCenter().postNotification(name, reply);
}

// Reads the shared toast, so text from an earlier step is still seen unless the instance was
// reset. No title reads as an empty string.
std::string toastText() {
    return KXToastView::sharedInstance()->titleText().value_or(std::string());
}

} // namespace

TEST(ProfileCardTests, MadeForAnIdOrANickNameOnly) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    struct Case {
        std::uint32_t id;
        std::optional<std::string> nickName;
        bool made;
    };
    // An id of 0 counts as no id and an empty nick name as no name. One of the two is enough, and
    // the last two rows have neither.
    for (const Case& c : std::vector<Case>{{kAnn, std::nullopt, true},
                                           {0, "Ann", true},
                                           {kAnn, "Ann", true},
                                           {0, "", false},
                                           {0, std::nullopt, false}}) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.nickName.value_or("(none)"));
        auto card = Card::createWithUser(userWith(c.id, c.nickName));
        EXPECT_EQ(card != nullptr, c.made);
        if (card) {
            // A card made from an id alone has an empty title until its profile arrives.
            EXPECT_EQ(card->title(), c.nickName.value_or(""));
            EXPECT_TRUE(card->hidesBottomBarWhenPushed());
            EXPECT_FALSE(card->isFromChatView());
        }
    }
    EXPECT_FALSE(Card::createWithUser(nullptr));
}

TEST(ProfileCardTests, ANickNameIsLookedUpAndOnlyAUserWithAnIdFillsTheCard) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto defaults = ZRUserDefaultsManager::sharedInstance();
    // The position is set before the card opens because the search request carries it, as the
    // expected body below shows.
    defaults->setLatitude(pf::String::create("31.23"));
    defaults->setLongitude(pf::String::create("121.47"));
    // Listening starts before the card opens, so the reply can't arrive unseen. The test waits on
    // this count because a reply without a usable id changes nothing on the card that it could
    // wait for.
    pf::NotificationRecorder searches({ZRNotificationName::kSearchByNameOK});
    // The server knows no id for the name.
    fx.appServer.setReply(ZRCommand::SearchByName, envelope(0, R"("userInfo":{"userId":0,"petName":"Someone"})"));

    auto card = openCard(fx, userWith(0, "Ann"));
    ASSERT_TRUE(fx.waitForServers([&] { return searches.count() == 1; }));
    fx.settle();
    const auto frames = fx.appServer.frames(ZRCommand::SearchByName);
    ASSERT_EQ(frames.size(), 1u);
    // The coordinates travel as strings, just as they were stored, not as numbers.
    EXPECT_TRUE(pf::isEqual(body(frames[0]), json(R"({"petName":"Ann","longitude":"121.47","latitude":"31.23"})")));
    // With no id there is nothing to ask a profile for, so the search is the one request sent.
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UserProfile).empty());

    // Nothing but the title shows, and nothing acts.
    EXPECT_EQ(card->title(), "Ann");
    EXPECT_TRUE(panelsHidden(*card));
    EXPECT_TRUE(card->arrowButton()->isHidden());
    EXPECT_TRUE(card->genderView()->isHidden());
    EXPECT_FALSE(card->rightBarButtonItem()->isEnabled());
    EXPECT_FALSE(card->concernButton()->isEnabled());
    EXPECT_FALSE(card->sendMsgButton()->isEnabled());
    EXPECT_FALSE(card->userAvatar()->isUserInteractionEnabled());
    EXPECT_EQ(card->accountLabel()->text(), "");

    // The answer with an id fills it.
    postReply<ZRPacketSearchByNameRecv>(ZRNotificationName::kSearchByNameOK,
                                        envelope(0, R"("userInfo":)" + annJson(fx, 2)));
    fx.settle();
    EXPECT_TRUE(panelsShown(*card));
    EXPECT_FALSE(card->arrowButton()->isHidden());
    EXPECT_FALSE(card->genderView()->isHidden());
    EXPECT_TRUE(card->rightBarButtonItem()->isEnabled());
    EXPECT_TRUE(card->concernButton()->isEnabled());
    EXPECT_TRUE(card->sendMsgButton()->isEnabled());
    EXPECT_TRUE(card->userAvatar()->isUserInteractionEnabled());
    EXPECT_EQ(card->accountLabel()->text(), "21");
    EXPECT_EQ(visiblePlayButtons(*card), 2);
}

TEST(ProfileCardTests, TheProfileReplyOfItsUserFillsTheCard) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto card = openFilledCard(fx, profileReply(fx, 3));

    const auto frames = fx.appServer.frames(ZRCommand::UserProfile);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_TRUE(body(frames[0]));
    // Compared as a number, so the check doesn't depend on how the id is held in the decoded body.
    EXPECT_EQ(pf::longLongValue(body(frames[0])->objectForKey("userId")), kAnn);
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::SearchByName).empty());

    EXPECT_EQ(card->title(), "Ann");
    EXPECT_EQ(card->fansLabel()->text(), "34");
    EXPECT_EQ(card->praisesLabel()->text(), "56");
    EXPECT_EQ(card->ageLabel()->text(), "23");
    // Compared with the model's own formatting, so this fixes which two values are joined and the
    // slash between them, not how either is written.
    EXPECT_EQ(card->distanceLabel()->text(), card->user()->distanceForDisplay() + "/" + card->user()->dateForDisplay());
    // Ann's record has sex 2, which picks this picture; the card of oneself further down has sex 1
    // and shows Male.png.
    EXPECT_EQ(card->genderView()->image(), pf::UIImage::imageNamed("Female.png"));
    EXPECT_EQ(card->signLabel()->text(), "Sea, sand and slow mornings");
    EXPECT_EQ(card->concernButton()->currentTitle(), pf::localizedString("CONCERN"));
    EXPECT_TRUE(panelsShown(*card));

    // Another user's profile changes nothing.
    const std::string other = envelope(0, R"("userInfo":)" + annJson(fx, 5, "Someone else", 22));
    postReply<ZRPacketUserProfileRecv>(ZRNotificationName::kGetUserInfoOK, other);
    fx.settle();
    EXPECT_EQ(card->accountLabel()->text(), "21");
    EXPECT_EQ(card->signLabel()->text(), "Sea, sand and slow mornings");
    EXPECT_EQ(visiblePlayButtons(*card), 3);

    // Views dropped while covered are made again, and the profile asked for again.
    fx.navigation->pushViewController(ZRViewController::create<ZRViewController>(), false);
    fx.settle();
    card->didReceiveMemoryWarning();
    EXPECT_FALSE(card->isViewLoaded());
    // The accessors return null while the views are gone, so any code that keeps a label pointer
    // across a memory warning holds a stale one.
    EXPECT_FALSE(card->accountLabel());
    fx.navigation->popViewControllerAnimated(false);
    // The null check comes first because the label doesn't exist until the views are made again,
    // and the wait may look before that.
    ASSERT_TRUE(fx.waitForServers([&] { return card->accountLabel() && card->accountLabel()->text() == "21"; }));
    // One request from the first load and one from the reload.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::UserProfile).size(), 2u);
    EXPECT_EQ(visiblePlayButtons(*card), 3);
}

TEST(ProfileCardTests, TheStripFollowsTheNumberOfVideos) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    struct Case {
        int videos;
        float stripHeight;
        int playButtons;
    };
    // Up to three videos take a single row, 96 points high; a fourth adds a second row of 88 and
    // makes 184. Seven videos still give 184 and 6 play buttons, because the strip stops at two
    // rows.
    for (const Case& c : std::vector<Case>{{0, 96, 0}, {3, 96, 3}, {4, 184, 4}, {7, 184, 6}}) {
        SCOPED_TRACE(std::to_string(c.videos) + " videos");
        auto card = openFilledCard(fx, profileReply(fx, c.videos));
        EXPECT_EQ(card->videoLayoutView()->frame(), pf::CGRectMake(10, 10, 300, c.stripHeight));
        EXPECT_EQ(card->arrowButton()->frame(), pf::CGRectMake(264, 0, 35, c.stripHeight));
        EXPECT_EQ(visiblePlayButtons(*card), c.playButtons);
        // Everything below the strip hangs from this one offset: 96 gives 121 and puts the upper
        // panel at 139, while 184 gives 209 and puts it at 227.
        const float t = c.stripHeight + 25;
        EXPECT_EQ(card->genderView()->frame().origin.y, t);
        // The 12-point lines at t + 2, grown about their middle to the text's height.
        for (auto* label : {card->ageLabel(), card->distanceLabel()}) {
            const auto frame = label->frame();
            EXPECT_NEAR(frame.origin.y + frame.size.height / 2, t + 2 + 6, 1);
            EXPECT_GE(frame.size.height, 12);
        }
        EXPECT_EQ(card->groupTopView()->frame().origin.y, t + 18);
        const auto top = card->groupTopView()->frame();
        // The lower panel begins exactly where the upper one ends, so a change in the upper
        // panel's height moves it too.
        EXPECT_EQ(card->groupBottomView()->frame().origin.y, top.origin.y + top.size.height);
        for (int i = 0; i < Card::kVideoSlots; ++i) {
            // The tag is the index that onPlayVideo uses to choose the video, so it must match the
            // slot.
            EXPECT_EQ(card->videoButton(i)->tag(), i);
            // The button covers its snapshot exactly, so a tap anywhere on the picture plays the
            // video.
            EXPECT_EQ(card->videoButton(i)->frame(), card->snapshotView(i)->frame());
        }
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
}

TEST(ProfileCardTests, TheSignatureOrItsTipSizesTheLowerPanel) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // No spaces and far more than the panel can hold, so it has to break inside the word and reach
    // the height limit.
    const std::string longText(400, 'w');
    struct Case {
        std::string signature;
        std::string shown;
    };
    for (const Case& c :
         std::vector<Case>{{"", pf::localizedString("SIGNATURETIPS")}, {"Hi", "Hi"}, {longText, longText}}) {
        // The first ten characters are enough to tell the cases apart without printing 400 letters
        // on a failure.
        SCOPED_TRACE(c.signature.substr(0, 10));
        auto card = openFilledCard(fx, profileReply(fx, 1, c.signature));
        EXPECT_EQ(card->signLabel()->text(), c.shown);
        const auto sign = card->signLabel()->frame();
        // The label is 10 points taller than its text. The text height is worked out from the
        // label, not fixed, so the test holds for any font metrics within the limits below.
        const float textHeight = sign.size.height - 10;
        EXPECT_GT(textHeight, 0);
        EXPECT_LE(textHeight, 100);
        EXPECT_EQ(sign.origin.x, 10);
        EXPECT_EQ(sign.origin.y, 27);
        EXPECT_EQ(sign.size.width, 280);
        // The label starts at 27 and is the text height plus 10, so it ends at text height plus 37
        // and leaves 3 points of panel under it. With 20 points of text, the label ends at 57 and
        // the panel at 60.
        EXPECT_EQ(card->groupBottomView()->frame().size.height, textHeight + 40);
        if (c.signature == longText) {
            EXPECT_GT(textHeight, 80); // whole lines within 100 points
        }
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
}

// The lines a label draws its (ASCII) text in: laid out by the label's own font, width, mode and line count.
std::vector<std::string> drawnLines(const pf::UILabel& label) {
    // Laid out with the label's current bounds, so the card must already be filled and sized; an
    // earlier call would wrap to the wrong width.
    const pf::TextBox box = pf::TextMeasurer::shared().layout(
        label.text(), label.font(), pf::UIStringDrawing::wrapWidthFromPoints(label.bounds().size.width),
        label.lineBreakMode(), int(label.numberOfLines()));
    std::vector<std::string> lines;
    for (const pf::LineBox& line : box.lines) {
        // The offsets count UTF-16 units but index a byte string here. The two agree for ASCII
        // only; any other text would be cut in the wrong places.
        lines.push_back(label.text().substr(line.start16, line.len16));
    }
    return lines;
}

TEST(ProfileCardTests, TheSignatureWrapsBetweenWords) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto card = openFilledCard(fx, profileReply(fx, 1, "Sea, sand and slow mornings. Videos of the coast at dawn."));
    // The space at the break stays at the end of the first line, hence the trailing blank in the
    // expected text.
    EXPECT_EQ(drawnLines(*card->signLabel()),
              (std::vector<std::string>{"Sea, sand and slow mornings. Videos of ", "the coast at dawn."}));
    fx.navigation->popViewControllerAnimated(false);
    fx.settle();

    // A word longer than the line starts on a line of its own and breaks inside.
    const std::string longWord(60, 'w');
    card = openFilledCard(fx, profileReply(fx, 1, "Hi " + longWord));
    const std::vector<std::string> lines = drawnLines(*card->signLabel());
    // "Hi " takes one line, and the word, being wider than a line, needs at least two more.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Hi ");
    std::string rest;
    // The pieces are joined to show that breaking inside the word neither loses nor repeats a
    // letter, without fixing how many fit on a line.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        rest += lines[i];
    }
    EXPECT_EQ(rest, longWord);
}

TEST(ProfileCardTests, FollowRequestsAndTheRepliesAboutItsUserOnly) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // The toast is shared by the whole process, so one left by an earlier test could otherwise be
    // read as this one's.
    KXToastView::resetSharedInstance();
    auto card = openFilledCard(fx, profileReply(fx, 1));

    // Follow, then unfollow, through the server.
    fx.appServer.setReply(ZRCommand::AddFollowing, envelope(0, R"("friendId":21,"relation":1)"));
    fx.appServer.setReply(ZRCommand::CancelFollow, envelope(0, R"("friendId":21,"relation":0)"));
    fx.driver.tap(*card->concernButton());
    // Waits on the user's relation and not on the request, because the button title changes with
    // the reply.
    ASSERT_TRUE(fx.waitForServers([&] { return card->user()->relation() == 1; }));
    EXPECT_TRUE(pf::isEqual(body(fx.appServer.frames(ZRCommand::AddFollowing).at(0)), json(R"({"friendId":21})")));
    EXPECT_EQ(card->concernButton()->currentTitle(), pf::localizedString("CANCELCONCERN"));
    fx.driver.tap(*card->concernButton());
    ASSERT_TRUE(fx.waitForServers([&] { return card->user()->relation() == 0; }));
    EXPECT_TRUE(pf::isEqual(body(fx.appServer.frames(ZRCommand::CancelFollow).at(0)), json(R"({"friendId":21})")));
    EXPECT_EQ(card->concernButton()->currentTitle(), pf::localizedString("CONCERN"));
    EXPECT_EQ(toastText(), pf::localizedString("CANCELFOLLOWSUCCESS"));
    fx.settle(5);

    // Replies posted one after another: (name, reply, relation after it, toast after it).
    struct Case {
        const char* name;
        std::string reply;
        std::uint32_t relation;
        std::string toast;
    };
    // Rows depend on their order: each starts from the relation the one before it left, so the
    // column runs 0, 1, 1, 1, 1, 0, 0, 0, 0. Replies about 22 and failures leave it alone, even a
    // failed cancel whose body says relation 0. The server's words are shown for a failed follow
    // of this user when there are any; a failed cancel shows nothing, even with "Try later".
    const std::vector<Case> cases = {
        {ZRNotificationName::kAddFollowOK, envelope(0, R"("friendId":22,"relation":1)"), 0, ""},
        {ZRNotificationName::kAddFollowOK, envelope(0, R"("friendId":21,"relation":1)"), 1, ""},
        {ZRNotificationName::kCancelFollowOK, envelope(0, R"("friendId":22,"relation":0)"), 1, ""},
        {ZRNotificationName::kCancelFollowFail, envelope(1, R"("friendId":21,"relation":0)"), 1, ""},
        {ZRNotificationName::kCancelFollowFail, envelope(1, R"("friendId":21,"relation":1)", "Try later"), 1, ""},
        {ZRNotificationName::kCancelFollowOK, envelope(0, R"("friendId":21,"relation":0)"), 0,
         pf::localizedString("CANCELFOLLOWSUCCESS")},
        {ZRNotificationName::kAddFollowFail, envelope(1, R"("friendId":21,"relation":1)"), 0, ""},
        {ZRNotificationName::kAddFollowFail, envelope(1, R"("friendId":22,"relation":1)", "Nope"), 0, ""},
        {ZRNotificationName::kAddFollowFail, envelope(1, R"("friendId":21,"relation":0)", "Too many follows"), 0,
         "Too many follows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.reply);
        // Cleared for each row, or the text of an earlier toast would still be there in a row that
        // expects none.
        KXToastView::resetSharedInstance();
        // The packet type is picked from the notification's string value, so the follow names must
        // contain "Add" and the cancel names must not.
        const bool add = std::string(c.name).find("Add") != std::string::npos;
        if (add) {
            postReply<ZRPacketAddFollowingRecv>(c.name, c.reply);
        } else {
            postReply<ZRPacketCancelFollowRecv>(c.name, c.reply);
        }
        EXPECT_EQ(card->user()->relation(), c.relation);
        EXPECT_EQ(card->concernButton()->currentTitle(),
                  pf::localizedString(c.relation == 1 ? "CANCELCONCERN" : "CONCERN"));
        EXPECT_EQ(toastText(), c.toast);
        fx.settle(5);
    }
}

TEST(ProfileCardTests, AVideoPlaysInTheFullScreenPlayer) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // The fake has to be in place before the tap, since the tap opens the player.
    pf::FakeMediaBackend::install();
    auto card = openFilledCard(fx, profileReply(fx, 2));

    fx.driver.tap(*card->videoButton(1));
    // The cast gives null both when nothing is presented and when it is some other controller, so
    // one check covers the two.
    auto* player = dynamic_cast<pf::MPMoviePlayerViewController*>(card->presentedViewController());
    ASSERT_TRUE(player);
    ASSERT_TRUE(player->contentURL());
    // Button 1 is the second video, and its clip number is 1 + 1 % 16 = 2.
    EXPECT_EQ(player->contentURL()->absoluteString(), mediaBase(fx) + "/v/clip2.mp4");
    // The player is closed first, so that the last expectation can only see a player opened by the
    // stray button.
    card->dismissViewControllerAnimated(false);
    fx.settle(5);

    // A tag past the user's videos plays nothing.
    auto stray = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // Two videos have the indexes 0 and 1, so 2 is the first one out of range. The handler goes by
    // its sender's tag, so a button that isn't on the card will do.
    stray->setTag(2);
    card->onPlayVideo(*stray);
    EXPECT_FALSE(card->presentedViewController());
}

TEST(ProfileCardTests, MessageAndCentreButtons) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto card = openFilledCard(fx, profileReply(fx, 1));

    // The right bar button and the arrow open the user's centre.
    fx.driver.tap(*card->rightBarButtonItem()->view());
    fx.settle();
    // The fixture records screen requests in a list that is not cleared between taps, which is why
    // the second check expects the entry twice.
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"centre 21"}));
    // Returning to this same card keeps its filled state, so the arrow can be tapped without
    // loading the profile again.
    fx.navigation->popToViewController(card.get(), false);
    fx.settle();
    fx.driver.tap(*card->arrowButton());
    fx.settle();
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"centre 21", "centre 21"}));
    fx.navigation->popToViewController(card.get(), false);
    fx.settle();

    // The message button opens an ordinary chat with the user.
    fx.driver.tap(*card->sendMsgButton());
    fx.settle();
    auto* chat = dynamic_cast<ChatViewController*>(fx.navigation->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->windowState());
    EXPECT_EQ(chat->userInfo()->userId(), kAnn);
    // Held weakly: a chat made again could take the old one's address.
    std::weak_ptr<pf::Object> opened = chat->self();

    // Opened from a chat, it goes back there.
    auto fromChat = Card::createWithUser(ZRUser::initWithUserId(kAnn));
    // This flag decides what the message button does: unset it pushes a new chat, set it returns
    // to the chat underneath.
    fromChat->setIsFromChatView(true);
    fx.navigation->pushViewController(fromChat, false);
    fx.settle();
    fx.driver.tap(*fromChat->sendMsgButton());
    fx.settle();
    // If the old chat had been destroyed, lock() would give null and the comparison would fail, so
    // this shows that the same object is back on top.
    EXPECT_EQ(fx.navigation->topViewController(), opened.lock().get());
    // Root, first card and chat. The second card made it four, and going back removed that card
    // without adding another chat.
    EXPECT_EQ(fx.navigation->viewControllers().size(), 3u);
}

TEST(ProfileCardTests, TheUserNumberIsCopiedFromTheMenu) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto card = openFilledCard(fx, profileReply(fx, 1));
    // A known value is put in first, so "21" at the end can only have come from the menu.
    pf::Pasteboard::generalPasteboard()->setString("before");

    fx.driver.tap(*card->accountLabel());
    auto menu = fx.driver.menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu.items(), (std::vector<std::string>{pf::localizedString("COPY")}));
    // The card has to be first responder for the menu to send it the action, and it gives this up
    // once the copy is done.
    EXPECT_TRUE(card->isFirstResponder());
    // The rectangle below is the label's frame, which is in the coordinates of the panel holding
    // it, so the panel and not the label has to be the target view.
    EXPECT_EQ(pf::UIMenuController::sharedMenuController().targetView().get(), card->groupTopView());
    EXPECT_EQ(pf::UIMenuController::sharedMenuController().targetRect(), card->accountLabel()->frame());
    EXPECT_TRUE(card->canPerformAction(Card::kCopyAccountAction, nullptr));
    // The card answers to its own action and refuses the standard one, so the system's Copy item
    // does not appear beside it.
    EXPECT_FALSE(card->canPerformAction("copy:", nullptr));

    menu.tap(pf::localizedString("COPY"));
    EXPECT_EQ(pf::Pasteboard::generalPasteboard()->string(), "21");
    EXPECT_FALSE(card->isFirstResponder());
    EXPECT_FALSE(pf::UIMenuController::sharedMenuController().isMenuVisible());
}

TEST(ProfileCardTests, NoBottomButtonsOnTheCardOfOneself) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    const std::uint32_t me = ShellScreenFixture::kSignedInUserId;
    // The 7 in this reply must equal kSignedInUserId; otherwise it would be another user's
    // profile, the card would ignore it and the wait below would fail.
    fx.appServer.setReply(ZRCommand::UserProfile,
                          envelope(0, R"("userInfo":{"userId":7,"petName":"Demo","sex":1,"age":30})"));
    // openFilledCard can't be used here, as it waits for Ann's number.
    auto card = openCard(fx, ZRUser::initWithUserId(me));
    ASSERT_TRUE(fx.waitForServers([&] { return card->accountLabel()->text() == "7"; }));
    EXPECT_TRUE(card->sendMsgButton()->isHidden());
    EXPECT_TRUE(card->concernButton()->isHidden());
    EXPECT_TRUE(card->rightBarButtonItem()->isEnabled());
    EXPECT_EQ(card->genderView()->image(), pf::UIImage::imageNamed("Male.png"));

    // Ann's card, opened in the same session, shows that the buttons are hidden because of whose
    // card it is and not because of the signed-in state.
    auto other = openFilledCard(fx, profileReply(fx, 1));
    EXPECT_FALSE(other->sendMsgButton()->isHidden());
    EXPECT_FALSE(other->concernButton()->isHidden());
}

TEST(ProfileCardTests, BadRepliesLeaveTheCardAsItWas) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto card = openFilledCard(fx, profileReply(fx, 2));
    // In turn: a string and an array where an object belongs, an object with no id, an id that
    // isn't a number, and no user at all. None of them gives an id that matches the card's user.
    const std::vector<std::string> replies = {
        envelope(0, R"("userInfo":"Ann")"),
        envelope(0, R"("userInfo":[21])"),
        envelope(0, R"("userInfo":{"petName":"No id"})"),
        envelope(0, R"("userInfo":{"userId":"twenty-one","petName":7})"),
        envelope(0, ""),
    };
    for (const auto& text : replies) {
        SCOPED_TRACE(text);
        // Each text goes through all three reply types, because each has its own parser and its
        // own handler in the card.
        postReply<ZRPacketUserProfileRecv>(ZRNotificationName::kGetUserInfoOK, text);
        postReply<ZRPacketSearchByNameRecv>(ZRNotificationName::kSearchByNameOK, text);
        postReply<ZRPacketAddFollowingRecv>(ZRNotificationName::kAddFollowOK, text);
        EXPECT_EQ(card->title(), "Ann");
        EXPECT_EQ(card->accountLabel()->text(), "21");
        EXPECT_EQ(visiblePlayButtons(*card), 2);
        EXPECT_EQ(card->user()->relation(), 0u);
    }
    // Notifications without a reply object.
    for (const char* name : {ZRNotificationName::kGetUserInfoOK, ZRNotificationName::kSearchByNameOK,
                             ZRNotificationName::kAddFollowOK, ZRNotificationName::kAddFollowFail,
                             ZRNotificationName::kCancelFollowOK, ZRNotificationName::kCancelFollowFail}) {
        // The posted object is a string and not a packet, so the handlers must check its type
        // before using it.
        pf::NotificationCenter::defaultCenter().postNotification(name, pf::String::create("garbage"));
    }
    EXPECT_EQ(card->accountLabel()->text(), "21");

    // Wrongly typed members of the user's own profile: read as far as they go, nothing shown past the videos there.
    postReply<ZRPacketUserProfileRecv>(
        ZRNotificationName::kGetUserInfoOK,
        envelope(0, R"("userInfo":{"userId":21,"petName":"Ann","fans":"many","flowers":[1],"videoList":{"a":1},)"
                    R"("signature":{"x":1},"sex":"girl"})"));
    fx.settle();
    EXPECT_EQ(card->accountLabel()->text(), "21");
    EXPECT_EQ(card->fansLabel()->text(), "0");
    EXPECT_EQ(visiblePlayButtons(*card), 2);
}

TEST(ProfileCardTests, AUserWithoutVideosShowsAnEmptyStrip) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto card = openFilledCard(fx, profileReply(fx, 0));
    EXPECT_EQ(visiblePlayButtons(*card), 0);
    for (int i = 0; i < Card::kVideoSlots; ++i) {
        EXPECT_EQ(card->snapshotView(i)->image(), pf::UIImage::imageNamed("VideoListDef.png"));
    }
    // The button is hidden, so the handler is called directly. Its tag 0 is already out of range
    // when the list is empty.
    card->onPlayVideo(*card->videoButton(0));
    EXPECT_FALSE(card->presentedViewController());
}

TEST(ProfileCardTests, GoldenWithFourVideos) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    // Relation 1 puts the unfollow title on the button, and four videos fill the strip's second
    // row in part, so the picture covers states a default card would not show.
    auto card = openFilledCard(fx, profileReply(fx, 4, "Sea, sand and slow mornings. Videos of the coast at dawn.", 1));
    const auto placeholder = pf::UIImage::imageNamed("VideoListDef.png");
    // Pictures arrive separately from the profile, so the wait lasts until all four snapshots and
    // the avatar have replaced their placeholders. Without it the goldens would depend on how many
    // had loaded.
    ASSERT_TRUE(fx.waitForServers([&] {
        for (int i = 0; i < 4; ++i) {
            if (card->snapshotView(i)->image() == placeholder) {
                return false;
            }
        }
        return card->userAvatar()->image() != gDefaultAvatarImage;
    }));
    fx.settle();
    fx.driver.screenshot("profile_card");
    // The text golden records the screen's description and the image golden its pixels at scale 2,
    // so a change in structure can be told from one in drawing alone.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "profile_card", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "profile_card@2", pf::Renderer::render(2));
}

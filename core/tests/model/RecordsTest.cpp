/*
 * Checks how records decoded from JSON turn their fields into display texts, picture URLs, heights
 * and identity. The tests pass literal JSON through one parsing helper into the records' factories
 * and compare the getters with expected values, often row by row from a table. Screen scale, text
 * measurer, named image provider and web image cache are set through static setters outside the
 * records, so each must be in place before the call that depends on it. The height tests supply
 * the laid-out heights themselves or install a fixed-advance measurer, which keeps the expected
 * numbers independent of real fonts.
 */
#include "core/model/KMCampaign.h"
#include "core/model/KMPraiser.h"
#include "core/model/ZRAppraisement.h"
#include "core/model/ZRCampaign.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRDraft.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRNotice.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "core/services/ZRPlainRichText.h"
#include "core/tests/model/ModelTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/base/TextMeasurer.h"

#include <gtest/gtest.h>

namespace {

// Text that does not parse to a dictionary records a non-fatal failure showing that text, and the
// null pointer is still returned, so the caller goes on and hands null to the record's factory.
std::shared_ptr<pf::Dictionary> json(const std::string& text) {
    auto d = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
    EXPECT_TRUE(d) << text;
    return d;
}

// GoogleTest builds a new fixture for each test, so the driver and the temporary home are not
// carried over from one test to the next. The home is declared last and is therefore destroyed
// first.
class RecordsTest : public ::testing::Test {
protected:
    pf::RunLoopDriver driver;
    pf::TempHome home;
};

// Counts delegate callbacks instead of acting on them, so a test can tell that a notification came
// exactly once and not merely that it came.
struct HeightLog : ZRRecordDelegate {
    int heights = 0, updates = 0;
    void recordDidChangeHeight(const std::shared_ptr<ZRRecord>&) override { ++heights; }
    void recordDidUpdate(const std::shared_ptr<ZRRecord>&) override { ++updates; }
};

} // namespace

TEST_F(RecordsTest, UserDisplayTexts) {
    // The expected fallbacks are looked up by the same kind of key lookup rather than spelled out,
    // so the table does not depend on the wording of the string bundle.
    const std::string unknown = pf::localizedString("UNKNOWN");
    const std::string defaultSignature = pf::localizedString("DEFAULT_SIGNATURE");
    struct Case {
        const char* json;
        std::string age, distance, date, lbs, signature;
    };
    // Age 0 counts as not given and shows 20. Distance 0.004 would round to 0.00 at two decimals,
    // so its row pins a floor of 0.01km. The text "12000" is expected with one decimal, while
    // 12.345 and 3 get two. The combined text joins distance and date with two spaces, but without
    // a distance it is the unknown text even when a date exists. The date is read from either
    // loginDate or update_time.
    const Case cases[] = {
        {R"({"age":0})", "20", unknown, "", unknown, defaultSignature},
        {R"({"age":31,"signature":"hi"})", "31", unknown, "", unknown, "hi"},
        {R"({"distance":0.004})", "20", "0.01km", "", "0.01km", defaultSignature},
        {R"({"distance":12.345})", "20", "12.35km", "", "12.35km", defaultSignature},
        {R"({"distance":"12000"})", "20", "12000.0km", "", "12000.0km", defaultSignature},
        {R"({"distance":""})", "20", unknown, "", unknown, defaultSignature},
        {R"({"distance":3,"loginDate":"today"})", "20", "3.00km", "today", "3.00km  today", defaultSignature},
        {R"({"loginDate":"today"})", "20", unknown, "today", unknown, defaultSignature},
        {R"({"update_time":"then","signature":""})", "20", unknown, "then", unknown, defaultSignature},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto user = ZRUser::initWithDictionary(json(c.json));
        EXPECT_EQ(user->ageForDisplay(), c.age);
        EXPECT_EQ(user->distanceForDisplay(), c.distance);
        EXPECT_EQ(user->dateForDisplay(), c.date);
        EXPECT_EQ(user->lbsInfoForDisplay(), c.lbs);
        EXPECT_EQ(user->signatureForDisplay(), c.signature);
    }
}

// Sizes are asked for in points and appear in the URL as pixels: 50 points become 100 at scale 2
// and 150 at scale 3. Video frames stop at 480, so 300 points give 480 at both scales instead of
// 600 and 900. Cover pictures have no such limit in these rows and do reach 600 and 900.
TEST_F(RecordsTest, ThumbnailAndAvatarURLsAtScalesTwoAndThree) {
    struct Case {
        const char* name;
        // A closure rather than a finished string, because both building the record and asking for
        // its URL must happen after the loop has set the screen scale.
        std::function<std::optional<std::string>()> url;
        std::optional<std::string> at2, at3;
    };
    // This one has both a cover and a video, which shows that the cover wins. The next has an
    // empty videoPic, which must count as no cover and fall back to a frame of the video, with the
    // frame value 7 passed on as the offset.
    const auto userWithPicture = R"({"pic":"P","videoPic":"S","url":"V","frame":7})";
    const auto videoOnly = R"({"url":"V","frame":7,"videoPic":""})";
    // The rows without a size argument pin the built-in ones: the avatar thumbnail is 55 points
    // (110 and 165 pixels) and the grid picture 106 points (212 and 318). The plain movie snapshot
    // returns the cover URL untouched, with no resize suffix.
    const Case cases[] = {
        {"user avatar 50", [&] { return ZRUser::initWithDictionary(json(userWithPicture))->avatarURLForSize(50); },
         "P?imageView/1/w/100/h/100/q/100", "P?imageView/1/w/150/h/150/q/100"},
        {"user avatar thumbnail",
         [&] { return ZRUser::initWithDictionary(json(userWithPicture))->avatarThumbnailURL(); },
         "P?imageView/1/w/110/h/110/q/100", "P?imageView/1/w/165/h/165/q/100"},
        {"user without avatar", [] { return ZRUser::initWithUserId(1)->avatarURLForSize(50); }, std::nullopt,
         std::nullopt},
        {"user snapshot picture 300",
         [&] { return ZRUser::initWithDictionary(json(userWithPicture))->snapshotURLForSize(300); },
         "S?imageView/1/w/600/h/600/q/100", "S?imageView/1/w/900/h/900/q/100"},
        {"user video frame 300",
         [&] { return ZRUser::initWithDictionary(json(R"({"url":"V","frame":7})"))->snapshotURLForSize(300); },
         "V?vframe/png/offset/7/w/480/h/480", "V?vframe/png/offset/7/w/480/h/480"},
        {"user video frame 100",
         [&] { return ZRUser::initWithDictionary(json(R"({"url":"V","frame":7})"))->snapshotURLForSize(100); },
         "V?vframe/png/offset/7/w/200/h/200", "V?vframe/png/offset/7/w/300/h/300"},
        {"user without picture or video", [] { return ZRUser::initWithUserId(1)->snapshotURLForSize(100); },
         std::nullopt, std::nullopt},
        {"video grid from cover",
         [&] { return ZRMovie::initWithDictionary(json(userWithPicture))->snapshotURLForGrid(); },
         "S?imageView/1/w/212/h/212/q/100", "S?imageView/1/w/318/h/318/q/100"},
        {"video grid from frame", [&] { return ZRMovie::initWithDictionary(json(videoOnly))->snapshotURLForGrid(); },
         "V?vframe/png/offset/7/w/212/h/212", "V?vframe/png/offset/7/w/318/h/318"},
        {"video snapshot is the cover",
         [&] { return ZRMovie::initWithDictionary(json(userWithPicture))->snapshotURL(); }, "S", "S"},
        {"video snapshot screen-wide frame",
         [&] { return ZRMovie::initWithDictionary(json(videoOnly))->snapshotURL(); },
         "V?vframe/png/offset/7/w/480/h/480", "V?vframe/png/offset/7/w/480/h/480"},
        {"video cover 100", [&] { return ZRMovie::initWithDictionary(json(userWithPicture))->snapshotURLForSize(100); },
         "S?imageView/1/w/200/h/200/q/100", "S?imageView/1/w/300/h/300/q/100"},
        {"video frame 100", [&] { return ZRMovie::initWithDictionary(json(videoOnly))->snapshotURLForSize(100); },
         "V?vframe/png/offset/7/w/200/h/200", "V?vframe/png/offset/7/w/300/h/300"},
        {"video frame 300", [&] { return ZRMovie::initWithDictionary(json(videoOnly))->snapshotURLForSize(300); },
         "V?vframe/png/offset/7/w/480/h/480", "V?vframe/png/offset/7/w/480/h/480"},
        {"video without either", [&] { return ZRMovie::initWithDictionary(json("{}"))->snapshotURLForSize(100); },
         std::nullopt, std::nullopt},
        {"notice small avatar",
         [&] { return ZRNotice::initWithDictionary(json(userWithPicture))->URLStringForSmallAvatar(); },
         "P?imageView/1/w/80/h/80/q/100", "P?imageView/1/w/120/h/120/q/100"},
        {"notice frame 100", [&] { return ZRNotice::initWithDictionary(json(videoOnly))->snapshotURLForSize(100); },
         "V?vframe/png/offset/7/w/200/h/200", "V?vframe/png/offset/7/w/300/h/300"},
        {"comment avatar 40",
         [&] { return ZRComment::initWithDictionary(json(userWithPicture))->avatarURLForSize(40); },
         "P?imageView/1/w/80/h/80/q/100", "P?imageView/1/w/120/h/120/q/100"},
        {"praiser avatar 30",
         [&] { return KMPraiser::initWithDictionary(json(userWithPicture))->avatarURLForSize(30); },
         "P?imageView/1/w/60/h/60/q/100", "P?imageView/1/w/90/h/90/q/100"},
        {"appraisement avatar 30",
         [&] { return ZRAppraisement::initWithDictionary(json(userWithPicture))->avatarURLForSize(30); },
         "P?imageView/1/w/60/h/60/q/100", "P?imageView/1/w/90/h/90/q/100"},
    };
    for (float scale : {2.0f, 3.0f}) {
        ZRCoreServices::setScreenScale(scale);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            // Comparing the scale exactly is fine here, since it is the same literal the loop runs
            // over. The URLs are compared as optionals, so a missing URL differs from an empty
            // string.
            EXPECT_EQ(c.url(), scale == 2.0f ? c.at2 : c.at3);
        }
    }
}

// A field of the wrong JSON type must leave its default and not spoil the fields around it.
// Conversions that do make sense still happen: the text "33" becomes an age and true becomes
// relation 1.
TEST_F(RecordsTest, WrongValueTypesDecodeToTheDefaults) {
    auto user = ZRUser::initWithDictionary(json(
        R"({"userId":{"a":1},"petName":12,"sex":[1],"age":"33","pic":null,"distance":{},"fans":"x","relation":true,)"
        R"("videoList":"none","lat":[],"isblack":{}})"));
    EXPECT_EQ(user->userId(), 0u);
    EXPECT_FALSE(user->nickName());
    EXPECT_EQ(user->gender(), 0);
    EXPECT_EQ(user->age(), 33u); // a numeric text reads as its number
    EXPECT_FALSE(user->avatarURL());
    EXPECT_FALSE(user->hasDistance());
    EXPECT_EQ(user->fansCount(), 0u);
    EXPECT_EQ(user->relation(), 1u);
    EXPECT_TRUE(user->aryVideos().empty());
    // An array in place of the latitude still yields a text, that of zero with six decimals, not
    // an absent value.
    EXPECT_EQ(user->latitude(), std::optional<std::string>("0.000000"));
    EXPECT_FALSE(user->isblack());

    // An object where the reply list should be gives no comments. Inside the flower list the
    // entries 1 and "a" are skipped one by one, so the only praiser is the one built from the
    // dictionary with userId 4.
    auto movie = ZRMovie::initWithDictionary(
        json(R"({"videoId":"x","url":5,"title":{},"replyList":{"a":1},"flowerList":[1,"a",{"userId":4}]})"));
    EXPECT_EQ(movie->movieId(), 0u);
    EXPECT_FALSE(movie->videoUrl());
    EXPECT_FALSE(movie->videoTitle());
    EXPECT_EQ(movie->titleHeight(), 32.0f);
    EXPECT_TRUE(movie->aryComments().empty());
    // Fatal on purpose: the next line indexes the first element.
    ASSERT_EQ(movie->praisers().size(), 1u);
    EXPECT_EQ(movie->praisers()[0]->userId(), 4u);
    // A null dictionary gives no movie at all, unlike an empty one, which gives a movie with
    // defaults.
    EXPECT_FALSE(ZRMovie::initWithDictionary(nullptr));

    auto notice = ZRNotice::initWithDictionary(json(R"({"id":[],"frame":"-3","content":7})"));
    EXPECT_EQ(notice->noticeId(), 0u);
    EXPECT_EQ(notice->contentHeight(), 24.0f);
    auto campaign = KMCampaign::initWithDictionary(json(R"({"themeId":"9","description":[]})"));
    EXPECT_EQ(campaign->campaignId(), 9u);
    EXPECT_FALSE(campaign->content());
}

// Covers what a copied user keeps, when a user counts as valid, and which fields decide equality.
TEST_F(RecordsTest, CopiesEqualityAndUserDecoding) {
    auto user = ZRUser::initWithDictionary(
        json(R"({"userId":3,"petName":"A","videoList":[{"videoId":1},{"videoId":2}],"lat":"31.25","lon":121.5,)"
             R"("charmState":1,"isblack":1,"flowerId":4,"update_time":"t"})"));
    // Latitude came as text and longitude as a number; both end up as text with six decimals.
    EXPECT_EQ(user->latitude(), std::optional<std::string>("31.250000"));
    EXPECT_EQ(user->longitude(), std::optional<std::string>("121.500000"));
    EXPECT_EQ(user->loginDate(), std::optional<std::string>("t"));
    // An empty video list keeps the videos.
    user->updateValuesFromDictionary(json(R"({"videoList":[]})"));
    EXPECT_EQ(user->aryVideos().size(), 2u);
    auto copy = ZRUser::initWithUser(user);
    EXPECT_EQ(copy->userId(), 3u);
    EXPECT_EQ(copy->aryVideos().size(), 2u);
    EXPECT_EQ(copy->aryVideos()[1]->movieId(), 2u);
    // Compares the pointers, not the contents: the copy holds its own movie objects with the same
    // ids, so changing a video of one user does not touch the other's.
    EXPECT_NE(copy->aryVideos()[1], user->aryVideos()[1]);
    EXPECT_EQ(copy->charmState(), 0u); // not copied
    EXPECT_FALSE(copy->isblack());
    // An id alone does not make a user valid. It also needs a name that is present and not empty,
    // as the next two checks show.
    EXPECT_FALSE(ZRUser::initWithUserId(5)->isValid());
    EXPECT_FALSE(ZRUser::initWithDictionary(json(R"({"userId":5,"petName":""})"))->isValid());
    EXPECT_TRUE(ZRUser::initWithDictionary(json(R"({"userId":5,"petName":"x"})"))->isValid());
    EXPECT_EQ(ZRUser::initWithUserId(5)->height(), 390.0f);

    // Equality goes by id alone: these two movies share id 8 and differ in everything else they
    // were given.
    auto a = ZRMovie::initWithDictionary(json(R"({"videoId":8,"title":"x"})"));
    auto b = ZRMovie::initWithDictionary(json(R"({"videoId":8,"play_total":3})"));
    EXPECT_TRUE(pf::isEqual(a, b));
    EXPECT_FALSE(pf::isEqual(a, ZRMovie::initWithDictionary(json(R"({"videoId":9})"))));
    // The same number in another class is not equal, so movie 8 and praiser 8 stay distinct.
    EXPECT_FALSE(a->isEqual(*KMPraiser::initWithDictionary(json(R"({"userId":8})"))));
    EXPECT_TRUE(pf::isEqual(KMPraiser::initWithDictionary(json(R"({"userId":8,"pic":"a"})")),
                            KMPraiser::initWithDictionary(json(R"({"userId":8})"))));
    EXPECT_TRUE(pf::isEqual(ZRCampaign::initWithDictionary(json(R"({"id":2,"pic":"a"})")),
                            ZRCampaign::initWithDictionary(json(R"({"id":2})"))));
    // The key that carries the id decides the sign: badReviewId makes a negative appraisement
    // counted by badReviewNum, praiseId a positive one counted by praiseNum.
    auto bad = ZRAppraisement::initWithDictionary(json(R"({"badReviewId":3,"badReviewNum":4})"));
    EXPECT_TRUE(bad->isNegative());
    EXPECT_EQ(bad->appraisementCount(), 4u);
    auto good = ZRAppraisement::initWithDictionary(json(R"({"praiseId":3,"praiseNum":5})"));
    EXPECT_FALSE(good->isNegative());
    EXPECT_EQ(good->appraisementCount(), 5u);
}

// The number of comments kept is the smallest of those given, the total the server reported, and
// 6. With 10 given and a total of 4, 4 stay; with 20 given and a total of 30, 6 stay.
TEST_F(RecordsTest, FirstComments) {
    struct Case {
        int given, total;
        std::size_t kept;
    };
    const Case cases[] = {{3, 10, 3}, {10, 4, 4}, {20, 30, 6}, {0, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.given) + " of " + std::to_string(c.total));
        auto movie = ZRMovie::initWithDictionary(json(R"({"reply_total":)" + std::to_string(c.total) + "}"));
        std::vector<std::shared_ptr<ZRComment>> comments;
        for (int i = 0; i < c.given; ++i)
            comments.push_back(ZRComment::initWithDictionary(json(R"({"userId":)" + std::to_string(i) + "}")));
        movie->commitComments(comments);
        ASSERT_EQ(movie->aryComments().size(), c.kept);
        // The row with nothing given has no first element on either side. Elsewhere the first kept
        // comment must be the very object passed in, which shows that the list is cut from the
        // end.
        if (c.kept) {
            EXPECT_EQ(movie->aryComments()[0], comments[0]);
        }
    }
}

// Separates the height arithmetic from text layout: the test dictates the laid-out height of each
// text, and the table checks what the records make of it.
TEST_F(RecordsTest, HeightRulesOverGivenLaidOutHeights) {
    GivenHeights given;
    given.install();
    struct Case {
        const char* name;
        float laidOut;
        std::function<float(float)> height;
        float expected;
    };
    // The height is stored under the text before the record is built, so it is already there
    // whenever the record lays its title out. The two helpers for comments and notices and the one
    // for campaigns keep the same order.
    auto title = [&](float h, bool praisers) {
        given.heights["title"] = h;
        return ZRMovie::initWithDictionary(
            json(std::string(R"({"title":"title")") + (praisers ? R"(,"flowerList":[{"userId":1}]})" : "}")));
    };
    auto comment = [&](float h) {
        given.heights["content"] = h;
        // A comment can be laid out bare or with the name and two spaces in front. Both texts get
        // the same height, so a row need not know which of them a method measures.
        given.heights["nick  content"] = h;
        return ZRComment::initWithDictionary(json(R"({"petName":"nick","content":"content"})"));
    };
    auto notice = [&](float h) {
        given.heights["content"] = h;
        return ZRNotice::initWithDictionary(json(R"({"content":"content"})"));
    };
    auto campaign = [&](float h) {
        given.heights["text"] = h;
        return KMCampaign::initWithDictionary(json(R"({"description":"text"})"));
    };
    const float threeLines = ZRCoreServices::threeLineHeight();
    // Titles below 28 give 32, and from 28 on the laid-out height plus 14, so 40 gives 54. The
    // cell adds 446 to that (446 + 32 = 478, 446 + 54 = 500), and praisers add 39 more. Comments
    // take at least 14 and add 2. Notices add 10, but 8 gives 24, more than the 20 for 10, so that
    // case is not a plain minimum. Briefs are held between 20 and 40; details have the lower bound
    // but pass 60 through.
    const Case cases[] = {
        {"title 20: title height", 20, [&](float h) { return title(h, false)->titleHeight(); }, 32},
        {"title 20: cell", 20, [&](float h) { return title(h, false)->height(); }, 478},
        {"title 20 with praisers", 20, [&](float h) { return title(h, true)->height(); }, 517},
        {"title 27", 27, [&](float h) { return title(h, false)->titleHeight(); }, 32},
        {"title 28", 28, [&](float h) { return title(h, false)->titleHeight(); }, 42},
        {"title 40: title height", 40, [&](float h) { return title(h, false)->titleHeight(); }, 54},
        {"title 40: cell", 40, [&](float h) { return title(h, false)->height(); }, 500},
        {"no title", 0, [&](float) { return ZRMovie::initWithDictionary(json("{}"))->height(); }, 478},
        {"comment 13", 13, [&](float h) { return comment(h)->height(); }, 16},
        {"comment 14", 14, [&](float h) { return comment(h)->height(); }, 16},
        {"comment 30", 30, [&](float h) { return comment(h)->height(); }, 32},
        {"comment full 20", 20, [&](float h) { return comment(h)->fullHeight(); }, 20},
        {"comment full 200", 200, [&](float h) { return comment(h)->fullHeight(); }, threeLines},
        {"notice 8", 8, [&](float h) { return notice(h)->contentHeight(); }, 24},
        {"notice 10", 10, [&](float h) { return notice(h)->contentHeight(); }, 20},
        {"notice 30", 30, [&](float h) { return notice(h)->contentHeight(); }, 40},
        {"brief under a line", 10, [&](float h) { return campaign(h)->briefHeight(); }, 20},
        {"brief one line", 20, [&](float h) { return campaign(h)->briefHeight(); }, 20},
        {"brief 30", 30, [&](float h) { return campaign(h)->briefHeight(); }, 30},
        {"brief five lines", 100, [&](float h) { return campaign(h)->briefHeight(); }, 40},
        {"detail under a line", 5, [&](float h) { return campaign(h)->detailHeight(); }, 20},
        {"detail 60", 60, [&](float h) { return campaign(h)->detailHeight(); }, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.height(c.laidOut), c.expected);
    }
    // The layouts were asked with the settings of their texts.
    auto m = title(20, false);
    // Guards the back() calls below, which are undefined on an empty list. The last entry belongs
    // to the title just built, so no other record may be made in between.
    ASSERT_FALSE(given.made.empty());
    EXPECT_EQ(given.made.back()->width, 302);
    EXPECT_EQ(given.made.back()->font.pointSize, 16);
    auto full = comment(20);
    // Called for its effect, not its result: it has to run before the last layout is inspected for
    // the link prefix and the width of 265.
    full->fullHeight();
    EXPECT_TRUE(given.made.back()->linkPrefix);
    EXPECT_EQ(given.made.back()->width, 265);
}

// Runs the same height rules through real layout objects, with a measurer whose letter widths are
// fixed.
TEST_F(RecordsTest, HeightsThroughThePlainStandInOnTheFixedMeasurer) {
    // The measurer is shared by everything in the process, so it is installed before any record is
    // built and taken out again at the end.
    pf::TextMeasurer::setShared(std::make_shared<pf::FixedAdvanceMeasurer>());
    // 54 is three lines of 18, the line height checked further down for 14 points.
    EXPECT_FLOAT_EQ(ZRCoreServices::threeLineHeight(), 54);
    auto oneLine = ZRMovie::initWithDictionary(json(R"({"title":"A short title"})"));
    EXPECT_FLOAT_EQ(oneLine->titleRichText()->size().height, 20);
    EXPECT_FLOAT_EQ(oneLine->height(), 478);
    // 8 points a letter at 16 points: 50 letters wrap once within 302.
    auto twoLines =
        ZRMovie::initWithDictionary(json(R"({"title":"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee"})"));
    // Three words hold 30 letters, 240 points, and a fourth brings the letters to 320, past 302.
    // The break therefore falls before the fourth word and leaves two lines of 20. The title
    // height is then 40 + 14 = 54, and the cell 446 + 54 = 500.
    EXPECT_FLOAT_EQ(twoLines->titleRichText()->size().height, 40);
    EXPECT_FLOAT_EQ(twoLines->height(), 500);
    // Empty text has no height after layout, yet the smallest character size still reports a full
    // line.
    auto plain = ZRPlainRichText::initWithText("");
    plain->layoutIfNeeded();
    EXPECT_FLOAT_EQ(plain->size().height, 0);
    EXPECT_FLOAT_EQ(plain->minCharSize().height, 18); // "i" at 14 points
    auto comment = ZRComment::initWithDictionary(json(R"({"petName":"n","content":"one two"})"));
    EXPECT_FLOAT_EQ(comment->height(), 19); // 17 + 2
    auto campaign = KMCampaign::initWithDictionary(json(R"({"description":"short"})"));
    // 21 lies within the limits of 20 and 40, so the measured height comes through unchanged.
    EXPECT_FLOAT_EQ(campaign->briefHeight(), 21);
    // Reached even when a check above fails, because the EXPECT macros do not leave the function.
    // An ASSERT added earlier in this test could skip it and leave the fixed measurer installed
    // for later tests.
    pf::TextMeasurer::setShared(nullptr);
}

TEST_F(RecordsTest, CampaignPictureAndDrafts) {
    // Stands in for the web cache: it notes each request and its delegate but never answers, so
    // the test decides when the picture arrives.
    struct Cache : ZRWebImageCacheInterface {
        std::vector<std::string> asked;
        std::weak_ptr<ZRWebImageDelegate> delegate;
        void loadImageWithURLString(const std::string& url, const std::weak_ptr<ZRWebImageDelegate>& d) override {
            asked.push_back(url);
            delegate = d;
        }
    };
    auto defaultImage = pf::str("default");
    // Any name other than the default background yields an empty picture, so the default image can
    // only appear if the campaign asked for that exact name.
    ZRCoreServices::setNamedImageProvider([&](const std::string& name) {
        return name == "huodong_bg_1.jpg" ? ZRPicture{defaultImage, {640, 200}} : ZRPicture{};
    });
    auto campaign = KMCampaign::initWithDictionary(json(R"({"themeId":1,"url":"http://c/p.jpg"})"));
    EXPECT_FLOAT_EQ(campaign->snapshotHeight(), 100);    // 200 x 320 / 640
    EXPECT_EQ(campaign->snapshot().image, defaultImage); // no web cache: the default picture
    // Installed only now, because the check above needs the campaign to run without a web cache.
    auto cache = std::make_shared<Cache>();
    ZRCoreServices::setWebImageCache(cache);
    EXPECT_EQ(campaign->snapshot().image, defaultImage);
    EXPECT_EQ(campaign->snapshot().image, defaultImage);
    EXPECT_EQ(cache->asked.size(), 2u); // asked again until it arrives
    auto observer = std::make_shared<HeightLog>();
    campaign->attachDelegate(observer);
    auto picture = pf::str("picture");
    // Delivers the picture as the cache would. The delegate is held weakly, so the campaign must
    // still be alive here for lock() to return something. The new height is 320 x 320 / 640 = 160,
    // and the observer hears of one update.
    cache->delegate.lock()->webImageManagerDidFinishWithImage(ZRPicture{picture, {640, 320}});
    EXPECT_FLOAT_EQ(campaign->snapshotHeight(), 160);
    EXPECT_EQ(observer->updates, 1);
    EXPECT_EQ(campaign->snapshot().image, picture);
    // The snapshot just taken used the delivered picture and sent no third request.
    EXPECT_EQ(cache->asked.size(), 2u);

    const std::string video = home.file("Documents/d.mp4");
    // The draft needs a video that exists on disk; without this file the later draft would be
    // refused just like the one that points to gone.mp4.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(video, "x"));
    // 7200 seconds before the driver's current time, which is what makes the display date read as
    // 2 hours ago.
    auto date = pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - 7200);
    EXPECT_FALSE(ZRDraft::initWithDictionary(
        pf::dict({{"videoURL", pf::str(home.file("Documents/gone.mp4"))}, {"creationDate", date}})));
    auto draft = ZRDraft::initWithDictionary(pf::dict({{"videoURL", pf::str(video)}, {"creationDate", date}}));
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->snapshotPath());
    EXPECT_EQ(draft->displayDate(), "2" + pf::localizedString("HOURS_AGO"));
    auto info = draft->infoDictionary();
    // Only the two entries the draft was built from come back; a missing snapshot is left out
    // rather than stored as an empty value.
    EXPECT_EQ(info->count(), 2u);
    EXPECT_FALSE(info->objectForKey("snapshotURL"));
}

// Feeds each malformed dictionary to all the record classes. Many results are dropped because the
// point is that the call returns; the checks are loose bounds that must hold whatever was decoded.
TEST_F(RecordsTest, JunkFromTheServerNeverCrashesAnyRecord) {
    // The numbers sit at or past type limits: 18446744073709551615 is the largest unsigned 64-bit
    // value, -2147483649 is one below the smallest signed 32-bit value, and 1e40 exceeds both
    // integer ranges and that of a float. The text "1e999" is too large for a double. Other rows
    // nest wrong types inside lists, or put a NUL character and a surrogate pair into a
    // description.
    const char* junk[] = {
        "{}",
        R"({"userId":-1,"videoId":-5,"id":1e40,"age":18446744073709551615,"frame":-2147483649})",
        R"({"petName":null,"pic":{},"url":[],"videoPic":[""],"title":null,"content":{"a":[1]}})",
        R"({"videoList":[null,1,"x",[],{"videoId":"7","replyList":[null,{"content":5}],"flowerList":[[],{}]}]})",
        R"({"distance":"abc","lat":"1e999","lon":-1e300,"loginDate":12,"update_time":[1]})",
        R"({"themeId":{},"description":"\u0000\ud83d\ude00 mixed 中文 text","creationDate":"now","videoURL":5})",
        R"({"praiseId":null,"badReviewNum":"lots","flowerList":"none","replyList":7})",
    };
    for (const char* text : junk) {
        SCOPED_TRACE(text);
        auto d = json(text);
        auto user = ZRUser::initWithDictionary(d);
        // Runs the same junk through the update path, on a user that has already been decoded from
        // it.
        user->updateValuesFromDictionary(d);
        // Never empty, since a missing distance falls back to the unknown text.
        EXPECT_FALSE(user->lbsInfoForDisplay().empty());
        auto copy = ZRUser::initWithUser(user);
        copy->infoDictionary();
        copy->snapshotURLForSize(100);
        auto movie = ZRMovie::initWithDictionary(d);
        ASSERT_TRUE(movie);
        // 478 is the height of a cell without a title, the lowest one the height rules give, so
        // junk may only make the cell taller.
        EXPECT_GE(movie->height(), 478.0f);
        movie->dateForDisplay();
        movie->snapshotURL();
        auto comment = ZRComment::initWithDictionary(d);
        EXPECT_GE(comment->height(), 16.0f);
        comment->fullHeight();
        ZRNotice::initWithDictionary(d)->contentHeight();
        KMCampaign::initWithDictionary(d)->detailHeight();
        ZRCampaign::initWithDictionary(d);
        ZRAppraisement::initWithDictionary(d);
        KMPraiser::initWithDictionary(d);
        // None of the rows names a video file: one has a number under videoURL and the others have
        // no such key, so no draft may be made.
        EXPECT_FALSE(ZRDraft::initWithDictionary(d));
    }
}

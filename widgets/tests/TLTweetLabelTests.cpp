/*
 * Checks the tweet label from its text helpers up to the pixels it draws. Entity replacement and
 * word cutting are called directly and compared with tables of cases, while taps travel through a
 * window and a driver to the delegate and the block. The tappable words and their rectangles are
 * filled in by drawing, so a test has to drain the driver before it reads them. The last test
 * holds a rendering against that of an ordinary label.
 */
#include <gtest/gtest.h>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "widgets/tests/ListWidgetsTestKit.h"
#include "widgets/text/TLTweetLabel.h"

namespace {

using pf::CGPointMake;
using pf::CGRectMake;

// The replacements work on each other's output, so their order shows in the results: with "&lt;"
// handled before "&amp;", the text "&amp;lt;" would stop at "&lt;". A real newline and the two
// characters backslash and n both end as a newline with a space on either side.
TEST(TLTweetLabelTest, HtmlToText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt;", "<b>"},
        {"&quot;hi&quot; &#039;there&#039;", "\"hi\" 'there'"},
        {"I <3 it", "I \u2665 it"},
        {"&amp;lt;", "<"}, // replaced in turn: "&amp;" first, then "&lt;"
        {"a\nb", "a \n b"},
        {"a\r\nb", "a  \n  b"}, // CR LF becomes " \n ", whose LF is then replaced again
        {"a\\nb", "a \n b"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLTweetLabel::htmlToText(c.in), c.out) << c.in;
}

TEST(TLTweetLabelTest, CutsBetweenCodePointsToFitTheFrame) {
    WidgetScreen s("7.0");
    // Set after the screen is built, so that this measurer is the shared one when the cuts are
    // made and the widths can be reckoned by hand.
    pf::TextMeasurer::setShared(std::make_shared<pf::FixedAdvanceMeasurer>());
    auto label = TLTweetLabel::create(CGRectMake(0, 0, 50, 40));
    label->setFont(pf::UIFont::systemFontOfSize(10)); // 5 points a letter, 10 an emoji
    // x is where the text would start in the 50-point frame, which leaves 50 - x points. From 20,
    // the 30 points left hold six letters; from 25, four letters take 20 and a 10-point emoji
    // would overrun. A text of fewer than two UTF-16 units gives no value, while "abcd", which
    // fits, comes back whole.
    struct Case {
        const char* text;
        pf::CGFloat x;
        std::optional<std::string> cut;
    } cases[] = {
        {"a", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"abcdefghijkl", 0, "abcdefghij"},
        {"abcdefghijkl", 20, "abcdef"},
        {"abcd", 0, "abcd"},
        {"abcdef", 48, "a"},                      // one code point at the least
        {"aaaa\U0001F60A\U0001F60A", 25, "aaaa"}, // the pair is not split
        {"\U0001F60A", 45, "\U0001F60A"},         // two units: cut, and one code point is the least
    };
    for (const auto& c : cases)
        EXPECT_EQ(label->cutTheString(c.text, c.x), c.cut) << c.text << " from " << c.x;
}

// Keeps the calls in order, each with a prefix for the method that was called, so one comparison
// checks the kind, the word and the sequence of taps.
struct Taps : TLLinkProtocol {
    std::vector<std::string> calls;
    void twitterAccountClicked(const std::string& w) override { calls.push_back("account " + w); }
    void twitterHashtagClicked(const std::string& w) override { calls.push_back("hashtag " + w); }
    void websiteClicked(const std::string& w) override { calls.push_back("website " + w); }
};

TEST(TLTweetLabelTest, TapsReportTheWordToTheDelegateAndTheBlock) {
    WidgetScreen s;
    auto label = TLTweetLabel::create(CGRectMake(10, 100, 300, 80));
    label->setFont(gFont14);
    label->setTextColor(gColorWhite);
    label->setText("go #dance with @amy &amp; more\\nnext line http://kemmo.example/v/1");
    auto taps = std::make_shared<Taps>();
    label->setDelegate(taps);
    std::vector<std::string> blocks;
    // The kind stands directly before the word: 0 for an account, 1 for a hashtag, 2 for a
    // website. The lambda refers to blocks, which must outlive the taps.
    label->setCallbackBlock([&](int kind, const std::string& word) { blocks.push_back(std::to_string(kind) + word); });
    s.window->addSubview(label);
    s.driver.drain();
    ASSERT_EQ(label->touchWords(), (std::vector<std::string>{"#dance", "@amy", "http://kemmo.example/v/1"}));
    EXPECT_EQ(label->sizeLines().size(), 2u) << "the escaped line break";
    EXPECT_EQ(label->fontHashtag(), gFont14) << "set to the label's font at drawing";
    // The rectangles are in the label's own coordinates and share their index with touchWords().
    // Adding the label's origin, 10 and 100, turns them into window points.
    const pf::CGRect hashtag = label->touchLocations()[0];
    // The drawn word lies 16 points inside the touch rectangle's left edge.
    const pf::CGPoint tenLeft = CGPointMake(10 + hashtag.origin.x + 6, 100 + hashtag.origin.y + 12);
    // The point is 6 points inside the rectangle and so 10 to the left of the drawn word, yet it
    // counts as a hit.
    s.driver.tap(tenLeft);
    const pf::CGRect mention = label->touchLocations()[1];
    s.driver.tap(CGPointMake(10 + pf::CGRectGetMidX(mention), 100 + pf::CGRectGetMidY(mention)));
    const pf::CGRect web = label->touchLocations()[2];
    s.driver.tap(CGPointMake(10 + pf::CGRectGetMidX(web), 100 + pf::CGRectGetMidY(web)));
    EXPECT_EQ(taps->calls,
              (std::vector<std::string>{"hashtag #dance", "account @amy", "website http://kemmo.example/v/1"}));
    EXPECT_EQ(blocks, (std::vector<std::string>{"1#dance", "0@amy", "2http://kemmo.example/v/1"}));

    // A touch that moves 11 points before lifting reports nothing; one outside every word neither.
    s.driver.touchDown(tenLeft);
    // The finger ends 17 points inside the rectangle, one past the word's left edge. It lifts over
    // the word itself, so it is the movement that keeps the tap from being reported.
    s.driver.touchMove(CGPointMake(tenLeft.x + 11, tenLeft.y));
    s.driver.touchUp(CGPointMake(tenLeft.x + 11, tenLeft.y));
    // In the label this is (290, 75), within its 300 by 80 bounds but away from the words.
    s.driver.tap(CGPointMake(10 + 290, 100 + 75));
    EXPECT_EQ(taps->calls.size(), 3u);
    EXPECT_EQ(blocks.size(), 3u);
}

TEST(TLTweetLabelTest, ATextWithoutTagsDrawsAsAPlainLabel) {
    WidgetScreen s;
    const char* text = "A quiet evening by the river, nothing to tag here, just words that wrap over lines 中文也一样";
    auto tweet = TLTweetLabel::create(CGRectMake(0, 0, 200, 120));
    auto plain = pf::UIView::create<pf::UILabel>(CGRectMake(0, 0, 200, 120));
    // The plain label is given its clear background, unlimited lines and word wrapping by hand;
    // the tweet label must match it without being told.
    plain->setBackgroundColor(gColorClear);
    plain->setNumberOfLines(0);
    plain->setLineBreakMode(pf::UILineBreakModeWordWrap);
    // The cast gives both list elements one type, which the braced list needs.
    for (pf::UILabel* label : {static_cast<pf::UILabel*>(tweet.get()), plain.get()}) {
        label->setText(text);
        label->setFont(gFont14);
        label->setTextColor(gColorAccent);
    }
    tweet->setFrame(CGRectMake(10, 100, 200, 120));
    plain->setFrame(CGRectMake(10, 240, 200, 120));
    s.window->addSubview(tweet);
    s.window->addSubview(plain);
    s.driver.drain();
    auto a = pf::Renderer::render(*tweet, 2)->CGImage();
    auto b = pf::Renderer::render(*plain, 2)->CGImage();
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    // Counts pixels whose top byte is not zero, since two blank images would also be equal.
    int inked = 0;
    for (int y = 0; y < int(a->height()); ++y)
        for (int x = 0; x < int(a->width()); ++x) {
            // A fatal check stops at the first differing pixel instead of reporting up to 400 x
            // 240 of them.
            ASSERT_EQ(a->pixel(x, y), b->pixel(x, y)) << x << ", " << y;
            inked += (a->pixel(x, y) >> 24) != 0;
        }
    EXPECT_GT(inked, 500) << "text was drawn";
    EXPECT_TRUE(tweet->touchWords().empty());
}

} // namespace

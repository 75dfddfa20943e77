/*
 * Checks how UIRichText breaks a text into text, link and face runs, where it places them, and how
 * links are hit. Most tests use a fixed-advance measurer, so that frames can be worked out by hand
 * and compared as strings; two use Pango and check relations between runs instead. The helpers lay
 * out a text, merge its three node lists into reading order and describe each run in one line.
 * Further tests cover the face scanner, the rules for when a layout is stale, and the heights of
 * model records once the full layout is registered with ZRCoreServices. The shared measurer is
 * global state, so the fixture sets it before each test and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/model/KMCampaign.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRMovie.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "widgets/text/NSString+Smiley.h"
#include "widgets/text/RTImageNode.h"
#include "widgets/text/RTLinkNode.h"
#include "widgets/text/UIRichText.h"
#include "widgets/text/ZRFaceTable.h"

namespace {

using pf::CGPointMake;

// A run of any kind in one shape, so that the three node lists can be sorted and compared
// together. The link field holds the whole link text for link runs, which may be longer than the
// token when the link is cut, and is empty for the other kinds.
struct PlacedRun {
    char kind; // 'T' text, 'L' link, 'F' face
    pf::CGRect frame;
    std::string token;
    std::string link;
};

// The %g format drops trailing zeros, so whole coordinates read "42" in the expected strings and
// not "42.000000".
std::string frameText(pf::CGRect f) {
    char text[64];
    std::snprintf(text, sizeof text, "(%g,%g,%g,%g)", f.origin.x, f.origin.y, f.size.width, f.size.height);
    return text;
}

// Every run in reading order (line by line, left to right).
std::vector<PlacedRun> runsOf(const UIRichText& r) {
    std::vector<PlacedRun> runs;
    for (const auto& n : r.textNodes())
        runs.push_back({'T', n->frame(), n->token(), ""});
    for (const auto& n : r.linkNodes())
        runs.push_back({'L', n->frame(), n->token(), n->link()});
    for (const auto& n : r.imageNodes())
        runs.push_back({'F', n->frame(), n->token(), ""});
    // Tops are compared exactly, so runs count as one line when their y is identical; a run lifted
    // above its neighbours sorts before them. Runs with the same origin keep the order of
    // insertion: text, links, faces.
    std::stable_sort(runs.begin(), runs.end(), [](const PlacedRun& a, const PlacedRun& b) {
        return a.frame.origin.y != b.frame.origin.y ? a.frame.origin.y < b.frame.origin.y
                                                    : a.frame.origin.x < b.frame.origin.x;
    });
    return runs;
}

std::vector<std::string> describeRuns(const UIRichText& r) {
    std::vector<std::string> out;
    for (const PlacedRun& run : runsOf(r)) {
        std::string line = std::string(1, run.kind) + " " + frameText(run.frame) + " " + run.token;
        // The target is added when it differs from the visible piece, as for a cut link: "nop ->
        // @abcdefghijklmnop". An uncut link shows its token alone.
        if (run.kind == 'L' && run.link != run.token) line += " -> " + run.link;
        out.push_back(line);
    }
    return out;
}

// Everything is set before layoutIfNeeded. A new rich text is not stale, so without a width
// nothing would be laid out, and a later change of the prefix flag alone would not cause a new
// layout.
std::shared_ptr<UIRichText> laidOut(const std::string& text, float width, float points = 14, bool prefix = false) {
    auto r = UIRichText::initWithText(text);
    r->setFont(pf::UIFont::systemFontOfSize(points));
    r->setLinkPrefix(prefix);
    r->setContrainedWidth(width);
    r->layoutIfNeeded();
    return r;
}

class UIRichTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZRCoreServices::reset();
        // Some tests put in a measurer of their own; setting it here again gives each test the
        // fixed one to start from.
        pf::TextMeasurer::setShared(std::make_shared<pf::FixedAdvanceMeasurer>());
    }
    void TearDown() override {
        pf::TextMeasurer::setShared(nullptr);
        ZRCoreServices::reset();
    }
};

// Under the fixed measurer at 14 points: Latin 7 points, CJK and emoji 14, lines 18 high; the unit "i" is 7 x 18, a
// line step 19, a space 7, a face 22 wide (1.2 x 18 + 0.5).
TEST_F(UIRichTextTest, RunsTokensLinksAndHeightsUnderTheFixedMeasurer) {
    // At width 100 a line takes 14 Latin letters (98 points), so 16 of them split into 14 and 2.
    // Mixed widths add up the same way: "ab" and a space take 21 points, the remaining 79 hold
    // five ideographs (70), and the other three go to the next line.
    struct Case {
        const char* name;
        const char* text;
        // A width of 7, the unit's own width, gives no runs at all, while 10 already lays out
        // characters 14 wide, one to a line and past its edge. At 24 the width would hold three
        // 7-point units, which falls inside the second emoji's surrogate pair, so each emoji gets
        // its own line.
        float width;
        // Turns the first word into a link without an "@" or a web address.
        bool prefix;
        // Runs of a word follow each other without a gap and words are one space apart: in
        // "@alice: hi" the mention ends at 42, the colon at 49, and "hi" starts at 56. Spaces give
        // no run of their own.
        std::vector<std::string> runs;
        // 19 for each line that holds a run: line k, counted from 0, starts at 1 + 19k and is 18
        // high, so two lines end at 38. Empty lines and trailing spaces add nothing.
        float height;
    } cases[] = {
        {"the colon ends a mention",
         "@alice: hi",
         200,
         false,
         {"L (0,1,42,18) @alice", "T (42,1,7,18) :", "T (56,1,14,18) hi"},
         19},
        {"a pictograph ends a mention",
         "@bob\U0001F60A",
         200,
         false,
         {"L (0,1,28,18) @bob", "T (28,1,14,18) \U0001F60A"},
         19},
        {"a web link stops at the question mark",
         "http://a.b/c?x=1",
         100,
         false,
         {"L (0,1,84,18) http://a.b/c", "T (84,1,14,18) ?x", "T (0,20,14,18) =1"},
         38},
        {"a link prefix links the first word",
         "Zed  nice",
         200,
         true,
         {"L (0,1,21,18) Zed", "T (35,1,28,18) nice"},
         19},
        {"only the first word", "nice Zed", 200, true, {"L (0,1,28,18) nice", "T (35,1,21,18) Zed"}, 19},
        {"without the prefix it is plain", "Zed  nice", 200, false, {"T (0,1,21,18) Zed", "T (35,1,28,18) nice"}, 19},
        {"a word that does not fit moves to the next line",
         "aaaaaa bbbbbbbb",
         100,
         false,
         {"T (0,1,42,18) aaaaaa", "T (0,20,56,18) bbbbbbbb"},
         38},
        {"a word longer than a line is cut",
         "cccccccccccccccc",
         100,
         false,
         {"T (0,1,98,18) cccccccccccccc", "T (0,20,14,18) cc"},
         38},
        {"an ideograph word fills the line first",
         "ab 中文中文中文中文",
         100,
         false,
         {"T (0,1,14,18) ab", "T (21,1,70,18) 中文中文中", "T (0,20,42,18) 文中文"},
         38},
        {"a link cut across lines",
         "hey @abcdefghijklmnop",
         100,
         false,
         {"T (0,1,21,18) hey", "L (0,20,98,18) @abcdefghijklm -> @abcdefghijklmnop",
          "L (0,39,21,18) nop -> @abcdefghijklmnop"},
         57},
        {"face 01", "[/01]", 100, false, {"F (0,1,22,18) [/01]"}, 19},
        {"face 00", "[/00]", 100, false, {"F (0,1,22,18) [/00]"}, 19},
        {"47 is no face", "[/47]", 100, false, {"T (0,1,35,18) [/47]"}, 19},
        {"letters are no face", "[/ab]", 100, false, {"T (0,1,35,18) [/ab]"}, 19},
        {"no slash, no face", "[01]", 100, false, {"T (0,1,28,18) [01]"}, 19},
        {"one digit is no face", "[/5]", 100, false, {"T (0,1,28,18) [/5]"}, 19},
        {"faces inside a word",
         "a[/01]b",
         100,
         false,
         {"T (0,1,7,18) a", "F (7,1,22,18) [/01]", "T (29,1,7,18) b"},
         19},
        {"before a face a link piece is plain",
         "@x[/02]y",
         100,
         false,
         {"T (0,1,14,18) @x", "F (14,1,22,18) [/02]", "L (36,1,7,18) y -> @x[/02]y"},
         19},
        {"a face that does not fit starts a line",
         "aaaaaaaaaaa[/03]",
         90,
         false,
         {"T (0,1,77,18) aaaaaaaaaaa", "F (0,20,22,18) [/03]"},
         38},
        {"a code cut by a space is text", "[/ 5]", 100, false, {"T (0,1,14,18) [/", "T (21,1,14,18) 5]"}, 19},
        {"a newline", "a\nb", 100, false, {"T (0,1,7,18) a", "T (0,20,7,18) b"}, 38},
        {"three newlines leave no empty line", "a\n\n\nb", 100, false, {"T (0,1,7,18) a", "T (0,20,7,18) b"}, 38},
        {"a leading newline", "\na", 100, false, {"T (0,1,7,18) a"}, 19},
        {"trailing spaces move the pen, not the height", "abc   ", 30, false, {"T (0,1,21,18) abc"}, 19},
        {"a character wider than the line stands alone",
         "中中",
         10,
         false,
         {"T (0,1,14,18) 中", "T (0,20,14,18) 中"},
         38},
        {"emoji pairs stay whole",
         "\U0001F60A\U0001F60A\U0001F60A",
         30,
         false,
         {"T (0,1,28,18) \U0001F60A\U0001F60A", "T (0,20,14,18) \U0001F60A"},
         38},
        {"an odd count of units takes the pair whole",
         "\U0001F60A\U0001F60A",
         24,
         false,
         {"T (0,1,14,18) \U0001F60A", "T (0,20,14,18) \U0001F60A"},
         38},
        {"an empty text", "", 100, false, {}, 0},
        {"a width of one unit", "abc", 7, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = laidOut(c.text, c.width, 14, c.prefix);
        EXPECT_EQ(describeRuns(*r), c.runs);
        EXPECT_FLOAT_EQ(r->size().height, c.height);
        EXPECT_FLOAT_EQ(r->size().width, c.width);
        // The count is of link runs and not of distinct links: a mention cut across two lines
        // counts twice.
        EXPECT_EQ(r->linksCount(), int(r->linkNodes().size()));
        ASSERT_EQ(r->linkFrames().size(), r->linkNodes().size());
        // The frames and the nodes run in parallel, so an index into one is valid for the other.
        for (std::size_t i = 0; i < r->linkFrames().size(); ++i)
            EXPECT_EQ(r->linkFrames()[i], r->linkNodes()[i]->frame());
        // The unit is measured for any text that is not empty, even where the width is too small
        // for a single run.
        if (std::string(c.text).empty()) {
            EXPECT_EQ(r->minCharSize(), pf::CGSizeMake(0, 0)) << "nothing measured";
        } else {
            EXPECT_EQ(r->minCharSize(), pf::CGSizeMake(7, 18));
        }
    }
}

// The fixed measurer, except that emoji measure 12 points high, as a fallback font's missing-glyph boxes do.
class LowEmojiMeasurer : public pf::FixedAdvanceMeasurer {
public:
    pf::TextBox layout(std::string_view utf8, const pf::UIFont& font, int32_t wrapWidth, pf::UILineBreakMode mode,
                       int maxLines) override {
        pf::TextBox box = pf::FixedAdvanceMeasurer::layout(utf8, font, wrapWidth, mode, maxLines);
        // The search is pinned to position 0, so this matches texts that start with the emoji;
        // others keep the fixed heights.
        if (utf8.rfind("\U0001F602", 0) == 0) {
            // The box and its lines are changed together, so a caller reading either one sees 12
            // points.
            box.height = 12 * pf::kTextUnitsPerPoint;
            for (auto& line : box.lines)
                line.h = box.height;
        }
        return box;
    }
};

// The height has to come from the line and not from the bottom of the last run. "the" and "ending"
// with their spaces take 77 points, so the emoji stands at x = 77 and its box ends at 13, while
// the line ends at 19.
TEST_F(UIRichTextTest, ATextEndingInALowRunStillEndsAtItsLineBottom) {
    pf::TextMeasurer::setShared(std::make_shared<LowEmojiMeasurer>());
    auto r = laidOut("the ending \U0001F602", 200);
    ASSERT_EQ(r->textNodes().size(), 3u);
    EXPECT_EQ(r->textNodes().back()->frame(), pf::CGRectMake(77, 1, 14, 12)) << "the run keeps its measured height";
    EXPECT_FLOAT_EQ(r->size().height, 19) << "not 13: the label would clip the line";
    // Here the low run is alone on the second line: its box would end at 20 + 12 = 32, yet the
    // line still counts in full, 2 x 19.
    EXPECT_FLOAT_EQ(laidOut("a\n\U0001F602", 200)->size().height, 38);
}

TEST_F(UIRichTextTest, FacesShowTheFirstFortySevenPictures) {
    // The two lowest codes and the highest that is a face; "[/47]" is laid out as text.
    auto r = laidOut("[/00][/01][/46]", 200);
    ASSERT_EQ(r->imageNodes().size(), 3u);
    EXPECT_EQ(r->imageNodes()[0]->image(), ZRFaceTable::picture(0));
    EXPECT_EQ(r->imageNodes()[1]->image(), ZRFaceTable::picture(1));
    EXPECT_EQ(r->imageNodes()[2]->image(), ZRFaceTable::picture(46));
    // Two missing pictures would compare equal above, so the last one is also checked to exist.
    EXPECT_NE(r->imageNodes()[2]->image(), nullptr);
}

// The scanner works on a raw range and is more lenient than the layout: it takes "[/ 5]" as a
// face, whereas the layout splits the text at the space first and shows two text runs.
TEST_F(UIRichTextTest, FaceScanner) {
    struct Case {
        const char* text;
        // Counted in UTF-16 units, like the positions below. The range bounds where the opening
        // "[" may lie; the rest of the code may reach past its end.
        std::size_t from, length;
        std::size_t found; // kNotFound when none
        // The number in the code plus 33, so "[/01]" gives 34 and "[/46]" gives 79; -1 when no
        // face is found.
        int value;
        // Where the next scan begins, right after the closing "]". It is not compared when nothing
        // is found.
        std::size_t nextFrom;
    } cases[] = {
        {"[/01]", 0, 5, 0, 34, 5},
        {"[/00]", 0, 5, 0, 33, 5},
        {"[/46]", 0, 5, 0, 79, 5},
        {"[/47]", 0, 5, pf::kNotFound, -1, 0},
        {"[/ab]", 0, 5, pf::kNotFound, -1, 0},
        {"[/0]", 0, 4, pf::kNotFound, -1, 0},
        {"[/5]x", 0, 5, pf::kNotFound, -1, 0},
        {"[01]", 0, 4, pf::kNotFound, -1, 0},
        {"[/ 5]", 0, 5, 0, 38, 5}, // leading white space before the number
        {"[/+7]", 0, 5, 0, 40, 5}, // a sign
        {"[/-1]", 0, 5, pf::kNotFound, -1, 0},
        {"[/9x]", 0, 5, 0, 42, 5},  // the number ends at the letter
        {"[[/02]", 0, 6, 1, 35, 6}, // a "[" without "/" starts nothing
        {"x[/03]y[/04]", 6, 6, 7, 37, 12},
        {"[/03]", 1, 4, pf::kNotFound, -1, 0}, // the "[" lies before the range
        {"ab", 0, 2, pf::kNotFound, -1, 0},
        {"[/0", 0, 3, pf::kNotFound, -1, 0},   // cut at the end
        {"[/01]", 2, 9, pf::kNotFound, -1, 0}, // a range past the end
        {"a[/01]", 0, 3, 1, 34, 6},            // the code may reach past the range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u16string text = pf::utf8ToUtf16(c.text);
        // 99 is in none of the expected results, so the test fails if the scanner leaves the value
        // unwritten, also when it finds nothing.
        int32_t value = 99;
        pf::Range range{c.from, c.length};
        const pf::Range found = NSString_Smiley::scanFirstFaceValue(text, &value, &range);
        EXPECT_EQ(found.location, c.found);
        EXPECT_EQ(value, c.value);
        if (c.found != pf::kNotFound) {
            EXPECT_EQ(found.length, 5u);
            // After a find the range runs from the end of the code to the end of the whole text,
            // whatever length was passed in. For "a[/01]" a range of 0 to 3 becomes an empty one
            // at 6, so a caller can pass it straight back in to look for the next face.
            EXPECT_EQ(range, (pf::Range{c.nextFrom, text.size() - c.nextFrom}));
        } else {
            EXPECT_EQ(found.length, 0u);
        }
    }
}

// A layout goes stale when the width changes in whole points or the font changes to an unequal
// one. The steps build on each other, since every check reads the state left by the setters and
// layouts before it.
TEST_F(UIRichTextTest, StalenessFollowsWholePointWidthsAndFonts) {
    auto r = UIRichText::initWithText("a b c");
    EXPECT_FALSE(r->needsLayout()) << "a new rich text is not stale";
    // Without a width nothing is stale, so this call leaves the runs empty.
    r->layoutIfNeeded();
    EXPECT_TRUE(r->textNodes().empty());
    r->setContrainedWidth(100.4f);
    EXPECT_TRUE(r->needsLayout());
    r->layoutIfNeeded();
    EXPECT_FALSE(r->needsLayout());
    EXPECT_EQ(r->textNodes().size(), 3u);
    // 100.4 and 100.9 both cut down to 100, so the setter returns without storing anything; 101
    // further down is a new whole width.
    r->setContrainedWidth(100.9f);
    EXPECT_FALSE(r->needsLayout()) << "the same whole width";
    EXPECT_FLOAT_EQ(r->size().width, 100.4f) << "not even the fraction is stored";
    r->setFont(pf::UIFont::systemFontOfSize(14));
    EXPECT_FALSE(r->needsLayout()) << "an equal font";
    // The flag takes effect at the next layout, which here needs the change of font below to come
    // about.
    r->setLinkPrefix(true);
    EXPECT_FALSE(r->needsLayout()) << "the prefix flag marks nothing";
    r->setFont(pf::UIFont::boldSystemFontOfSize(14));
    EXPECT_TRUE(r->needsLayout());
    r->layoutIfNeeded();
    r->setContrainedWidth(101);
    EXPECT_TRUE(r->needsLayout());
    // Each layout throws the old runs away.
    r->layoutIfNeeded();
    // A second, forced layout on top of a finished one. The counts stay at two text runs and one
    // link, where adding to the old runs would have doubled them.
    r->layoutFrames();
    EXPECT_EQ(r->textNodes().size(), 2u);
    EXPECT_EQ(r->linkNodes().size(), 1u) << "the first word is a link now";
}

TEST_F(UIRichTextTest, HitTestGrowsUpToFivePointsAndPrefersTheEarlierLink) {
    // "@ab" at (0, 1, 21, 18), "@cd" at (28, 1, 21, 18).
    auto r = laidOut("@ab @cd", 200);
    ASSERT_EQ(r->linkFrames().size(), 2u);
    // The frames take in their left and top edges but not the right and bottom ones. Around them a
    // link can be hit up to 5 points to the side, and up to 10 above or below: y = -9 still
    // reaches the frame starting at 1, -10 does not. Between the links the nearer one wins, and at
    // x = 24.5, which is 3.5 points from both, the earlier one.
    struct Case {
        const char* name;
        pf::CGPoint point;
        std::optional<std::string> link;
    } cases[] = {
        {"inside", CGPointMake(30, 10), "@cd"},
        {"left edge inside", CGPointMake(28, 1), "@cd"},
        {"right edge outside, nearer the other", CGPointMake(21, 10), "@ab"},
        {"3 points left of the second link", CGPointMake(25, 10), "@cd"},
        {"equal growth: the earlier link", CGPointMake(24.5f, 10), "@ab"},
        {"5 points right of the second", CGPointMake(53.9f, 10), "@cd"},
        {"6 points right", CGPointMake(55, 10), std::nullopt},
        {"10 points above", CGPointMake(5, -9), "@ab"},
        {"11 points above", CGPointMake(5, -10), std::nullopt},
        {"10 points below", CGPointMake(5, 28.9f), "@ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r->linkAtPoint(c.point), c.link);
    }
    // Both pieces of a link cut across lines answer with the whole link and not with the piece
    // shown.
    auto cut = laidOut("hey @abcdefghijklmnop", 100);
    ASSERT_EQ(cut->linkNodes().size(), 2u);
    for (const auto& node : cut->linkNodes()) {
        const pf::CGRect f = node->frame();
        EXPECT_EQ(cut->linkAtPoint(CGPointMake(f.origin.x + f.size.width / 2, f.origin.y + 9)), "@abcdefghijklmnop");
        EXPECT_TRUE(node->hitTest(CGPointMake(f.origin.x, f.origin.y)));
    }
    EXPECT_EQ(laidOut("", 100)->linkAtPoint(CGPointMake(0, 0)), std::nullopt);
    EXPECT_EQ(laidOut("@ab", 7)->linkAtPoint(CGPointMake(0, 0)), std::nullopt) << "too narrow: no runs";
}

// Widths and heights under Pango depend on the fonts installed, so this checks what must hold with
// any of them: the tokens and links, no overlap, nothing past the width, and evenly spaced lines.
TEST_F(UIRichTextTest, TheSameRelationsUnderPango) {
    auto pango = pf::PangoTextMeasurer::create();
    ASSERT_NE(pango, nullptr);
    pf::TextMeasurer::setShared(pango);
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> tokens; // in reading order
        std::vector<std::string> links;  // link text of each link run
        int lines;
    } cases[] = {
        {"@alice: hi", 200, {"@alice", ":", "hi"}, {"@alice"}, 1},
        {"see http://a.b/c?x=1 now", 300, {"see", "http://a.b/c", "?x=1", "now"}, {"http://a.b/c"}, 1},
        {"a\n\n\nb", 200, {"a", "b"}, {}, 2},
        {"aaaaaa bbbbbbbbbbbb", 120, {"aaaaaa", "bbbbbbbbbbbb"}, {}, 2},
        {"好[/01]看 @小明", 300, {"好", "[/01]", "看", "@小明"}, {"@小明"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = laidOut(c.text, c.width);
        std::vector<std::string> tokens, links;
        std::vector<float> lineTops;
        // Both start below any coordinate expected here, so the first run always opens a line.
        float lastRight = -1, lastTop = -1;
        for (const PlacedRun& run : runsOf(*r)) {
            tokens.push_back(run.token);
            if (run.kind == 'L') links.push_back(run.link);
            // A new top means a new line; the right edge is reset, since its first run may start
            // left of where the last line ended.
            if (run.frame.origin.y != lastTop) {
                lineTops.push_back(run.frame.origin.y);
                lastTop = run.frame.origin.y;
                lastRight = -1;
            }
            EXPECT_GE(run.frame.origin.x, lastRight) << run.token << " overlaps the run before it";
            EXPECT_LE(run.frame.origin.x + run.frame.size.width, c.width) << run.token;
            lastRight = run.frame.origin.x + run.frame.size.width;
        }
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(links, c.links);
        EXPECT_EQ(int(lineTops.size()), c.lines);
        // The line step is the height of the unit plus one point, and line i starts at 1 + step x
        // i, the same rule that gives 1, 20 and 39 under the fixed measurer.
        const float step = r->minCharSize().height + 1;
        for (std::size_t i = 0; i < lineTops.size(); ++i)
            EXPECT_FLOAT_EQ(lineTops[i], 1 + step * float(i));
        // The height has to reach past the top of the last line; how far depends on the font.
        EXPECT_GT(r->size().height, step * float(c.lines - 1));
    }
}

// Right-to-left words (Hebrew, Arabic) are read from the right: on each line their runs stand in that order, in the
// line's stretch and with its gaps; a face or a mention among them goes with them. Under the fixed measurer every
// letter is 7 points wide and a space 7.
TEST_F(UIRichTextTest, RightToLeftWordsStandInTheOrderTheyAreRead) {
    // In the first case "hello" ends at 35 and the Hebrew stretch runs from 42 to 105. The word
    // read first takes its right end, 77 to 105, and the next one stands left of it at 42. With
    // the Hebrew first in the text the runs come out the same, as reading then starts at the
    // right.
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> runs; // left to right, line by line
    } cases[] = {
        {"hello שלום עולם", 300, {"T (0,1,35,18) hello", "T (42,1,28,18) עולם", "T (77,1,28,18) שלום"}},
        {"שלום עולם hello", 300, {"T (0,1,35,18) hello", "T (42,1,28,18) עולם", "T (77,1,28,18) שלום"}},
        {"hello مرحبا بكم [/01] @דני",
         300,
         {"T (0,1,35,18) hello", "L (42,1,28,18) @דני", "F (77,1,22,18) [/01]", "T (106,1,21,18) بكم",
          "T (134,1,35,18) مرحبا"}},
        // Each line in its own order: the words that went on to the next line are not pulled back.
        {"אחת שתיים שלוש ארבע",
         80,
         {"T (0,1,35,18) שתיים", "T (42,1,21,18) אחת", "T (0,20,28,18) ארבע", "T (35,20,28,18) שלוש"}},
        {"left to right only",
         300,
         {"T (0,1,28,18) left", "T (35,1,14,18) to", "T (56,1,35,18) right", "T (98,1,28,18) only"}},
    };
    // Line breaks are decided in text order before the words are placed: at width 80 the first two
    // words take 21 + 7 + 35 = 63 points, a third of 28 would not fit, and each line is then
    // ordered on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describeRuns(*laidOut(c.text, c.width)), c.runs);
    }
}

// Each run is drawn from the top of its own box. The faces of some scripts reach far higher than the Latin one: a
// word in one stands on the line's baseline (the deepest of the Latin, Chinese and emoji faces' baselines), not
// below its neighbours; Latin, Chinese and emoji runs stay where they always were.
TEST_F(UIRichTextTest, WordsInTallerFacesStandOnTheLineBaseline) {
    auto pango = pf::PangoTextMeasurer::create();
    ASSERT_NE(pango, nullptr);
    pf::TextMeasurer::setShared(pango);
    const pf::UIFont font = pf::UIFont::systemFontOfSize(14);
    // Measures a text alone on one unwrapped line and gives the distance from the top of its box
    // to its baseline, in points. Added to the top of a run, this is where the run's letters
    // stand.
    auto baselineOf = [&](const std::string& text) {
        return pf::pointsFromTextUnits(pango->layout(text, font, -1, pf::UILineBreakModeClip, 1).lines.at(0).baseline);
    };
    // The lowest baseline the line allows for. A run whose own baseline lies deeper in its box has
    // to be moved up by the difference.
    const double deepest = std::max({baselineOf("i"), baselineOf("中"), baselineOf("\U0001F600")});
    for (const char* text :
         {"hello مرحبا بكم", "hello မင်္ဂလာပါ", "hello வணக்கம்", "hello שלום", "hello 中文 \U0001F600"}) {
        SCOPED_TRACE(text);
        auto r = laidOut(text, 300);
        // Runs that were moved up may come before "hello" here, as the sort goes by top first; the
        // checks look at each run alone, so the order does not matter.
        for (const PlacedRun& run : runsOf(*r)) {
            const double baseline = run.frame.origin.y + baselineOf(run.token);
            // The first line starts at y = 1, and 300 points are meant to hold each text on that
            // line. The small margin absorbs rounding between text units and points.
            EXPECT_LE(baseline, 1 + deepest + 1e-3) << run.token;
            if (run.token == "hello") EXPECT_DOUBLE_EQ(run.frame.origin.y, 1);
        }
    }
}

std::shared_ptr<pf::Dictionary> json(const std::string& text) {
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(text));
}

// The records build their texts through ZRCoreServices, so the full layout has to be registered
// before the first of them is made.
TEST_F(UIRichTextTest, RecordsLayOutWithTheRegisteredRichText) {
    registerRichTextLayout();
    auto made = ZRCoreServices::makeRichText("x");
    ASSERT_TRUE(std::dynamic_pointer_cast<UIRichText>(made)) << "records get the full layout";
    const std::string line16 = "aaaaaaaaaa bbbbbbbbbb cccccccccc"; // 8 points a letter at 16 points: 248 of 302
    struct Case {
        const char* name;
        // Called inside the loop, so that each record is built and measured under the trace of its
        // own case.
        std::function<float()> height;
        // A folded comment takes 18 points a line: 36 for two lines, and it stops at 54 however
        // long the text. A brief takes 21 a line and stops at two, so three lines of text give 42
        // as well.
        float expected;
    } cases[] = {
        {"one-line title", [] { return ZRMovie::initWithDictionary(json(R"({"title":"A short title"})"))->height(); },
         478},
        {"two-line title",
         [&] { return ZRMovie::initWithDictionary(json(R"({"title":")" + line16 + " " + line16 + R"("})"))->height(); },
         502},
        {"folded comment, two lines",
         [] {
             return ZRComment::initWithDictionary(
                        json(R"({"petName":"nick","content":")" + std::string(40, 'a') + R"("})"))
                 ->fullHeight();
         },
         36},
        {"folded comment stops at the third line",
         [] {
             return ZRComment::initWithDictionary(
                        json(R"({"petName":"nick","content":")" + std::string(200, 'a') + R"("})"))
                 ->fullHeight();
         },
         54},
        {"brief, one line",
         [] { return KMCampaign::initWithDictionary(json(R"({"description":"short"})"))->briefHeight(); }, 21},
        {"brief, two lines",
         [&] {
             return KMCampaign::initWithDictionary(json(R"({"description":")" + line16 + " " + line16 + R"("})"))
                 ->briefHeight();
         },
         42},
        {"brief, three lines",
         [&] {
             return KMCampaign::initWithDictionary(
                        json(R"({"description":")" + line16 + " " + line16 + " " + line16 + R"("})"))
                 ->briefHeight();
         },
         42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.height(), c.expected);
    }
    // The same 54 at which the folded comment of 200 letters stops.
    EXPECT_FLOAT_EQ(ZRCoreServices::threeLineHeight(), 54);
    auto movie = ZRMovie::initWithDictionary(json(R"({"title":"@amy [/01] hi"})"));
    // The cast shows that the record holds the full layout, which alone can tell links and faces
    // apart from text below.
    auto title = std::dynamic_pointer_cast<UIRichText>(movie->titleRichText());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->linkNodes().size(), 1u);
    EXPECT_EQ(title->imageNodes().size(), 1u);
    EXPECT_EQ(title->font(), pf::UIFont::systemFontOfSize(16));
}

// At most two lines: a text cut short ends its last line with "…" (7 points under the fixed measurer) right after
// what fits before it; a run that would pass the width with it is shortened, a link staying a link; a text that
// fits keeps every run. A campaign's brief is cut so.
TEST_F(UIRichTextTest, ATextCutAtItsLastLineEndsWithAnEllipsis) {
    // At width 100 fourteen letters take 98 points, and the ellipsis would end at 105, so one
    // letter is given up: 13 letters end at 91 and the ellipsis at 98. After a word ending at 56
    // there is room, so nothing is shortened. The ellipsis is a text run of its own, and a
    // shortened link still carries its whole target.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> runs;
        float height;
    } cases[] = {
        {"two lines fit", "aaaaaa bbbbbbbb", {"T (0,1,42,18) aaaaaa", "T (0,20,56,18) bbbbbbbb"}, 38},
        {"room left on the last line",
         "aaaaaa bbbbbbbb cccccccccc dd",
         {"T (0,1,42,18) aaaaaa", "T (0,20,56,18) bbbbbbbb", "T (56,20,7,18) \u2026"},
         38},
        {"the last run shortened",
         "aaaaaa bbbbbbbbbbbbbb ccc",
         {"T (0,1,42,18) aaaaaa", "T (0,20,91,18) bbbbbbbbbbbbb", "T (91,20,7,18) \u2026"},
         38},
        {"a link shortened stays a link",
         "aaaaaa @bbbbbbbbbbbbb ccc",
         {"T (0,1,42,18) aaaaaa", "L (0,20,91,18) @bbbbbbbbbbbb -> @bbbbbbbbbbbbb", "T (91,20,7,18) \u2026"},
         38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = UIRichText::initWithText(c.text);
        // The limit is set before the layout, which needs it to know where to cut. The font is
        // left at its default, under which a letter is 7 points wide, as the expected frames show.
        r->setMaximumLines(2);
        r->setContrainedWidth(100);
        r->layoutIfNeeded();
        EXPECT_EQ(describeRuns(*r), c.runs);
        EXPECT_FLOAT_EQ(r->size().height, c.height);
        // The ellipsis after a link is plain text and must not add a link frame.
        EXPECT_EQ(r->linkFrames().size(), r->linkNodes().size());
    }

    registerRichTextLayout();
    const std::string line16 = "aaaaaaaaaa bbbbbbbbbb cccccccccc";
    // Three lines of text for a brief that shows two, so the cut has to happen.
    auto campaign =
        KMCampaign::initWithDictionary(json(R"({"description":")" + line16 + " " + line16 + " " + line16 + R"("})"));
    auto brief = std::dynamic_pointer_cast<UIRichText>(campaign->briefText());
    ASSERT_TRUE(brief);
    const auto runs = runsOf(*brief);
    ASSERT_FALSE(runs.empty());
    // The last run in reading order, so nothing follows the ellipsis on its line or below it.
    EXPECT_EQ(runs.back().token, "\u2026");
    EXPECT_LE(pf::CGRectGetMaxX(runs.back().frame), 270);
    // The ellipsis has to start above the height the campaign reports; a run below that would lie
    // outside the space given to the brief.
    EXPECT_LT(runs.back().frame.origin.y, campaign->briefHeight());
}

} // namespace

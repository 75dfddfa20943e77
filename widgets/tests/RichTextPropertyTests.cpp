#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "widgets/tests/ListWidgetsTestKit.h"
#include "widgets/text/RTImageNode.h"
#include "widgets/text/RTLinkNode.h"
#include "widgets/text/TLTweetLabel.h"
#include "widgets/text/UIRichText.h"

namespace {

// Random texts built from pieces that stress the layout: ill-formed UTF-8, NUL, cut face codes, emoji, CJK, links,
// runs of white space and newlines.
std::string randomText(std::mt19937& random) {
    static const std::vector<std::string> pieces = {"a",
                                                    "word",
                                                    " ",
                                                    "  ",
                                                    "\t",
                                                    "\n",
                                                    "\r\n",
                                                    "@",
                                                    "@x",
                                                    "#tag",
                                                    "http://",
                                                    "https://k.example/a/b",
                                                    "[/",
                                                    "[/0",
                                                    "[/01]",
                                                    "[/00]",
                                                    "[/47]",
                                                    "[/ 7]",
                                                    "]",
                                                    "中",
                                                    "文字",
                                                    "\U0001F60A",
                                                    "\U0001F600\U0001F3FB",
                                                    std::string("\0", 1),
                                                    "\xff",
                                                    "\xc3",
                                                    "\xe4\xb8",
                                                    "\xed\xa0\x80",
                                                    "\xf4\x90\x80\x80",
                                                    "\u2028",
                                                    "\u00a0",
                                                    ":",
                                                    "e\u0301",
                                                    "\u200d"};
    std::string text;
    const int n = int(random() % 40);
    for (int i = 0; i < n; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

// Checks one laid-out text: read line by line, the runs' tokens are the text's visible bytes (all but white space and
// line breaks) in order, each cut between code points; text and link runs stay within the width, except a lone
// over-wide code point at a line's start; a face stands where its height fits. Nothing is placed when the width is
// not above one unit.
void checkLayout(const std::string& text, float width, float points) {
    SCOPED_TRACE(::testing::Message() << "width " << width << ", " << points << " pt, text of " << text.size()
                                      << " bytes");
    auto rich = UIRichText::initWithText(text);
    rich->setFont(pf::UIFont::systemFontOfSize(points));
    rich->setLinkPrefix(text.size() % 3 == 0);
    rich->setContrainedWidth(width);
    rich->layoutIfNeeded();
    // The visible bytes, and whether each starts a code point.
    std::string visible;
    std::vector<bool> startsCodePoint;
    const auto& spaces = pf::CharacterSet::whitespaceAndNewlineCharacterSet();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = pf::decodeUtf8(text, pos);
        if (spaces.characterIsMember(c) || pf::CharacterSet::newlineCharacterSet().characterIsMember(c)) continue;
        for (std::size_t b = start; b < pos; ++b) {
            visible += text[b];
            startsCodePoint.push_back(b == start);
        }
    }
    struct Run {
        pf::CGRect frame;
        const std::string* token;
        bool text;
    };
    // The runs of each kind, each list in the order made.
    std::vector<Run> lists[3];
    for (const auto& n : rich->textNodes())
        lists[0].push_back({n->frame(), &n->token(), true});
    for (const auto& n : rich->linkNodes()) {
        lists[1].push_back({n->frame(), &n->token(), true});
        EXPECT_NE(n->link().find(n->token()), std::string::npos) << "a piece of its link";
    }
    for (const auto& n : rich->imageNodes()) {
        lists[2].push_back({n->frame(), &n->token(), false});
        EXPECT_EQ(n->token().size(), 5u);
    }
    if (rich->minCharSize().width >= width) {
        EXPECT_TRUE(lists[0].empty() && lists[1].empty() && lists[2].empty());
        return;
    }
    // Reading order: line by line, left to right, merging the three lists; runs standing at the same place (zero
    // widths, as a zero-point font gives) are told apart by the text that comes next.
    std::vector<Run> runs;
    std::size_t heads[3] = {0, 0, 0}, read = 0;
    auto nextIs = [&](const std::string& token) {
        return read <= visible.size() && visible.compare(read, token.size(), token) == 0;
    };
    for (;;) {
        int best = -1;
        for (int k = 0; k < 3; ++k) {
            if (heads[k] == lists[k].size()) continue;
            const Run& c = lists[k][heads[k]];
            if (best < 0) {
                best = k;
                continue;
            }
            const Run& b = lists[best][heads[best]];
            if (c.frame.origin.y != b.frame.origin.y) {
                if (c.frame.origin.y < b.frame.origin.y) best = k;
            } else if (c.frame.origin.x != b.frame.origin.x) {
                if (c.frame.origin.x < b.frame.origin.x) best = k;
            } else if (!nextIs(*b.token) && nextIs(*c.token)) {
                best = k;
            }
        }
        if (best < 0) break;
        runs.push_back(lists[best][heads[best]++]);
        read += runs.back().token->size();
    }
    std::size_t at = 0;
    for (const Run& run : runs) {
        const std::string& token = *run.token;
        ASSERT_FALSE(token.empty());
        ASSERT_EQ(visible.compare(at, token.size(), token), 0) << "'" << token << "' is not the next piece";
        EXPECT_TRUE(startsCodePoint[at]) << "'" << token << "' starts inside a code point";
        at += token.size();
        EXPECT_TRUE(at == visible.size() || startsCodePoint[at]) << "'" << token << "' ends inside a code point";
        if (!run.text) {
            // A face starts a line, or its height fits the rest of the line (its width may reach past the end).
            const pf::CGFloat unit = rich->minCharSize().height;
            EXPECT_TRUE(run.frame.origin.x == 0 || run.frame.origin.x + unit <= width) << token;
            EXPECT_EQ(run.frame.size.height, unit);
            continue;
        }
        std::size_t pos = 0;
        pf::decodeUtf8(token, pos);
        const bool loneAtStart = run.frame.origin.x == 0 && pos == token.size();
        if (!loneAtStart) {
            EXPECT_LE(run.frame.origin.x + run.frame.size.width, width) << token;
        }
    }
    EXPECT_EQ(at, visible.size()) << "every visible byte is placed once";
    EXPECT_GE(rich->size().height, 0);
    (void)rich->linkAtPoint(pf::CGPointMake(width / 2, 5));
}

TEST(RichTextPropertyTest, RandomTextsLayOutWithinTheWidthUnderTheFixedMeasurer) {
    pf::TextMeasurer::setShared(std::make_shared<pf::FixedAdvanceMeasurer>());
    std::mt19937 random(2024);
    for (int i = 0; i < 600; ++i) {
        const std::string text = randomText(random);
        const float width = float(1 + random() % 400);
        checkLayout(text, width, float(8 + random() % 20));
        if (HasFatalFailure()) break;
    }
    const std::string ats(10000, '@');
    for (float width : {1.0f, 8.0f, 30.0f, 240.0f, 400.0f})
        checkLayout(ats, width, 14);
    checkLayout("[/01", 100, 14);       // a face code cut at the end
    checkLayout("中\U0001F60A", 9, 14); // glyphs wider than the width
    checkLayout("[/01]a", 2, 0);        // a face wider than the line, then text of zero width
    for (int i = 0; i < 40; ++i) {      // a zero-point font
        // Drawn one after the other: as arguments of one call the two draws would come in an order each compiler
        // picks, and the cases would differ between builds.
        const std::string text = randomText(random);
        const float width = float(1 + random() % 400);
        checkLayout(text, width, 0);
        if (HasFatalFailure()) break;
    }
    pf::TextMeasurer::setShared(nullptr);
}

TEST(RichTextPropertyTest, RandomTextsUnderPangoAndTweetLabelsDrawingThem) {
    WidgetScreen s; // Pango
    std::mt19937 random(99);
    for (int i = 0; i < 60; ++i) {
        const std::string text = randomText(random);
        const float width = float(1 + random() % 400);
        checkLayout(text, width, float(10 + random() % 8));
        if (HasFatalFailure()) break;
        auto label = TLTweetLabel::create(pf::CGRectMake(0, 0, width, 60));
        label->setText(text + (i % 2 ? " #tag" : ""));
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, 60), false, 1);
        label->drawRect(label->bounds());
        pf::UIGraphicsEndImageContext();
        for (const auto& word : label->touchWords())
            EXPECT_TRUE(pf::isValidUtf8(word) || !pf::isValidUtf8(text)) << "a cut never splits a code point";
    }
    for (int i = 0; i < 10; ++i) { // a zero-point font
        const std::string text = randomText(random) + " #zero";
        checkLayout(text, 120, 0);
        auto label = TLTweetLabel::create(pf::CGRectMake(0, 0, 120, 60));
        label->setFont(pf::UIFont::systemFontOfSize(0));
        label->setText(text);
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(120, 60), false, 1);
        label->drawRect(label->bounds());
        pf::UIGraphicsEndImageContext();
    }
    auto label = TLTweetLabel::create(pf::CGRectMake(0, 0, 200, 60));
    label->setText(std::string(10000, '@') + " #end");
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(200, 60), false, 1);
    label->drawRect(label->bounds());
    pf::UIGraphicsEndImageContext();
    EXPECT_EQ(label->touchWords().back(), "#end");
}

} // namespace

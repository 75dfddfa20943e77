/*
 * Tests line breaking, font metrics and string sizes with a measurer whose advances are fixed, so
 * that expected widths can be counted by hand. The wrap table and the position test call a local
 * FixedAdvanceMeasurer directly; the string drawing test goes through the shared one after
 * resetting it with setShared(nullptr). Layout results are in text units, 1024 to a point, and the
 * tests convert them to points or multiply their expectations by 1024.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIStringDrawing.h"

namespace pf {
namespace {

// A line as the tests write it: its text and its width in points.
struct ExpectedLine {
    std::string text;
    double w;
};

// Cuts each line's text out of the source by its UTF-16 start and length, so a wrong position
// shows up as wrong text.
std::vector<ExpectedLine> linesOf(std::string_view text, const TextBox& box) {
    std::vector<ExpectedLine> out;
    for (const LineBox& line : box.lines) {
        out.push_back({utf16Substring(text, {line.start16, line.len16}), pointsFromTextUnits(line.w)});
    }
    return out;
}

std::string show(const std::vector<ExpectedLine>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += "[" + l.text + "] " + std::to_string(l.w) + "; ";
    }
    return s;
}

// 10-point text: 5 points a character, 10 for wide ones, lines 14 high.
struct WrapCase {
    const char* name;
    std::string text;
    // In points; a negative value means no wrap width.
    double wrap;
    UILineBreakMode mode;
    // 0 means no limit on the number of lines.
    int maxLines;
    std::vector<ExpectedLine> lines;
};

TEST(FixedAdvanceMeasurer, WrapTable) {
    // Widths leave out the spaces at a wrap: "ab cd " is six characters but 25 points, which is
    // why it fits a width of 25. Without a wrap width, trailing spaces count, so "ab  " is 20
    // points. A newline belongs to the line it ends and adds no width, and text ending in one has
    // a further empty line. Under tail truncation with two lines allowed, the last line takes all
    // the remaining text and its width is cut to the wrap width.
    const WrapCase cases[] = {
        {"words", "ab cd ef", 25, UILineBreakModeWordWrap, 0, {{"ab cd ", 25}, {"ef", 10}}},
        {"trailing space hangs", "abcd ef", 20, UILineBreakModeWordWrap, 0, {{"abcd ", 20}, {"ef", 10}}},
        {"characters", "abcdefg", 15, UILineBreakModeCharacterWrap, 0, {{"abc", 15}, {"def", 15}, {"g", 5}}},
        {"characters and space", "ab cd", 15, UILineBreakModeCharacterWrap, 0, {{"ab ", 10}, {"cd", 10}}},
        {"CJK anywhere", "中文字符测试", 25, UILineBreakModeWordWrap, 0, {{"中文", 20}, {"字符", 20}, {"测试", 20}}},
        {"Latin then CJK", "ab中文", 25, UILineBreakModeWordWrap, 0, {{"ab中", 20}, {"文", 10}}},
        {"over-long word",
         "x abcdefghij",
         20,
         UILineBreakModeWordWrap,
         0,
         {{"x ", 5}, {"abcd", 20}, {"efgh", 20}, {"ij", 10}}},
        {"narrower than a character", "abc", 2, UILineBreakModeWordWrap, 0, {{"a", 5}, {"b", 5}, {"c", 5}}},
        {"hard newlines", "ab\ncd", -1, UILineBreakModeWordWrap, 0, {{"ab\n", 10}, {"cd", 10}}},
        {"CR LF", "a\r\nb", -1, UILineBreakModeWordWrap, 0, {{"a\r\n", 5}, {"b", 5}}},
        {"final newline", "a\n", -1, UILineBreakModeWordWrap, 0, {{"a\n", 5}, {"", 0}}},
        {"empty lines", "\n\n", 50, UILineBreakModeWordWrap, 0, {{"\n", 0}, {"\n", 0}, {"", 0}}},
        {"newline inside wrapping",
         "aa bb\ncc",
         15,
         UILineBreakModeWordWrap,
         0,
         {{"aa ", 10}, {"bb\n", 10}, {"cc", 10}}},
        {"clip is one line", "abcdefgh ij", 20, UILineBreakModeClip, 0, {{"abcdefgh ij", 20}}},
        {"clip per paragraph", "ab\ncdefghij", 20, UILineBreakModeClip, 0, {{"ab\n", 10}, {"cdefghij", 20}}},
        {"an unwrapped line keeps its trailing spaces", "ab  ", -1, UILineBreakModeClip, 0, {{"ab  ", 20}}},
        {"a lone space", " ", -1, UILineBreakModeClip, 0, {{" ", 5}}},
        {"trailing spaces within the clip width", "ab  ", 15, UILineBreakModeClip, 0, {{"ab  ", 15}}},
        {"truncation is one line", "abcdefgh", 20, UILineBreakModeTailTruncation, 0, {{"abcdefgh", 20}}},
        {"max lines cut", "aa bb cc dd", 15, UILineBreakModeWordWrap, 2, {{"aa ", 10}, {"bb ", 10}}},
        {"max lines truncated", "aa bb cc dd", 15, UILineBreakModeTailTruncation, 2, {{"aa ", 10}, {"bb cc dd", 15}}},
        {"one line of a wrapping mode", "aa bb cc", 15, UILineBreakModeWordWrap, 1, {{"aa ", 10}}},
        {"fits", "aa bb", 100, UILineBreakModeTailTruncation, 2, {{"aa bb", 25}}},
        {"surrogate pair", "a😀b", 15, UILineBreakModeCharacterWrap, 0, {{"a😀", 15}, {"b", 5}}},
        {"combining mark", "ae\u0301b", 10, UILineBreakModeCharacterWrap, 0, {{"a", 5}, {"e\u0301", 10}, {"b", 5}}},
        {"empty", "", 10, UILineBreakModeWordWrap, 0, {}},
    };
    FixedAdvanceMeasurer measurer;
    UIFont font = UIFont::systemFontOfSize(10);
    for (const WrapCase& c : cases) {
        // The negative marker is mapped to -1 by itself, so it is not converted as a length.
        int32_t wrap = c.wrap < 0 ? -1 : textUnitsFromPoints(c.wrap);
        TextBox box = measurer.layout(c.text, font, wrap, c.mode, c.maxLines);
        auto got = linesOf(c.text, box);
        bool same = got.size() == c.lines.size();
        // Starting from the size comparison keeps the loop from indexing past the shorter list
        // when the line counts differ.
        for (std::size_t i = 0; same && i < got.size(); ++i) {
            // Exact comparison works because the expected widths are all whole points.
            same = got[i].text == c.lines[i].text && got[i].w == c.lines[i].w;
        }
        EXPECT_TRUE(same) << c.name << ": got " << show(got) << " expected " << show(c.lines);
        // Each line is 14 points high, empty lines included; the empty text has no lines and so no
        // height.
        EXPECT_EQ(box.height, int32_t(14 * 1024 * c.lines.size())) << c.name;
    }
}

TEST(FixedAdvanceMeasurer, Utf16PositionsAroundPairsAndMarks) {
    FixedAdvanceMeasurer measurer;
    // "😀" is two units, "é" written as e + U+0301 is two units; no line starts between their units.
    std::string text = "😀😀e\u0301e\u0301";
    // Each emoji is 10 points wide, and so is e with its mark, so a width of 10 holds exactly one
    // of them per line.
    TextBox box =
        measurer.layout(text, UIFont::systemFontOfSize(10), textUnitsFromPoints(10), UILineBreakModeCharacterWrap, 0);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const LineBox& l : box.lines) {
        got.emplace_back(l.start16, l.len16);
    }
    // Four lines of two units each, starting at 0, 2, 4 and 6.
    std::vector<std::pair<uint32_t, uint32_t>> want = {{0, 2}, {2, 2}, {4, 2}, {6, 2}};
    EXPECT_EQ(got, want);
    // The second baseline lies one line height (14 points) plus one ascent (10 points) from the
    // top.
    EXPECT_EQ(box.lines[1].baseline, 14 * 1024 + 10 * 1024);
}

TEST(FixedAdvanceMeasurer, Metrics) {
    FixedAdvanceMeasurer measurer;
    FontMetrics m = measurer.metrics(UIFont::systemFontOfSize(13));
    EXPECT_EQ(m.ascent, 13 * 1024);
    EXPECT_EQ(m.descent, 4 * 1024);
    EXPECT_EQ(m.lineHeight, 17 * 1024);
    // The font methods below read the shared measurer, not the local one, so it is reset first;
    // the expected figures match the fixed-advance ones.
    TextMeasurer::setShared(nullptr);
    // The metrics hold the descent as a positive 4, while the font reports it as negative, below
    // the baseline.
    EXPECT_FLOAT_EQ(UIFont::systemFontOfSize(13).descender(), -4);
    EXPECT_FLOAT_EQ(UIFont::systemFontOfSize(13).lineHeight(), 17);
}

TEST(UIStringDrawing, SizesAreWholePoints) {
    TextMeasurer::setShared(nullptr);
    UIFont f13 = UIFont::systemFontOfSize(13);
    UIFont f10 = UIFont::systemFontOfSize(10);
    EXPECT_EQ(UIStringDrawing::sizeWithFont("i", f13), CGSizeMake(7, 17)); // 6.5 x 17
    // Empty text has no lines, so its height is 0 and not one line height.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("", f13), CGSizeMake(0, 0));
    // Only the first line is measured: "cdef" would have been 20 wide.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("ab\ncdef", f10), CGSizeMake(10, 14));
    // Four lines of 14 points: a height of 30 keeps two whole lines, a tiny height still one.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb cc dd", f10, CGSizeMake(15, 30)), CGSizeMake(10, 28));
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb cc dd", f10, CGSizeMake(15, 5)), CGSizeMake(10, 14));
    // A height beyond a million points counts as no limit, so all four lines stay: 4 * 14 = 56.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb cc dd", f10, CGSizeMake(15, 3.4e38f)), CGSizeMake(10, 56));
    // Clip mode keeps one line per paragraph: the widest, "aa bb", is 25 points, and two lines
    // make 28.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb\ncc", f10, CGSizeMake(3.4e38f, 3.4e38f), UILineBreakModeClip),
              CGSizeMake(25, 28));
    // Truncation keeps the text on one line, and its 55 points are cut to the 18 available.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb cc dd", f10, CGSizeMake(18, 100), UILineBreakModeTailTruncation),
              CGSizeMake(18, 14));
    // Word wrap reports the first wrapped line, "aa " without its trailing space; clipping in the
    // next check fills the whole width given.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb cc", f10, 15.0f, UILineBreakModeWordWrap), CGSizeMake(10, 14));
    EXPECT_EQ(UIStringDrawing::sizeWithFont("aa bb cc", f10, 12.0f, UILineBreakModeClip), CGSizeMake(12, 14));
}

} // namespace
} // namespace pf

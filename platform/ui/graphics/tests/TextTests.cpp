/*
 * Checks text measuring and drawing with the pinned fonts: exact sizes, the face chosen for each
 * script, line breaking, colour emoji and use from several threads. The fixture makes a Pango
 * measurer and installs it as the shared one, through which fonts and string drawing get their
 * sizes. Measurements are in integer text units and are converted to points where a test states a
 * size. The drawing tests render into an image context and look for ink by its alpha, and tests
 * that depend on which fonts a thread has loaded start a thread of their own.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/FontConfiguration.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// Each test has a new measurer, and so an empty cache. It is installed as the shared one because
// UIFont and UIStringDrawing take no measurer as an argument; taking it out again keeps one test's
// measurer from serving the next.
class PangoText : public ::testing::Test {
protected:
    void SetUp() override {
        measurer = PangoTextMeasurer::create();
        // A fatal failure here makes the framework skip the test body, which uses the pointer
        // without asking.
        ASSERT_NE(measurer, nullptr);
        TextMeasurer::setShared(measurer);
    }
    void TearDown() override { TextMeasurer::setShared(nullptr); }
    std::shared_ptr<PangoTextMeasurer> measurer;
};

std::string sha256File(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> chunk(1 << 20);
    // The last read usually comes up short and fails, yet gcount() still tells how many bytes
    // arrived, so they are hashed too. A read that brings nothing ends the loop. A file that
    // cannot be opened gives the hash of no bytes, which shows up as a mismatch.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        EVP_DigestUpdate(ctx, chunk.data(), std::size_t(in.gcount()));
    }
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        // High half first, in lower case: byte 0xA7 becomes "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

TEST(PinnedFonts, FilesAreTheOnesThePinnedSizesCameFrom) {
    auto faces = FontConfiguration::pinnedFaces();
    // The count is checked first, because the loop below would pass without a word on an empty or
    // shortened list.
    ASSERT_EQ(faces.size(), 43u);
    for (const auto& face : faces) {
        EXPECT_EQ(sha256File(face.path), face.sha256) << face.path << " changed: the pinned text sizes no longer hold";
    }
}

// The families Pango offers on a thread: the configuration's, and the generic aliases Pango adds, which resolve to
// the same faces.
std::vector<std::string> withAliases(std::vector<std::string> families) {
    // The list is taken by value and sorted after the aliases are added, so it has to be compared
    // with a sorted answer.
    families.insert(families.end(), {"Monospace", "Sans", "Serif", "System-ui"});
    std::sort(families.begin(), families.end());
    return families;
}

// The order counts: it is compared as it stands with the configuration's own list, and
// allFamilies() continues it.
const std::vector<std::string> kFirstFamilies = {"Noto Sans", "Noto Sans CJK SC", "Noto Color Emoji"};

std::vector<std::string> allFamilies() {
    std::vector<std::string> families = kFirstFamilies;
    families.insert(families.end(),
                    {"Noto Sans Hebrew", "Noto Sans Arabic", "Noto Sans Devanagari", "Noto Sans Bengali",
                     "Noto Sans Thai", "Noto Sans Georgian", "Noto Sans Armenian", "Noto Sans Ethiopic",
                     "Noto Sans Khmer", "Noto Sans Tamil", "Noto Sans Telugu", "Noto Sans Kannada",
                     "Noto Sans Malayalam", "Noto Sans Gujarati", "Noto Sans Gurmukhi", "Noto Sans Sinhala",
                     "Noto Sans Lao", "Noto Sans Myanmar", "Noto Sans Oriya"});
    return families;
}

TEST_F(PangoText, FontMapKnowsOnlyThePinnedFaces) {
    // The smaller configuration is asked first, then the one with fallbacks, and each must offer
    // its families in exactly this order with nothing from the system added.
    EXPECT_EQ(FontConfiguration::families(FontConfiguration::config()), kFirstFamilies);
    EXPECT_EQ(FontConfiguration::families(FontConfiguration::configWithFallbacks()), allFamilies());
    // The Hebrew word makes this thread load the fallback faces, so the font map asked next shows
    // the full list.
    measurer->layout("שלום", UIFont::systemFontOfSize(14), -1, UILineBreakModeClip, 1);
    EXPECT_EQ(measurer->fontMapFamilies(), withAliases(allFamilies()));
}

// A thread sets text in the first faces alone until a text needs a fallback face; Latin, Chinese and emoji never do,
// and measure the same before and after.
TEST_F(PangoText, TheFallbackFacesAreReadWhenATextFirstNeedsThem) {
    // A new thread starts without the fallback faces, whatever the main thread has measured
    // before.
    std::thread([&] {
        const UIFont font = UIFont::systemFontOfSize(14);
        const std::vector<std::string> first = {
            "Hello, world", "Привет Γειά", "你好 こんにちは 안녕",
            "\U0001F600\U0001F44D\U0001F3FD \u2764\uFE0F \U0001F468\u200D\U0001F469", "ae\u0301 \u2601"};
        std::vector<TextBox> before;
        for (const std::string& text : first) {
            EXPECT_FALSE(FontConfiguration::needsFallbacks(text)) << text;
            // The uncached call is used both here and after the fallbacks are loaded. A cached
            // answer would be equal even if the new faces had changed the sizes.
            before.push_back(measurer->layoutUncached(text, font, -1, UILineBreakModeClip, 1));
        }
        // Checked after all of these texts have been set, so none of them can have loaded the
        // fallback faces.
        EXPECT_EQ(measurer->fontMapFamilies(), withAliases(kFirstFamilies));
        EXPECT_TRUE(FontConfiguration::needsFallbacks("hello \u05E9"));
        auto runs = measurer->runs("hello שלום", font);
        // A fatal failure inside the lambda leaves this thread only. It still protects runs[1] on
        // the next line.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1].family, "Noto Sans Hebrew");
        EXPECT_EQ(measurer->fontMapFamilies(), withAliases(allFamilies()));
        for (std::size_t i = 0; i < first.size(); ++i) {
            // The wider choice of faces must not draw any of these texts away from the face it
            // had.
            EXPECT_EQ(measurer->layoutUncached(first[i], font, -1, UILineBreakModeClip, 1), before[i]) << first[i];
        }
    }).join();
    // Drawing such a text first on a thread sets it in the fallback face as well (boxes of codes would be wider).
    std::thread([&] {
        // Another new thread, so that the drawing and not an earlier measurement is what first
        // needs the fallback faces.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(200, 40), false, 2);
        const CGSize drawn =
            UIStringDrawing::drawInRect("שלום مرحبا", CGRectMake(0, 0, 200, 40), UIFont::systemFontOfSize(14));
        UIGraphicsEndImageContext();
        // Drawing must report the size that measuring gives for the same text, which would differ
        // if codes in boxes had been drawn.
        EXPECT_EQ(drawn, UIStringDrawing::sizeWithFont("שלום مرحبا", UIFont::systemFontOfSize(14)));
        EXPECT_EQ(measurer->fontMapFamilies(), withAliases(allFamilies()));
    }).join();
}

TEST_F(PangoText, PinnedSizes) {
    struct Case {
        const char* text;
        float size;
        double w, h;
    } cases[] = {
        {"i", 13, 3.3535, 17.7061},
        {"i", 14, 3.6123, 19.0674},
        {"i", 16, 4.1279, 21.7920},
        {"Hello", 13, 31.5371, 17.7061},
    };
    for (const Case& c : cases) {
        // A wrap width of -1 means no limit on the width, and 0 as the last argument no limit on
        // the number of lines.
        TextBox box = measurer->layout(c.text, UIFont::systemFontOfSize(c.size), -1, UILineBreakModeWordWrap, 0);
        EXPECT_NEAR(pointsFromTextUnits(box.width), c.w, 5e-4) << c.text << " " << c.size;
        EXPECT_NEAR(pointsFromTextUnits(box.height), c.h, 5e-4) << c.text << " " << c.size;
    }
    // String sizes are rounded up to whole points: 3.3535 x 17.7061 becomes 4 x 18. The font's
    // line height is left unrounded.
    EXPECT_EQ(UIStringDrawing::sizeWithFont("i", UIFont::systemFontOfSize(13)), CGSizeMake(4, 18));
    EXPECT_NEAR(UIFont::systemFontOfSize(13).lineHeight(), 17.7061, 5e-4);
}

TEST_F(PangoText, SizesAreTheSameThroughAContextScaledByTwo) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 40), false, 2);
    CGContextRef context = UIGraphicsGetCurrentContext();
    ASSERT_NE(context, nullptr);
    for (const char* text : {"i", "Hello", "Hello 中文 world", "a long line of text that wraps"}) {
        UIFont font = UIFont::systemFontOfSize(13);
        // 80 points is narrow enough for the longest text to wrap, so the breaks are compared
        // along with the widths.
        int32_t wrap = textUnitsFromPoints(80);
        // The whole box is compared, lines included. Any hinting or rounding to the doubled pixel
        // grid would make the two differ.
        EXPECT_EQ(measurer->layoutInContext(context, text, font, wrap, UILineBreakModeWordWrap, 0),
                  measurer->layoutUncached(text, font, wrap, UILineBreakModeWordWrap, 0))
            << text;
    }
    // The result is in points and equals the size pinned for an unscaled measurement; the
    // context's scale of 2 does not enter it.
    EXPECT_EQ(UIStringDrawing::drawInRect("i", CGRectMake(0, 0, 100, 40), UIFont::systemFontOfSize(13)),
              CGSizeMake(4, 18));
    UIGraphicsEndImageContext();
}

TEST_F(PangoText, ChineseIsSetInTheSimplifiedChineseFace) {
    UIFont font = UIFont::systemFontOfSize(14);
    EXPECT_EQ(measurer->familiesUsed("中文", font), (std::vector<std::string>{"Noto Sans CJK SC"}));
    // Families are listed in the order they appear along the line.
    EXPECT_EQ(measurer->familiesUsed("Hi 中文", font), (std::vector<std::string>{"Noto Sans", "Noto Sans CJK SC"}));
    EXPECT_EQ(measurer->familiesUsed("Hi", UIFont::boldSystemFontOfSize(14)), (std::vector<std::string>{"Noto Sans"}));
}

// A line in each script people type, set in regular and in bold: every character has a face (no box of its code),
// the script's own, and right-to-left scripts run right to left.
TEST_F(PangoText, EveryScriptIsSetInAFaceThatHasIt) {
    // The text, the one family that has to set all of it, and the direction of the run.
    struct Case {
        const char* text;
        const char* family;
        bool rightToLeft;
    } cases[] = {
        {"Hello, world", "Noto Sans", false},
        {"Γειά σου κόσμε", "Noto Sans", false},
        {"Привет, мир", "Noto Sans", false},
        {"你好，世界", "Noto Sans CJK SC", false},
        {"こんにちは", "Noto Sans CJK SC", false},
        {"안녕하세요", "Noto Sans CJK SC", false},
        {"שלום עולם", "Noto Sans Hebrew", true},
        {"مرحبا بالعالم", "Noto Sans Arabic", true},
        {"नमस्ते दुनिया", "Noto Sans Devanagari", false},
        {"হ্যালো বিশ্ব", "Noto Sans Bengali", false},
        {"ਸਤ ਸ੍ਰੀ ਅਕਾਲ", "Noto Sans Gurmukhi", false},
        {"નમસ્તે દુનિયા", "Noto Sans Gujarati", false},
        {"ନମସ୍କାର", "Noto Sans Oriya", false},
        {"வணக்கம் உலகம்", "Noto Sans Tamil", false},
        {"నమస్కారం", "Noto Sans Telugu", false},
        {"ನಮಸ್ಕಾರ", "Noto Sans Kannada", false},
        {"നമസ്കാരം", "Noto Sans Malayalam", false},
        {"ආයුබෝවන්", "Noto Sans Sinhala", false},
        {"สวัสดีชาวโลก", "Noto Sans Thai", false},
        {"ສະບາຍດີ", "Noto Sans Lao", false},
        {"សួស្តី", "Noto Sans Khmer", false},
        {"မင်္ဂလာပါ", "Noto Sans Myanmar", false},
        {"გამარჯობა", "Noto Sans Georgian", false},
        {"Բարեւ աշխարհ", "Noto Sans Armenian", false},
        {"ሰላም ለዓለም", "Noto Sans Ethiopic", false},
    };
    for (const Case& c : cases) {
        for (const UIFont& font : {UIFont::systemFontOfSize(14), UIFont::boldSystemFontOfSize(14)}) {
            SCOPED_TRACE(std::string(c.text) + (font.bold ? " in bold" : ""));
            auto runs = measurer->runs(c.text, font);
            // One run means that spaces and punctuation were set in the script's own face too, and
            // did not fall back to another.
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].family, c.family);
            EXPECT_EQ(runs[0].rightToLeft, c.rightToLeft);
            ASSERT_FALSE(runs[0].glyphs.empty());
            // An unknown glyph is the box drawn for a character that no face has. The byte in the
            // message points to the character in the UTF-8 text.
            for (const auto& glyph : runs[0].glyphs) {
                EXPECT_FALSE(glyph.unknown) << "box at byte " << glyph.byte;
            }
            // The first character is drawn at the left end of a left-to-right line, at the right end of the other.
            const auto& leftmost = runs[0].glyphs.front();
            const auto& rightmost = runs[0].glyphs.back();
            // Glyphs are listed from left to right as drawn, and byte says where in the text each
            // comes from. Byte 0, the first character, must therefore be in the last glyph of a
            // right-to-left run.
            EXPECT_EQ(c.rightToLeft ? rightmost.byte : leftmost.byte, 0u);
            EXPECT_LT(leftmost.x, rightmost.x);
        }
    }
}

// A comment as people write them: Latin, Hebrew and Arabic (each in its direction) and an emoji on one line.
TEST_F(PangoText, MixedScriptsShareALineEachInItsDirection) {
    const std::string hebrew = "שלום", arabic = "مرحبا";
    const std::string text = "hello " + hebrew + " " + arabic + " \U0001F600";
    UIFont font = UIFont::systemFontOfSize(14);
    // The text is given in reading order, but the runs come back in the order they stand on the
    // line, which is why Arabic precedes Hebrew in the expected list.
    auto runs = measurer->runs(text, font);
    std::vector<std::string> families;
    for (const auto& run : runs) {
        families.push_back(run.family);
        for (const auto& glyph : run.glyphs) {
            EXPECT_FALSE(glyph.unknown) << run.family << " box at byte " << glyph.byte;
        }
    }
    // The line runs left to right: "hello", then the right-to-left stretch with its first word (Hebrew) on its right.
    EXPECT_EQ(families, (std::vector<std::string>{"Noto Sans", "Noto Sans Arabic", "Noto Sans Hebrew", "Noto Sans",
                                                  "Noto Color Emoji"}));
    // Guards the indexing below, since the comparison of families does not stop the test when it
    // fails.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_FALSE(runs[0].rightToLeft);
    EXPECT_TRUE(runs[1].rightToLeft);
    EXPECT_TRUE(runs[2].rightToLeft);
    // The line is as wide as its parts: nothing of the text is set twice or dropped.
    TextBox whole = measurer->layout(text, font, -1, UILineBreakModeWordWrap, 0);
    // The two parts on the right leave out the Arabic word and one of the three spaces, so the
    // whole line has to be strictly wider than their sum.
    EXPECT_GT(whole.width, measurer->layout("hello  \U0001F600", font, -1, UILineBreakModeWordWrap, 0).width +
                               measurer->layout(hebrew, font, -1, UILineBreakModeWordWrap, 0).width);
    // Arabic letters are joined: a letter between two others takes its narrower joining form.
    int32_t one = measurer->layout("ب", font, -1, UILineBreakModeWordWrap, 0).width;
    int32_t four = measurer->layout("بببب", font, -1, UILineBreakModeWordWrap, 0).width;
    // Four separate letters would be four times as wide as one. Joining makes the word narrower,
    // so an equal width would mean that no shaping took place.
    EXPECT_LT(four, 4 * one);
}

TEST_F(PangoText, CachedAndUncachedAnswersAgreeOverTheWrapCases) {
    // Covers spaces, text without spaces, a word longer than the line, each kind of line end,
    // surrogate pairs, a combining accent and the empty text.
    const char* texts[] = {"ab cd ef", "中文字符测试", "x abcdefghijklmnopqrstuvwxyz", "aa bb\ncc", "a\r\nb", "a\n",
                           "a😀b😀c",    "ae\u0301b",    "Hello 中文 world 😀",           ""};
    UILineBreakMode modes[] = {UILineBreakModeWordWrap, UILineBreakModeCharacterWrap, UILineBreakModeClip,
                               UILineBreakModeTailTruncation};
    for (const char* text : texts) {
        for (UILineBreakMode mode : modes) {
            // Ten texts, four modes, three line limits and three widths make 360 combinations,
            // more than the 256 entries the cache may hold, so the bound checked at the end is
            // really put to the test.
            for (int maxLines : {0, 1, 2}) {
                for (double wrap : {-1.0, 12.0, 30.0}) {
                    int32_t w = wrap < 0 ? -1 : textUnitsFromPoints(wrap);
                    UIFont font = UIFont::systemFontOfSize(13);
                    // Asked three times: this call may fill the cache, the next goes round it, and
                    // the last can be answered from it. All three must agree in every line.
                    TextBox first = measurer->layout(text, font, w, mode, maxLines);
                    EXPECT_EQ(first, measurer->layoutUncached(text, font, w, mode, maxLines));
                    EXPECT_EQ(first, measurer->layout(text, font, w, mode, maxLines));
                    // Line positions are UTF-16 and never split a surrogate pair.
                    std::u16string units = utf8ToUtf16(text);
                    for (const LineBox& line : first.lines) {
                        ASSERT_LE(line.start16 + line.len16, units.size()) << text;
                        // A line at the very start has nothing before it to split, and one that
                        // starts at the end of the text has no unit to look at.
                        if (line.start16 > 0 && line.start16 < units.size()) {
                            // A unit from 0xDC00 to 0xDFFF is the second half of a pair. In
                            // "a😀b😀c" the first emoji takes units 1 and 2, so a line starting at 2
                            // would have cut it in two.
                            EXPECT_FALSE(units[line.start16] >= 0xDC00 && units[line.start16] <= 0xDFFF) << text;
                        }
                        if (wrap >= 0) {
                            EXPECT_LE(line.w, w);
                        }
                    }
                }
            }
        }
    }
    EXPECT_LE(measurer->cacheSize(), 256u);
}

TEST_F(PangoText, WrappingAndCuttingUnderPango) {
    UIFont font = UIFont::systemFontOfSize(14);
    TextBox wrapped =
        measurer->layout("one two three four five six", font, textUnitsFromPoints(60), UILineBreakModeWordWrap, 0);
    // Without a limit the text needs more than two lines at this width, which makes the limit of
    // two below a real cut.
    ASSERT_GT(wrapped.lines.size(), 2u);
    TextBox two = measurer->layout("one two three four five six", font, textUnitsFromPoints(60),
                                   UILineBreakModeTailTruncation, 2);
    ASSERT_EQ(two.lines.size(), 2u);
    // The last line holds the rest of the text behind an ellipsis.
    EXPECT_EQ(two.lines[1].start16 + two.lines[1].len16, 27u);
    TextBox clip =
        measurer->layout("one two three four five six", font, textUnitsFromPoints(60), UILineBreakModeClip, 0);
    ASSERT_EQ(clip.lines.size(), 1u);
    // Clipping makes one line and reports the limit as its width, not the full width of the text.
    EXPECT_EQ(clip.width, textUnitsFromPoints(60));
    TextBox hard = measurer->layout("a\nb", font, -1, UILineBreakModeWordWrap, 0);
    ASSERT_EQ(hard.lines.size(), 2u);
    // The line feed takes up unit 1 without belonging to the second line, which starts at 2.
    EXPECT_EQ(hard.lines[1].start16, 2u);
    // A word broken by character wrapping gets no hyphen: the first line is as wide as its letters alone.
    TextBox letters = measurer->layout("abcdefgh", font, -1, UILineBreakModeWordWrap, 0);
    // Half the natural width forces a break inside the word, which has no space to break at.
    TextBox chars = measurer->layout("abcdefgh", font, letters.width / 2, UILineBreakModeCharacterWrap, 0);
    ASSERT_GE(chars.lines.size(), 2u);
    // The text is ASCII, so a length in UTF-16 units can be used as a length in bytes.
    std::string head = std::string("abcdefgh").substr(0, chars.lines[0].len16);
    EXPECT_EQ(chars.lines[0].w, measurer->layout(head, font, -1, UILineBreakModeWordWrap, 0).width) << head;
    // Ill-formed bytes count one unit each and never reach Pango.
    TextBox bad = measurer->layout(std::string("a\xff\0b", 4), font, -1, UILineBreakModeWordWrap, 0);
    // The string was built with an explicit length of 4 because it contains a zero byte, at which
    // a C string would end. All four bytes must be counted, the zero and the ill-formed one
    // included.
    ASSERT_EQ(bad.lines.size(), 1u);
    EXPECT_EQ(bad.lines[0].len16, 4u);
}

// The columns holding ink (alpha > 64) in a drawing of the text.
std::pair<int, int> inkColumns(const char* text, UITextAlignment alignment, UIColor colour, uint32_t* sample) {
    // At scale 1 a pixel is a point, so the columns can be compared directly with the rectangle's
    // 100 points. Without any ink the result is -1, -1 and the sample is left as it was.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 30), false, 1);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), colour);
    UIStringDrawing::drawInRect(text, CGRectMake(0, 5, 100, 25), UIFont::boldSystemFontOfSize(16),
                                UILineBreakModeWordWrap, alignment);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    int first = -1, last = -1;
    for (int x = 0; x < 100; ++x) {
        for (int y = 0; y < 30; ++y) {
            uint32_t p = image->CGImage()->pixel(x, y);
            // The threshold passes over the faint edge pixels of antialiasing, which would blur
            // the first and last column.
            if ((p >> 24) > 64) {
                EXPECT_GE(y, 5) << "ink above the rectangle";
                // Columns are visited from left to right, so the first hit stays and the last one
                // is overwritten.
                first = first < 0 ? x : first;
                last = x;
                // Colours are premultiplied, so only a fully covered pixel shows the fill colour
                // undiluted.
                if ((p >> 24) == 255) {
                    *sample = p;
                }
            }
        }
    }
    return {first, last};
}

TEST_F(PangoText, TextIsDrawnInTheFillColourAndPlacedByTheAlignment) {
    // Bold text at 16 points has strokes wide enough to cover whole pixels, which the colour
    // checks need.
    uint32_t sample = 0;
    auto left = inkColumns("Hi", UITextAlignmentLeft, UIColor::redColor(), &sample);
    EXPECT_EQ(sample, 0xFFFF0000u);
    auto right = inkColumns("Hi", UITextAlignmentRight, UIColor::redColor(), &sample);
    auto centre = inkColumns("Hi", UITextAlignmentCenter, UIColor::blueColor(), &sample);
    // The sample was red after the two calls before; blue shows that the last drawing wrote it
    // anew.
    EXPECT_EQ(sample, 0xFF0000FFu);
    // A first column of -1 would mean that nothing was drawn. The bound on the last column would
    // accept that, so both are checked.
    EXPECT_GE(left.first, 0);
    EXPECT_LT(left.second, 30);
    EXPECT_GT(right.first, 70);
    EXPECT_LE(right.second, 99);
    // The middle of the ink must lie near the middle of the 100 points; 3 allows for the space at
    // the sides of the letters.
    EXPECT_NEAR((centre.first + centre.second) / 2.0, 50, 3);
}

// The ink of a drawing of the text in black, 20 points, at the scale: its columns (in pixels) and how many of its
// pixels are in colours of their own, not the black of the text.
struct Ink {
    int first = -1, last = -1;
    int coloured = 0;
    // Both columns count, so ink from 3 to 7 is 5 wide. No ink at all gives 0.
    int width() const { return first < 0 ? 0 : last - first + 1; }
};

Ink inkOf(const char* text, CGFloat scale) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(80, 40), false, scale);
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), UIColor::blackColor());
    UIStringDrawing::drawInRect(text, CGRectMake(0, 5, 80, 35), UIFont::systemFontOfSize(20));
    // Takes the picture and closes the context in one call, so no separate End may follow.
    auto image = UIGraphicsEndImageContextTakingImage();
    Ink ink;
    const CGImage& pixels = *image->CGImage();
    for (int x = 0; x < pixels.width(); ++x) {
        for (int y = 0; y < pixels.height(); ++y) {
            uint32_t p = pixels.pixel(x, y);
            if ((p >> 24) <= 64) {
                continue;
            }
            ink.first = ink.first < 0 ? x : ink.first;
            ink.last = x;
            // Black text has all three channels at 0 however thin its coverage, since colours are
            // premultiplied. A channel above 64 can therefore only come from a picture with
            // colours of its own.
            if (std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) > 64) {
                ++ink.coloured;
            }
        }
    }
    return ink;
}

TEST_F(PangoText, EmojiAreDrawnInColourAtTheWidthTheyAreMeasuredAt) {
    UIFont font = UIFont::systemFontOfSize(20);
    EXPECT_EQ(measurer->familiesUsed("Hi \U0001F600", font),
              (std::vector<std::string>{"Noto Sans", "Noto Color Emoji"}));
    // A sign that is text unless asked for as emoji stays in the text face.
    EXPECT_EQ(measurer->familiesUsed("\u2601", font), (std::vector<std::string>{"Noto Sans CJK SC"}));
    // The variation selector U+FE0F asks for the emoji form, so the same cloud moves to the emoji
    // face and splits the letters around it into separate runs.
    EXPECT_EQ(measurer->familiesUsed("a\u2601\uFE0Fb", font),
              (std::vector<std::string>{"Noto Sans", "Noto Color Emoji", "Noto Sans"}));
    // Faces, a hand and a hand with a skin tone (one picture), a heart and a cloud asked for as emoji.
    for (std::string emoji : {"\U0001F600", "\U0001F44D", "\U0001F44D\U0001F3FD", "\u2764\uFE0F", "\u2601\uFE0F"}) {
        // At 20 points this should be 20 * 1.245 = 24.9 points. The hand with a skin tone is two
        // code points but one picture, so it has the same width as the others.
        double measured = pointsFromTextUnits(measurer->layout(emoji, font, -1, UILineBreakModeWordWrap, 0).width);
        // The face's pictures are 1.245 em wide.
        EXPECT_NEAR(measured, 20 * 1.245, 0.1) << emoji << ": set at the size asked for";
        // Beside text, it adds its width and leaves the line's height.
        TextBox hi = measurer->layout("Hi", font, -1, UILineBreakModeWordWrap, 0);
        TextBox both = measurer->layout("Hi" + emoji, font, -1, UILineBreakModeWordWrap, 0);
        EXPECT_NEAR(pointsFromTextUnits(both.width), pointsFromTextUnits(hi.width) + measured, 1e-3) << emoji;
        // If the emoji face's own height counted, a line would grow as soon as an emoji was typed
        // into it.
        EXPECT_EQ(both.height, hi.height) << emoji;
        for (CGFloat scale : {1.0f, 2.0f}) {
            SCOPED_TRACE(emoji + " at scale " + std::to_string(scale));
            Ink one = inkOf(emoji.c_str(), scale);
            // Twice the emoji is about 49.8 points wide, which fits the 80 points of the drawing
            // without wrapping.
            Ink two = inkOf((emoji + emoji).c_str(), scale);
            // In colour, within the width measured and filling most of it.
            EXPECT_GT(one.coloured, int(100 * scale * scale));
            // Pixel columns are compared with points times scale: at scale 2 the ink has to end by
            // column 49.8. The number of coloured pixels grows with the square of the scale, 100
            // at 1 and 400 at 2.
            EXPECT_GE(one.first, 0);
            EXPECT_LE(one.last, measured * scale);
            EXPECT_GT(one.width(), 0.75 * measured * scale);
            // The next one is drawn one measured width on.
            EXPECT_NEAR(two.last - one.last, measured * scale, 1.0);
            // The two differences are equal exactly when both drawings begin in the same column,
            // so the first picture has not moved.
            EXPECT_EQ(two.width() - one.width(), two.last - one.last);
        }
    }
}

TEST_F(PangoText, OtherThreadsMeasureAndDrawWithTheirOwnContexts) {
    UIFont font = UIFont::systemFontOfSize(14);
    // The answer of the main thread, uncached, is the reference; the threads ask uncached as well,
    // so that each has to lay out the text with its own Pango context.
    TextBox here =
        measurer->layoutUncached("Hello 中文 world", font, textUnitsFromPoints(60), UILineBreakModeWordWrap, 0);
    std::vector<TextBox> there(3);
    std::vector<std::thread> threads;
    for (auto& box : there) {
        // The vector is at full size before the threads start, so the references stay valid, and
        // each thread writes to its own element.
        threads.emplace_back([&] {
            box =
                measurer->layoutUncached("Hello 中文 world", font, textUnitsFromPoints(60), UILineBreakModeWordWrap, 0);
            // Each thread opens and closes its own image context, so the drawings do not meet in a
            // shared current one.
            UIGraphicsBeginImageContext(CGSizeMake(60, 20));
            UIStringDrawing::drawInRect("Hello", CGRectMake(0, 0, 60, 20), font);
            UIGraphicsEndImageContext();
        });
    }
    // All threads are joined before their boxes are read.
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& box : there) {
        EXPECT_EQ(box, here);
    }
}

} // namespace
} // namespace pf

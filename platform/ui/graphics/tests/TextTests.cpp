#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <vector>

#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/FontConfiguration.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

class PangoText : public ::testing::Test {
protected:
    void SetUp() override {
        measurer = PangoTextMeasurer::create();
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
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

TEST(PinnedFonts, FilesAreTheOnesThePinnedSizesCameFrom) {
    auto faces = FontConfiguration::pinnedFaces();
    ASSERT_EQ(faces.size(), 4u);
    for (const auto& face : faces) {
        EXPECT_EQ(sha256File(face.path), face.sha256) << face.path << " changed: the pinned text sizes no longer hold";
    }
}

TEST_F(PangoText, FontMapKnowsOnlyThePinnedFaces) {
    EXPECT_EQ(FontConfiguration::families(), (std::vector<std::string>{"Noto Sans", "Noto Sans CJK SC"}));
    // Pango adds its generic aliases, which resolve to the same faces.
    EXPECT_EQ(measurer->fontMapFamilies(),
              (std::vector<std::string>{"Monospace", "Noto Sans", "Noto Sans CJK SC", "Sans", "Serif", "System-ui"}));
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
        TextBox box = measurer->layout(c.text, UIFont::systemFontOfSize(c.size), -1, UILineBreakModeWordWrap, 0);
        EXPECT_NEAR(pointsFromTextUnits(box.width), c.w, 5e-4) << c.text << " " << c.size;
        EXPECT_NEAR(pointsFromTextUnits(box.height), c.h, 5e-4) << c.text << " " << c.size;
    }
    EXPECT_EQ(UIStringDrawing::sizeWithFont("i", UIFont::systemFontOfSize(13)), CGSizeMake(4, 18));
    EXPECT_NEAR(UIFont::systemFontOfSize(13).lineHeight(), 17.7061, 5e-4);
}

TEST_F(PangoText, SizesAreTheSameThroughAContextScaledByTwo) {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 40), false, 2);
    CGContextRef context = UIGraphicsGetCurrentContext();
    ASSERT_NE(context, nullptr);
    for (const char* text : {"i", "Hello", "Hello 中文 world", "a long line of text that wraps"}) {
        UIFont font = UIFont::systemFontOfSize(13);
        int32_t wrap = textUnitsFromPoints(80);
        EXPECT_EQ(measurer->layoutInContext(context, text, font, wrap, UILineBreakModeWordWrap, 0),
                  measurer->layoutUncached(text, font, wrap, UILineBreakModeWordWrap, 0))
            << text;
    }
    EXPECT_EQ(UIStringDrawing::drawInRect("i", CGRectMake(0, 0, 100, 40), UIFont::systemFontOfSize(13)),
              CGSizeMake(4, 18));
    UIGraphicsEndImageContext();
}

TEST_F(PangoText, ChineseIsSetInTheSimplifiedChineseFace) {
    UIFont font = UIFont::systemFontOfSize(14);
    EXPECT_EQ(measurer->familiesUsed("中文", font), (std::vector<std::string>{"Noto Sans CJK SC"}));
    EXPECT_EQ(measurer->familiesUsed("Hi 中文", font), (std::vector<std::string>{"Noto Sans", "Noto Sans CJK SC"}));
    EXPECT_EQ(measurer->familiesUsed("Hi", UIFont::boldSystemFontOfSize(14)), (std::vector<std::string>{"Noto Sans"}));
}

TEST_F(PangoText, CachedAndUncachedAnswersAgreeOverTheWrapCases) {
    const char* texts[] = {"ab cd ef", "中文字符测试", "x abcdefghijklmnopqrstuvwxyz", "aa bb\ncc", "a\r\nb", "a\n",
                           "a😀b😀c",    "ae\u0301b",    "Hello 中文 world 😀",           ""};
    UILineBreakMode modes[] = {UILineBreakModeWordWrap, UILineBreakModeCharacterWrap, UILineBreakModeClip,
                               UILineBreakModeTailTruncation};
    for (const char* text : texts) {
        for (UILineBreakMode mode : modes) {
            for (int maxLines : {0, 1, 2}) {
                for (double wrap : {-1.0, 12.0, 30.0}) {
                    int32_t w = wrap < 0 ? -1 : textUnitsFromPoints(wrap);
                    UIFont font = UIFont::systemFontOfSize(13);
                    TextBox first = measurer->layout(text, font, w, mode, maxLines);
                    EXPECT_EQ(first, measurer->layoutUncached(text, font, w, mode, maxLines));
                    EXPECT_EQ(first, measurer->layout(text, font, w, mode, maxLines));
                    // Line positions are UTF-16 and never split a surrogate pair.
                    std::u16string units = utf8ToUtf16(text);
                    for (const LineBox& line : first.lines) {
                        ASSERT_LE(line.start16 + line.len16, units.size()) << text;
                        if (line.start16 > 0 && line.start16 < units.size()) {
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
    ASSERT_GT(wrapped.lines.size(), 2u);
    TextBox two = measurer->layout("one two three four five six", font, textUnitsFromPoints(60),
                                   UILineBreakModeTailTruncation, 2);
    ASSERT_EQ(two.lines.size(), 2u);
    // The last line holds the rest of the text behind an ellipsis.
    EXPECT_EQ(two.lines[1].start16 + two.lines[1].len16, 27u);
    TextBox clip =
        measurer->layout("one two three four five six", font, textUnitsFromPoints(60), UILineBreakModeClip, 0);
    ASSERT_EQ(clip.lines.size(), 1u);
    EXPECT_EQ(clip.width, textUnitsFromPoints(60));
    TextBox hard = measurer->layout("a\nb", font, -1, UILineBreakModeWordWrap, 0);
    ASSERT_EQ(hard.lines.size(), 2u);
    EXPECT_EQ(hard.lines[1].start16, 2u);
    // Ill-formed bytes count one unit each and never reach Pango.
    TextBox bad = measurer->layout(std::string("a\xff\0b", 4), font, -1, UILineBreakModeWordWrap, 0);
    ASSERT_EQ(bad.lines.size(), 1u);
    EXPECT_EQ(bad.lines[0].len16, 4u);
}

} // namespace
} // namespace pf

/*
 * Checks ZRFaceTable, which answers by index with a face's code point, its UTF-8 string, its
 * picture's name and the picture itself. The first test compares sample rows with literal values,
 * then walks the whole table to tie each string to its code point. The second loads the pictures
 * through the main bundle. Both also ask for index 63, one past the last face.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/graphics/UIImage.h"
#include "widgets/text/ZRFaceTable.h"

namespace {

TEST(ZRFaceTableTest, SixtyThreeSingleCodePointFacesWithTheirPictures) {
    // Picture numbers run one ahead of the index, so index 32 has emoji_33.png. A code point above
    // 0xFFFF takes two UTF-16 units: 0x1F60A counts 2, 0x2764 counts 1.
    struct Case {
        std::size_t index;
        char32_t codePoint;
        std::size_t utf16Units;
        const char* picture;
    } cases[] = {
        {0, 0x1F60A, 2, "emoji 63/emoji_1.png"},   {32, 0x1F47D, 2, "emoji 63/emoji_33.png"},
        {34, 0x2764, 1, "emoji 63/emoji_35.png"},  {42, 0x270C, 1, "emoji 63/emoji_43.png"},
        {51, 0x2600, 1, "emoji 63/emoji_52.png"},  {58, 0x2757, 1, "emoji 63/emoji_59.png"},
        {62, 0x1F3A4, 2, "emoji 63/emoji_63.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ZRFaceTable::faceCodePoint(c.index), c.codePoint);
        EXPECT_EQ(pf::utf16Length(ZRFaceTable::faceString(c.index)), c.utf16Units);
        EXPECT_EQ(ZRFaceTable::pictureName(c.index), c.picture);
    }
    // Every entry is exactly its one code point, and the entries differ.
    std::set<char32_t> seen;
    for (std::size_t i = 0; i < ZRFaceTable::kFaceCount; ++i) {
        std::string_view face = ZRFaceTable::faceString(i);
        // decodeUtf8 moves pos past the code point it reads, so pos reaches face.size() only when
        // nothing follows it.
        std::size_t pos = 0;
        EXPECT_EQ(pf::decodeUtf8(face, pos), ZRFaceTable::faceCodePoint(i)) << i;
        EXPECT_EQ(pos, face.size()) << i << ": no variation selector or second code point";
        seen.insert(ZRFaceTable::faceCodePoint(i));
    }
    EXPECT_EQ(seen.size(), ZRFaceTable::kFaceCount);
    EXPECT_TRUE(ZRFaceTable::faceString(63).empty());
    EXPECT_EQ(ZRFaceTable::faceCodePoint(63), 0u);
    EXPECT_TRUE(ZRFaceTable::pictureName(63).empty());
}

TEST(ZRFaceTableTest, PicturesComeFromTheResourceFilesOnceAndPastTheEndGiveNone) {
    pf::Bundle::resetMain();
    for (std::size_t i = 0; i < ZRFaceTable::kFaceCount; ++i) {
        auto picture = ZRFaceTable::picture(i);
        ASSERT_NE(picture, nullptr) << ZRFaceTable::pictureName(i);
        EXPECT_EQ(picture->size(), pf::CGSizeMake(30, 30)) << i;
        EXPECT_EQ(picture->scale(), 2) << i;
        // Compares pointers, so an equal picture loaded a second time would fail here.
        EXPECT_EQ(ZRFaceTable::picture(i), picture) << "read once";
        // The named resource exists under its plain name too.
        EXPECT_FALSE(pf::Bundle::main()->pathForResource(ZRFaceTable::pictureName(i), "").empty()) << i;
    }
    EXPECT_EQ(ZRFaceTable::picture(63), nullptr);
}

} // namespace

#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pf {

class UIImage;

// Golden pictures of the UI. A golden is a PNG file "<name>.png" in a folder of the source tree, beside
// "<name>.versions", which records the Cairo, Pango, HarfBuzz, FreeType and pixman versions it was made with.
//
// A picture matches its golden when both have the same pixel size, at most 0.5 % of the pixels have a channel off
// by more than 2/255, and no channel is off by more than 32/255. With UPDATE_GOLDENS=1 in the environment the
// picture becomes the golden (and its versions are written) and the check passes. On a mismatch the check writes
// the golden, the picture and their difference side by side, as "<test>-<name>-golden.png" in the KM_UI_SHOTS
// folder (or the one failed tests keep their files in, pf::keptFilesFolder()), and names that file, the counts and the
// versions in its message.
class Golden {
public:
    struct Comparison {
        bool sameSize = false;
        size_t pixels = 0;
        size_t offPixels = 0; // a channel off by more than 2/255
        int largestOff = 0;   // the largest channel difference, in 1/255
        bool matches() const { return sameSize && largestOff <= 32 && offPixels * 200 <= pixels; }
    };
    static Comparison compare(const UIImage& expected, const UIImage& actual);
    // "cairo 1.16.0, pango ..., harfbuzz ..., freetype ..., pixman ...".
    static std::string libraryVersions();
    static ::testing::AssertionResult matches(const std::string& folder, const std::string& name,
                                              const std::shared_ptr<const UIImage>& actual);

    // Text goldens: "<name>.txt" in the folder, compared line for line with the text (UIDriver::describe() of a
    // screen, as a rule). With UPDATE_GOLDENS=1 the text becomes the golden. On a mismatch the text is written as
    // "<test>-<name>.txt" and a line diff as "<test>-<name>.diff" in KM_UI_SHOTS (or the folder failed tests keep
    // their files in), and the message shows the diff.
    static ::testing::AssertionResult textMatches(const std::string& folder, const std::string& name,
                                                  const std::string& text);
    // A line diff of two texts: "-" lines only in the golden, "+" lines only in the text, "  " lines in both.
    static std::string lineDiff(const std::string& golden, const std::string& text);
};

// EXPECT_TRUE(Golden::matches(folder, "name", image)) in short.
#define KM_EXPECT_GOLDEN(folder, name, image) EXPECT_TRUE(::pf::Golden::matches(folder, name, image))
// EXPECT_TRUE(Golden::textMatches(folder, "name", text)) in short.
#define KM_EXPECT_TEXT_GOLDEN(folder, name, text) EXPECT_TRUE(::pf::Golden::textMatches(folder, name, text))

} // namespace pf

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
// folder (or the test's temporary folder), and names that file, the counts and the versions in its message.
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
};

// EXPECT_TRUE(Golden::matches(folder, "name", image)) in short.
#define KM_EXPECT_GOLDEN(folder, name, image) EXPECT_TRUE(::pf::Golden::matches(folder, name, image))

} // namespace pf

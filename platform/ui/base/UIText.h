#pragma once

namespace pf {

// How text that does not fit is broken or cut (the platform's values).
enum UILineBreakMode : int {
    UILineBreakModeWordWrap = 0,
    UILineBreakModeCharacterWrap = 1,
    UILineBreakModeClip = 2,
    UILineBreakModeHeadTruncation = 3,
    UILineBreakModeTailTruncation = 4,
    UILineBreakModeMiddleTruncation = 5,
};

enum UITextAlignment : int {
    UITextAlignmentLeft = 0,
    UITextAlignmentCenter = 1,
    UITextAlignmentRight = 2,
};

inline bool isWrappingLineBreakMode(UILineBreakMode mode) {
    return mode == UILineBreakModeWordWrap || mode == UILineBreakModeCharacterWrap;
}
inline bool isTruncatingLineBreakMode(UILineBreakMode mode) {
    return mode == UILineBreakModeHeadTruncation || mode == UILineBreakModeTailTruncation ||
           mode == UILineBreakModeMiddleTruncation;
}

} // namespace pf

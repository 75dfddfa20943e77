#pragma once

#include <vector>

namespace pf {

class UIView;
class UIWindow;

// The desktop's focus order (Tab and Shift+Tab): the fields a person can type into in a window, in reading order.
//
// A member is a text field that is enabled or a text view that is editable, lying in the window, shown (it and
// every view above it: not hidden, alpha of at least 0.01, interactive) and at least partly inside the window's
// bounds. Reading order: by the top edge in window coordinates, fields whose top lies above the middle of a row's
// first field sharing that row, a row read from left to right.
std::vector<UIView*> keyViewLoop(const UIWindow& window);

// Moves the focus to the next member of the loop after the first responder (the previous with `backwards`),
// round from the last to the first; with no field focused, to the first (last) of the key window's. A member
// that refuses to begin editing is passed over. A text field reached so has its whole text selected, as a desktop
// field taken by Tab has. Answers whether another field took the focus.
bool moveFocusToNextKeyView(bool backwards);

} // namespace pf

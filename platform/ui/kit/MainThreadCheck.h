#pragma once

namespace pf {

// Views and layers belong to the main thread. In debug builds a change made on another thread stops the process at
// once with a message naming the change (tests see it die); release builds do not check.
// Each call also counts as a change of what the screen shows (a display presenting frames compares the count).
void UIKitCheckMainThread(const char* what);
// How many view and layer changes were made so far (they all pass the check above, or mark a pass).
unsigned long long UIKitChangeCount();
void UIKitNoteChange();
// A layer whose pixels come from elsewhere (a GL layer's presented frame) has a new picture: counted as a change,
// and the main run loop is woken to show it. Safe from any thread.
void UIKitNoteNewFrame();

} // namespace pf

#pragma once

namespace pf {

// Views and layers belong to the main thread. In debug builds a change made on another thread stops the process at
// once with a message naming the change (tests see it die); release builds do not check.
void UIKitCheckMainThread(const char* what);

} // namespace pf

#pragma once

// The system tab bars keep the app's own bar in front of the item buttons they add.
namespace UITabBar_ZR {

// The tag of the view a tab bar keeps in front: the main tab bar's custom bar.
inline constexpr long kFrontViewTag = 61166;

// From now on, whenever a view is added to a tab bar, the bar's direct subview tagged kFrontViewTag comes to the
// front (start-up and the screen tests call it).
void install();

} // namespace UITabBar_ZR

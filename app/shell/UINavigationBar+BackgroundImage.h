#pragma once

// The system navigation bars paint no background of their own: the screens' bars show through.
namespace UINavigationBar_BackgroundImage {

// Every navigation bar draws nothing of its own from now on (start-up and the screen tests call it).
void install();

} // namespace UINavigationBar_BackgroundImage

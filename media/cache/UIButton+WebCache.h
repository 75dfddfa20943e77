#pragma once

#include <memory>
#include <string>

namespace pf {
class UIButton;
class UIImage;
} // namespace pf

// A button shows a placeholder, then the picture of a URL, as the image of its normal state, loaded through the web
// cache facade with options 1. Each button has one delegate of its own, which keeps the button while a load waits;
// a button leaving its window drops its load. Main thread only.
namespace UIButton_WebCache {

void setImageWithURLString(pf::UIButton& button, const std::string& URLString,
                           std::shared_ptr<const pf::UIImage> placeholder);
void setImageWithURLString(pf::UIButton& button, const std::string& URLString);
void cancelCurrentImageLoad(pf::UIButton& button);
bool isLoading(const pf::UIButton& button);

} // namespace UIButton_WebCache

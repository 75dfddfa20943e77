#pragma once

#include <memory>

#include "platform/ui/graphics/CGContext.h"

// The current drawing context of a thread and the image contexts (a stack per thread).
namespace pf {

class UIImage;

// A y-down context of size x scale pixels; scale 0 takes the screen scale of the device profile. A size that is not
// positive pushes nothing usable: the current context is null until the matching End.
void UIGraphicsBeginImageContext(CGSize size);
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
// The top of this thread's stack; null when there is none.
CGContextRef UIGraphicsGetCurrentContext();
// A picture of the current image context at its scale; null outside an image context.
std::shared_ptr<const UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();
// UIGraphicsGetImageFromCurrentImageContext then UIGraphicsEndImageContext in one step: when nobody else holds the
// context, the picture takes its pixels over instead of copying them.
std::shared_ptr<const UIImage> UIGraphicsEndImageContextTakingImage();
// Makes any context current for drawing (as a view's drawing does) until the matching Pop.
void UIGraphicsPushContext(const CGContextRef& context);
void UIGraphicsPopContext();

} // namespace pf

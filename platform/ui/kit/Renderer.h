#pragma once

#include <memory>
#include <vector>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/graphics/CGContext.h"

namespace pf {

class CALayer;
class UIImage;
class UIView;
class UIWindow;

// Pixels of the view tree, on request. Windows are drawn back to front; hidden views and views of alpha below 0.01
// are skipped with their subviews. Each view: its transform about the centre, its alpha as a group, the background
// (rounded by the corner radius; pattern colours tile), the layer contents placed by their gravity (stretchable
// pictures by their caps), the backing store drawRect made, then, clipped when the view clips, its subviews and its
// standalone sublayers, and last the border. Shadows are not drawn.
class Renderer {
public:
    // The shown windows of the application, on the screen's bounds, and over them the edit menu while it shows.
    static std::shared_ptr<const UIImage> render(CGFloat scale);
    static std::shared_ptr<const UIImage> render(const std::vector<std::shared_ptr<UIWindow>>& windows, CGFloat scale);
    // One view alone, its bounds filling the picture.
    static std::shared_ptr<const UIImage> render(const UIView& view, CGFloat scale);
    // Draws the view and its subviews in the view's bounds space into any context.
    static void drawView(const CGContextRef& context, const UIView& view);
    // Draws a standalone layer and its sublayers in its superlayer's space: its anchor at its position, the affine
    // part of its transform, opacity, background, contents, drawInContext, sublayers and border.
    static void drawLayer(const CGContextRef& context, CALayer& layer);
    // Where the contents picture of the given size goes in the bounds for the gravity.
    static CGRect contentsRect(const std::string& gravity, CGSize imageSize, CGRect bounds);
};

} // namespace pf

#pragma once

#include <memory>
#include <string>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/kit/UIView.h"

// A small drawn count badge: a filled rounded rectangle (a pill for short texts) with an optional outline and its
// text in the middle, sized to the text by autoBadgeSizeWithString(). No pictures are used. Main thread only.
//
// Sizing, with s the scale factor and n the text's length in UTF-16 units: n = 0: 15s x 15s; n = 1: 20s x 20s;
// otherwise (w + n + 10)s x 20s, w being the text's width in the badge's font. A scale factor that is not a
// finite, positive number sizes the badge to nothing. The setters store only: a new text or scale takes effect on
// the size at the next autoBadgeSizeWithString().
class CustomBadge : public pf::UIView {
public:
    // Scale 1, shining: white text and outline on the platform's red.
    static std::shared_ptr<CustomBadge> customBadgeWithString(const std::string& text);
    // Scale 1, shining, placed at the frame's origin: white text, outline and fill both (255, 105, 102).
    static std::shared_ptr<CustomBadge> customBadgeWithString(const std::string& text, pf::CGRect frame);
    static std::shared_ptr<CustomBadge> customBadgeWithString(const std::string& text, const pf::UIColor& stringColor,
                                                              const pf::UIColor& insetColor, bool badgeFrame,
                                                              const pf::UIColor& badgeFrameColor, pf::CGFloat scale,
                                                              bool shining);

    // The initializers: each chains to the view's, sets the fields and sizes the badge for its text.
    bool initWithString(const std::string& text, pf::CGFloat scale, bool shining);
    bool initWithString(const std::string& text, pf::CGFloat scale, bool shining, pf::CGRect frame);
    bool initWithString(const std::string& text, const pf::UIColor& stringColor, const pf::UIColor& insetColor,
                        bool badgeFrame, const pf::UIColor& badgeFrameColor, pf::CGFloat scale, bool shining);

    // Keeps the frame's origin and sizes the badge for the text, which it stores; redraws.
    void autoBadgeSizeWithString(const std::string& text);

    const std::string& badgeText() const { return mBadgeText; }
    void setBadgeText(const std::string& text) { mBadgeText = text; }
    const pf::UIColor& badgeTextColor() const { return mBadgeTextColor; }
    void setBadgeTextColor(const pf::UIColor& color) { mBadgeTextColor = color; }
    const pf::UIColor& badgeInsetColor() const { return mBadgeInsetColor; }
    void setBadgeInsetColor(const pf::UIColor& color) { mBadgeInsetColor = color; }
    const pf::UIColor& badgeFrameColor() const { return mBadgeFrameColor; }
    void setBadgeFrameColor(const pf::UIColor& color) { mBadgeFrameColor = color; }
    // Whether the outline is drawn.
    bool badgeFrame() const { return mBadgeFrame; }
    void setBadgeFrame(bool frame) { mBadgeFrame = frame; }
    // The corner radius as a fraction of the drawing rectangle's bottom edge (max y).
    pf::CGFloat badgeCornerRoundness() const { return mBadgeCornerRoundness; }
    void setBadgeCornerRoundness(pf::CGFloat roundness) { mBadgeCornerRoundness = roundness; }
    pf::CGFloat badgeScaleFactor() const { return mBadgeScaleFactor; }
    void setBadgeScaleFactor(pf::CGFloat scale) { mBadgeScaleFactor = scale; }
    // Kept only: the badge's drawing does not use it.
    bool badgeShining() const { return mBadgeShining; }
    void setBadgeShining(bool shining) { mBadgeShining = shining; }
    pf::CGFloat lineWidth() const { return mLineWidth; }
    void setLineWidth(pf::CGFloat width) { mLineWidth = width; }
    const pf::UIFont& font() const { return mFont; }
    void setFont(const pf::UIFont& font) { mFont = font; }

    // The shape, the outline when on, then the text.
    void drawRect(pf::CGRect rect) override;
    // Fills the rounded path of the rectangle with the inset colour.
    void drawRoundedRectWithContext(const pf::CGContextRef& context, pf::CGRect rect);
    // Strokes the closed rounded path in the frame colour and line width.
    void drawFrameWithContext(const pf::CGContextRef& context, pf::CGRect rect);
    // A grey gloss clipped to the rounded path; offered, not called by drawRect().
    void drawShineWithContext(const pf::CGContextRef& context, pf::CGRect rect);

    const char* className() const override { return "CustomBadge"; }

private:
    bool initCommon(pf::CGRect frame, const std::string& text, const pf::UIColor& stringColor, bool badgeFrame,
                    const pf::UIColor& badgeFrameColor, const pf::UIColor& insetColor, pf::CGFloat scale, bool shining);
    // Four arcs of radius maxY x roundness, inset by maxY / 10, around the rectangle.
    void addRoundedPath(const pf::CGContextRef& context, pf::CGRect rect) const;

    std::string mBadgeText;
    pf::UIColor mBadgeTextColor = pf::UIColor::whiteColor();
    pf::UIColor mBadgeInsetColor = pf::UIColor::redColor();
    pf::UIColor mBadgeFrameColor = pf::UIColor::whiteColor();
    bool mBadgeFrame = true;
    pf::CGFloat mBadgeCornerRoundness = 0.4f;
    pf::CGFloat mBadgeScaleFactor = 1;
    bool mBadgeShining = true;
    pf::CGFloat mLineWidth = 2;
    pf::UIFont mFont = pf::UIFont::boldSystemFontOfSize(12);
};

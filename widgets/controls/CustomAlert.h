#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/kit/UIAlertView.h"

// An alert that draws its own panel in place of the platform's: a translucent rounded panel with a light outline
// and a soft gloss over its upper part. The fill and stroke colours are shared by every instance; the first alert
// made while no fill colour is set sets the defaults (the palette's black, a light grey outline). Main thread only.
//
// Make one with pf::UIAlertView::createWithTitle<CustomAlert>(...).
class CustomAlert : public pf::UIAlertView {
public:
    // Replaces both shared colours.
    static void setBackgroundColorWithStrokeColor(const pf::UIColor& fillColor, const pf::UIColor& strokeColor);
    // The shared colours; nothing until set.
    static std::optional<pf::UIColor> sharedFillColor();
    static std::optional<pf::UIColor> sharedStrokeColor();
    // Forgets both shared colours (tests).
    static void resetSharedColors();

    bool initWithFrame(pf::CGRect frame) override;
    // The alert's own, with the title and message in white, to read on the dark panel.
    bool initWithTitle(const std::string& title, const std::string& message,
                       std::weak_ptr<pf::UIAlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                       const std::vector<std::string>& otherButtonTitles) override;
    // Takes out the platform's own panel (the first subview that is exactly a picture view of tag 0) and nothing
    // else; the title, message and buttons are placed by the alert itself when it shows.
    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    // A closed path of the rectangle with corners rounded by tangent arcs of the radius.
    static void drawRoundedRect(pf::CGRect rect, const pf::CGContextRef& context, pf::CGFloat radius);

    const char* className() const override { return "CustomAlert"; }
};

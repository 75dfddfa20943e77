/*
 * Shows a progress as a percentage label over a layer that draws the ring. The layer holds the
 * progress, and the view keeps no copy: setting passes the value on and reading asks the layer.
 * The label exists only after initWithFrame has succeeded, so setters and layout that touch it
 * must come later.
 */
#include "widgets/views/MMRadialProgressView.h"

#include <cmath>
#include <limits>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/views/MMRadialProgressLayer.h"

namespace {

// trunc(0.5 + progress x 100) as the label's whole number; saturated at the ends of int.
int percentOf(float progress) {
    const double value = std::trunc(0.5 + double(progress) * 100);
    // A NaN would pass both range checks below, as its comparisons are false, and converting it to
    // int is undefined; infinities go on and are saturated.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= double(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= double(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return int(value);
}

} // namespace

std::shared_ptr<pf::CALayer> MMRadialProgressView::makeLayer() const {
    return MMRadialProgressLayer::layer();
}

// The cast holds because makeLayer supplies this type; an override must keep to it.
MMRadialProgressLayer* MMRadialProgressView::radialLayer() const {
    return static_cast<MMRadialProgressLayer*>(layer());
}

bool MMRadialProgressView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    auto* radial = radialLayer();
    radial->setContentsScale(gScreenScale);
    radial->setTintColor(pf::UIColor::colorWithWhite(0, 0.3f));
    radial->setNeedsDisplay();

    _progressLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    _progressLabel->setBackgroundColor(gColorClear);
    _progressLabel->setTextColor(gColorWhite);
    _progressLabel->setTextAlignment(pf::UITextAlignmentCenter);
    _progressLabel->setFont(gFont13);
    // Matches the layer, whose progress reads 0 until set.
    _progressLabel->setText("0%");
    addSubview(_progressLabel);
    return true;
}

void MMRadialProgressView::layoutSubviews() {
    const pf::CGRect b = bounds();
    // The insets apply to each side: a 120 by 80 view gets a 100 by 60 label.
    _progressLabel->setFrame(pf::CGRectInset(b, b.size.width / 12, b.size.height / 8));
}

void MMRadialProgressView::setProgress(float progress) {
    // Replaced before both uses, so label and layer agree.
    if (std::isnan(progress)) {
        progress = 0;
    }
    _progressLabel->setText(std::to_string(percentOf(progress)) + "%");
    radialLayer()->setProgress(progress);
}

float MMRadialProgressView::progress() const {
    return radialLayer()->progress();
}

void MMRadialProgressView::setTintColor(const pf::UIColor& color) {
    radialLayer()->setTintColor(color);
}

void MMRadialProgressView::setFont(std::optional<pf::UIFont> font) {
    if (font) {
        _progressLabel->setFont(*font);
    }
}

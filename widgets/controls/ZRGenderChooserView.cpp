/*
 * Builds a two-way chooser out of two picture-and-title units with a thin line between them. A
 * touch becomes an index by comparing its x with halfWidth(), setSelectedIndex moves the highlight
 * from the old unit to the new one, and the unit recolours its own background, picture and title.
 * The same halfWidth() places the units and splits the touches, so what is drawn and what reacts
 * stay in step. Units are created without a size and get their frames in layoutSubviews.
 */
#include "widgets/controls/ZRGenderChooserView.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UITouch.h"

bool ZRGenderChooserUnitView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mImageView = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    addSubview(mImageView);
    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    mTitleLabel->setBackgroundColor(gColorClear);
    mTitleLabel->setTextColor(gColorTextLightGray);
    mTitleLabel->setHighlightedTextColor(gColorWhite);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentLeft);
    mTitleLabel->setFont(gFont16);
    addSubview(mTitleLabel);
    return true;
}

void ZRGenderChooserUnitView::setImage(std::shared_ptr<const pf::UIImage> image) {
    mImageView->setImage(std::move(image));
    // layoutSubviews takes the picture's size from this view's frame, so the frame must follow a
    // new picture.
    mImageView->sizeToFit();
    setNeedsLayout();
}

void ZRGenderChooserUnitView::setHighlightedImage(std::shared_ptr<const pf::UIImage> image) {
    // The frame keeps the size of the normal picture; a highlighted picture of another size does
    // not resize it.
    mImageView->setHighlightedImage(std::move(image));
    setNeedsLayout();
}

void ZRGenderChooserUnitView::setTitle(const std::string& title) {
    mTitleLabel->setText(title);
    mTitleLabel->sizeToFit();
    setNeedsLayout();
}

void ZRGenderChooserUnitView::setHighlighted(bool highlighted) {
    mHighlighted = highlighted;
    setBackgroundColor(highlighted ? gColorSelectedTint : gColorBackground);
    mImageView->setHighlighted(highlighted);
    mTitleLabel->setHighlighted(highlighted);
}

void ZRGenderChooserUnitView::layoutSubviews() {
    const pf::CGSize size = bounds().size;
    const pf::CGSize image = mImageView->frame().size;
    const pf::CGSize title = mTitleLabel->frame().size;
    // In a width of 150 with a picture of 30 and a title of 40, d is 40 and becomes 35: the
    // picture spans 35 to 65, the title 75 to 115. Taking 5 off on both sides opens a gap of 10;
    // with d below 10 the two touch.
    pf::CGFloat d = (size.width - image.width - title.width) / 2;
    if (d >= 10) {
        d -= 5;
    }
    // Written as a negation so that a d that is not a number becomes 0 too.
    if (!(d >= 0)) {
        d = 0;
    }
    mImageView->setFrame(pf::CGRectMake(d, (size.height - image.height) / 2, image.width, image.height));
    mTitleLabel->setFrame(
        pf::CGRectMake(size.width - title.width - d, (size.height - title.height) / 2, title.width, title.height));
}

bool ZRGenderChooserView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mHighlightedColor = gColorSelectedTint;
    setBackgroundColor(gColorBackground);
    setUserInteractionEnabled(true);
    // Without the mask the units' square corners would cover the rounded ones.
    layer()->setMasksToBounds(true);
    layer()->setCornerRadius(5);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(gColorSeparator);

    struct Half {
        const char* image;
        const char* highlightedImage;
        const char* title;
    } const halves[2] = {{"nearby/sex_bigicon_boy_1.png", "nearby/sex_bigicon_boy_2.png", "BOY"},
                         {"nearby/sex_bigicon_girl_1.png", "nearby/sex_bigicon_girl_2.png", "GIRL"}};
    for (unsigned i = 0; i < 2; ++i) {
        auto unit = pf::UIView::create<ZRGenderChooserUnitView>(pf::CGRectZero);
        // The second unit gets no setHighlighted call here, so its plain background has to be set
        // directly.
        unit->setBackgroundColor(i == 0 ? mHighlightedColor : gColorBackground);
        unit->setImage(pf::UIImage::imageNamed(halves[i].image));
        unit->setHighlightedImage(pf::UIImage::imageNamed(halves[i].highlightedImage));
        unit->setTitle(pf::localizedString(halves[i].title));
        addSubview(unit);
        mUnitViews[i] = std::move(unit);
    }
    // mSelectedIndex already starts at 0, so setSelectedIndex(0) would return early and light
    // nothing.
    mUnitViews[0]->setHighlighted(true);
    // Added after the units so that it lies over the second one's left edge.
    mSeparatorView = pf::UIView::create(pf::CGRectZero);
    mSeparatorView->setBackgroundColor(gColorSeparator);
    addSubview(mSeparatorView);
    return true;
}

pf::CGFloat ZRGenderChooserView::halfWidth() const {
    // Rounds to a whole point: a width of 301 gives 151, so the right unit ends at 302 and the
    // mask cuts the extra point.
    return std::trunc(bounds().size.width / 2 + 0.5f);
}

void ZRGenderChooserView::layoutSubviews() {
    const pf::CGFloat h = halfWidth(), height = bounds().size.height;
    mUnitViews[0]->setFrame(pf::CGRectMake(0, 0, h, height));
    mUnitViews[1]->setFrame(pf::CGRectMake(h, 0, h, height));
    mSeparatorView->setFrame(pf::CGRectMake(h, 0, 1, height));
}

void ZRGenderChooserView::setSelectedIndex(unsigned index) {
    if (index == mSelectedIndex || index > 1) {
        return;
    }
    // The old unit is found through mSelectedIndex, so it must lose its highlight before the index
    // changes.
    mUnitViews[mSelectedIndex]->setHighlighted(false);
    mSelectedIndex = index;
    mUnitViews[mSelectedIndex]->setHighlighted(true);
}

void ZRGenderChooserView::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    (void)event;
    const pf::CGFloat x = touch.locationInView(this).x, h = halfWidth();
    if (x < h) {
        setSelectedIndex(0);
    } else if (x > h) {
        setSelectedIndex(1);
    }
}

/*
 * Lets the user choose one of two genders on a wheel and reports the confirmed one as a code.
 * initWithFrame builds the parts and makes the view the wheel's data source and delegate, so the
 * wheel asks back here for its rows and titles. The buttons end in onLeftBtnPress and
 * onRightBtnPress, which pass the event to mDelegate if it is still alive and wants it. The
 * selection is kept by the wheel alone and read at the moment of confirming.
 */
#include "social/profile/GenderPickerView.h"

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"

namespace {

// Indexed by wheel row. The order must agree with onRightBtnPress, which turns row 0 into 1 and
// row 1 into 2.
constexpr const char* kGenderKeys[] = {"MALE", "FEMALE"};

} // namespace

bool GenderPickerView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    // The parts take their width from the screen, so a narrower frame doesn't narrow them.
    const pf::CGFloat width = gScreenBounds.size.width;
    // The view owns the buttons and they hold the closures, so a strong capture would keep the
    // view alive for good.
    std::weak_ptr<GenderPickerView> weak = std::static_pointer_cast<GenderPickerView>(shared_from_this());

    mBarView = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 160, width, 45));
    mBarView->setImage(pf::UIImage::imageNamed("CateBackgnd.png"));
    addSubview(mBarView);

    auto back = pf::UIImage::imageNamed("CateBack.png");
    // Sizes both buttons; without the picture it is zero, and no null image is read.
    const pf::CGSize size = back ? back->size() : pf::CGSizeZero;
    mLeftButton = pf::UIButton::buttonWithType(pf::UIButtonTypeRoundedRect);
    mLeftButton->setFrame(pf::CGRectMake(10, 167, size.width, size.height));
    mLeftButton->setImage(back, pf::UIControlStateNormal);
    mLeftButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto view = weak.lock()) {
                view->onLeftBtnPress();
            }
        },
        pf::UIControlEventTouchUpInside);
    addSubview(mLeftButton);

    mRightButton = pf::UIButton::buttonWithType(pf::UIButtonTypeRoundedRect);
    // Keeps the right edge at 310 whatever the picture's width: a width of 60 puts the button at x
    // 250.
    mRightButton->setFrame(pf::CGRectMake(310 - size.width, 167, size.width, size.height));
    mRightButton->setImage(pf::UIImage::imageNamed("CateSelect.png"), pf::UIControlStateNormal);
    mRightButton->addTarget(
        weak,
        [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto view = weak.lock()) {
                view->onRightBtnPress();
            }
        },
        pf::UIControlEventTouchUpInside);
    addSubview(mRightButton);

    mPickerView = pf::UIView::create<pf::UIPickerView>(pf::CGRectMake(0, 205, width, 300));
    mPickerView->setShowsSelectionIndicator(true);
    auto me = std::static_pointer_cast<GenderPickerView>(shared_from_this());
    mPickerView->setDataSource(me);
    mPickerView->setDelegate(me);
    addSubview(mPickerView);
    return true;
}

long GenderPickerView::numberOfComponentsInPickerView(pf::UIPickerView&) {
    return 1;
}

long GenderPickerView::pickerViewNumberOfRowsInComponent(pf::UIPickerView&, long) {
    return 2;
}

std::optional<std::string> GenderPickerView::pickerViewTitleForRowForComponent(pf::UIPickerView&, long row, long) {
    // Checked before the row is used as an index into the two keys.
    if (row < 0 || row > 1) {
        return std::nullopt;
    }
    return pf::localizedString(kGenderKeys[row]);
}

void GenderPickerView::onLeftBtnPress() {
    auto delegate = mDelegate.lock();
    if (delegate && delegate->respondsToOnGenderPickerLeft()) {
        delegate->onGenderPickerLeft();
    }
}

void GenderPickerView::onRightBtnPress() {
    auto delegate = mDelegate.lock();
    if (delegate && delegate->respondsToOnGenderPickerRight()) {
        // Any result other than row 1, including no selection, is reported as 1.
        delegate->onGenderPickerRight(mPickerView->selectedRowInComponent(0) == 1 ? 2 : 1);
    }
}

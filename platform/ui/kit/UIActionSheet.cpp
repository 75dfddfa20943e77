/*
 * Builds a sheet of buttons, lays it out along the bottom of its host view and reports its
 * progress to a weakly held delegate. initWithTitle fixes the order of the buttons and the cancel
 * and destructive indices, and the layout works from these. showInView enters the sheet in the
 * record shared by all sheets, attaches it and lets the panel rise; endDismissal takes it out of
 * the view again. The delegate is locked anew for each report, so it may go away at any time
 * between them.
 */
#include "platform/ui/kit/UIActionSheet.h"

#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace pf {
namespace {

constexpr CGFloat kSheetButtonHeight = 44;
constexpr CGFloat kSheetTitleHeight = 40;
constexpr CGFloat kSheetMargin = 8;
constexpr double kSheetRiseDuration = 0.3;

} // namespace

// One record for all action sheets, made on first use; the static queries and reset() work on it.
UIChoiceView::Shown& UIActionSheet::sheets() {
    static Shown s;
    return s;
}

UIChoiceView::Shown& UIActionSheet::shown() const {
    return sheets();
}

std::shared_ptr<UIActionSheet> UIActionSheet::createWithTitle(const std::string& title,
                                                              std::weak_ptr<UIActionSheetDelegate> delegate,
                                                              std::optional<std::string> cancelButtonTitle,
                                                              std::optional<std::string> destructiveButtonTitle,
                                                              const std::vector<std::string>& otherButtonTitles) {
    auto sheet = UIView::create<UIActionSheet>();
    if (!sheet || !sheet->initWithTitle(title, std::move(delegate), std::move(cancelButtonTitle),
                                        std::move(destructiveButtonTitle), otherButtonTitles)) {
        return nullptr;
    }
    return sheet;
}

bool UIActionSheet::initWithTitle(const std::string& title, std::weak_ptr<UIActionSheetDelegate> delegate,
                                  std::optional<std::string> cancelButtonTitle,
                                  std::optional<std::string> destructiveButtonTitle,
                                  const std::vector<std::string>& otherButtonTitles) {
    mTitle = title;
    mDelegate = std::move(delegate);
    mButtonTitles.clear();
    // -1 means that there is no such button.
    mCancelIndex = mDestructiveIndex = -1;
    // The order is destructive, others, cancel. With all three kinds and two others, destructive
    // is 0, the others are 1 and 2, and cancel is 3; without a destructive title the others start
    // at 0.
    if (destructiveButtonTitle) {
        mDestructiveIndex = 0;
        mButtonTitles.push_back(*destructiveButtonTitle);
    }
    for (const auto& other : otherButtonTitles) {
        mButtonTitles.push_back(other);
    }
    if (cancelButtonTitle) {
        mCancelIndex = long(mButtonTitles.size());
        mButtonTitles.push_back(*cancelButtonTitle);
    }
    // The sheet itself is the dimming backdrop; the title and buttons sit on mPanel.
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    mPanel = UIView::create<UIView>();
    mPanel->setBackgroundColor(UIColor::colorWithWhite(0.97f, 1));
    addSubview(mPanel);
    mTitleLabel = UIView::create<UILabel>();
    mTitleLabel->setFont(UIFont::systemFontOfSize(13));
    mTitleLabel->setTextAlignment(UITextAlignmentCenter);
    mTitleLabel->setText(mTitle);
    mPanel->addSubview(mTitleLabel);
    rebuildButtons();
    return true;
}

void UIActionSheet::setTitle(const std::string& title) {
    mTitle = title;
    mTitleLabel->setText(title);
    // Going between an empty and a non-empty title changes the panel's height.
    setNeedsLayout();
}

CGFloat UIActionSheet::panelHeight() const {
    // Must add up to what layoutSubviews uses. A title and three buttons, one of them cancel, give
    // 8 + 132 + 8 + 40 + 8 = 196.
    CGFloat height = kSheetMargin + CGFloat(mButtons.size()) * kSheetButtonHeight + kSheetMargin;
    if (!mTitle.empty()) {
        height += kSheetTitleHeight;
    }
    if (mCancelIndex >= 0) {
        height += kSheetMargin; // the cancel button stands apart
    }
    return height;
}

void UIActionSheet::layoutSubviews() {
    CGRect b = bounds();
    CGFloat height = panelHeight();
    mPanel->setFrame(CGRectMake(0, b.size.height - height, b.size.width, height));
    CGFloat y = kSheetMargin;
    mTitleLabel->setFrame(
        CGRectMake(kSheetMargin, y, b.size.width - 2 * kSheetMargin, mTitle.empty() ? 0 : kSheetTitleHeight));
    if (!mTitle.empty()) {
        y += kSheetTitleHeight;
    }
    // In that same example the title starts at 8, two buttons at 48 and 92, and cancel at 144
    // after its extra gap; it ends at 188, leaving the bottom margin of 8.
    for (long i = 0; i < long(mButtons.size()); ++i) {
        if (i == mCancelIndex) {
            y += kSheetMargin;
        }
        mButtons[size_t(i)]->setFrame(CGRectMake(kSheetMargin, y, b.size.width - 2 * kSheetMargin, kSheetButtonHeight));
        y += kSheetButtonHeight;
    }
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    // A sheet already up, or a null view, is ignored without a word to the delegate.
    if (isVisible() || !view) {
        return;
    }
    // Supplies the shared pointer addSubview takes, and keeps the sheet alive through the
    // delegate's calls.
    auto keep = std::static_pointer_cast<UIActionSheet>(self());
    beginShowing();
    if (auto d = delegate()) {
        d->willPresentActionSheet(*this);
    }
    setFrame(view->bounds());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(keep);
    // The panel rises from the bottom of the view into its place.
    layoutIfNeeded();
    // Layout has just put the panel in its resting place. Shifting it down by its own height hides
    // it right below the view's bottom edge, which has to happen before the animation so that it
    // starts from there.
    CGRect rest = mPanel->frame();
    mPanel->setFrame(CGRectOffset(rest, 0, rest.size.height));
    UIView::animateWithDuration(
        kSheetRiseDuration, 0, UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
        [&] { mPanel->setFrame(rest); }, nullptr);
    // Not tied to the end of the rise, as the animation is given no completion.
    if (auto d = delegate()) {
        d->didPresentActionSheet(*this);
    }
}

void UIActionSheet::reportClicked(long index) {
    if (auto d = delegate()) {
        d->actionSheetClickedButtonAtIndex(*this, index);
    }
}

void UIActionSheet::reportWillDismiss(long index) {
    if (auto d = delegate()) {
        d->actionSheetWillDismissWithButtonIndex(*this, index);
    }
}

void UIActionSheet::endDismissal(long index) {
    // The sheet has left the view by the time the delegate hears of it. The caller must hold a
    // reference, since removal gives up the superview's and the sheet is still used below.
    removeFromSuperview();
    if (auto d = delegate()) {
        d->actionSheetDidDismissWithButtonIndex(*this, index);
    }
}

std::shared_ptr<UIActionSheet> UIActionSheet::frontSheet() {
    // Every view of the sheets' kind is a sheet.
    return std::static_pointer_cast<UIActionSheet>(front(sheets()));
}

bool UIActionSheet::hasPendingDismissal() {
    return sheets().pendingDismissals > 0;
}

void UIActionSheet::reset() {
    dropAll(sheets());
}

std::string UIActionSheet::description() const {
    std::string d = UIView::description();
    // Goes in before the last character of the base text. That text must not be empty, or size() -
    // 1 would wrap and insert would throw.
    d.insert(d.size() - 1, "; title = '" + mTitle + "'");
    return d;
}

} // namespace pf

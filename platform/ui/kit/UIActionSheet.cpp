#include "platform/ui/kit/UIActionSheet.h"

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace pf {
namespace {

constexpr CGFloat kSheetButtonHeight = 44;
constexpr CGFloat kSheetTitleHeight = 40;
constexpr CGFloat kSheetMargin = 8;
constexpr double kSheetRiseDuration = 0.3;

struct SheetState {
    std::vector<std::shared_ptr<UIActionSheet>> shown;
    int pendingDismissals = 0;
};

SheetState& sheets() {
    static SheetState s;
    return s;
}

} // namespace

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
    mCancelIndex = mDestructiveIndex = -1;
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
    setNeedsLayout();
}

long UIActionSheet::addButtonWithTitle(const std::string& title) {
    mButtonTitles.push_back(title);
    rebuildButtons();
    return long(mButtonTitles.size()) - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= long(mButtonTitles.size())) {
        return "";
    }
    return mButtonTitles[size_t(index)];
}

long UIActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < long(mButtonTitles.size()); ++i) {
        if (i != mCancelIndex && i != mDestructiveIndex) {
            return i;
        }
    }
    return -1;
}

void UIActionSheet::rebuildButtons() {
    for (auto& b : mButtons) {
        b->removeFromSuperview();
    }
    mButtons.clear();
    std::weak_ptr<Object> weakSelf = self();
    for (long i = 0; i < long(mButtonTitles.size()); ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTitle(mButtonTitles[size_t(i)], UIControlStateNormal);
        if (i == mDestructiveIndex) {
            button->setTitleColor(UIColor::redColor(), UIControlStateNormal);
        }
        button->addAction(
            [weakSelf, i](UIControl&, UIEvent*) {
                if (auto sheet = std::static_pointer_cast<UIActionSheet>(weakSelf.lock())) {
                    sheet->clickButtonAtIndex(i);
                }
            },
            UIControlEventTouchUpInside);
        mPanel->addSubview(button);
        mButtons.push_back(button);
    }
    setNeedsLayout();
}

CGFloat UIActionSheet::panelHeight() const {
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
    for (long i = 0; i < long(mButtons.size()); ++i) {
        if (i == mCancelIndex) {
            y += kSheetMargin;
        }
        mButtons[size_t(i)]->setFrame(CGRectMake(kSheetMargin, y, b.size.width - 2 * kSheetMargin, kSheetButtonHeight));
        y += kSheetButtonHeight;
    }
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    if (mVisible || !view) {
        return;
    }
    auto keep = std::static_pointer_cast<UIActionSheet>(self());
    mVisible = true;
    mDismissing = false;
    sheets().shown.push_back(keep);
    if (auto d = delegate()) {
        d->willPresentActionSheet(*this);
    }
    setFrame(view->bounds());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(keep);
    // The panel rises from the bottom of the view into its place.
    layoutIfNeeded();
    CGRect rest = mPanel->frame();
    mPanel->setFrame(CGRectOffset(rest, 0, rest.size.height));
    UIView::animateWithDuration(
        kSheetRiseDuration, 0, UIViewAnimationOptionCurveEaseOut | UIViewAnimationOptionAllowUserInteraction,
        [&] { mPanel->setFrame(rest); }, nullptr);
    if (auto d = delegate()) {
        d->didPresentActionSheet(*this);
    }
}

void UIActionSheet::clickButtonAtIndex(long index) {
    if (!mVisible || mDismissing || index < 0 || index >= numberOfButtons()) {
        return;
    }
    auto keep = self();
    if (auto d = delegate()) {
        d->actionSheetClickedButtonAtIndex(*this, index);
    }
    dismissWithClickedButtonIndex(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(long buttonIndex, bool) {
    if (!mVisible || mDismissing) {
        return;
    }
    auto keep = std::static_pointer_cast<UIActionSheet>(self());
    mDismissing = true;
    if (auto d = delegate()) {
        d->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    }
    ++sheets().pendingDismissals;
    RunLoop::main()->perform([keep, buttonIndex] {
        --sheets().pendingDismissals;
        keep->finishDismissal(buttonIndex);
    });
}

void UIActionSheet::finishDismissal(long index) {
    auto keep = std::static_pointer_cast<UIActionSheet>(self());
    auto& shown = sheets().shown;
    if (std::find(shown.begin(), shown.end(), keep) == shown.end()) {
        return;
    }
    std::erase(shown, keep);
    mVisible = false;
    mDismissing = false;
    removeFromSuperview();
    if (auto d = delegate()) {
        d->actionSheetDidDismissWithButtonIndex(*this, index);
    }
}

std::shared_ptr<UIActionSheet> UIActionSheet::frontSheet() {
    auto& shown = sheets().shown;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (!(*it)->mDismissing) {
            return *it;
        }
    }
    return nullptr;
}

bool UIActionSheet::hasPendingDismissal() {
    return sheets().pendingDismissals > 0;
}

void UIActionSheet::reset() {
    auto shown = std::move(sheets().shown);
    sheets().shown.clear();
    for (auto& sheet : shown) {
        sheet->mVisible = false;
        sheet->mDismissing = false;
    }
}

std::string UIActionSheet::description() const {
    std::string d = UIView::description();
    d.insert(d.size() - 1, "; title = '" + mTitle + "'");
    return d;
}

} // namespace pf

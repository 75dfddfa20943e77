/*
 * Keeps a placeholder label in step with whether the text view is empty. drawRect() creates the
 * label and refreshes its words, while textChanged(), reached from the change notification and
 * from setText(), only switches its alpha. Before the label exists, textChanged() has nothing to
 * switch.
 */
#include "widgets/text/UIPlaceHolderTextView.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/kit/UILabel.h"

UIPlaceHolderTextView::~UIPlaceHolderTextView() {
    // The token is still unset when initWithFrame() failed before registering.
    if (mChangeObserver) {
        pf::NotificationCenter::defaultCenter().removeObserver(mChangeObserver);
    }
}

bool UIPlaceHolderTextView::initWithFrame(pf::CGRect frame) {
    if (!pf::UITextView::initWithFrame(frame)) {
        return false;
    }
    mPlaceholder.clear();
    mPlaceholderColor = pf::UIColor::lightGrayColor();
    // Held weakly so that the registered handler does not keep the view alive and its destructor
    // can remove the observer.
    std::weak_ptr<UIPlaceHolderTextView> weak = std::static_pointer_cast<UIPlaceHolderTextView>(self());
    mChangeObserver = pf::NotificationCenter::defaultCenter().addObserver(
        weak, pf::UITextViewTextDidChangeNotification, nullptr, [weak](const pf::Notification& notification) {
            if (auto me = weak.lock()) {
                me->textChanged(&notification);
            }
        });
    return true;
}

void UIPlaceHolderTextView::textChanged(const pf::Notification*) {
    if (mPlaceholder.empty()) {
        return;
    }
    if (pf::UIView* label = viewWithTag(kPlaceHolderTag)) {
        label->setAlpha(text().empty() ? 1 : 0);
    }
}

void UIPlaceHolderTextView::setText(const std::string& text) {
    // The base must store the text first, because textChanged() reads it back through text().
    pf::UITextView::setText(text);
    textChanged(nullptr);
}

void UIPlaceHolderTextView::drawRect(pf::CGRect rect) {
    if (!mPlaceholder.empty()) {
        // Font, colour and width are taken once, here; later drawings refresh only the words and
        // the size.
        if (!mPlaceHolderLabel) {
            // Eight points are left free on each side, so a width of 320 gives 304; max() stops a
            // view narrower than 16 from producing a negative width.
            mPlaceHolderLabel =
                pf::UIView::create<pf::UILabel>(pf::CGRectMake(8, 8, std::max(0.0f, bounds().size.width - 16), 0));
            mPlaceHolderLabel->setLineBreakMode(pf::UILineBreakModeWordWrap);
            mPlaceHolderLabel->setNumberOfLines(0);
            mPlaceHolderLabel->setFont(font());
            mPlaceHolderLabel->setBackgroundColor(gColorClear);
            mPlaceHolderLabel->setTextColor(mPlaceholderColor);
            // Starts transparent so that it stays hidden behind existing text; the check below
            // reveals it when the text is empty.
            mPlaceHolderLabel->setAlpha(0);
            mPlaceHolderLabel->setTag(kPlaceHolderTag);
            addSubview(mPlaceHolderLabel);
        }
        mPlaceHolderLabel->setText(mPlaceholder);
        mPlaceHolderLabel->sizeToFit();
        sendSubviewToBack(mPlaceHolderLabel.get());
    }
    if (text().empty() && !mPlaceholder.empty()) {
        if (pf::UIView* label = viewWithTag(kPlaceHolderTag)) {
            label->setAlpha(1);
        }
    }
    pf::UITextView::drawRect(rect);
}

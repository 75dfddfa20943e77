#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UITextView.h"

namespace pf {
class UILabel;
}

// A text view that shows a grey placeholder (a label of tag 999, made at the first drawing) while it is empty. It
// re-checks its emptiness whenever any text view of the app changes; only its own text decides.
class UIPlaceHolderTextView : public pf::UITextView {
public:
    static constexpr long kPlaceHolderTag = 999;

    static std::shared_ptr<UIPlaceHolderTextView> create(pf::CGRect frame) {
        return pf::UIView::create<UIPlaceHolderTextView>(frame);
    }
    ~UIPlaceHolderTextView() override;
    bool initWithFrame(pf::CGRect frame) override;

    // UITextViewTextDidChangeNotification (from any text view), or a direct call with none: the view of tag 999
    // shows while the text is empty and turns transparent while there is text. Nothing with an empty placeholder.
    void textChanged(const pf::Notification* notification);
    void setText(const std::string& text) override;
    // Makes the placeholder label on first need, sets its text and size, sends it behind the text; then draws the
    // text.
    void drawRect(pf::CGRect rect) override;

    pf::UILabel* placeHolderLabel() const { return mPlaceHolderLabel.get(); }
    void setPlaceHolderLabel(const std::shared_ptr<pf::UILabel>& label) { mPlaceHolderLabel = label; }
    const pf::UIColor& placeholderColor() const { return mPlaceholderColor; }
    void setPlaceholderColor(const pf::UIColor& color) { mPlaceholderColor = color; }
    const std::string& placeholder() const { return mPlaceholder; }
    void setPlaceholder(const std::string& placeholder) { mPlaceholder = placeholder; }

    const char* className() const override { return "UIPlaceHolderTextView"; }

private:
    std::shared_ptr<pf::UILabel> mPlaceHolderLabel;
    pf::UIColor mPlaceholderColor = pf::UIColor::lightGrayColor();
    std::string mPlaceholder;
    pf::ObserverToken mChangeObserver;
};

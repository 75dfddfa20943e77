#pragma once

#include <memory>
#include <string>

#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class String;
class UIGestureRecognizer;
} // namespace pf
class RTRichTextLabel;
class UIRichText;

class RTRichTextLabelDelegate {
public:
    virtual ~RTRichTextLabelDelegate() = default;
    virtual void richTextLabelDidClickLink(RTRichTextLabel& label, const std::string& link) = 0;
};

// Shows a rich text in a cell: the runs drawn in the text and tag colours, centred vertically when the text is lower
// than the label, and a tap on a link told to the delegate. Its tap does not cancel the touches of the view, so the
// cell below still selects its row. Cells hand it the rich text their record laid out; setText() builds one for the
// label's own width and font. Main thread only.
class RTRichTextLabel : public pf::UIView {
public:
    static std::shared_ptr<RTRichTextLabel> create(pf::CGRect frame) {
        return pf::UIView::create<RTRichTextLabel>(frame);
    }

    bool initWithFrame(pf::CGRect frame) override;

    // Shows the rich text (not laid out here) and redraws, unless it is the one already shown.
    void setRichText(const std::shared_ptr<UIRichText>& richText);
    const std::shared_ptr<UIRichText>& richText() const { return _richText; }
    // The shown rich text's string, null when none.
    std::shared_ptr<const pf::String> text() const;
    // Nothing happens for the very string object already shown (an equal string in another object is built anew).
    // Otherwise a rich text of the string, for the bounds' width in the label's font, laid out at once; none for a
    // null or empty string. Redraws.
    void setText(const std::shared_ptr<const pf::String>& text);
    void setText(const std::string& text);

    // Lays the shown rich text out when it is marked.
    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    // The tap's point, unshifted, asks the rich text for a link; one found goes to the delegate.
    void onTap(pf::UIGestureRecognizer& recognizer);

    // The setters neither redraw nor rebuild: colours show at the next drawing, a font in later setText() calls.
    const pf::UIColor& textColor() const { return _textColor; }
    void setTextColor(const pf::UIColor& color) { _textColor = color; }
    const pf::UIColor& tagColor() const { return _tagColor; }
    void setTagColor(const pf::UIColor& color) { _tagColor = color; }
    const pf::UIFont& font() const { return _font; }
    void setFont(const pf::UIFont& font) { _font = font; }
    std::shared_ptr<RTRichTextLabelDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::shared_ptr<RTRichTextLabelDelegate>& delegate) { _delegate = delegate; }

    std::string drawnText() const override;
    const char* className() const override { return "RTRichTextLabel"; }

private:
    pf::UIColor _textColor;
    pf::UIColor _tagColor;
    pf::UIFont _font;
    std::shared_ptr<UIRichText> _richText;
    std::weak_ptr<RTRichTextLabelDelegate> _delegate;
};

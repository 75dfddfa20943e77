/*
 * Puts a laid-out rich text on screen and turns taps into link callbacks. The setters swap the
 * shared rich text and mark the view for drawing; drawRect() then hands it the colours and an
 * offset, and onTap() asks the same object for a link. With no rich text, drawing and taps do
 * nothing.
 */
#include "widgets/text/RTRichTextLabel.h"

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "widgets/text/UIRichText.h"

bool RTRichTextLabel::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) return false;
    setBackgroundColor(gColorClear);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
    auto tap = pf::UITapGestureRecognizer::create();
    // The handler holds the label weakly, because a strong pointer would let the label's own
    // recognizer keep it alive.
    std::weak_ptr<RTRichTextLabel> weak = std::static_pointer_cast<RTRichTextLabel>(self());
    tap->addTarget(weak, [weak](pf::UIGestureRecognizer& recognizer) {
        if (auto label = weak.lock()) label->onTap(recognizer);
    });
    tap->setCancelsTouchesInView(false);
    addGestureRecognizer(tap);
    _textColor = pf::UIColor::darkTextColor();
    _tagColor = pf::UIColor::blueColor();
    _font = gFont14;
    return true;
}

void RTRichTextLabel::setRichText(const std::shared_ptr<UIRichText>& richText) {
    if (richText == _richText) return;
    _richText = richText;
    setNeedsDisplay();
}

std::shared_ptr<const pf::String> RTRichTextLabel::text() const {
    return _richText ? _richText->text() : nullptr;
}

void RTRichTextLabel::setText(const std::shared_ptr<const pf::String>& text) {
    if (_richText && text && _richText->text() == text) return;
    _richText = nullptr;
    if (text && !text->utf8().empty()) {
        _richText = UIRichText::initWithText(text);
        // Width and font must both be set before the layout, since line breaks and run frames are
        // computed from them.
        _richText->setContrainedWidth(bounds().size.width);
        _richText->setFont(_font);
        _richText->layoutIfNeeded();
    }
    setNeedsDisplay();
}

void RTRichTextLabel::setText(const std::string& text) {
    setText(pf::String::create(text));
}

void RTRichTextLabel::layoutSubviews() {
    if (_richText) _richText->layoutIfNeeded();
}

void RTRichTextLabel::drawRect(pf::CGRect rect) {
    if (!_richText) return;
    const pf::CGRect b = bounds();
    const pf::CGSize size = _richText->size();
    pf::CGPoint offset = b.origin;
    // A text 40 high in a label 100 high starts 30 down; one as tall as the label or taller starts
    // at the top.
    if (size.height < b.size.height) offset.y += (b.size.height - size.height) * 0.5f;
    _richText->drawWithTextColor(_textColor, _tagColor, offset, rect);
}

void RTRichTextLabel::onTap(pf::UIGestureRecognizer& recognizer) {
    if (!_richText) return;
    auto link = _richText->linkAtPoint(recognizer.locationInView(this));
    if (!link) return;
    // The delegate is held weakly, so once it is gone the tap is dropped.
    if (auto delegate = _delegate.lock()) delegate->richTextLabelDidClickLink(*this, *link);
}

std::string RTRichTextLabel::drawnText() const {
    return _richText ? _richText->utf8Text() : std::string();
}

/*
 * Builds a row from one centred label and a thin line, then restyles both whenever it is given a
 * text. The caller passes no style: setInfoWithText gets it from styleForText, which recognises
 * four localized strings and takes any other text for a date. Creation leaves the label empty and
 * the line hidden, so a row has nothing to show until setInfoWithText runs.
 */
#include "social/chat/ChatMessageDateCell.h"

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/AppUtils+Views.h"

namespace {

const pf::UIColor kDateTextColor = pf::UIColor::colorWithRed(189 / 255.0f, 189 / 255.0f, 189 / 255.0f, 1);
const pf::UIColor kLineColor = pf::UIColor::colorWithRed(42 / 255.0f, 42 / 255.0f, 42 / 255.0f, 1);

} // namespace

std::shared_ptr<ChatMessageDateCell> ChatMessageDateCell::create(pf::UITableViewCellStyle style,
                                                                 const std::string& reuseIdentifier) {
    return pf::UITableViewCell::create<ChatMessageDateCell>(style, reuseIdentifier);
}

bool ChatMessageDateCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyle style,
                                                       const std::string& reuseIdentifier) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(style, reuseIdentifier)) {
        return false;
    }
    setTintColor(gColorBackground);
    setSelectedTintColor(gColorSelectedTint);

    const pf::CGFloat width = gScreenBounds.size.width;
    mLabelTime = AppUtils::createLabel(pf::CGRectMake(30, 5, width - 60, 20), std::string(), pf::UITextAlignmentCenter,
                                       pf::UIFont::systemFontOfSize(14), kDateTextColor, gColorClear);
    // Half the label's height of 20, which rounds its ends fully; the clipping keeps an alert's
    // background inside them.
    mLabelTime->layer()->setCornerRadius(10);
    mLabelTime->setClipsToBounds(true);
    addSubview(mLabelTime);

    // Fills the last point of the 30-point row (29 to 30).
    mLineView = pf::UIView::create<pf::UIView>(pf::CGRectMake(60, 29, 200, 1));
    mLineView->setBackgroundColor(kLineColor);
    mLineView->setHidden(true);
    addSubview(mLineView);
    return true;
}

// Compares whole strings, so the caller must pass the localized text, not its key.
ChatMessageDateCell::Style ChatMessageDateCell::styleForText(const std::string& text) {
    if (text == pf::localizedString("MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO") ||
        text == pf::localizedString("NETWORK_IS_UNUSED_PLEASE_CHECK")) {
        return Style::Alert;
    }
    if (text == pf::localizedString("WHEN_SEND_MSG_USER_RECEIVE_VIDEO") ||
        text == pf::localizedString("HAVE_A_LOOK_SEND_VIDEO")) {
        return Style::Prompt;
    }
    return Style::DateSeparator;
}

void ChatMessageDateCell::setInfoWithText(const std::string& text) {
    mLabelTime->setText(text);
    // The date look is restored first: a reused row may still have an alert's background or a
    // prompt's font and line, and the cases below set only what differs.
    mLabelTime->setBackgroundColor(gColorClear);
    mLabelTime->setTextColor(kDateTextColor);
    mLabelTime->setFont(pf::UIFont::systemFontOfSize(13));
    mLineView->setHidden(true);
    switch (styleForText(text)) {
    case Style::Alert:
        mLabelTime->setBackgroundColor(pf::UIColor::lightGrayColor());
        mLabelTime->setTextColor(gColorWhite);
        break;
    case Style::Prompt:
        mLabelTime->setFont(pf::UIFont::systemFontOfSize(11));
        mLabelTime->setTextColor(gColorTextGray);
        mLineView->setHidden(false);
        break;
    case Style::DateSeparator:
        break;
    }
}

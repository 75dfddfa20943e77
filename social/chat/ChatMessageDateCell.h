#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

namespace pf {
class UILabel;
class UIView;
} // namespace pf

// A row of 30 points with one centred line: a date separator (small light grey text), one of the chat screen's
// alerts ("MUST_BE_MUTUAL_CONCERN_CAN_SEND_VIDEO", "NETWORK_IS_UNUSED_PLEASE_CHECK": white on a light grey pill) or
// a first-chat prompt ("WHEN_SEND_MSG_USER_RECEIVE_VIDEO", "HAVE_A_LOOK_SEND_VIDEO": smaller dark grey text over a
// thin line). Main thread only.
class ChatMessageDateCell : public ZRTableViewCell {
public:
    static constexpr pf::CGFloat kHeight = 30;

    enum class Style { DateSeparator, Alert, Prompt };

    static std::shared_ptr<ChatMessageDateCell> create(pf::UITableViewCellStyle style,
                                                       const std::string& reuseIdentifier);
    bool initWithStyleReuseIdentifier(pf::UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    // Shows the text in the style its text calls for.
    void setInfoWithText(const std::string& text);
    // The style setInfoWithText chose for a text (the texts of the keys above, as the string table gives them).
    static Style styleForText(const std::string& text);

    pf::UILabel* labelTime() const { return mLabelTime.get(); }
    pf::UIView* lineView() const { return mLineView.get(); }

    const char* className() const override { return "ChatMessageDateCell"; }

private:
    std::shared_ptr<pf::UILabel> mLabelTime;
    std::shared_ptr<pf::UIView> mLineView;
};

#include "social/conversations/ZRChatHistoryView.h"

#include "widgets/controls/ZRTableView.h"

bool ZRChatHistoryView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mMessages.reserve(30);
    return true;
}

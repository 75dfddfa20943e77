#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIView.h"

class ZRTableView;

// A bare view owning an empty list of conversation rows; it makes no table and shows nothing.
class ZRChatHistoryView : public pf::UIView {
public:
    bool initWithFrame(pf::CGRect frame) override;

    const std::vector<pf::Id>& messages() const { return mMessages; }
    ZRTableView* tableView() const { return mTableView.get(); }

    const char* className() const override { return "ZRChatHistoryView"; }

private:
    std::vector<pf::Id> mMessages;
    std::shared_ptr<ZRTableView> mTableView;
};

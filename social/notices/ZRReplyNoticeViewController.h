#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRInputBoxViewController.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UITableView.h"

class ZRNotice;
class ZRTableView;

// An earlier form of the reply screen (title "NOTICE_CENTER"): the notice as the one row of a list of its own, the
// input box under it. The text sent (stripped as the reply screen strips it) goes out as a comment on the notice's
// video (command 9) reading
// "<sender>: <text>"; the screen stays. Main thread only.
class ZRReplyNoticeViewController : public ZRInputBoxViewController,
                                    public pf::UITableViewDataSource,
                                    public pf::UITableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // A screen made with initWithNotice (null when it declines).
    static std::shared_ptr<ZRReplyNoticeViewController> create(const std::shared_ptr<ZRNotice>& notice);

    ~ZRReplyNoticeViewController() override;

    virtual bool initWithNotice(const std::shared_ptr<ZRNotice>& notice);
    using ZRInputBoxViewController::init;

    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    const std::shared_ptr<ZRNotice>& notice() const { return mNotice; }
    ZRTableView* noticeTableView() const { return mTableView.get(); }
    // The input box, while the view is loaded.
    ZRInputBox* replyInputBox() const { return inputBox(); }

    // Row height 82.
    void configTableView(ZRTableView& tableView);

    // ---- table
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;

    // ---- the input box
    void inputBoxWillDrawBack() override;
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight, float inputBarHeight) override;
    void inputBoxDidResize() override {}
    void inputBoxDidFinishText(const std::string& text) override;

    // The answer to the comment, accepted or refused alike: stops listening and closes the waiting indicator.
    void onCommentSubmitted(const pf::Id& reply);

    const char* className() const override { return "ZRReplyNoticeViewController"; }

private:
    std::shared_ptr<ZRNotice> mNotice;
    std::shared_ptr<ZRTableView> mTableView;
};

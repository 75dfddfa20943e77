#pragma once

#include <memory>
#include <optional>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class ZRTableView;

// The discovering menu: a table of two sections whose rows open the popular videos (section 0), the encounter list
// and the video card (section 1). Main thread only.
class ZRDiscoveringViewController : public ZRViewController,
                                    public pf::UITableViewDataSource,
                                    public pf::UITableViewDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 65;
    static constexpr pf::CGFloat kSectionFooterHeight = 30;
    static constexpr pf::CGFloat kHeaderHeight = 45;
    // The room the bars above and the tab bar below leave the page.
    static constexpr pf::CGFloat kPageHeightInset = 113;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // Titled "DISCOVERING", the page as high as the screen less the bars.
    bool init() override;

    // The table, made once, in the page frame.
    void loadView() override;
    // The row selected before a push shows deselected again.
    void viewWillAppear(bool animated) override;
    void releaseUI() override;

    // ---- the rows
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    // A menu row; one with no place in the menu has neither picture nor text.
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    // Pushes the row's screen, animated; a screen that declines to be made is not pushed.
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    ZRTableView* tableView() const { return mTableView.get(); }

    const char* className() const override { return "ZRDiscoveringViewController"; }

private:
    std::shared_ptr<ZRTableView> mTableView;
};

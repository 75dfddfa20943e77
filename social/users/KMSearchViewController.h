#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITextField.h"

class KMTextField;
class ZRTableView;
namespace pf {
class UIButton;
}

// The screen to find users: a nick-name search field with its search button above three fixed rows (nearby,
// recommended and newest users), each opening that user list. Searching an empty field only focuses it; any other
// text, blanks included, is searched as typed. Main thread only.
class KMSearchViewController : public ZRViewController,
                               public pf::UITableViewDataSource,
                               public pf::UITableViewDelegate,
                               public pf::UITextFieldDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 65;
    static constexpr long kRowCount = 3;

    // Titled "SEARCH_USERS", with a back button; the bottom bar hidden when pushed.
    bool init() override;

    void loadView() override;
    void releaseUI() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The search button and the keyboard's return key.
    void onSearch();

    ZRTableView* tableView() const { return mTableView.get(); }
    KMTextField* textField() const { return mTextField.get(); }
    pf::UIButton* searchButton() const { return mSearchButton.get(); }

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool textFieldShouldReturn(pf::UITextField& textField) override;

    const char* className() const override { return "KMSearchViewController"; }

private:
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<KMTextField> mTextField;
    std::shared_ptr<pf::UIButton> mSearchButton;
};

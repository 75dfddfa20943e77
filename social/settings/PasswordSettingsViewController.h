#pragma once

#include <array>
#include <memory>
#include <optional>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITextField.h"

class KMTextField;
class ZRLeaveQuestion;
class ZRTableView;
namespace pf {
class Notification;
}

// The change of the account password: the old one (checked against the MD5 text under "kMyPassword"), the new one
// (6 characters at least) and its confirmation. Only the new password's MD5 text is sent (command 27) and, once
// accepted, stored. The table keeps the field being edited above the keyboard. Back with something typed asks first:
// "Don't save" goes back without it, "Save" saves it as the button does, "Cancel" (and Escape) stays. Main thread.
class PasswordSettingsViewController : public ZRViewController,
                                       public pf::UITableViewDataSource,
                                       public pf::UITableViewDelegate,
                                       public pf::UITextFieldDelegate {
public:
    static constexpr pf::CGFloat kRowHeight = 50;
    static constexpr std::size_t kMinPasswordLength = 6;

    static std::shared_ptr<PasswordSettingsViewController> create();

    bool init() override;
    ~PasswordSettingsViewController() override;
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void layoutSubviews() override;
    void releaseUI() override;

    void onDone();
    // Back: asks first when a field holds text and no change is out.
    void onBack();
    void onModifyPasswordOK(const pf::Notification& notification);
    void onModifyPasswordFailed(const pf::Notification& notification);
    void keyboardWillChangeFrame(const pf::Notification& notification);
    // The table in the page frame, shortened by the keyboard while a field is active.
    void calculateLayout();
    // The row of the active field; the last row when none is active.
    long currentEditingRow() const;
    void onBackgroundTap();

    bool textFieldShouldReturn(pf::UITextField& textField) override;
    void textFieldDidBeginEditing(pf::UITextField& textField) override;
    void textFieldDidEndEditing(pf::UITextField& textField) override;

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    KMTextField* textField(long row) const { return row >= 0 && row < 3 ? mTextFields[row].get() : nullptr; }
    ZRTableView* tableView() const { return mTableView.get(); }
    pf::CGFloat keyboardHeight() const { return mKeyboardHeight; }
    bool isWaitingForReply() const { return mObserving; }
    const char* className() const override { return "PasswordSettingsViewController"; }

private:
    void relayoutKeepingOffset();
    void stopObservingReply();

    std::array<std::shared_ptr<KMTextField>, 3> mTextFields;
    pf::UITextField* mActiveTextField = nullptr;
    pf::CGFloat mKeyboardHeight = 216;
    std::shared_ptr<ZRTableView> mTableView;
    bool mObserving = false;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;
};

#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/HTAutorotatingViewController.h"

class HTAuthenticationDialog;
class KMTextField;
class ZRTableView;

namespace pf {
class Notification;
class UINavigationBar;
class UINavigationItem;
} // namespace pf

// The login form of one authentication dialog: a navigation bar titled with the dialog's host, with Cancel on the
// left, Login on the right and, in portrait, the dialog's prompt; beneath it a grouped table of text fields, one a
// row, whose texts are the dialog's fields. On a phone it keeps its table clear of the keyboard and turns itself
// with the device (over 0.3 s). It keeps the dialog alive while it shows.
class HTAuthenticationDialogController : public HTAutorotatingViewController,
                                         public pf::UITableViewDataSource,
                                         public pf::UITableViewDelegate {
public:
    static std::shared_ptr<HTAuthenticationDialogController>
    createForDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog);
    ~HTAuthenticationDialogController() override;

    const std::shared_ptr<HTAuthenticationDialog>& dialog() const { return mDialog; }

    // Builds the view: the bar (showTitle), the table with its rows.
    void show();
    // The prompt as the device's orientation has it; the bar sized to fit and the table placed beneath it.
    void showTitle();
    // The text field of a row (null for a row the form does not have or that is not on screen).
    KMTextField* textFieldInRow(long row, long section);
    // Makes the first row's field the first responder.
    void focusFirstField();

    pf::UINavigationBar* navigationBar() const { return mBar.get(); }
    ZRTableView* tableView() const { return mTableView.get(); }
    bool didEnableRotationNotifications() const { return mDidEnableRotationNotifications; }

    void viewDidDisappear(bool animated) override;

    // ---- the form
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(pf::UITableView& table, long section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(pf::UITableView& table, long section) override;
    std::optional<pf::CGFloat> tableViewHeightForHeaderInSection(pf::UITableView& table, long section) override;
    std::optional<pf::CGFloat> tableViewHeightForFooterInSection(pf::UITableView& table, long section) override;

    const char* className() const override { return "HTAuthenticationDialogController"; }

private:
    void observe();
    bool isPhone() const;
    void keyboardWillShow(const pf::Notification& notification);
    void orientationChanged();
    void turnToStatusBarOrientation();
    void login();
    void cancel();
    pf::CGRect tableFrame() const;

    std::shared_ptr<HTAuthenticationDialog> mDialog;
    std::shared_ptr<pf::UINavigationBar> mBar;
    std::shared_ptr<pf::UINavigationItem> mItem;
    std::shared_ptr<ZRTableView> mTableView;
    pf::ObserverToken mKeyboardObserver{};
    pf::ObserverToken mOrientationObserver{};
    bool mObservingOrientation = false;
    bool mDidEnableRotationNotifications = false;
};

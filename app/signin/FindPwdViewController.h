#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITextField.h"

class KMTextField;
namespace pf {
class Notification;
}

// Password recovery: the server sends the password of the account with that e-mail address back to it. The
// server's answer, success or failure, is the waiting indicator's last message. Main thread.
class FindPwdViewController : public ZRViewController, public pf::UITextFieldDelegate {
public:
    static std::shared_ptr<FindPwdViewController> create();

    bool init() override;
    ~FindPwdViewController() override;

    void loadView() override;
    void releaseUI() override;
    void viewWillAppear(bool animated) override;
    // The field takes the focus here when the view was not yet in a window as it appeared.
    void viewDidAppear(bool animated) override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    // Checks the address, then asks the server.
    void doneButton();
    void onResetPasswordOK(const pf::Notification& notification);
    void onResetPasswordFailed(const pf::Notification& notification);

    KMTextField* accountField() const { return mAccountField.get(); }

    const char* className() const override { return "FindPwdViewController"; }

private:
    void stopObserving();

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<KMTextField> mAccountField;
};

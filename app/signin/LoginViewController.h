#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITextField.h"

class KMTextField;
namespace pf {
class Notification;
}

// The sign-in with an app account: a telephone number or e-mail address and a password. Only the password's MD5
// text leaves the screen: in the sign-in request and in the stored settings (account and password stored once the
// server accepts). An accepted sign-in hands over to the application delegate's loadUI. Main thread.
class LoginViewController : public ZRViewController, public pf::UITextFieldDelegate {
public:
    // The shortest password accepted.
    static constexpr std::size_t kMinPasswordLength = 6;

    static std::shared_ptr<LoginViewController> create();
    // The text field of the sign-in screens: left-aligned white text in 16 points that shrinks to fit, no
    // capitalisation, a clear button while editing, the return key only with text, placeholders in the grey of
    // secondary text (102, 102, 102) so they show on the dark screen.
    static std::shared_ptr<KMTextField> makeSignInField(pf::CGRect frame,
                                                        std::weak_ptr<pf::UITextFieldDelegate> delegate);
    // The reply's response info as text (empty when it has none).
    static std::string responseInfoOf(const pf::Notification& notification);

    bool init() override;
    ~LoginViewController() override;

    void loadView() override;
    void releaseUI() override;
    void viewWillAppear(bool animated) override;
    // The account field takes the focus here when the view was not yet in a window as it appeared.
    void viewDidAppear(bool animated) override;

    bool textFieldShouldReturn(pf::UITextField& textField) override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;

    // Replaces this screen by the registration.
    void onRegister();
    void onResetPassword();
    // Checks the account and the password, then signs in with the password's MD5 text.
    void onLogin();
    void onLoginOK(const pf::Notification& notification);
    void onLoginFailed(const pf::Notification& notification);

    KMTextField* accountTextField() const { return mAccountTextField.get(); }
    KMTextField* passwordTextField() const { return mPasswordTextField.get(); }
    pf::UIButton* loginButton() const { return mLoginButton.get(); }

    const char* className() const override { return "LoginViewController"; }

private:
    void stopObserving();

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<KMTextField> mAccountTextField;
    std::shared_ptr<KMTextField> mPasswordTextField;
    std::shared_ptr<pf::UIButton> mLoginButton;
};

#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITextField.h"

class KMTextField;
class ZRGenderChooserView;
namespace pf {
class Notification;
}

// The first step of a registration: account (telephone number or e-mail address), password, nick name and gender,
// the terms accepted. The entries are checked in order (the first failing one is alerted and nothing else happens),
// then the server is asked whether account and nick name are free; if so the avatar step follows with the
// password's MD5 text. Main thread.
class RegisterViewController : public ZRViewController, public pf::UITextFieldDelegate {
public:
    static constexpr std::size_t kMinNickNameLength = 2;
    static constexpr std::size_t kMaxNickNameLength = 20;

    static std::shared_ptr<RegisterViewController> create();

    bool init() override;
    ~RegisterViewController() override;

    void loadView() override;
    void releaseUI() override;
    void viewWillAppear(bool animated) override;
    // The account field takes the focus here when the view was not yet in a window as it was built.
    void viewDidAppear(bool animated) override;
    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    bool textFieldShouldReturn(pf::UITextField& textField) override;

    // The localized key of the first check the entries fail; empty when they pass.
    std::string firstFailedCheck() const;
    void onNextStep();
    void onCheckAccountOK(const pf::Notification& notification);
    void onCheckAccountFailed(const pf::Notification& notification);
    // Ticks or unticks the terms box.
    void onAgreeTerms();
    void onShowTerms();

    KMTextField* accountTextField() const { return mAccountTextField.get(); }
    KMTextField* passwordTextField() const { return mPasswordTextField.get(); }
    KMTextField* nickNameTextField() const { return mNickNameTextField.get(); }
    ZRGenderChooserView* genderChooserView() const { return mGenderChooserView.get(); }
    pf::UIButton* boxButton() const { return mBoxButton.get(); }
    pf::UIButton* nextButton() const { return mNextButton.get(); }

    const char* className() const override { return "RegisterViewController"; }

private:
    void stopObserving();

    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<KMTextField> mAccountTextField;
    std::shared_ptr<KMTextField> mPasswordTextField;
    std::shared_ptr<KMTextField> mNickNameTextField;
    std::shared_ptr<ZRGenderChooserView> mGenderChooserView;
    std::shared_ptr<pf::UIButton> mBoxButton;
    std::shared_ptr<pf::UIButton> mNextButton;
    int mGender = 1;
    bool mFocusPending = false;
};

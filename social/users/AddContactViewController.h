#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITextField.h"

class InsetsTextField;
namespace pf {
class Notification;
}

// Finds one user by user number (the find-user request) and opens that user's centre. The number field takes up to
// 12 characters by typing; "FIND" sends the number when it is a valid user id (all digits, at most 4294967295) and
// starts the waiting indicator until a reply comes. Main thread only.
class AddContactViewController : public ZRViewController, public pf::UITextFieldDelegate {
public:
    static constexpr std::size_t kMaxNumberLength = 12;

    // Titled "ADDFRIEND" with "FIND" on the right; observes the find-user replies until it goes away.
    bool init() override;

    void loadView() override;
    void viewDidLoad() override;
    // The field of a view just loaded takes the keyboard focus once the screen is up.
    void viewDidAppear(bool animated) override;
    void releaseUI() override;

    // The user id the field's text stands for: none for an empty text, one not all digits, or one beyond 32 bits.
    static std::optional<std::uint32_t> userIdFromText(const std::string& text);

    // "FIND": sends the number (nothing for a field that holds no user id).
    void onRightBtnPress();
    void onFindUserOK(const pf::Notification& notification);
    void onFindUserFail(const pf::Notification& notification);
    // Pops the screen.
    void onReturn();
    // Takes the keyboard from the field.
    void backgroundTap();

    pf::UIView* contentView() const { return mContentView.get(); }
    InsetsTextField* textField() const { return mTextField.get(); }

    bool textFieldShouldChangeCharactersInRange(pf::UITextField& textField, pf::Range range,
                                                const std::string& replacement) override;

    const char* className() const override { return "AddContactViewController"; }

private:
    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<InsetsTextField> mTextField;
    bool mFocusOnAppear = false;
};

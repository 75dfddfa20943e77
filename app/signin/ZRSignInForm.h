#pragma once

#include <memory>
#include <string>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/kit/UITextField.h"

class KMTextField;

namespace pf {
class UIImageView;
class UIView;
} // namespace pf

// The rows the sign-in and registration forms share: an icon left of each field, a separator line under it, and the
// account and password rows at the top of the form.
namespace ZRSignInForm {

// The picture `name` centred on (x, y).
std::shared_ptr<pf::UIImageView> iconAt(const std::string& name, pf::CGFloat x, pf::CGFloat y);

// The separator under a field, at height y.
std::shared_ptr<pf::UIView> lineAt(pf::CGFloat y);

// The account row (member icon, field tagged 0 with an e-mail keyboard, "Type_account" placeholder, separator), added
// to `content`; returns its field.
std::shared_ptr<KMTextField> addAccountRow(pf::UIView& content, std::weak_ptr<pf::UITextFieldDelegate> delegate);

// The password row below it (password icon, secure field tagged 1, "Digit_password" placeholder, separator) with the
// return key given, added to `content`; returns its field.
std::shared_ptr<KMTextField> addPasswordRow(pf::UIView& content, std::weak_ptr<pf::UITextFieldDelegate> delegate,
                                            pf::UIReturnKeyType returnKey);

} // namespace ZRSignInForm

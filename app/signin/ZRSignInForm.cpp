/*
 * Builds the form rows from fixed coordinates in the content view's own space. Each row function
 * adds an icon, a field and a separator to the view it is given and hands back the field alone,
 * which the view then shares with the caller. The delegate is held weakly here, so the caller has
 * to keep it alive.
 */
#include "app/signin/ZRSignInForm.h"

#include "app/globals/ZRGlobals.h"
#include "app/signin/LoginViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/KMTextField.h"

namespace ZRSignInForm {

std::shared_ptr<pf::UIImageView> iconAt(const std::string& name, pf::CGFloat x, pf::CGFloat y) {
    auto icon = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(name));
    icon->setCenter(pf::CGPointMake(x, y));
    return icon;
}

std::shared_ptr<pf::UIView> lineAt(pf::CGFloat y) {
    auto line = pf::UIView::create(pf::CGRectMake(50, y, 255, 1));
    line->setBackgroundColor(gColorListSeparator);
    return line;
}

std::shared_ptr<KMTextField> addAccountRow(pf::UIView& content, std::weak_ptr<pf::UITextFieldDelegate> delegate) {
    content.addSubview(iconAt("sign/login_icon_member.png", 30, 41));
    auto field = LoginViewController::makeSignInField(pf::CGRectMake(50, 30, 255, 32), std::move(delegate));
    field->setTag(0);
    field->setReturnKeyType(pf::UIReturnKeyNext);
    field->setKeyboardType(pf::UIKeyboardTypeEmailAddress);
    field->setPlaceholder(pf::localizedString("Type_account"));
    content.addSubview(field);
    content.addSubview(lineAt(63));
    return field;
}

std::shared_ptr<KMTextField> addPasswordRow(pf::UIView& content, std::weak_ptr<pf::UITextFieldDelegate> delegate,
                                            pf::UIReturnKeyType returnKey) {
    content.addSubview(iconAt("sign/login_icon_password.png", 30, 94));
    auto field = LoginViewController::makeSignInField(pf::CGRectMake(50, 83, 255, 32), std::move(delegate));
    field->setTag(1);
    field->setSecureTextEntry(true);
    field->setReturnKeyType(returnKey);
    field->setPlaceholder(pf::localizedString("Digit_password"));
    content.addSubview(field);
    content.addSubview(lineAt(116));
    return field;
}

} // namespace ZRSignInForm

#pragma once

#include <optional>
#include <string>

#include "platform/ui/kit/UITextField.h"

// A text field whose placeholder is drawn in the palette's placeholder grey (53, 53, 53) rather than the platform's,
// unless its owner gives another colour (that grey is barely seen on the dark sign-in screens).
class KMTextField : public pf::UITextField {
public:
    KMTextField();
    // The placeholder becomes that text coloured in the placeholder colour (an attributed placeholder; the plain one
    // is not set apart from it).
    void setPlaceholder(const std::string& placeholder) override;
    // No placeholder at all.
    void setPlaceholder(std::nullopt_t);
    // The colour of the placeholders set from now on.
    const pf::UIColor& placeholderColor() const { return mPlaceholderColor; }
    void setPlaceholderColor(const pf::UIColor& color) { mPlaceholderColor = color; }
    const char* className() const override { return "KMTextField"; }

private:
    pf::UIColor mPlaceholderColor;
};

#pragma once

#include <optional>
#include <string>

#include "platform/ui/kit/UITextField.h"

// A text field whose placeholder is drawn in the light grey of the app's other placeholders (178, 178, 178: the
// search field's, the text views', the platform's), readable on the dark rows and screens, unless its owner gives
// another colour.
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

/*
 * Sends text placeholders through the attributed placeholder in the stored colour; a colour
 * changed later shows only once a placeholder is set again.
 */
#include "widgets/controls/KMTextField.h"

#include "app/globals/ZRGlobals.h"

KMTextField::KMTextField() : mPlaceholderColor(gColorTextLightGray) {}

void KMTextField::setPlaceholder(const std::string& placeholder) {
    pf::AttributedString attributed;
    attributed.string = placeholder;
    attributed.foregroundColor = mPlaceholderColor;
    setAttributedPlaceholder(attributed);
}

void KMTextField::setPlaceholder(std::nullopt_t) {
    setAttributedPlaceholder(std::nullopt);
}

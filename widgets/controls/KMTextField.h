#pragma once

#include <optional>
#include <string>

#include "platform/ui/kit/UITextField.h"

// A text field whose placeholder is drawn in the palette's placeholder grey (53, 53, 53) rather than the platform's.
class KMTextField : public pf::UITextField {
public:
    // The placeholder becomes that text coloured in the placeholder grey (an attributed placeholder; the plain one is
    // not set apart from it).
    void setPlaceholder(const std::string& placeholder) override;
    // No placeholder at all.
    void setPlaceholder(std::nullopt_t);
    const char* className() const override { return "KMTextField"; }
};

#pragma once

#include <cstdint>

#include "platform/ui/kit/UITextField.h"

// A text field whose text keeps off both sides: inset on the left by the border space and on the right by that space
// plus 28 points (room for the clear button). The border space starts at 0 and changing it lays nothing out.
class InsetsTextField : public pf::UITextField {
public:
    int32_t borderSpace() const { return mBorderSpace; }
    void setBorderSpace(int32_t space) { mBorderSpace = space; }

    // (x + s, y, width - s - 28, height) of the bounds, s the border space.
    pf::CGRect textRectForBounds(pf::CGRect bounds) const override;
    pf::CGRect editingRectForBounds(pf::CGRect bounds) const override;
    const char* className() const override { return "InsetsTextField"; }

private:
    int32_t mBorderSpace = 0;
};

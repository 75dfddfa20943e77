#pragma once

#include "core/services/ZRRichTextInterface.h"

#include <memory>
#include <string>

// The rich text without links or faces: the words wrapped at the width by the shared text measurer, sizes in whole
// points as string measuring gives them. Stands in until the widgets register the full layout.
class ZRPlainRichText : public ZRRichTextInterface {
public:
    static std::shared_ptr<ZRPlainRichText> initWithText(std::string text);
    explicit ZRPlainRichText(std::string text) : mText(std::move(text)) {}

    void setContrainedWidth(float width) override;
    void setFont(const pf::UIFont& font) override;
    void setLinkPrefix(bool linkPrefix) override { mLinkPrefix = linkPrefix; }
    void layoutIfNeeded() override;
    pf::CGSize size() const override { return mSize; }
    pf::CGSize minCharSize() const override { return mMinCharSize; }

    const std::string& text() const { return mText; }
    bool linkPrefix() const { return mLinkPrefix; }

private:
    std::string mText;
    pf::UIFont mFont = pf::UIFont::systemFontOfSize(14);
    int mWidth = 0;
    bool mLinkPrefix = false;
    bool mNeedsLayout = true;
    pf::CGSize mSize;
    pf::CGSize mMinCharSize;
};

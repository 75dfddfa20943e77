#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UIButton.h"

namespace pf {
class UIImageView;
class UILabel;
} // namespace pf

// A share target's toggle: its own icon (25 x 25 at (10, 9)) and title (80 x 23 at (45, 10), grey system font 16)
// that turn blue with the selected picture while selected.
class ShareButton : public pf::UIButton {
public:
    static std::shared_ptr<ShareButton> create(pf::CGRect frame, const std::string& title,
                                               const std::string& normalImage, const std::string& selectedImage);
    bool initWithFrameTitle(pf::CGRect frame, const std::string& title, const std::string& normalImage,
                            const std::string& selectedImage);

    // The base class's selection, then the title colour and the icon of that state; the picture is looked up by
    // name at each change.
    void setSelected(bool selected) override;

    pf::UIImageView* icon() const { return mIcon.get(); }
    pf::UILabel* shareTitleLabel() const { return mTitleLabel.get(); }
    const char* className() const override { return "ShareButton"; }

private:
    std::shared_ptr<pf::UIImageView> mIcon;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::string mNormalImage;
    std::string mSelectedImage;
};

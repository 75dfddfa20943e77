#pragma once

#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIView.h"
#include "sdk/social/share/VDSocialShareMenuViewDelegate.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class UIButton;
}

// The phone grid of the share menu: a side strip, then a panel with pages of entries (4 columns by 3 rows in
// portrait, 6 by 2 in landscape, 12 entries a page), the page dots and the cancel button on the footer. It rests on
// its superview's bottom edge at the superview's full width. Parts are found by tag; entry i is tag 500 + i.
class VDSocialShareMatrixMenuView : public pf::UIView, public pf::UIScrollViewDelegate {
public:
    enum Tag : long {
        kTagSide = 401,
        kTagPanel = 402,
        kTagFooter = 403,
        kTagCancel = 404,
        kTagScroller = 405,
        kTagPageDots = 406,
        kTagFirstEntry = 500,
    };

    static std::shared_ptr<VDSocialShareMatrixMenuView> initWithSupportPlatforms(const std::vector<std::string>& keys);

    void selectPlatform(const pf::UIButton& entry);
    void doClose();
    void setVerticalFrame();
    void setHorizontalFrame();
    void layoutSubviews() override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    std::shared_ptr<VDSocialShareMenuViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate> delegate) { mDelegate = std::move(delegate); }
    const std::vector<std::string>& supportPlatforms() const { return mSupportPlatforms; }
    void setSupportPlatforms(std::vector<std::string> keys) { mSupportPlatforms = std::move(keys); }
    const char* className() const override { return "VDSocialShareMatrixMenuView"; }

private:
    void build();
    // Places the parts; `landscape` chooses the 6-column grid.
    void placeParts(bool landscape);

    std::weak_ptr<VDSocialShareMenuViewDelegate> mDelegate;
    std::vector<std::string> mSupportPlatforms;
};

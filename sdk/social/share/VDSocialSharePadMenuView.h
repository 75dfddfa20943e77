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

// The content both pad menus share: the header "分享到：" with its icon and split line, pages of 4 by 3 entries
// (tag 501 + i) in a paging scroller, and the page dots, 320 points wide. The layer form draws the style's
// background and border and centres itself in its superview; the bubble form is clear and places itself once.
class VDSocialSharePadMenuView : public pf::UIView, public pf::UIScrollViewDelegate {
public:
    enum Tag : long {
        kTagContent = 402,
        kTagScroller = 403,
        kTagPageDots = 404,
        kTagShareIcon = 405,
        kTagTitle = 406,
        kTagSplitLine = 407,
        kTagFirstEntry = 501,
    };
    static constexpr const char* kTitle = "分享到：";
    static constexpr pf::CGFloat kWidth = 320;

    void selectPlatform(const pf::UIButton& entry);
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;
    void setVerticalFrame();
    void setHorizontalFrame();
    // 20 + 78 x rows + 43 (rows of 4, 1 to 3), plus 10 beyond 12 entries.
    pf::CGFloat menuHeight() const;

    std::shared_ptr<VDSocialShareMenuViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<VDSocialShareMenuViewDelegate> delegate) { mDelegate = std::move(delegate); }
    const std::vector<std::string>& supportPlatforms() const { return mSupportPlatforms; }
    void setSupportPlatforms(std::vector<std::string> keys) { mSupportPlatforms = std::move(keys); }

protected:
    // Builds the parts for the current style; `inBubble` for the form a pointing bubble holds.
    void build(const std::vector<std::string>& keys, bool inBubble);

private:
    void placeParts(bool landscape);

    std::weak_ptr<VDSocialShareMenuViewDelegate> mDelegate;
    std::vector<std::string> mSupportPlatforms;
};

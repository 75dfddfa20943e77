#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class UIButton;
class UIImageView;
class UILabel;
class UIPageControl;
} // namespace pf

// Hears the face keyboard's presses. All required.
class ZRFaceKeyboardDelegate {
public:
    virtual ~ZRFaceKeyboardDelegate() = default;
    // The index of the pressed face in the face table (0 to 62).
    virtual void faceKeyboardDidChooseFace(uint32_t index) = 0;
    virtual void faceKeyboardDidBackspace() = 0;
    virtual void faceKeyboardDidSend() = 0;
};

// The keyboard of 63 faces: three pages of 7 x 3 face buttons that scroll sideways with page dots, over a bar with a
// label, a delete key and a send key. It keeps no text: each press goes to the delegate. Its content is 219 points
// high (180 of faces, 39 of bar).
class ZRFaceKeyboard : public pf::UIView, public pf::UIScrollViewDelegate {
public:
    static constexpr int kFacesPerRow = 7;
    static constexpr int kRowsPerPage = 3;
    static constexpr int kPageCount = 3;

    static std::shared_ptr<ZRFaceKeyboard> create(pf::CGRect frame) {
        return pf::UIView::create<ZRFaceKeyboard>(frame);
    }

    bool initWithFrame(pf::CGRect frame) override;

    // The page control follows the horizontal offset, in whole screen widths.
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    void onBtnFace(pf::UIButton& button);
    void onDelete();
    void onSend();

    std::shared_ptr<ZRFaceKeyboardDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRFaceKeyboardDelegate>& delegate) { mDelegate = delegate; }

    pf::UIScrollView* scrollView() const { return mScrollView.get(); }
    pf::UIPageControl* pageControl() const { return mPageControl.get(); }
    // The face buttons in index order.
    const std::vector<std::shared_ptr<pf::UIButton>>& faceButtons() const { return mFaceButtons; }
    pf::UIImageView* bottomBar() const { return mBottomBar.get(); }
    pf::UIButton* deleteButton() const { return mDeleteButton.get(); }
    pf::UIButton* sendButton() const { return mSendButton.get(); }

    const char* className() const override { return "ZRFaceKeyboard"; }

private:
    std::shared_ptr<pf::UIScrollView> mScrollView;
    std::shared_ptr<pf::UIPageControl> mPageControl;
    std::weak_ptr<ZRFaceKeyboardDelegate> mDelegate;
    std::vector<std::shared_ptr<pf::UIButton>> mFaceButtons;
    std::shared_ptr<pf::UIImageView> mBottomBar;
    std::shared_ptr<pf::UIButton> mDeleteButton;
    std::shared_ptr<pf::UIButton> mSendButton;
};

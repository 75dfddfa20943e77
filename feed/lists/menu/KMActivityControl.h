#pragma once

#include <cstdint>
#include <memory>

#include "widgets/controls/KMNavBarView.h"

namespace pf {
class UIButton;
class UIView;
} // namespace pf
class KMActivityControl;

// Told of each change the user makes in the control. Both required.
class KMActivityControlDelegate {
public:
    virtual ~KMActivityControlDelegate() = default;
    // 0 list style, 1 grid style.
    virtual void activityControlDidChangeStyle(KMActivityControl& control, std::int32_t style) = 0;
    // 0 all, 1 male, 2 female.
    virtual void activityControlDidChangeGender(KMActivityControl& control, std::int32_t gender) = 0;
};

// The two buttons a video list screen puts in its navigation bar (88 x 44, clear, clipping): on the left the style
// button, which offers the style not shown (the grid button in list style, the list button in grid style) and swaps
// with a 0.18 s fade when tapped; on the right the gender button, which opens the shared popup menu with "all",
// "male" and "female", the current filter marked. The control only reports the user's choices; the screen applies
// them and may set both values from outside, which neither swaps a button nor tells the delegate. Main thread only.
class KMActivityControl : public KMNavBarView {
public:
    static constexpr double kStyleFadeDuration = 0.18;

    static std::shared_ptr<KMActivityControl> create();
    bool init();

    std::int32_t selectedStyle() const { return mSelectedStyle; }
    void setSelectedStyle(std::int32_t style) { mSelectedStyle = style; }
    std::int32_t selectedGender() const { return mSelectedGender; }
    void setSelectedGender(std::int32_t gender) { mSelectedGender = gender; }

    std::shared_ptr<KMActivityControlDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<KMActivityControlDelegate>& delegate) { mDelegate = delegate; }

    // The shown style button follows the style, faded in.
    void updateStyleButton();
    // The style buttons' actions: the style they offer, when it is not the current one.
    void onGridStyle();
    void onListStyle();
    // The gender button's action: the gender menu, under the button.
    void onOther();
    // The gender menu's actions.
    void onAllGenders();
    void onMale();
    void onFemale();

    pf::UIButton* gridButton() const { return mGridButton.get(); }
    pf::UIButton* listButton() const { return mListButton.get(); }
    pf::UIButton* otherButton() const { return mOtherButton.get(); }

    const char* className() const override { return "KMActivityControl"; }

private:
    void changeStyle(std::int32_t style);
    void changeGender(std::int32_t gender);

    std::shared_ptr<pf::UIButton> mGridButton;
    std::shared_ptr<pf::UIButton> mListButton;
    std::shared_ptr<pf::UIButton> mOtherButton;
    std::int32_t mSelectedStyle = 0;
    std::int32_t mSelectedGender = 0;
    std::weak_ptr<KMActivityControlDelegate> mDelegate;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "feed/lists/activity/ZRStyledActivityListView.h"
#include "platform/ui/kit/UIScrollView.h"
#include "widgets/controls/ZRPagePickerView.h"

namespace pf {
class UIControl;
class UIEvent;
} // namespace pf
class ZRActivityModel;

// What the screens of several video lists under a page picker share: the picker (40 points high, this screen its
// delegate) chooses the page, each page a styled activity list with its own model; a page shown fades its list in
// over 0.15 s over the list it replaces, and loads its first page when the signed-in user is authorized and its
// model holds nothing. The bar's gender button opens the gender menu, whose choice reloads only the page on screen
// (and nothing when the gender is already in force). The lists report their drags here: a drag moving the list by
// more than 5 points since the previous scroll event slides the picker out of sight upwards, a move back by more
// than 5 points slides it back (0.25 s).
//
// A subclass builds the picker in loadView() with makePagePicker(), then calls displaySelectedView(); it answers
// the list and model of the selected page (listForSelectedType) and the frame a list takes. The lists and the
// picker are views (released by releaseUI()); the models are the subclass's. Main thread only.
class ZRPagedListsViewController : public ZRViewController,
                                   public ZRPagePickerViewDelegate,
                                   public pf::UIScrollViewDelegate {
public:
    static constexpr pf::CGFloat kPagePickerHeight = 40;
    static constexpr double kListFadeDuration = 0.15;
    static constexpr double kPickerSlideDuration = 0.25;
    // The smallest move between two scroll events of a drag that slides the picker is more than this.
    static constexpr pf::CGFloat kPickerSlideThreshold = 5;
    static constexpr const char* kGenderImageName = "buttons/nav_btn_more_1.png";
    static constexpr const char* kGenderHighlightedImageName = "buttons/nav_btn_more_2.png";

    ZRPagedListsViewController();
    ~ZRPagedListsViewController() override;

    // Releases the picker and forgets the list on screen (a subclass releases its lists first).
    void releaseUI() override;

    // ---- pages
    void pagePickerViewDidSelectIndex(ZRPagePickerView& picker, unsigned index) override;
    std::uint32_t selectedType() const { return mSelectedType; }
    // Nothing when unchanged; else shows the page of the type.
    void setActivityType(std::uint32_t type);
    // Shows the list of the selected page: see the class comment. Nothing without a loaded view.
    void displaySelectedView();
    // The style a list takes when shown.
    std::uint32_t selectedStyle() const { return mSelectedStyle; }

    // ---- gender
    // The gender menu, from the bounds of the control touched, in it; its current row the page's gender.
    void onGenderChanged(pf::UIControl& sender, pf::UIEvent* event);
    void onAllGenders() { setSelectedGender(0); }
    void onMale() { setSelectedGender(1); }
    void onFemale() { setSelectedGender(2); }
    // When it differs from the gender of the page on screen: the inline player stops, the page's model takes it and
    // loads its first page. The other pages keep theirs.
    void setSelectedGender(unsigned gender);

    // ---- the picker's slide
    // The drag's reference offset (zero for no scroll view).
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    // Only while dragging; see the class comment.
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    // ---- parts
    ZRPagePickerView* pagePickerView() const { return mPagePickerView.get(); }
    // The list on screen (the one fading in counts once its fade has ended).
    ZRStyledActivityListView* currentView() const { return mCurrentView.get(); }
    // The model of the page on screen: the gender acts on it.
    std::shared_ptr<ZRActivityModel> currentModel() const { return mCurrentModel.lock(); }
    pf::CGPoint scrollViewOffset() const { return mScrollViewOffset; }

protected:
    // ---- what a screen answers
    // The list of the selected page, made when missing (see ensureList), with the frame; its model in `model`.
    virtual std::shared_ptr<ZRStyledActivityListView> listForSelectedType(pf::CGRect frame,
                                                                          std::shared_ptr<ZRActivityModel>& model) = 0;
    // The frame of the list on screen, from the picker's place.
    virtual pf::CGRect listFrame() const = 0;
    // The picker's y while slid away.
    virtual pf::CGFloat pickerHiddenY() const = 0;
    // Whether the list on screen follows the picker's slide (otherwise its frame stays).
    virtual bool listFollowsPicker() const = 0;

    // ---- helpers
    // The list in the slot, made with this controller as its host and scroll delegate when missing, with the frame.
    template <class List>
    std::shared_ptr<ZRStyledActivityListView> ensureList(std::shared_ptr<ZRStyledActivityListView>& slot,
                                                         pf::CGRect frame) {
        if (slot) {
            slot->setFrame(frame);
        } else {
            slot = KMWaterfallView::create<List>(frame, std::static_pointer_cast<ZRViewController>(selfRef()));
            if (slot) {
                slot->setDelegate(std::static_pointer_cast<pf::UIScrollViewDelegate>(
                    std::static_pointer_cast<ZRPagedListsViewController>(selfRef())));
            }
        }
        return slot;
    }
    // The picker at (0, page top, screen width, 40) with the titles, this controller its delegate, added to the
    // wrapper; nothing when there is one.
    void makePagePicker(const std::vector<std::string>& titleKeys);
    // The picker's y while shown: the page's top.
    pf::CGFloat pickerShownY() const { return bounds().origin.y; }
    // Whether the signed-in user is authorized.
    static bool userIsAuthorized();
    // The bar's right item: the gender button.
    void loadGenderBarButtonItem();
    void setSelectedStyle(std::uint32_t style) { mSelectedStyle = style; }

    std::shared_ptr<ZRPagePickerView> mPagePickerView;

private:
    std::shared_ptr<ZRStyledActivityListView> mCurrentView;
    // The list fading in, until its fade ends.
    std::shared_ptr<ZRStyledActivityListView> mIncomingView;
    std::weak_ptr<ZRActivityModel> mCurrentModel;
    std::uint32_t mSelectedStyle = ZRStyledActivityListView::kListStyle;
    std::uint32_t mSelectedType = 0;
    pf::CGPoint mScrollViewOffset{};
};

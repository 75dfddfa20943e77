/*
 * Switches between the lists of several pages with a fade: mCurrentView is the list on screen,
 * mIncomingView the one fading in over it. A pick passes through setActivityType to
 * displaySelectedView, which gets the list and model from the subclass, binds them and starts the
 * fade. The gender menu acts on the model bound last, which is held weakly. Drags reported by the
 * lists slide the picker, and the lists along with it where the subclass wants that.
 */
#include "feed/discovery/discover/ZRPagedListsViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/model/ZRActivityModel.h"
#include "feed/lists/menu/ZRGenderMenu.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIControl.h"
#include "widgets/controls/UtilFunctions+Views.h"

ZRPagedListsViewController::ZRPagedListsViewController() = default;

ZRPagedListsViewController::~ZRPagedListsViewController() = default;

// A fade still running at this point finds mIncomingView empty when it ends and changes nothing.
// The selected type is kept for the next load.
void ZRPagedListsViewController::releaseUI() {
    mPagePickerView.reset();
    mCurrentView.reset();
    mIncomingView.reset();
    ZRViewController::releaseUI();
}

void ZRPagedListsViewController::makePagePicker(const std::vector<std::string>& titleKeys) {
    if (!mPagePickerView) {
        mPagePickerView =
            ZRPagePickerView::create(pf::CGRectMake(0, pickerShownY(), gScreenBounds.size.width, kPagePickerHeight),
                                     static_cast<unsigned>(titleKeys.size()));
        if (!mPagePickerView) {
            return;
        }
        for (unsigned section = 0; section < titleKeys.size(); ++section) {
            mPagePickerView->setTitle(pf::localizedString(titleKeys[section]), section);
        }
        // A picker made again after releaseUI marks the page chosen before: with three titles a
        // kept type of 2 is marked again, while a type of 3 would mark page 0.
        mPagePickerView->setSelectedIndex(mSelectedType < titleKeys.size() ? mSelectedType : 0);
        mPagePickerView->setDelegate(std::static_pointer_cast<ZRPagePickerViewDelegate>(
            std::static_pointer_cast<ZRPagedListsViewController>(selfRef())));
    }
    mWrapperView->addSubview(mPagePickerView);
}

void ZRPagedListsViewController::loadGenderBarButtonItem() {
    // The button's handler holds the screen weakly; a strong pointer would let the screen's own
    // bar item keep the screen alive.
    std::weak_ptr<ZRPagedListsViewController> weak = std::static_pointer_cast<ZRPagedListsViewController>(selfRef());
    navigationItem().setRightBarButtonItem(barButtonItemWithImages(kGenderImageName,
                                                                   std::string(kGenderHighlightedImageName), weak,
                                                                   [weak](pf::UIControl& sender, pf::UIEvent* event) {
                                                                       if (auto screen = weak.lock()) {
                                                                           screen->onGenderChanged(sender, event);
                                                                       }
                                                                   }));
}

// ---- pages

void ZRPagedListsViewController::pagePickerViewDidSelectIndex(ZRPagePickerView&, unsigned index) {
    setActivityType(index);
}

void ZRPagedListsViewController::setActivityType(std::uint32_t type) {
    // Type 0 is the starting value, so the first page cannot be shown through here; that takes a
    // direct call of displaySelectedView.
    if (type == mSelectedType) {
        return;
    }
    mSelectedType = type;
    displaySelectedView();
}

void ZRPagedListsViewController::displaySelectedView() {
    if (!mWrapperView) {
        return;
    }
    std::shared_ptr<ZRActivityModel> model;
    auto list = listForSelectedType(listFrame(), model);
    if (!list) {
        return;
    }
    list->setRecordModel(model);
    mCurrentModel = model;

    // With A on screen and B fading in, picking B again lets the fade run on, picking A removes B,
    // and picking C removes B and fades C in over A.
    if (list == mIncomingView) {
        // Already fading in.
    } else if (list == mCurrentView) {
        // Back to the list on screen before another one's fade ended: that one goes.
        if (mIncomingView) {
            // Clearing the pointer also disarms B's completion, which would otherwise make B the
            // current list.
            mIncomingView->removeFromSuperview();
            mIncomingView.reset();
            list->setAlpha(1);
        }
    } else {
        ZRPlayerView::stopShared();
        list->setSelectedStyleIndex(mSelectedStyle);
        if (mIncomingView) {
            // A fade overtaken by another page's.
            mIncomingView->removeFromSuperview();
        }
        mIncomingView = list;
        // Transparent before it is added, so the list does not flash at full strength ahead of the
        // fade.
        list->setAlpha(0);
        mWrapperView->addSubview(list);
        std::weak_ptr<ZRPagedListsViewController> weak =
            std::static_pointer_cast<ZRPagedListsViewController>(selfRef());
        // The completion holds only weak pointers, so it does nothing once the screen or the list
        // is gone.
        std::weak_ptr<ZRStyledActivityListView> incoming = list;
        pf::UIView::animateWithDuration(
            kListFadeDuration, [list] { list->setAlpha(1); },
            [weak, incoming](bool) {
                auto screen = weak.lock();
                auto shown = incoming.lock();
                // Only the fade of the list still wanted ends the switch.
                if (!screen || !shown || screen->mIncomingView != shown) {
                    return;
                }
                // The old list leaves only now, so it stays visible beneath the fade. On the first
                // display there is none to remove.
                if (screen->mCurrentView && screen->mCurrentView != shown) {
                    screen->mCurrentView->removeFromSuperview();
                }
                screen->mCurrentView = shown;
                screen->mIncomingView.reset();
            });
    }

    if (model && userIsAuthorized() && !model->hasData()) {
        model->loadFirstPage();
    }
    // A list just added lies above the picker and would cover it where they overlap.
    if (mPagePickerView) {
        mWrapperView->bringSubviewToFront(mPagePickerView.get());
    }
}

// A missing client or user counts as not authorized, so no request is made.
bool ZRPagedListsViewController::userIsAuthorized() {
    auto client = ZRClient::sharedClient();
    auto user = client ? client->currentUser() : nullptr;
    return user && user->isAuthorized();
}

// ---- gender

void ZRPagedListsViewController::onGenderChanged(pf::UIControl& sender, pf::UIEvent*) {
    auto model = currentModel();
    // Without a model the menu opens on row 0, the choice for all genders.
    const unsigned selected = model ? static_cast<unsigned>(model->gender()) : 0;
    std::weak_ptr<ZRPagedListsViewController> weak = std::static_pointer_cast<ZRPagedListsViewController>(selfRef());
    ZRPresentGenderMenu(sender, selected, weak, [weak](unsigned gender) {
        if (auto screen = weak.lock()) {
            screen->setSelectedGender(gender);
        }
    });
}

void ZRPagedListsViewController::setSelectedGender(unsigned gender) {
    auto model = currentModel();
    if (!model || model->gender() == static_cast<std::int32_t>(gender)) {
        return;
    }
    ZRPlayerView::stopShared();
    // The gender is set before the load so that the request is made with the new choice already in
    // the model.
    model->setGender(static_cast<std::int32_t>(gender));
    model->loadFirstPage();
}

// ---- the picker's slide

void ZRPagedListsViewController::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    mScrollViewOffset = scrollView.contentOffset();
}

void ZRPagedListsViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (!scrollView.isDragging()) {
        return;
    }
    const pf::CGPoint offset = scrollView.contentOffset();
    const pf::CGFloat delta = offset.y - mScrollViewOffset.y;
    // The reference moves with each drag event, so delta is one step and not the whole drag:
    // offsets of 100, 103 and 106 give steps of 3 and never pass the threshold of 5.
    mScrollViewOffset = offset;
    if (!mPagePickerView) {
        return;
    }
    pf::CGRect pickerFrame = mPagePickerView->frame();
    // The picker's place is tested too: a step of 8 hides a shown picker, and a second step of 8
    // finds it already above its shown place and starts no new animation.
    if (delta > kPickerSlideThreshold && pickerFrame.origin.y >= pickerShownY()) {
        pickerFrame.origin.y = pickerHiddenY();
    } else if (delta < -kPickerSlideThreshold && pickerFrame.origin.y <= pickerHiddenY()) {
        pickerFrame.origin.y = pickerShownY();
    } else {
        return;
    }
    pf::UIView::animateWithDuration(kPickerSlideDuration, [this, pickerFrame] {
        // The picker moves first because listFrame() is worked out from its place.
        mPagePickerView->setFrame(pickerFrame);
        if (listFollowsPicker()) {
            // During a fade both lists are visible, so both take the new frame.
            for (const auto& list : {mCurrentView, mIncomingView}) {
                if (list) {
                    list->setFrame(listFrame());
                }
            }
        }
    });
}

/*
 * Keeps one choice among the tiles of a paged video list and hands it on when the user confirms.
 * init sets up the bar items, the model and the sign-in observer before there is a view; loadView
 * later builds the list and the mark and gives the list the model. Taps arrive in
 * didSelectViewMovie, which keeps mSelectedMovie, mSelectedFrame, the mark and the DONE item in
 * step, and onDone reads the result. The choice and its frame are held apart from the views, so
 * they survive releaseUI and the next loadView can draw the mark again.
 */
#include "social/pick/ZRMyPersonalVideoListViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRPersonalActivityModel.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/usercenter/ZRPersonalActivityView.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/UtilFunctions+Views.h"
#include "widgets/controls/ZRTableView.h"

namespace {

// No current user counts as signed out, the same as a user who isn't authorized.
bool signedIn() {
    auto me = ZRCoreServices::currentUser();
    return me && me->isAuthorized();
}

} // namespace

// The qualified names spell out which versions run, as virtual calls made in a destructor don't
// reach subclasses anyway. releaseUI may have run before; its test of mSelectedView allows for
// that.
ZRMyPersonalVideoListViewController::~ZRMyPersonalVideoListViewController() {
    ZRMyPersonalVideoListViewController::releaseUI();
    ZRMyPersonalVideoListViewController::releaseOthers();
}

bool ZRMyPersonalVideoListViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    // What is left of the screen below the page's offset: a height of 480 with an offset of 64
    // gives a page of 416.
    setPageHeight(gScreenBounds.size.height - pageOffsetY());
    setTitle(pf::localizedString("HISTORY_RECORD"));

    // The button closures hold the controller weakly. It keeps mDoneItem itself, so a strong
    // pointer in that closure would form a cycle and the destructor would not run.
    std::weak_ptr<ZRMyPersonalVideoListViewController> weak =
        std::static_pointer_cast<ZRMyPersonalVideoListViewController>(selfRef());
    navigationItem().setLeftBarButtonItem(barButtonItemWithImages("buttons/back.png", std::string("buttons/back_h.png"),
                                                                  weak, [weak](pf::UIControl&, pf::UIEvent*) {
                                                                      if (auto me = weak.lock()) {
                                                                          me->backToPreviousPage();
                                                                      }
                                                                  }));
    mDoneItem = AppUtils::createDefaultBarButtonItemWithTitle(pf::localizedString("DONE"), weak,
                                                              [weak](pf::UIControl&, pf::UIEvent*) {
                                                                  if (auto me = weak.lock()) {
                                                                      me->onDone();
                                                                  }
                                                              });
    mDoneItem->setEnabled(false);
    navigationItem().setRightBarButtonItem(mDoneItem);

    // Made before the observer and the first load, since both work on the model.
    mModel = ZRPersonalActivityModel::init();
    // Registered under the controller's own pointer, which the base's teardown removes.
    pf::NotificationCenter::defaultCenter().addObserver(selfRef(), ZRClient::kHostUserAuthorizedNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onLocalUserAuthorized();
                                                            }
                                                        });
    // When signed out the model stays empty here; the notification or a later appearance asks for
    // the page instead.
    if (signedIn()) {
        mModel->loadFirstPage();
    }
    return true;
}

// ---- views

void ZRMyPersonalVideoListViewController::loadView() {
    ZRViewController::loadView();
    // The list and the mark are built together and once per loaded view; a second call finds the
    // list and skips to attaching it.
    if (!mContentView) {
        auto self = std::static_pointer_cast<ZRMyPersonalVideoListViewController>(selfRef());
        mContentView = KMWaterfallView::create<ZRPersonalActivityView>(bounds(), self);

        // Zero on the first load; after a releaseUI it is still the frame of the tile chosen
        // earlier.
        mSelectedView = pf::UIView::create(mSelectedFrame);
        mSelectedView->setBackgroundColor(gColorClear);
        mSelectedView->setClipsToBounds(true);
        // The frame lies over the chosen tile: touches go through it to the tile, so a second tap clears the choice.
        mSelectedView->setUserInteractionEnabled(false);
        mSelectedView->layer()->setBorderWidth(kSelectionBorderWidth);
        mSelectedView->layer()->setBorderColor(gColorAccent);
        mSelectedIconView =
            pf::UIImageView::createWithImage(pf::UIImage::imageNamed("discovering/find_icon_selected_1.png"));
        mSelectedView->addSubview(mSelectedIconView);
        // A choice outlived the old views. The new icon has no frame of its own yet, and
        // didSelectViewMovie won't run until the next tap, so the mark is placed here.
        if (mSelectedMovie && mContentView && mContentView->tableView()) {
            const pf::CGFloat w = mSelectedFrame.size.width;
            // The width gives the offset on both axes, which centres the icon in a square tile: a
            // width of 101 gives (101 - 17) / 2 = 42 from the left and from the top.
            mSelectedIconView->setFrame(
                pf::CGRectMake((w - kCheckIconSize) / 2, (w - kCheckIconSize) / 2, kCheckIconSize, kCheckIconSize));
            mContentView->tableView()->addSubview(mSelectedView);
        }
    }
    if (!mContentView) {
        return;
    }
    // Outside the block above, so that a list kept from an earlier load also gets the current
    // model and goes into the current wrapper view.
    mContentView->setRecordModel(mModel);
    mWrapperView->addSubview(mContentView);
}

void ZRMyPersonalVideoListViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // isLoading keeps the page requested in init from being requested twice, and hasData keeps a
    // filled list from reloading at each appearance. A first load that ended with no data is tried
    // again here.
    if (signedIn() && mModel && !mModel->isLoading() && !mModel->hasData()) {
        mModel->loadFirstPage();
    }
}

void ZRMyPersonalVideoListViewController::releaseUI() {
    // The mark is a subview of the list's table, so it is taken off before the list is let go;
    // otherwise a table kept alive elsewhere would go on showing it.
    if (mSelectedView) {
        mSelectedView->removeFromSuperview();
    }
    mContentView.reset();
    mSelectedView.reset();
    mSelectedIconView.reset();
    ZRViewController::releaseUI();
}

// The choice goes here and not in releaseUI, because losing the views alone must not lose what the
// user picked.
void ZRMyPersonalVideoListViewController::releaseOthers() {
    mModel.reset();
    mSelectedMovie.reset();
    mDoneItem.reset();
    ZRViewController::releaseOthers();
}

// ---- choosing

void ZRMyPersonalVideoListViewController::onLocalUserAuthorized() {
    // With data already there the sign-in changes nothing. The model is null after releaseOthers,
    // and the notification is then ignored.
    if (mModel && !mModel->hasData()) {
        mModel->loadFirstPage();
    }
}

void ZRMyPersonalVideoListViewController::didSelectViewMovie(pf::UIView& view, const std::shared_ptr<ZRMovie>& movie) {
    // A reload may bring the chosen video as a new record: the same id is the same video.
    const bool sameAsBefore =
        mSelectedMovie && movie && (mSelectedMovie == movie || mSelectedMovie->movieId() == movie->movieId());
    // A null movie doesn't count as the same video; it is stored as null and ends in the clearing
    // branch below.
    mSelectedMovie = sameAsBefore ? nullptr : movie;
    ZRTableView* table = mContentView ? mContentView->tableView() : nullptr;
    if (mSelectedMovie && table) {
        // The tile's bounds are converted to the table's coordinates because the mark is added to
        // the table, where it scrolls along with the tile.
        mSelectedFrame = view.convertRectToView(view.bounds(), table);
        const pf::CGFloat w = mSelectedFrame.size.width;
        if (mSelectedIconView) {
            mSelectedIconView->setFrame(
                pf::CGRectMake((w - kCheckIconSize) / 2, (w - kCheckIconSize) / 2, kCheckIconSize, kCheckIconSize));
        }
        if (mSelectedView) {
            table->addSubview(mSelectedView);
        }
    } else {
        // Also reached when a video was tapped but there is no table to mark it on: the choice is
        // dropped, so DONE can't be enabled for a video that shows no mark.
        mSelectedMovie.reset();
        mSelectedFrame = pf::CGRectZero;
        if (mSelectedView) {
            mSelectedView->removeFromSuperview();
        }
    }
    // Set after both branches, so it follows the choice that was kept and not the tap itself.
    if (mDoneItem) {
        mDoneItem->setEnabled(mSelectedMovie != nullptr);
    }
    // One call serves both outcomes: the tile's frame for a choice, the zero frame for none.
    if (mSelectedView) {
        mSelectedView->setFrame(mSelectedFrame);
    }
}

void ZRMyPersonalVideoListViewController::onDone() {
    // The disabled DONE item already blocks this case for taps, but the method is public and can
    // be called directly.
    if (!mSelectedMovie) {
        return;
    }
    // Sent before the dismissal, while this screen still holds the chosen video.
    pf::NotificationCenter::defaultCenter().postNotification(kMyPersonalVideoDidSelect, mSelectedMovie);
    if (auto* navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true);
    }
}

void ZRMyPersonalVideoListViewController::backToPreviousPage() {
    if (auto* navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true);
    }
}

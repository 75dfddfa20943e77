/*
 * Switches one screen between two video charts and a list of friends' activities. Models are made
 * at start-up and views only when their segment is first shown. Loading view, choosing a segment
 * and signing in all lead to the current model, whose first page is loaded when it has no data.
 * The current view and current model are plain pointers into objects owned by other members, so
 * they must be cleared whenever those owners are reset.
 */
#include "feed/discovery/chart/ZRActivityChartViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/model/ZRFollowingActivityModel.h"
#include "core/model/ZRGlobalChartModel.h"
#include "core/model/ZRLocalChartModel.h"
#include "feed/lists/activity/ZRActivityListView.h"
#include "feed/discovery/chart/ZRActivityChartView.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// Title i goes on segment i, and the same number comes back as the selected index. The order must
// therefore agree with kGlobalIndex and kLocalIndex, which displaySelectedView uses to choose the
// list.
constexpr const char* kSegmentTitleKeys[] = {"LOCAL_CHART", "COUNTRYWIDE_CHART", "FRIENDS_ACTIVITIES"};

} // namespace

ZRActivityChartViewController::ZRActivityChartViewController() = default;

ZRActivityChartViewController::~ZRActivityChartViewController() {
    // An object with several bases can have a different address for each, and const void* drops
    // the type. The inner cast settles which address is passed as the observer's key.
    pf::NotificationCenter::defaultCenter().removeObserver(
        static_cast<const void*>(static_cast<const pf::UIViewController*>(this)),
        ZRClient::kHostUserAuthorizedNotification);
    // Within a destructor these calls run this class's versions, even if a subclass overrides
    // them.
    releaseUI();
    releaseOthers();
}

bool ZRActivityChartViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height - kPageHeightInset);
    mSegmentedControl = ZRSegmentedControl::create(pf::CGRectMake(0, 0, 288, 30), 3);
    if (!mSegmentedControl) {
        return false;
    }
    for (unsigned i = 0; i < 3; ++i) {
        mSegmentedControl->setTitle(pf::localizedString(kSegmentTitleKeys[i]), i);
    }
    // selfRef hands out shared ownership of this screen, so the screen must already be held by a
    // shared_ptr when init runs.
    auto self = std::static_pointer_cast<ZRActivityChartViewController>(selfRef());
    mSegmentedControl->setDelegate(std::static_pointer_cast<ZRSegmentedControlDelegate>(self));
    navigationItem().setTitleView(mSegmentedControl);

    mGlobalModel = ZRGlobalChartModel::init();
    mLocalModel = ZRLocalChartModel::init();
    mFollowingModel = ZRFollowingActivityModel::init();

    // The notification centre outlives this screen. A weak pointer lets the screen be freed, and a
    // notification that arrives afterwards does nothing.
    std::weak_ptr<ZRActivityChartViewController> weak = self;
    pf::NotificationCenter::defaultCenter().addObserver(std::weak_ptr<const void>(selfRef()),
                                                        ZRClient::kHostUserAuthorizedNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onLocalUserAuthorized();
                                                            }
                                                        });
    return true;
}

bool ZRActivityChartViewController::userIsAuthorized() {
    auto client = ZRClient::sharedClient();
    // With no client the result is a null user and so false. The const reference keeps the
    // temporary from the conditional alive until the return.
    const auto& user = client ? client->currentUser() : nullptr;
    return user && user->isAuthorized();
}

void ZRActivityChartViewController::loadView() {
    ZRViewController::loadView();
    // Comes after the base class's loading, because displaySelectedView returns at once while
    // mWrapperView is null.
    displaySelectedView();
}

void ZRActivityChartViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // Gives an empty list another try each time the screen appears. The isLoading test prevents a
    // second request beside one that is still running.
    if (userIsAuthorized() && mCurrentModel && !mCurrentModel->isLoading() && !mCurrentModel->hasData()) {
        mCurrentModel->loadFirstPage();
    }
}

void ZRActivityChartViewController::segmentedControlDidSelectIndex(ZRSegmentedControl&, unsigned index) {
    // The index is stored even if the views are not loaded yet; loadView then shows that segment.
    mSelectedIndex = index;
    displaySelectedView();
}

void ZRActivityChartViewController::displaySelectedView() {
    if (!mWrapperView) {
        return;
    }
    auto host = std::static_pointer_cast<ZRViewController>(selfRef());
    std::shared_ptr<KMWaterfallView> view;
    std::shared_ptr<KMRecordModel> model;
    switch (mSelectedIndex) {
    case kGlobalIndex:
        if (!mGlobalChartView) {
            mGlobalChartView = KMWaterfallView::create<ZRActivityChartView>(bounds(), host);
        }
        view = mGlobalChartView;
        model = mGlobalModel;
        break;
    case kLocalIndex:
        if (!mLocalChartView) {
            mLocalChartView = KMWaterfallView::create<ZRActivityChartView>(bounds(), host);
        }
        view = mLocalChartView;
        model = mLocalModel;
        break;
    default:
        if (!mFollowingChartView) {
            mFollowingChartView = KMWaterfallView::create<ZRActivityListView>(bounds(), host);
        }
        view = mFollowingChartView;
        model = mFollowingModel;
        break;
    }
    if (!view) {
        // If the list could not be made, the previous view and model stay current.
        return;
    }
    // Done before the test for an unchanged view, so the view and mCurrentModel match the selected
    // segment in either case.
    view->setRecordModel(model);
    mCurrentModel = model.get();
    if (view.get() == mCurrentView) {
        return;
    }
    // Stops shared playback before the old list leaves the screen, so a video does not play on
    // behind the new one.
    ZRPlayerView::stopShared();
    if (mCurrentView) {
        mCurrentView->removeFromSuperview();
    }
    mWrapperView->addSubview(view);
    mCurrentView = view.get();
    // Returning to a segment that has data shows it without a new request.
    if (model && userIsAuthorized() && !model->hasData()) {
        model->loadFirstPage();
    }
}

void ZRActivityChartViewController::onLocalUserAuthorized() {
    // Only the list on display is loaded. The others load when displaySelectedView first brings
    // them up with a signed-in user.
    if (mCurrentModel && !mCurrentModel->hasData()) {
        mCurrentModel->loadFirstPage();
    }
}

void ZRActivityChartViewController::releaseUI() {
    // The three views have different types, so they are cast to their common base for one loop.
    // Segments that were never shown give null and are passed over.
    for (KMWaterfallView* view :
         {static_cast<KMWaterfallView*>(mGlobalChartView.get()), static_cast<KMWaterfallView*>(mLocalChartView.get()),
          static_cast<KMWaterfallView*>(mFollowingChartView.get())}) {
        if (view) {
            view->removeFromSuperview();
        }
    }
    mGlobalChartView.reset();
    mLocalChartView.reset();
    mFollowingChartView.reset();
    // Must be cleared with the views: displaySelectedView compares against this pointer and calls
    // through it. The models and the selected index stay, so rebuilt views can show the data
    // already loaded.
    mCurrentView = nullptr;
    ZRViewController::releaseUI();
}

void ZRActivityChartViewController::releaseOthers() {
    // This pointer owns nothing, so it is cleared before the models it may point to are released.
    mCurrentModel = nullptr;
    mGlobalModel.reset();
    mLocalModel.reset();
    mFollowingModel.reset();
    if (mSegmentedControl) {
        // The control was also given to the navigation item and may outlive this member, so its
        // delegate is cleared before the member lets go.
        mSegmentedControl->setDelegate(nullptr);
        mSegmentedControl.reset();
    }
    ZRViewController::releaseOthers();
}

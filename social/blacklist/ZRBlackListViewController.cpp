/*
 * Puts the list view on the page and feeds it from a model that can outlive it. init() makes the
 * model and either loads the first page or waits for authorization; loadView() later builds the
 * view and attaches that model. releaseUI() drops the view alone, so another loadView() can build
 * a new one on the same model, and releaseOthers() lets the model go.
 */
#include "social/blacklist/ZRBlackListViewController.h"

#include "app/shell/UIViewController+ZR.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/model/ZRBlackListModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/blacklist/ZRBlackListView.h"
#include "widgets/controls/KMEmptyTipView.h"

ZRBlackListViewController::~ZRBlackListViewController() {
    // Called by qualified name, since virtual calls from the base destructor no longer reach this
    // class. The view goes before the model it shows.
    ZRBlackListViewController::releaseUI();
    ZRBlackListViewController::releaseOthers();
}

bool ZRBlackListViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("BLACK_LIST"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    mModel = ZRBlackListModel::init();
    const auto& user = ZRClient::sharedClient()->currentUser();
    if (user && user->isAuthorized()) {
        mModel->loadFirstPage();
        return true;
    }
    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    // Weak, so the registration does not keep the controller alive while it waits for a sign-in.
    std::weak_ptr<ZRBlackListViewController> weak = std::static_pointer_cast<ZRBlackListViewController>(selfRef());
    pf::NotificationCenter::defaultCenter().addObserver(observer, ZRClient::kHostUserAuthorizedNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onHostUserAuthorized();
                                                            }
                                                        });
    mObservingAuthorization = true;
    return true;
}

void ZRBlackListViewController::onHostUserAuthorized() {
    // The method is public and may run more than once; the flag lets only the first call after the
    // registration ask for the page.
    if (!mObservingAuthorization) {
        return;
    }
    mObservingAuthorization = false;
    pf::NotificationCenter::defaultCenter().removeObserver(selfRef(), ZRClient::kHostUserAuthorizedNotification);
    // releaseOthers() may have dropped the model before the authorization came.
    if (mModel) {
        mModel->loadFirstPage();
    }
}

void ZRBlackListViewController::loadView() {
    ZRViewController::loadView();
    // A view that already exists is kept with its model and only added to the wrapper again.
    if (!mContentView) {
        mContentView =
            KMWaterfallView::create<ZRBlackListView>(bounds(), std::static_pointer_cast<ZRViewController>(selfRef()));
        if (!mContentView) {
            return;
        }
        // Set before the model is attached, because init() may already have started a load that
        // attaching would show as refreshing. viewDidAppear() lifts it.
        mContentView->setHidesRefreshingState(true);
        // An empty black list says so (people, not videos: no film above the text).
        auto tip = KMEmptyTipView::create();
        tip->setImage(nullptr);
        tip->setText(pf::localizedString("BLACK_LIST_EMPTY_TIP"));
        mContentView->setPlaceholderView(tip);
        mContentView->setRecordModel(mModel);
    }
    mWrapperView->addSubview(mContentView);
}

void ZRBlackListViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mContentView) {
        mContentView->setHidesRefreshingState(false);
    }
}

void ZRBlackListViewController::releaseUI() {
    if (mContentView) {
        mContentView->removeFromSuperview();
        mContentView.reset();
    }
    ZRViewController::releaseUI();
}

void ZRBlackListViewController::releaseOthers() {
    mModel.reset();
    ZRViewController::releaseOthers();
}

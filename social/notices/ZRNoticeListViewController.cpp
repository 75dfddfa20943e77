/*
 * Ties the loading of a notice model to the user's sign-in and shows the model in a list view.
 * init makes the model and either asks for the first page or subscribes to the user-setup
 * notification; loadView later hands the same model to the list, so loading may begin before there
 * is a view. releaseUI drops the list and releaseOthers the model, so the view can go and be built
 * again over the same records.
 */
#include "social/notices/ZRNoticeListViewController.h"

#include "app/shell/UIViewController+ZR.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRNoticeModel.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/notices/ZRNoticeListView.h"

ZRNoticeListViewController::~ZRNoticeListViewController() {
    ZRNoticeListViewController::releaseUI();
    ZRNoticeListViewController::releaseOthers();
}

bool ZRNoticeListViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("NOTICE_CENTER"));
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    mNoticeModel = ZRNoticeModel::init();
    const auto user = ZRCoreServices::currentUser();
    // A user not yet authorized is no failure: init still returns true, and the first page waits
    // for the notification.
    if (user && user->isAuthorized()) {
        mNoticeModel->loadFirstPage();
        return true;
    }
    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<ZRNoticeListViewController> weak = std::static_pointer_cast<ZRNoticeListViewController>(selfRef());
    pf::NotificationCenter::defaultCenter().addObserver(observer, ZRClientUser::kHostUserDidSetupNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onHostUserDidSetup();
                                                            }
                                                        });
    return true;
}

// The handler stays subscribed after it fires, so these tests keep a repeated notification from
// loading page one again over held records or a running request. The model is null once
// releaseOthers has run.
void ZRNoticeListViewController::onHostUserDidSetup() {
    if (mNoticeModel && !mNoticeModel->hasData() && !mNoticeModel->isLoading()) {
        mNoticeModel->loadFirstPage();
    }
}

void ZRNoticeListViewController::loadView() {
    ZRViewController::loadView();
    // Built once and kept until releaseUI, so a repeated loadView only puts the same list back.
    if (!mNoticeListView) {
        mNoticeListView =
            KMWaterfallView::create<ZRNoticeListView>(bounds(), std::static_pointer_cast<ZRViewController>(selfRef()));
        if (!mNoticeListView) {
            return;
        }
        mNoticeListView->setDelegate(std::static_pointer_cast<pf::UIScrollViewDelegate>(
            std::static_pointer_cast<ZRNoticeListViewController>(selfRef())));
        // The list works on the controller's own model, so a notice deleted there leaves
        // noticeModel() too.
        mNoticeListView->setRecordModel(mNoticeModel);
    }
    mWrapperView->addSubview(mNoticeListView);
}

void ZRNoticeListViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mNoticeListView) {
        mNoticeListView->deselectIfNeeded(animated);
    }
}

void ZRNoticeListViewController::releaseUI() {
    if (mNoticeListView) {
        mNoticeListView->removeFromSuperview();
        mNoticeListView.reset();
    }
    ZRViewController::releaseUI();
}

void ZRNoticeListViewController::releaseOthers() {
    mNoticeModel.reset();
    ZRViewController::releaseOthers();
}

// A missing parent and one that takes no scroll events both give null from the cast, and the event
// ends here.
void ZRNoticeListViewController::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    if (auto* parent = dynamic_cast<pf::UIScrollViewDelegate*>(parentViewController())) {
        parent->scrollViewWillBeginDragging(scrollView);
    }
}

void ZRNoticeListViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (auto* parent = dynamic_cast<pf::UIScrollViewDelegate*>(parentViewController())) {
        parent->scrollViewDidScroll(scrollView);
    }
}

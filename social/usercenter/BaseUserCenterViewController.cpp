/*
 * Runs one user's page: a model supplies the list, and a table header above it shows the user.
 * Both initializers end in setUpWithModel, which attaches the screen as delegate of user and model
 * and then loads page one, keeps the records already there, or waits for the authorization
 * notification. Model updates, the authorization and loadView all lead to showLoadState, which
 * works out the header and placeholder afresh from the model and the waiting flag. The views can
 * be released and built again on the same model, while releaseOthers ends the link to the data.
 */
#include "social/usercenter/BaseUserCenterViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRFailureToast.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "core/services/ZRCoreServices.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "widgets/controls/KMEmptyTipView.h"

BaseUserCenterViewController::BaseUserCenterViewController() = default;

BaseUserCenterViewController::~BaseUserCenterViewController() {
    // The calls are qualified because a destructor cannot reach subclass overrides: the subclass
    // part is already destroyed here. A subclass has to release its own members itself.
    BaseUserCenterViewController::releaseUI();
    BaseUserCenterViewController::releaseOthers();
}

std::shared_ptr<BaseUserCenterViewController> BaseUserCenterViewController::me() const {
    return std::static_pointer_cast<BaseUserCenterViewController>(selfRef());
}

bool BaseUserCenterViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user) {
        return false;
    }
    std::shared_ptr<ZRUser> shown = user;
    // The own record, so that changes of the own profile show at once.
    auto current = ZRCoreServices::currentUser();
    // Id 0 counts as no id; without that test, two records that both lack an id would match and
    // the wrong user would be shown.
    if (current && current->userId() != 0 && current->userId() == user->userId()) {
        shown = current;
    }
    return setUpWithModel(ZRUserCenterModel::initWithUser(shown));
}

bool BaseUserCenterViewController::initWithModel(const std::shared_ptr<ZRUserCenterModel>& model) {
    return setUpWithModel(model);
}

bool BaseUserCenterViewController::setUpWithModel(const std::shared_ptr<ZRUserCenterModel>& model) {
    // The order matters: the base init runs only once the model and its user are known to exist,
    // so a refused model leaves the controller untouched.
    if (!model || !model->user() || !ZRViewController::init()) {
        return false;
    }
    setPageHeight(gScreenBounds.size.height - kBottomBarPageInset);
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    mThemeHeight = kThemeHeight;
    // These are only defaults. Nothing calls the makers before loadView, which leaves a subclass
    // time to replace them after this initializer returns.
    mHeaderViewClass = &ZRUserCenterHeaderView::create<ZRUserCenterHeaderView>;
    mUserCenterViewClass = &ZRUserCenterView::create<ZRUserCenterView>;
    mUserCenterModel = model;
    mUser = model->user();
    // me() needs a shared_ptr that already owns this object, so this setup cannot move into the
    // constructor; the create functions call make_shared first and initialize afterwards.
    mUser->attachDelegate(me());
    mUserCenterModel->attachDelegate(me());
    // What the app already knows of the user (relation, counts, age) shows before the profile comes.
    mUser->registerRecord();
    auto current = ZRCoreServices::currentUser();
    const bool authorized = current && current->isAuthorized();
    if (mUserCenterModel->hasData() && authorized) {
        return true;
    }
    if (authorized) {
        mUserCenterModel->loadFirstPage();
        return true;
    }
    // What the model had shows while it cannot be asked again: the screen says so once it is on show, and asks
    // again once signed in.
    mShowsWhatItHad = mUserCenterModel->hasData();
    // The callback holds the screen weakly, so a pending registration does not keep a closed
    // screen alive; if the screen is gone, lock() gives null and nothing happens.
    std::weak_ptr<BaseUserCenterViewController> weak = me();
    std::weak_ptr<const void> observer = selfRef();
    mObservingAuthorization = true;
    pf::NotificationCenter::defaultCenter().addObserver(observer, ZRClient::kHostUserAuthorizedNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto screen = weak.lock()) {
                                                                screen->onHostUserAuthorized();
                                                            }
                                                        });
    return true;
}

void BaseUserCenterViewController::onHostUserAuthorized() {
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this),
                                                           ZRClient::kHostUserAuthorizedNotification);
    // Cleared before showLoadState, which would otherwise keep the not-connected placeholder in
    // the list.
    mObservingAuthorization = false;
    // releaseOthers may have dropped the model before the notification arrives.
    if (mUserCenterModel) {
        mUserCenterModel->loadFirstPage();
    }
    showLoadState();
}

void BaseUserCenterViewController::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) {
    if (model && model == mUserCenterModel) {
        showLoadState();
    }
}

void BaseUserCenterViewController::showLoadState() {
    if (!mUserCenterModel) {
        return;
    }
    // True only when no page has ever come and none is on its way. With lastUpdateTime 0 and a
    // failed load, the header's counts become unknown; while loading, or once lastUpdateTime is
    // set, a failure no longer changes them.
    const bool nothingCame = mUserCenterModel->lastUpdateTime() == 0 && !mUserCenterModel->isLoading();
    if (mHeaderView) {
        mHeaderView->setCountsUnknown(nothingCame &&
                                      (mObservingAuthorization || mUserCenterModel->failureText().has_value()));
    }
    if (mUserCenterView) {
        // Made on first need and kept until releaseUI, so repeated state updates reuse one view.
        if (mObservingAuthorization && !mNotConnectedView) {
            mNotConnectedView = KMEmptyTipView::create();
            mNotConnectedView->setText(pf::localizedString("NOT_CONNECTED"));
        }
        auto placeholder = mObservingAuthorization ? mNotConnectedView : mTipView;
        // State updates can come often; the placeholder is replaced only when it really changes.
        if (mUserCenterView->placeholderView() != placeholder) {
            mUserCenterView->setPlaceholderView(placeholder);
        }
    }
}

void BaseUserCenterViewController::loadView() {
    ZRViewController::loadView();
    auto self = me();
    if (!mUserCenterView) {
        const pf::CGFloat width = gScreenBounds.size.width;
        mUserCenterView = mUserCenterViewClass ? mUserCenterViewClass(bounds(), mThemeHeight, self, mUser) : nullptr;
        // With the default theme height the header starts 170 + 140 = 310 high.
        mHeaderView = mHeaderViewClass
                          ? mHeaderViewClass(pf::CGRectMake(0, 0, width, mThemeHeight + kHeaderHeightBelowTheme),
                                             mThemeHeight, self, mUser)
                          : nullptr;
        mTipView = KMEmptyTipView::create();
        // Under the tall header only the top of the placeholder is in sight (the other centre's bottom bar covers
        // the rest): the words take the film's place.
        mTipView->setImage(nullptr);
        if (mUserCenterView) {
            mUserCenterView->setPlaceholderView(mTipView);
            // Stays hidden until viewDidAppear turns it back on.
            mUserCenterView->setHidesRefreshingState(true);
        }
    }
    if (!mUserCenterView) {
        return;
    }
    // Outside the creation block, so a repeated loadView also binds the current model and user to
    // views that already exist.
    mUserCenterView->setRecordModel(mUserCenterModel);
    if (mHeaderView) {
        mHeaderView->setUser(mUser);
        mHeaderView->segmentedControl()->setDelegate(self);
        mUserCenterView->setTableHeaderView(mHeaderView);
    }
    mWrapperView->addSubview(mUserCenterView);
    // Loading or authorization may have changed before the views existed, when showLoadState had
    // nothing to update; this call brings the new views up to date.
    showLoadState();
}

void BaseUserCenterViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mUserCenterView) {
        mUserCenterView->setHidesRefreshingState(false);
    }
    // If the authorization arrived before the screen first appeared, the second flag is already
    // false and the message is skipped.
    if (mShowsWhatItHad && mObservingAuthorization) {
        ZRSayListFailure(*this, pf::localizedString("NOT_CONNECTED_SHOWN_BEFORE"));
    }
    mShowsWhatItHad = false;
}

void BaseUserCenterViewController::segmentedControlDidSelectIndex(ZRSegmentedControl&, unsigned index) {
    ZRPlayerView::stopShared();
    if (mUserCenterView) {
        mUserCenterView->setSelectedStyleIndex(index);
    }
}

void BaseUserCenterViewController::releaseUI() {
    ZRViewController::releaseUI();
    // Someone else may still hold the header, so its control is unhooked before this reference is
    // dropped.
    if (mHeaderView && mHeaderView->segmentedControl()) {
        mHeaderView->segmentedControl()->setDelegate(nullptr);
    }
    if (mUserCenterView) {
        mUserCenterView->setRecordModel(nullptr);
    }
    mUserCenterView.reset();
    mHeaderView.reset();
    mTipView.reset();
    mNotConnectedView.reset();
}

void BaseUserCenterViewController::releaseOthers() {
    ZRViewController::releaseOthers();
    if (mUser) {
        // While the screen goes away its own entry has already expired.
        auto self = std::dynamic_pointer_cast<ZRRecordDelegate>(selfRef());
        mUser->detachDelegate(self);
    }
    if (mUserCenterModel) {
        mUserCenterModel->detachDelegate(std::dynamic_pointer_cast<KMRecordModelDelegate>(selfRef()));
    }
    // With both pointers empty, a second call, such as the destructor's after an explicit release,
    // skips the detaching.
    mUser.reset();
    mUserCenterModel.reset();
}

/*
 * Builds a screen around one model and one list. The init chosen by the factory makes the model
 * and loadView binds the list to it, so the init has to come before the view loads. releaseUI
 * drops only the list, which a later loadView makes again on the same model; releaseOthers drops
 * the model.
 */
#include "feed/discovery/discover/ZRActivityDetailViewController.h"

#include "app/shell/UIViewController+ZR.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRUser.h"
#include "feed/discovery/discover/ZRActivityDetailView.h"

std::shared_ptr<ZRActivityDetailViewController>
ZRActivityDetailViewController::createWithMovieId(std::uint32_t movieId) {
    auto screen = std::make_shared<ZRActivityDetailViewController>();
    if (!screen->initWithMovieId(movieId)) {
        return nullptr;
    }
    return screen;
}

std::shared_ptr<ZRActivityDetailViewController>
ZRActivityDetailViewController::createWithUser(const std::shared_ptr<ZRUser>& user) {
    auto screen = std::make_shared<ZRActivityDetailViewController>();
    if (!screen->initWithUser(user)) {
        return nullptr;
    }
    return screen;
}

ZRActivityDetailViewController::ZRActivityDetailViewController() = default;

// Virtual calls made in a destructor stop at this class, so both releases run here while the
// members are still alive, the list before the model.
ZRActivityDetailViewController::~ZRActivityDetailViewController() {
    releaseUI();
    releaseOthers();
}

// Runs before either init makes its model, so a base that declines leaves no model and no request
// behind.
bool ZRActivityDetailViewController::initCommon() {
    if (!ZRViewController::init()) {
        return false;
    }
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

bool ZRActivityDetailViewController::initWithMovieId(std::uint32_t movieId) {
    if (!initCommon()) {
        return false;
    }
    mActivityDetailModel = ZRActivityDetailModel::initWithMovieId(movieId);
    // A missing model is no failure: the init still succeeds and nothing is asked.
    if (mActivityDetailModel) {
        mActivityDetailModel->loadFirstPage();
    }
    return true;
}

bool ZRActivityDetailViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!initCommon()) {
        return false;
    }
    mActivityDetailModel = ZRActivityDetailModel::initWithUser(user);
    return true;
}

void ZRActivityDetailViewController::loadView() {
    ZRViewController::loadView();
    if (!mActicityListView) {
        mActicityListView = KMWaterfallView::create<ZRActivityDetailView>(
            bounds(), std::static_pointer_cast<ZRViewController>(selfRef()));
        if (mActicityListView) {
            mActicityListView->setRecordModel(mActivityDetailModel);
        }
    }
    // Stands outside the creation branch so that a repeated load puts the kept list into the
    // wrapper again.
    if (mActicityListView) {
        mWrapperView->addSubview(mActicityListView);
    }
}

void ZRActivityDetailViewController::releaseUI() {
    if (mActicityListView) {
        mActicityListView->removeFromSuperview();
        mActicityListView.reset();
    }
    ZRViewController::releaseUI();
}

void ZRActivityDetailViewController::releaseOthers() {
    mActivityDetailModel.reset();
    ZRViewController::releaseOthers();
}

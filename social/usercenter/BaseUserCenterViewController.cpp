#include "social/usercenter/BaseUserCenterViewController.h"

#include "core/model/ZRUser.h"
#include "core/model/ZRUserCenterModel.h"
#include "widgets/controls/KMEmptyTipView.h"

BaseUserCenterViewController::BaseUserCenterViewController() = default;
BaseUserCenterViewController::~BaseUserCenterViewController() = default;

std::shared_ptr<BaseUserCenterViewController> BaseUserCenterViewController::me() const {
    return std::static_pointer_cast<BaseUserCenterViewController>(std::const_pointer_cast<pf::Object>(self()));
}

bool BaseUserCenterViewController::initWithUser(const std::shared_ptr<ZRUser>& user) {
    if (!user) {
        return false;
    }
    return setUpWithModel(ZRUserCenterModel::initWithUser(user));
}

bool BaseUserCenterViewController::initWithModel(const std::shared_ptr<ZRUserCenterModel>& model) {
    return setUpWithModel(model);
}

bool BaseUserCenterViewController::setUpWithModel(const std::shared_ptr<ZRUserCenterModel>& model) {
    if (!model || !model->user() || !ZRViewController::init()) {
        return false;
    }
    mUserCenterModel = model;
    mUser = model->user();
    mHeaderViewClass = &ZRUserCenterHeaderView::create<ZRUserCenterHeaderView>;
    mUserCenterViewClass = &ZRUserCenterView::create<ZRUserCenterView>;
    return true;
}

void BaseUserCenterViewController::onHostUserAuthorized() {}
void BaseUserCenterViewController::loadView() {
    ZRViewController::loadView();
}
void BaseUserCenterViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
}
void BaseUserCenterViewController::releaseUI() {
    mUserCenterView.reset();
    mHeaderView.reset();
    mTipView.reset();
    ZRViewController::releaseUI();
}
void BaseUserCenterViewController::releaseOthers() {
    ZRViewController::releaseOthers();
}
void BaseUserCenterViewController::segmentedControlDidSelectIndex(ZRSegmentedControl&, unsigned) {}

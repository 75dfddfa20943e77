#include "social/usercenter/ZRUserCenterHeaderView.h"

#include "app/shell/ZRViewController.h"
#include "core/model/ZRUser.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRSegmentedControl.h"

ZRUserCenterHeaderView::ZRUserCenterHeaderView() = default;
ZRUserCenterHeaderView::~ZRUserCenterHeaderView() = default;

std::shared_ptr<ZRUserCenterHeaderView> ZRUserCenterHeaderView::me() {
    return std::static_pointer_cast<ZRUserCenterHeaderView>(std::const_pointer_cast<pf::Object>(self()));
}

ZRViewController* ZRUserCenterHeaderView::viewController() const {
    return mViewController.lock().get();
}

bool ZRUserCenterHeaderView::initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                                           const std::shared_ptr<ZRViewController>& viewController,
                                           const std::shared_ptr<ZRUser>& user) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mThemeHeight = themeHeight;
    mViewController = viewController;
    mUser = user;
    return true;
}

void ZRUserCenterHeaderView::reloadData() {}
void ZRUserCenterHeaderView::setUser(const std::shared_ptr<ZRUser>& user) {
    mUser = user;
}
void ZRUserCenterHeaderView::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {}
void ZRUserCenterHeaderView::scrollViewDidScroll(pf::UIScrollView&) {}
void ZRUserCenterHeaderView::onFollowingsTap() {}
void ZRUserCenterHeaderView::onFollowersTap() {}
void ZRUserCenterHeaderView::onLikesTap() {}
void ZRUserCenterHeaderView::onUserAvatarTap() {}

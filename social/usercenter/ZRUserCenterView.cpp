#include "social/usercenter/ZRUserCenterView.h"

#include "core/model/ZRUser.h"

std::vector<pf::Id> ZRUserCenterView::rowsOfThree(const std::vector<pf::Id>&) {
    return {};
}

ZRUserCenterView::ZRUserCenterView() = default;
ZRUserCenterView::~ZRUserCenterView() = default;

bool ZRUserCenterView::initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                                     const std::shared_ptr<ZRViewController>& viewController,
                                     const std::shared_ptr<ZRUser>& user) {
    if (!KMWaterfallView::initWithFrame(frame, viewController)) {
        return false;
    }
    mThemeHeight = themeHeight;
    mUser = user;
    return true;
}

void ZRUserCenterView::setSelectedStyleIndex(std::uint32_t index) {
    mSelectedStyleIndex = index;
}
void ZRUserCenterView::tableviewReloadData() {}
void ZRUserCenterView::configTableView(ZRTableView& tableView) {
    KMWaterfallView::configTableView(tableView);
}
void ZRUserCenterView::updateDataSource(const std::vector<pf::Id>& records) {
    KMWaterfallView::updateDataSource(records);
}
std::shared_ptr<pf::UITableViewCell> ZRUserCenterView::tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                                      const pf::NSIndexPath&) {
    return nullptr;
}
std::optional<pf::CGFloat> ZRUserCenterView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                              const pf::NSIndexPath&) {
    return std::nullopt;
}
void ZRUserCenterView::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {}
void ZRUserCenterView::didScrollList(pf::UIScrollView&) {}

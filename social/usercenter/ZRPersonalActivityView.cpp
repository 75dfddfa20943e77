#include "social/usercenter/ZRPersonalActivityView.h"

#include "widgets/controls/KMEmptyTipView.h"

bool ZRPersonalActivityView::initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    return KMWaterfallView::initWithFrame(frame, viewController);
}
void ZRPersonalActivityView::configTableView(ZRTableView& tableView) {
    KMWaterfallView::configTableView(tableView);
}
void ZRPersonalActivityView::updateDataSource(const std::vector<pf::Id>& records) {
    KMWaterfallView::updateDataSource(records);
}
std::shared_ptr<pf::UITableViewCell> ZRPersonalActivityView::tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                                            const pf::NSIndexPath&) {
    return nullptr;
}
std::optional<pf::CGFloat> ZRPersonalActivityView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                    const pf::NSIndexPath&) {
    return kRowHeight;
}

/*
 * Titles the host screen from the first record before the base list takes the records; without a
 * user or a host the title stays as it is.
 */
#include "feed/discovery/discover/ZRActivityDetailView.h"

#include <string>

#include "app/shell/ZRViewController.h"
#include "core/model/ZRUser.h"

void ZRActivityDetailView::updateDataSource(const std::vector<pf::Id>& records) {
    if (!records.empty()) {
        auto* host = viewController();
        if (auto user = std::dynamic_pointer_cast<ZRUser>(records.front()); user && host) {
            host->setTitle(user->nickName().value_or(std::string()));
        }
    }
    ZRActivityListView::updateDataSource(records);
}

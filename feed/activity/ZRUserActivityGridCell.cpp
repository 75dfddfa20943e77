/*
 * Sets up a table cell that holds a list of users and a list of videos for a host screen. The base
 * cell is initialised first, and the host is recorded only if that works. Both lists are replaced
 * whole by their setters, independently of each other, so nothing here checks that their lengths
 * agree.
 */
#include "feed/activity/ZRUserActivityGridCell.h"

#include "app/shell/ZRViewController.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "platform/ui/kit/UIImageView.h"
#include "widgets/controls/ZRLiteLabel.h"

ZRUserActivityGridCell::ZRUserActivityGridCell() = default;
ZRUserActivityGridCell::~ZRUserActivityGridCell() = default;

bool ZRUserActivityGridCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                                     const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    return true;
}

// Locks the weak host for the length of this call only, so the result is null after the screen has
// gone and must not be kept.
ZRViewController* ZRUserActivityGridCell::viewController() const { return mViewController.lock().get(); }
void ZRUserActivityGridCell::setUsers(const std::vector<std::shared_ptr<ZRUser>>& users) { mUsers = users; }
void ZRUserActivityGridCell::setMovies(const std::vector<std::shared_ptr<ZRMovie>>& movies) { mMovies = movies; }
void ZRUserActivityGridCell::onContentTap(pf::UIGestureRecognizer&) {}
void ZRUserActivityGridCell::onContentTapAtIndex(long) {}
void ZRUserActivityGridCell::onPlay(const pf::UIView&) {}
std::shared_ptr<ZRMovie> ZRUserActivityGridCell::movieAtIndex(std::size_t) const { return nullptr; }
void ZRUserActivityGridCell::fillTile(std::size_t, const std::shared_ptr<ZRMovie>&) {}

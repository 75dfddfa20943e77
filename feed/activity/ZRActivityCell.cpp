/*
 * Sets up a table cell tied to a host screen and keeps the user and the video it is given.
 * Initialisation runs the base table cell first and records the host only when that succeeds. The
 * host is reached through a weak pointer, so each use has to lock it and allow for a screen that
 * is already gone. The user and video setters store their argument and touch no view.
 */
#include "feed/activity/ZRActivityCell.h"

#include "app/shell/ZRViewController.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRLiteLabel.h"
#include "widgets/controls/ZRSnapshotView.h"

ZRActivityCell::ZRActivityCell() = default;
ZRActivityCell::~ZRActivityCell() = default;

bool ZRActivityCell::initWithReuseIdentifier(const std::string& reuseIdentifier,
                                             const std::shared_ptr<ZRViewController>& viewController) {
    // The base class goes first because a false result ends the set-up here, with the host left
    // unset. A caller must then drop the cell.
    if (!ZRTableViewCell::initWithStyleReuseIdentifier(pf::UITableViewCellStyleDefault, reuseIdentifier)) {
        return false;
    }
    mViewController = viewController;
    return true;
}

// Gives null once the host screen is destroyed. The raw pointer does not keep the screen alive, so
// use it at once and do not store it.
ZRViewController* ZRActivityCell::viewController() const { return mViewController.lock().get(); }
void ZRActivityCell::setUser(const std::shared_ptr<ZRUser>& user) { mUser = user; }
void ZRActivityCell::setMovie(const std::shared_ptr<ZRMovie>& movie) { mMovie = movie; }
// Takes no argument: a call can turn the flag on but not off.
void ZRActivityCell::setHidesFollowing() { mHidesFollowing = true; }
void ZRActivityCell::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {}
void ZRActivityCell::socialShareMenuDidSelectIndex(ZRSocialShareMenu&, unsigned) {}
void ZRActivityCell::socialShareMenuDidClickAccessoryButton(ZRSocialShareMenu&) {}
void ZRActivityCell::socialShareMenuDidDismiss(ZRSocialShareMenu&) {}
void ZRActivityCell::alertViewClickedButtonAtIndex(pf::UIAlertView&, long) {}
void ZRActivityCell::richTextLabelDidClickLink(RTRichTextLabel&, const std::string&) {}
void ZRActivityCell::animationDidStop(pf::CAAnimation*, bool) {}
void ZRActivityCell::onUserCenter() {}
void ZRActivityCell::onFollow() {}
void ZRActivityCell::onPlay() {}
void ZRActivityCell::onComment() {}
void ZRActivityCell::onSendPraise() {}
void ZRActivityCell::onOther() {}
void ZRActivityCell::onShowLikes() {}
void ZRActivityCell::onPraiserTap(pf::UIGestureRecognizer&) {}
void ZRActivityCell::onPraiserTapAtX(pf::CGFloat) {}
void ZRActivityCell::updatePraiseCount() {}
void ZRActivityCell::updateUserPart() {}
void ZRActivityCell::updateMoviePart() {}
bool ZRActivityCell::isOwnMovie() const { return false; }
void ZRActivityCell::observeReplies(bool) {}
void ZRActivityCell::stopObservingReplies() {}
void ZRActivityCell::onReply(const pf::Notification&, bool) {}

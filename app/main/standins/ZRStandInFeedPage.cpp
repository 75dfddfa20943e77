/*
 * Lists the users among the client's recommended activities in a table and plays a user's video
 * when the row is tapped. The page is the table's data source and delegate and also listens to the
 * record model: viewWillAppear() attaches it and asks for the first page when there are no
 * records, and each record update reloads the table. Rows are looked up in the model at every
 * call, so the page keeps no copy that could fall behind. releaseUI() ends the listening and drops
 * the table.
 */
#include "app/main/standins/ZRStandInFeedPage.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "media/cache/UIImageView+WebCache.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "FeedCell";
constexpr pf::CGFloat kAvatarSide = 40;
constexpr pf::CGFloat kMargin = 15;

// A subtitle row with the user's picture on its left, once the user has one; without one the texts keep the
// cell's own place.
class FeedCell : public pf::UITableViewCell {
public:
    // Shows the picture of the address (the placeholder until it has loaded), or none.
    void setAvatarURL(const std::optional<std::string>& url) {
        // A reused cell may still hold the former user's picture. Hiding the view also tells
        // layoutSubviews() to leave the texts unshifted; a cell that never had a picture creates
        // no view.
        if (!url || url->empty()) {
            if (mAvatar) {
                UIImageView_WebCache::setImageWithURLString(*mAvatar, std::string(), nullptr);
                mAvatar->setHidden(true);
            }
            setNeedsLayout();
            return;
        }
        // Made at the first need and kept for reuse. The origin is provisional, as
        // layoutSubviews() places the view.
        if (!mAvatar) {
            mAvatar = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(0, 0, kAvatarSide, kAvatarSide));
            // Filling scales the picture until it covers the square, so one that is not square
            // spills over; the clipping below cuts that off.
            mAvatar->setContentMode(pf::UIViewContentModeScaleAspectFill);
            mAvatar->setClipsToBounds(true);
            contentView()->addSubview(mAvatar);
        }
        mAvatar->setHidden(false);
        UIImageView_WebCache::setImageWithURLString(*mAvatar, *url, pf::UIImage::imageNamed("mine_icon_avatar.png"));
        setNeedsLayout();
    }

    void layoutSubviews() override {
        // Has to come first: the shift below is added to the label frames this leaves.
        pf::UITableViewCell::layoutSubviews();
        if (!mAvatar || mAvatar->isHidden()) {
            return;
        }
        const pf::CGFloat height = contentView()->bounds().size.height;
        // Centres the picture and rounds down to a whole point: a height of 75 gives 17.5, hence
        // 17.
        mAvatar->setFrame(pf::CGRectMake(kMargin, std::floor((height - kAvatarSide) / 2), kAvatarSide, kAvatarSide));
        for (pf::UIView* label : {static_cast<pf::UIView*>(textLabel()), static_cast<pf::UIView*>(detailTextLabel())}) {
            pf::CGRect frame = label->frame();
            // The shift is 40 + 15 = 55. The picture ends at 15 + 40 = 55, so a label at 15 moves
            // to 70 and keeps a margin of 15.
            const pf::CGFloat shift = kAvatarSide + kMargin;
            // The width shrinks by as much as the label moves, so its right edge stays put; a
            // label narrower than the shift ends at width 0, not below.
            label->setFrame(pf::CGRectMake(frame.origin.x + shift, frame.origin.y,
                                           std::max<pf::CGFloat>(0, frame.size.width - shift), frame.size.height));
        }
    }

private:
    std::shared_ptr<pf::UIImageView> mAvatar;
};

std::shared_ptr<ZRUser> userAt(const std::shared_ptr<KMRecordModel>& model, long row) {
    // The sign is tested before the cast, which would turn a negative row into a huge index. A
    // record that is no ZRUser also gives null.
    if (!model || row < 0 || static_cast<size_t>(row) >= model->records().size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ZRUser>(model->records()[static_cast<size_t>(row)]);
}

// The user's first video, else the user's own video address.
std::optional<std::string> videoOf(const ZRUser& user, std::optional<std::string>* title = nullptr) {
    // The title comes from the first video even when that has no address and the user's own is
    // returned. Without a first video, title is left as the caller set it.
    if (!user.aryVideos().empty() && user.aryVideos().front()) {
        const auto& movie = *user.aryVideos().front();
        if (title) {
            *title = movie.videoTitle();
        }
        if (movie.videoUrl() && !movie.videoUrl()->empty()) {
            return movie.videoUrl();
        }
    }
    return user.videoURL();
}

} // namespace

std::shared_ptr<KMRecordModel> ZRStandInFeedPage::model() const {
    // Null when the client has no such model or one of another type, so each caller checks.
    return std::dynamic_pointer_cast<KMRecordModel>(ZRClient::sharedClient()->recommendActivitiesModel());
}

void ZRStandInFeedPage::viewDidLoad() {
    ZRViewController::viewDidLoad();
    mTableView = pf::UITableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorColor(gColorSeparator);
    auto self = std::static_pointer_cast<ZRStandInFeedPage>(selfRef());
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    view()->addSubview(mTableView);
}

void ZRStandInFeedPage::layoutSubviews() {
    // There is no table before viewDidLoad() or after releaseUI().
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void ZRStandInFeedPage::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    auto records = model();
    if (!records) {
        return;
    }
    // The page may appear many times; the flag keeps it attached once. Attaching comes before the
    // load below, so the page is already listening when records arrive.
    if (!mAttached) {
        records->attachDelegate(
            std::static_pointer_cast<KMRecordModelDelegate>(std::static_pointer_cast<ZRStandInFeedPage>(selfRef())));
        mAttached = true;
    }
    if (records->records().empty()) {
        records->loadFirstPage();
    }
    // Shows records that were loaded before the page was listening, for which no update would
    // come.
    mTableView->reloadData();
}

void ZRStandInFeedPage::releaseUI() {
    if (auto records = model(); records && mAttached) {
        records->detachDelegate(
            std::static_pointer_cast<KMRecordModelDelegate>(std::static_pointer_cast<ZRStandInFeedPage>(selfRef())));
        // Lets the next viewWillAppear() attach again.
        mAttached = false;
    }
    mTableView.reset();
    ZRViewController::releaseUI();
}

long ZRStandInFeedPage::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    auto records = model();
    return records ? static_cast<long>(records->records().size()) : 0;
}

std::shared_ptr<pf::UITableViewCell>
ZRStandInFeedPage::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<FeedCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = pf::UITableViewCell::create<FeedCell>(pf::UITableViewCellStyleSubtitle, kCellIdentifier);
        // Set only on a new cell, since the look is the same for all rows and survives reuse.
        cell->setBackgroundColor(gColorBackground);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->textLabel()->setFont(gFont16);
        cell->detailTextLabel()->setTextColor(gColorTextGray);
        cell->detailTextLabel()->setFont(gFont13);
    }
    auto user = userAt(model(), indexPath.row);
    std::optional<std::string> title;
    if (user) {
        // Called for the title alone; the address is looked up again when the row is tapped.
        videoOf(*user, &title);
    }
    // Texts are set even when empty, or a reused cell would keep the former row's.
    cell->textLabel()->setText(user && user->nickName() ? *user->nickName() : std::string());
    cell->detailTextLabel()->setText(title.value_or(""));
    cell->setAvatarURL(user ? user->avatarURLForSize(static_cast<unsigned>(kAvatarSide)) : std::nullopt);
    return cell;
}

std::optional<pf::CGFloat> ZRStandInFeedPage::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                               const pf::NSIndexPath&) {
    return kRowHeight;
}

void ZRStandInFeedPage::tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // Comes before the look-up, so the highlight also fades on a row without a video.
    table.deselectRowAtIndexPath(indexPath, true);
    auto user = userAt(model(), indexPath.row);
    auto url = user ? videoOf(*user) : std::nullopt;
    if (!url) {
        return;
    }
    ZRFullScreenMovieView::playMovieWithURLString(*url, table.cellForRowAtIndexPath(indexPath), nullptr);
}

// The page shows nothing of the model's state, so only record updates matter to it.
void ZRStandInFeedPage::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>&) {}

void ZRStandInFeedPage::recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>&) {
    if (mTableView) {
        mTableView->reloadData();
    }
}

#include "app/main/standins/ZRStandInFeedPage.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"

namespace {

constexpr const char* kCellIdentifier = "FeedCell";

std::shared_ptr<ZRUser> userAt(const std::shared_ptr<KMRecordModel>& model, long row) {
    if (!model || row < 0 || static_cast<size_t>(row) >= model->records().size()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<ZRUser>(model->records()[static_cast<size_t>(row)]);
}

// The user's first video, else the user's own video address.
std::optional<std::string> videoOf(const ZRUser& user, std::optional<std::string>* title = nullptr) {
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
    if (!mAttached) {
        records->attachDelegate(
            std::static_pointer_cast<KMRecordModelDelegate>(std::static_pointer_cast<ZRStandInFeedPage>(selfRef())));
        mAttached = true;
    }
    if (records->records().empty()) {
        records->loadFirstPage();
    }
    mTableView->reloadData();
}

void ZRStandInFeedPage::releaseUI() {
    if (auto records = model(); records && mAttached) {
        records->detachDelegate(
            std::static_pointer_cast<KMRecordModelDelegate>(std::static_pointer_cast<ZRStandInFeedPage>(selfRef())));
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
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = pf::UITableViewCell::create(pf::UITableViewCellStyleSubtitle, kCellIdentifier);
        cell->setBackgroundColor(gColorBackground);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->textLabel()->setFont(gFont16);
        cell->detailTextLabel()->setTextColor(gColorTextGray);
        cell->detailTextLabel()->setFont(gFont13);
    }
    auto user = userAt(model(), indexPath.row);
    std::optional<std::string> title;
    if (user) {
        videoOf(*user, &title);
    }
    cell->textLabel()->setText(user && user->nickName() ? *user->nickName() : std::string());
    cell->detailTextLabel()->setText(title.value_or(""));
    return cell;
}

std::optional<pf::CGFloat> ZRStandInFeedPage::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                               const pf::NSIndexPath&) {
    return kRowHeight;
}

void ZRStandInFeedPage::tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    auto user = userAt(model(), indexPath.row);
    auto url = user ? videoOf(*user) : std::nullopt;
    if (!url) {
        return;
    }
    ZRFullScreenMovieView::playMovieWithURLString(*url, table.cellForRowAtIndexPath(indexPath), nullptr);
}

void ZRStandInFeedPage::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>&) {}

void ZRStandInFeedPage::recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>&) {
    if (mTableView) {
        mTableView->reloadData();
    }
}

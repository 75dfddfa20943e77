// The upload row: its three states, its actions and alerts, and the share of a finished upload.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/share/ZRVideoShare.h"
#include "feed/tests/FeedTestKit.h"
#include "feed/lists/transfer/VideoTransferCell.h"
#include "media/transfer/ZRShareLink.h"
#include "media/transfer/ZRVideoTransferItem.h"
#include "media/transfer/ZRVideoTransferManager.h"
#include "media/transfer/ZRVideoTransferManagerDelegate.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UITableView.h"

namespace {

using apptest::ShellScreenFixture;

// The fixture's InfoKey members put this address and the next into the app's info values, so the
// links the tests compare are built from them and not from the app's own settings.
constexpr const char* kSite = "https://www.example.com";
constexpr const char* kBucket = "http://127.0.0.1:9/pub/";
// The id in the scripted UploadVideo reply. A finished item must carry it, and the shared link
// must be built from it, so both checks fail if the reply is not read.
constexpr std::uint32_t kRecordedMovieId = 4321;

// The signed-in user's uploads as the following feed lists them: one row per queued item, reloaded when the queue
// changes.
class UploadRowsScreen : public ZRViewController,
                         public pf::UITableViewDataSource,
                         public pf::UITableViewDelegate,
                         public ZRVideoTransferManagerDelegate {
public:
    // Signs up as the delegate of the manager that exists at this moment, so the manager has to be
    // created before the screen opens; UploadRowTest does that in its constructor. Without a
    // manager the screen still loads and lists no rows.
    void viewDidLoad() override {
        ZRViewController::viewDidLoad();
        mTableView = pf::UITableView::create(bounds(), pf::UITableViewStylePlain);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        // The cast down to the concrete class comes first because the view controller base is
        // unrelated to the table and manager interfaces. Only from UploadRowsScreen can the
        // pointer be converted to each of them while sharing one ownership count.
        auto self = std::static_pointer_cast<UploadRowsScreen>(selfRef());
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        view()->addSubview(mTableView);
        if (auto manager = ZRVideoTransferManager::sharedManager()) {
            manager->setDelegate(std::static_pointer_cast<ZRVideoTransferManagerDelegate>(self));
        }
    }
    // Keeps the table as large as the screen. The table does not exist before viewDidLoad or after
    // releaseUI, and a layout pass can fall into either time, hence the check.
    void layoutSubviews() override {
        if (mTableView) {
            mTableView->setFrame(bounds());
        }
    }
    // Drops this screen's hold on the table before the base class releases the rest. From then on
    // reload does nothing and cellAt returns null until the view is loaded again.
    void releaseUI() override {
        mTableView.reset();
        ZRViewController::releaseUI();
    }

    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return long(items().size()); }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        // The cast gives null both when the table has no cell to reuse and when the reused cell is
        // of another type; a new cell is made in either case. Both calls use the same identifier,
        // so a cell made here can be found again later.
        auto cell = std::dynamic_pointer_cast<VideoTransferCell>(table.dequeueReusableCellWithIdentifier("Upload"));
        if (!cell) {
            cell = VideoTransferCell::create("Upload");
        }
        const auto& queue = items();
        const auto row = std::size_t(indexPath.row);
        // The queue is read again here and may be shorter than when the table asked for its row
        // count. A row past the end gets a null item instead of reading outside the vector, and a
        // reused cell then also lets go of its former upload.
        cell->setTransferItem(row < queue.size() ? queue[row] : nullptr);
        return cell;
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) override {
        return VideoTransferCell::kRowHeight;
    }

    // Adding and removing change the number of rows, so these two callbacks rebuild the table. Any
    // cell pointer a test took earlier should be fetched again after them.
    void transferManagerDidAddItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                   const std::shared_ptr<ZRVideoTransferItem>&) override {
        reload();
    }
    void transferManagerDidRemoveItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                      const std::shared_ptr<ZRVideoTransferItem>&) override {
        reload();
    }
    // Finishing and progress cause no reload on purpose of the tests: they keep one cell pointer
    // and expect that cell to follow its item by itself. A reload here would hide a cell that no
    // longer listens.
    void transferManagerDidFinishUploadItem(const std::shared_ptr<ZRVideoTransferManager>&,
                                            const std::shared_ptr<ZRVideoTransferItem>&) override {}
    void transferManagerDidUpdateItems(const std::shared_ptr<ZRVideoTransferManager>&) override {}

    pf::UITableView* tableView() const { return mTableView.get(); }
    // Returns null without a table, when the table has no cell for the row, and when the cell is
    // of another type. The pointer is borrowed from the table, which owns the cell, so it is good
    // only until the rows change.
    VideoTransferCell* cellAt(long row) const {
        return mTableView ? dynamic_cast<VideoTransferCell*>(
                                mTableView->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0)))
                          : nullptr;
    }
    const char* className() const override { return "UploadRowsScreen"; }

private:
    // Returns a reference, so the empty list for the case without a manager is static; a local one
    // would be gone before the caller could read it.
    static const std::vector<std::shared_ptr<ZRVideoTransferItem>>& items() {
        static const std::vector<std::shared_ptr<ZRVideoTransferItem>> none;
        auto manager = ZRVideoTransferManager::sharedManager();
        return manager ? manager->transferItems() : none;
    }
    void reload() {
        if (mTableView) {
            mTableView->reloadData();
        }
    }

    std::shared_ptr<pf::UITableView> mTableView;
};

// Sets up one signed-in user with an upload queue whose rows the tests drive by hand. The tests
// call the item's own upload callbacks in place of the network, while the fake store keeps the
// real uploads hanging. Only the last step, sending the video's record, goes over the wire to the
// scripted app server.
class UploadRowTest : public ::testing::Test {
protected:
    UploadRowTest() {
        // The store never answers: each row's state is the one the test gives its item, never a real upload's.
        storage.setDefaultHandler([](const pf::FakeHttpServer::Request&) {
            pf::FakeHttpServer::Response stall;
            stall.action = pf::FakeHttpServer::Action::Stall;
            return stall;
        });
        // By now the members are built, so the store's address is already in the info values and
        // the stalling handler is in place. Created earlier, the manager could start uploads
        // against another address. The directory lies in the fixture's temporary home, apart from
        // other data.
        ZRVideoTransferManager::createSharedManagerWithDirectory(fx.home.tmp() + "/transfers",
                                                                 ShellScreenFixture::kSignedInUserId);
        // The number is spliced into the JSON text, giving
        // {"response_header":{"status":0,"errorInfo":""},"response":{"videoId":4321}}. Status 0
        // makes the server accept the record, which finish() depends on.
        fx.appServer.setReply(ZRCommand::UploadVideo,
                              R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoId":)" +
                                  std::to_string(kRecordedMovieId) + "}}");
    }
    ~UploadRowTest() override {
        // The order matters: first the test lets go of the rows screen, then another screen takes
        // its place in the shell, and only then is the manager removed. The screen is the
        // manager's delegate and reads its queue, so it should be out of the way before cleanup.
        screen.reset();
        fx.show(apptest::StandInScreen::make("KMHomeViewController"));
        ZRVideoTransferManager::cleanup();
    }

    // A queued upload of a small movie, titled, with its cover picture.
    std::shared_ptr<ZRVideoTransferItem> queue(const std::string& title, bool withSnapshot = true) {
        // The counter goes up before use, so the uploads of one test get the numbers 1, 2, 3 and
        // stay distinct from one another.
        return feedtest::queueSampleUpload(fx, ++movies, title, withSnapshot);
    }
    // Reports the same fraction for the movie and for its picture. However the item weighs the two
    // files, the total is then that fraction: 0.456 for both gives 0.456 for the row.
    static void reportProgress(ZRVideoTransferItem& item, float progress) {
        item.uploadProgressUpdatedPercent(item.fileName(), progress);
        item.uploadProgressUpdatedPercent(item.snapshotName(), progress);
    }
    // The failure of the movie file alone is enough to put the whole item into its failed state.
    // The error is null, so the row's text cannot come from it.
    static void fail(ZRVideoTransferItem& item) { item.uploadFailedError(item.fileName(), nullptr); }
    // Both files up: the manager sends the record, which the app server accepts.
    void finish(ZRVideoTransferItem& item) {
        // Both names are reported, also for an upload queued without a picture. The item counts as
        // finished only after the app server's reply, so the wait is needed before a test looks at
        // the row.
        item.uploadSucceededHash(item.fileName(), "{}");
        item.uploadSucceededHash(item.snapshotName(), "{}");
        EXPECT_TRUE(fx.waitForServers([&] { return item.isFinished(); }));
    }
    // Works on whatever is queued at that time. Most tests open first and change the item
    // afterwards to watch the row follow; TheThreeRows changes the items first to see a row built
    // directly in each state.
    void open() {
        screen = pf::UIViewController::create<UploadRowsScreen>();
        screen->setTitle("Uploads");
        fx.show(screen);
        fx.settle();
    }
    long rows() const { return screen->tableView()->numberOfRowsInSection(0); }
    // What the row shows: "bar <label>", "failed" or "finished", with the accessory's state.
    static std::string stateOf(VideoTransferCell& cell) {
        // The bar counts as shown only with both the track and its percentage visible. A
        // half-hidden bar therefore gives no "bar" part, and the comparison in the test fails.
        const bool bar = !cell.progressView()->isHidden() && !cell.progressLabel()->isHidden();
        std::string shown;
        if (bar) {
            shown = "bar " + cell.progressLabel()->text();
        }
        // The parts are joined and not chosen between, so a row that shows two states at once
        // gives itself away: a bar left over beside the failure reads "bar 45% + failed: ..." and
        // matches no expected value.
        if (cell.accessoryView().get() == cell.failedActionView()) {
            shown += (shown.empty() ? "" : " + ") + std::string("failed: ") + cell.textLabel()->text();
        } else if (cell.accessoryView().get() == cell.finishActionView()) {
            // The text label is appended without a separator. The result equals plain "finished"
            // only if the label is empty, so a failure text left in a finished row is caught as
            // well.
            shown += (shown.empty() ? "" : " + ") + std::string("finished") + cell.textLabel()->text();
        } else if (cell.accessoryView()) {
            shown += " + another accessory";
        }
        return shown;
    }

    // Members are built from top to bottom and destroyed in reverse. The fixture comes first
    // because the rest and the destructor body use it, and the store must precede uploadURL, which
    // asks it for its address.
    ShellScreenFixture fx;
    pf::FakeHttpServer storage;
    pf::InfoKey uploadURL{"ZRCloudUploadURL", storage.url("/")};
    pf::InfoKey bucket{ZRChatServices::kPublicBucketBaseKey, kBucket};
    pf::InfoKey site{ZRShareLink::kWebSiteBaseKey, kSite};
    // Takes the place of the share module: it records each share and gives the answer a test has
    // scripted.
    feedtest::ShareRegistration share;
    std::shared_ptr<UploadRowsScreen> screen;
    int movies = 0;
};

// Walks one row through uploading, failed, uploading again and finished. The same cell pointer is
// used throughout, so each change of state has to reach the cell from its item without a table
// reload.
TEST_F(UploadRowTest, TheRowFollowsItsItemThroughTheThreeStates) {
    auto item = queue("Sea at dawn");
    open();
    ASSERT_EQ(rows(), 1);
    auto* cell = screen->cellAt(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->transferItem(), item);
    EXPECT_EQ(stateOf(*cell), "bar 0%");
    EXPECT_EQ(cell->imageView()->image(), item->snapshot());

    reportProgress(*item, 0.456f);
    fx.settle();
    // The percentage is cut and not rounded: 0.456 gives 45.6 and reads 45%. The bar below it
    // keeps the exact share, about 98.5 of its 216 points, so label and bar are checked by
    // different rules.
    EXPECT_EQ(stateOf(*cell), "bar 45%");
    const pf::CGFloat barWidth = cell->progressView()->bounds().size.width;
    EXPECT_EQ(barWidth, 320 - 104);
    EXPECT_NEAR(cell->progressView()->internalProgressView()->frame().size.width / barWidth, 0.456, 0.001);

    fail(*item);
    fx.settle();
    EXPECT_EQ(stateOf(*cell), "failed: " + pf::localizedString("TRANSFERING_FAILED"));

    // Retry resumes the upload; the bar is back with the item's next report.
    fx.driver.tap(*cell->retryButton());
    EXPECT_EQ(item->state(), ZRVideoTransferItem::kStateUploading);
    reportProgress(*item, 0.3f);
    // No settling before this check: a progress report changes the cell within the call itself.
    EXPECT_EQ(stateOf(*cell), "bar 30%");

    finish(*item);
    fx.settle();
    EXPECT_EQ(stateOf(*cell), "finished");
    EXPECT_EQ(item->movieId(), kRecordedMovieId);
    EXPECT_EQ(cell->imageView()->image(), item->snapshot());
}

// The numbers follow from a 320-point row. The picture spans 5 to 49 and the bar starts 5 points
// after it, at 54. The bar's 216 points end at 270, and the label ends at 310. The triangle's
// centre, 27, is the picture's own (5 + 22), and the separator's half point ends exactly at the
// row height of 54.
TEST_F(UploadRowTest, LayoutOnA320PointRow) {
    auto item = queue("Sea at dawn");
    open();
    auto* cell = screen->cellAt(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->frame().size.height, 54);
    EXPECT_EQ(cell->imageView()->frame(), pf::CGRectMake(5, 5, 44, 44));
    EXPECT_EQ(cell->triangleView()->center(), pf::CGPointMake(27, 27));
    EXPECT_EQ(cell->progressView()->frame(), pf::CGRectMake(54, 22, 320 - 104, 10));
    EXPECT_EQ(cell->progressLabel()->frame(), pf::CGRectMake(320 - 55, 19, 45, 16));
    EXPECT_EQ(cell->separatorLine()->frame(), pf::CGRectMake(0, 53.5, 320, 0.5));
    EXPECT_EQ(cell->textLabel()->frame().origin.x, 54);
    EXPECT_EQ(cell->failedActionView()->frame().size, pf::CGSizeMake(80, 40));
    EXPECT_EQ(cell->finishActionView()->frame().size, pf::CGSizeMake(200, 40));
}

// Asks three times about the same upload: the Cancel button and the Escape key must both leave the
// queue as it was, and OK must empty it. Checking the manager and the table each time shows that
// the rows agree with the queue.
TEST_F(UploadRowTest, CancelAsksFirstAndOnlyOkCancelsTheUpload) {
    auto item = queue("Sea at dawn");
    open();
    fail(*item);
    fx.settle();
    auto* cell = screen->cellAt(0);
    ASSERT_NE(cell, nullptr);

    fx.driver.tap(*cell->cancelButton());
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert.alert->title(), pf::localizedString("DELETE_UPLOADING_MOVIE_PROMPT"));
    EXPECT_EQ(alert.alert->buttonTitleAtIndex(0), pf::localizedString("CANCEL"));
    EXPECT_EQ(alert.alert->buttonTitleAtIndex(1), pf::localizedString("OK"));
    alert.tap(pf::localizedString("CANCEL"));
    fx.settle();
    EXPECT_EQ(ZRVideoTransferManager::sharedManager()->transferItems().size(), 1u);
    EXPECT_EQ(rows(), 1);
    // Escape takes Cancel: the upload stays.
    fx.driver.tap(*screen->cellAt(0)->cancelButton());
    // Lets the prompt come up before the key is pressed, so that Escape reaches the prompt and not
    // the screen below it.
    fx.driver.drain();
    EXPECT_TRUE(fx.driver.pressEscape());
    fx.settle();
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_EQ(ZRVideoTransferManager::sharedManager()->transferItems().size(), 1u);

    fx.driver.tap(*screen->cellAt(0)->cancelButton());
    alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    alert.tap(pf::localizedString("OK"));
    fx.settle();
    EXPECT_TRUE(ZRVideoTransferManager::sharedManager()->transferItems().empty());
    EXPECT_EQ(rows(), 0);
}

// The prompt must hold on to the upload it was opened for. If OK looked up the cell's item when
// tapped, it would cancel "Second", the one the cell has been given in between, and "First" would
// be left.
TEST_F(UploadRowTest, OkCancelsTheUploadAskedAboutEvenWhenTheRowShowsAnotherByThen) {
    auto first = queue("First");
    auto second = queue("Second");
    open();
    fail(*first);
    fx.settle();
    auto* cell = screen->cellAt(0);
    ASSERT_NE(cell, nullptr);
    fx.driver.tap(*cell->cancelButton());
    auto alert = fx.driver.alert();
    ASSERT_TRUE(alert);
    // The row is given the other upload while the prompt shows.
    cell->setTransferItem(second);
    alert.tap(pf::localizedString("OK"));
    fx.settle();
    const auto& left = ZRVideoTransferManager::sharedManager()->transferItems();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], second);
}

// Closing takes a finished upload out of the queue without a question, and the row goes with it.
// The empty share list shows that the touch landed on the close button and not on the share bar
// beside it.
TEST_F(UploadRowTest, CloseRemovesTheFinishedRow) {
    auto item = queue("Sea at dawn");
    open();
    finish(*item);
    fx.settle();
    auto* cell = screen->cellAt(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(stateOf(*cell), "finished");
    fx.driver.tap(*cell->closeButton());
    fx.settle();
    EXPECT_TRUE(ZRVideoTransferManager::sharedManager()->transferItems().empty());
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(share->shares.empty());
}

TEST_F(UploadRowTest, TheFinishedUploadIsSharedToTheTimelineAndAResultClosesTheRow) {
    auto item = queue("Sea at dawn");
    open();
    finish(*item);
    fx.settle();
    // The landed item keeps the address of the frame picture itself: it is shared as it stands.
    ASSERT_TRUE(item->snapshotUrl().has_value());
    // Compares the last eight characters, the length of "/img.jpg". The check on the optional
    // comes first because the address is read through it.
    ASSERT_EQ(item->snapshotUrl()->substr(item->snapshotUrl()->size() - 8), "/img.jpg");

    struct Case {
        const char* name;
        std::function<void()> script;
        bool closes;
        const char* alertKey; // the failure's alert; null: none
    };
    // The order of the cases matters. Cancel and failure leave the row in place for the next
    // round, while a result closes it, so that case must come last; otherwise the row count
    // checked at the start of a round would be 0.
    const std::vector<Case> cases = {
        {"cancelled", [&] { share->answerWithCancel(); }, false, nullptr},
        {"failed", [&] { share->answerWithFailure(-1, "share failed"); }, false, "SHARE_NO_NETWORK"},
        {"shared", [&] { share->answerWithResult(); }, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is scripted before the tap, because the share module replies as part of the
        // share. The record is cleared here too, so each round expects exactly one entry.
        c.script();
        share->shares.clear();
        ASSERT_EQ(rows(), 1);
        fx.driver.tap(*screen->cellAt(0)->shareButton());
        fx.settle();
        ASSERT_EQ(share->shares.size(), 1u);
        const auto& shared = share->shares[0];
        EXPECT_EQ(shared.platform, "weixin_timeline");
        EXPECT_EQ(shared.supportedInterfaceOrientations, 2);
        EXPECT_FALSE(shared.isStatusBarHidden);
        EXPECT_EQ(shared.content.title,
                  pf::stringWithFormat(pf::localizedString("SHARE_MY_VIDEO_TO_WEIXIN").c_str(), "Sea at dawn"));
        EXPECT_EQ(shared.content.description, std::nullopt);
        EXPECT_EQ(shared.content.url, ZRShareLink::linkForMovieId(kRecordedMovieId));
        EXPECT_EQ(shared.content.imageUrl, item->snapshotUrl());
        ASSERT_NE(shared.content.thumbnail, nullptr);
        EXPECT_EQ(shared.content.thumbnail->size(), pf::CGSizeMake(80, 80));
        EXPECT_EQ(rows(), c.closes ? 0 : 1);
        if (c.alertKey) {
            auto alert = fx.driver.alert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert.alert->title(), pf::localizedString(c.alertKey));
            alert.tap(pf::localizedString("OK"));
            fx.settle();
        }
        // Checked in every round: after the failure's alert has been answered no second one may
        // follow, and cancel and success must not have raised any.
        EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
    }
}

// The bar of a published upload shows two icons, the timeline's and a share mark, both on the one timeline share:
// a touch on either shares as the share sheet's timeline target does and gets the sheet's answers, in an alert; the
// row stays until the platform has the video.
TEST_F(UploadRowTest, EachIconOfTheShareBarAnswersAsTheShareSheetDoes) {
    auto item = queue("Sea at dawn");
    open();
    finish(*item);
    fx.settle();
    struct Icon {
        const char* name;
        pf::CGPoint centre; // in the bar
    };
    // Both points lie inside the one share button, at half the bar's height of 40. They are
    // converted to window coordinates before the tap, as the driver touches the window and finds
    // the view itself.
    const Icon icons[] = {{"timeline icon", pf::CGPointMake(52, 20)}, {"share mark", pf::CGPointMake(88, 20)}};
    // Three answers for each of two icons make six rounds on the same row. Each answer is a
    // failure, so the row survives to the next round.
    const std::pair<int, const char*> answers[] = {
        {1003, "SHARE_WEIXIN_NOT_INSTALLED"}, {1004, "SHARE_WEIXIN_TOO_OLD"}, {102, "SHARE_SIGN_IN_FIRST"}};
    for (const auto& icon : icons) {
        for (const auto& [code, key] : answers) {
            SCOPED_TRACE(std::string(icon.name) + " " + key);
            share->shares.clear();
            share->answerWithFailure(code, "share failed");
            auto* bar = screen->cellAt(0)->shareButton();
            // The tap returns the view that was hit. It must be the bar itself, which shows that
            // an icon drawn on it does not swallow the touch.
            EXPECT_EQ(fx.driver.tap(bar->convertPointToView(icon.centre, nullptr)), bar);
            fx.settle();
            ASSERT_EQ(share->shares.size(), 1u);
            EXPECT_EQ(share->shares[0].platform, "weixin_timeline");
            auto alert = fx.driver.alert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert.alert->title(), pf::localizedString(key));
            // The title is compared with the localized key and also with the function that maps
            // codes to texts, so the row and that function cannot drift apart unnoticed.
            EXPECT_EQ(alert.alert->title(), ZRVideoShare::failureMessage(code));
            alert.tap(pf::localizedString("OK"));
            fx.settle();
            EXPECT_EQ(rows(), 1);
        }
    }
}

// Without a picture the share must still go through: the thumbnail is null and the picture address
// is passed on as the item has it. No answer is scripted, and the row closes, so the recorder's
// default answer is a result.
TEST_F(UploadRowTest, AnUploadWithoutSnapshotIsSharedWithoutThumbnail) {
    auto item = queue("", false);
    open();
    finish(*item);
    fx.settle();
    auto* cell = screen->cellAt(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(stateOf(*cell), "finished");
    EXPECT_EQ(cell->imageView()->image(), nullptr);
    fx.driver.tap(*cell->shareButton());
    fx.settle();
    ASSERT_EQ(share->shares.size(), 1u);
    EXPECT_EQ(share->shares[0].content.thumbnail, nullptr);
    EXPECT_EQ(share->shares[0].content.imageUrl, item->snapshotUrl());
    EXPECT_EQ(rows(), 0);
}

// Here the cell is built outside a table and is given no item. It has to show zero progress, and
// its four actions must return quietly, since a table can hand out a row whose upload has just
// left the queue.
TEST_F(UploadRowTest, ARowWithoutItemShowsAnEmptyBar) {
    auto cell = VideoTransferCell::create("Upload");
    ASSERT_NE(cell, nullptr);
    cell->updateUI();
    EXPECT_EQ(stateOf(*cell), "bar 0%");
    // Nothing to act on.
    cell->onCancel();
    cell->onRetry();
    cell->onClose();
    cell->onShare();
    EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
    EXPECT_TRUE(share->shares.empty());
}

// The states are set before the screen opens, so the rows are drawn from the items' present state
// and not from a change they saw. The text record catches changes in content and frames, the
// picture drawn at scale 2 those in looks.
TEST_F(UploadRowTest, TheThreeRows) {
    auto uploading = queue("Sea at dawn");
    auto failed = queue("Night market");
    auto finished = queue("First snow");
    reportProgress(*uploading, 0.456f);
    fail(*failed);
    finish(*finished);
    open();
    ASSERT_EQ(rows(), 3);
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "upload_rows", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "upload_rows@2", pf::Renderer::render(2));
    fx.driver.screenshot("upload_rows", 2);
}

} // namespace

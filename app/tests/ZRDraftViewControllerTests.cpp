#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRDraftCell.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRDraft.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRTableView.h"

using apptest::ShellScreenFixture;
using apptest::StandInRoadScreens;
using apptest::StandInScreen;

namespace {

// Wraps a plain string as a platform object, the form that dictionaries and property lists hold.
std::shared_ptr<pf::String> text(const std::string& s) {
    return pf::String::create(s);
}

class ZRDraftViewControllerTest : public ::testing::Test {
protected:
    ZRDraftViewControllerTest() {
        ZRRecordingScreenFactory::setShared(roadScreens);
        directory = ZRCoreServices::currentUser()->draftDirectory();
        EXPECT_TRUE(pf::FileUtil::createDirectories(directory));
        listPath = pf::FileUtil::join(directory, ZRDraft::kDraftFileName);
        fx.show(StandInScreen::make("KMMineViewController"));
    }
    ~ZRDraftViewControllerTest() override { ZRRecordingScreenFactory::setShared(nullptr); }

    // Both files of a draft share one base name, which nameOf() gets back: "a" becomes directory +
    // "/a.mp4", and that path becomes "a" again.
    std::string movie(const std::string& name) const { return directory + "/" + name + ".mp4"; }
    std::string picture(const std::string& name) const { return directory + "/" + name + ".png"; }

    // A draft's movie and 100 x 100 picture in the draft directory, made `minutes` ago; answers its stored form.
    std::shared_ptr<pf::Dictionary> makeDraft(const std::string& name, double minutes, pf::UIColor colour) {
        // A few bytes of text are enough for a movie here; the tests look at its path and whether
        // it exists, not at its content.
        EXPECT_TRUE(pf::FileUtil::writeFileAtomically(movie(name), "movie " + name));
        // Opaque and at scale 1, so the picture's 100 points are also 100 pixels.
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(100, 100), true, 1);
        pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), colour);
        pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 100, 100));
        pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), pf::UIColor::colorWithWhite(1, 1));
        // A centred white square: 30 + 40 + 30 = 100 on each axis. It makes the edges of a cropped
        // or shifted picture show in the goldens.
        pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(30, 30, 40, 40));
        auto png = pf::UIImagePNGRepresentation(pf::UIGraphicsEndImageContextTakingImage());
        // The length is passed along because PNG data holds zero bytes that would end a C string
        // early. A null result fails the expectation before it is dereferenced.
        EXPECT_TRUE(png && pf::FileUtil::writeFileAtomically(
                               picture(name), std::string(reinterpret_cast<const char*>(png->bytes()), png->length())));
        // The keys are the ones the screen reads. The date counts back from the driver's clock in
        // seconds: 5 minutes gives now - 300, which the row shows as "5 min ago".
        return pf::Dictionary::create(
            {{"videoURL", text(movie(name))},
             {"snapshotURL", text(picture(name))},
             {"creationDate", pf::Date::dateWithTimeIntervalSinceReferenceDate(fx.driver.now() - minutes * 60)}});
    }
    std::vector<std::shared_ptr<pf::Dictionary>> makeThreeDrafts() {
        // Listed from newest to oldest, so rows 0, 1 and 2 are a, b and c.
        return {makeDraft("a", 5, pf::UIColor::colorWithRed(0.9f, 0.3f, 0.2f, 1)),
                makeDraft("b", 17, pf::UIColor::colorWithRed(0.2f, 0.6f, 0.9f, 1)),
                makeDraft("c", 42, pf::UIColor::colorWithRed(0.3f, 0.8f, 0.4f, 1))};
    }
    void writeList(const std::vector<std::shared_ptr<pf::Dictionary>>& drafts) {
        std::vector<pf::Id> entries(drafts.begin(), drafts.end());
        // Replaces the whole list. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Array::create(std::move(entries)), listPath));
    }
    // The movie names of the stored list, in order.
    std::vector<std::string> storedMovies() const {
        std::vector<std::string> names;
        // Reads the file afresh, so the result is what was stored and not what the screen
        // remembers. A missing or unreadable list is a failure, while an empty one gives no names.
        auto list = pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(listPath));
        EXPECT_TRUE(list) << "no list in " << listPath;
        for (size_t i = 0; list && i < list->count(); ++i) {
            // For lists holding dictionaries only: the cast's result is used unchecked, so the
            // damaged-list test compares raw file contents instead.
            names.push_back(nameOf(pf::as<pf::Dictionary>(list->objectAtIndex(i))->textForKey("videoURL")));
        }
        return names;
    }
    // The movie names of the screen's list, in order, after checking that the rows show them.
    std::vector<std::string> listed(ZRDraftViewController& screen) const {
        std::vector<std::string> names;
        // Fetched anew on each call, because the screen drops its table on a memory warning and
        // builds another later.
        auto& table = *screen.tableView();
        EXPECT_EQ(table.numberOfRowsInSection(0), long(screen.drafts().size()));
        for (size_t i = 0; i < screen.drafts().size(); ++i) {
            const auto& draft = *screen.drafts()[i];
            names.push_back(nameOf(draft.videoPath().value_or("")));
            auto* cell = table.cellForRowAtIndexPath({0, long(i)});
            // ASSERT cannot be used in a function that returns a value, so a missing cell is noted
            // and its checks are skipped.
            EXPECT_TRUE(cell) << i;
            if (cell) {
                EXPECT_EQ(cell->textLabel()->text(), draft.displayDate()) << i;
                EXPECT_TRUE(cell->imageView()->image()) << i;
            }
        }
        return names;
    }
    static std::string nameOf(const std::string& path) {
        auto slash = path.rfind('/');
        // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is kept.
        // An empty path gives an empty name.
        auto name = path.substr(slash + 1);
        return name.substr(0, name.rfind('.'));
    }
    bool filesOf(const std::string& name) const {
        return pf::FileUtil::exists(movie(name)) && pf::FileUtil::exists(picture(name));
    }
    // Not the opposite of filesOf(): when just one of the two files is left, both answer false.
    bool noFilesOf(const std::string& name) const {
        return !pf::FileUtil::exists(movie(name)) && !pf::FileUtil::exists(picture(name));
    }

    // The drafts screen pushed over the mine screen.
    std::shared_ptr<ZRDraftViewController> open() {
        auto screen = ZRDraftViewController::create();
        fx.navigation->pushViewController(screen, false);
        fx.settle();
        return screen;
    }
    // Goes through the gesture and the confirmation button as a user would, so the row's deletion,
    // the list's write and the file removal all come from the screen itself.
    void swipeDelete(ZRDraftViewController& screen, long row) {
        auto* cell = screen.tableView()->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        fx.driver.drag(*cell).to(-30, 0).to(-80, 0).release();
        fx.settle(1);
        ASSERT_TRUE(cell->deleteConfirmationButton());
        fx.driver.tap(*cell->deleteConfirmationButton());
        fx.settle(1);
    }
    // Taps the row; answers the road it presented.
    ZRVideoPickerController* resume(ZRDraftViewController& screen, long row) {
        auto* cell = screen.tableView()->cellForRowAtIndexPath({0, row});
        // A missing cell yields null, as does a presented screen of another type or none at all;
        // callers assert on the result. The pointer does not own the road, so it must not be used
        // once the road may be gone.
        EXPECT_TRUE(cell);
        if (!cell) return nullptr;
        fx.driver.tap(*cell);
        fx.settle();
        return dynamic_cast<ZRVideoPickerController*>(fx.navigation->presentedViewController());
    }
    // What the publish step does when it publishes: it dismisses the road and announces the video.
    void publishFrom(ZRVideoPickerController& road) {
        // The publication is posted before the animated dismissal has settled, so the screen has
        // to connect it with the road that is just leaving.
        road.dismissViewControllerAnimated(true);
        postPublication();
        fx.settle();
    }
    void postPublication() {
        // The notification carries a name and nothing about a draft, so the screen itself must
        // know which draft was resumed.
        pf::NotificationCenter::defaultCenter().postNotification(ZRDraftViewController::kPublishNotification);
    }

    // Declared first, so the shell is built before the other members and destroyed after them.
    ShellScreenFixture fx;
    // Records in `movies` the paths that resumed roads were opened with.
    std::shared_ptr<StandInRoadScreens> roadScreens = std::make_shared<StandInRoadScreens>();
    std::string directory;
    std::string listPath;
};

TEST_F(ZRDraftViewControllerTest, AMissingMovieHidesItsDraftAndASwipeDeletesAndWritesTheRest) {
    auto drafts = makeThreeDrafts();
    writeList(drafts);
    // Only the movie goes; its picture and its list entry stay, which separates hiding a draft
    // from deleting it.
    ASSERT_EQ(::unlink(movie("b").c_str()), 0);

    auto screen = open();
    EXPECT_EQ(screen->title(), "Drafts");
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItem());
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"a", "c"}));
    // The table runs from 64 to 568 (64 + 504).
    EXPECT_EQ(screen->tableView()->frame(), pf::CGRectMake(0, 64, 320, 504));
    EXPECT_EQ(screen->tableView()->rowHeight(), 64);
    EXPECT_EQ(screen->tableView()->separatorStyle(), pf::UITableViewCellSeparatorStyleSingleLine);
    EXPECT_FALSE(screen->tableView()->tableHeaderView());
    auto* cell = dynamic_cast<ZRDraftCell*>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // The 48-point picture has 8 points above and below it in the 64-point row. The text ends at
    // 312, 8 short of the 320 width, and its bottom at 56 is level with the picture's.
    EXPECT_EQ(cell->imageView()->frame(), pf::CGRectMake(8, 8, 48, 48));
    EXPECT_EQ(cell->textLabel()->frame(), pf::CGRectMake(64, 36, 248, 20));
    EXPECT_EQ(cell->textLabel()->text(), "5 min ago");
    EXPECT_EQ(cell->accessoryType(), pf::UITableViewCellAccessoryDisclosureIndicator);
    // Reading leaves the file as it was.
    EXPECT_EQ(storedMovies(), (std::vector<std::string>{"a", "b", "c"}));

    swipeDelete(*screen, 0);
    EXPECT_EQ(listed(*screen), std::vector<std::string>{"c"});
    // The write stores the drafts shown, not the old file less one entry: from a, b, c with b
    // hidden, deleting a leaves only c.
    EXPECT_EQ(storedMovies(), std::vector<std::string>{"c"});
    EXPECT_TRUE(noFilesOf("a"));
    EXPECT_TRUE(pf::FileUtil::exists(picture("b"))); // nobody's business here
    EXPECT_TRUE(filesOf("c"));

    // The last one leaves an empty file and the tip.
    swipeDelete(*screen, 0);
    EXPECT_TRUE(screen->drafts().empty());
    // storedMovies() fails on a missing file, so this also shows that deleting the last draft
    // writes an empty list and keeps the file.
    EXPECT_EQ(storedMovies(), std::vector<std::string>{});
    EXPECT_EQ(screen->tableView()->tableHeaderView(), screen->tipView());
    EXPECT_EQ(screen->tableView()->separatorStyle(), pf::UITableViewCellSeparatorStyleNone);
}

TEST_F(ZRDraftViewControllerTest, WithoutDraftsTheTipShowsWithoutSeparators) {
    auto screen = open();
    EXPECT_TRUE(screen->drafts().empty());
    EXPECT_FALSE(pf::FileUtil::exists(listPath)); // nothing written for nothing
    ASSERT_TRUE(screen->tipView());
    EXPECT_EQ(screen->tableView()->tableHeaderView(), screen->tipView());
    EXPECT_EQ(screen->tableView()->separatorStyle(), pf::UITableViewCellSeparatorStyleNone);
    // Looked up by the same key that the text comes from, so the check does not depend on the
    // wording.
    EXPECT_TRUE(fx.driver.findText(pf::localizedString("MY_ACTIVITY_EMPTY_TIP")));
    fx.expectGoldens("DraftsEmpty");
}

TEST_F(ZRDraftViewControllerTest, Goldens) {
    // The ages are relative to the driver's clock, so the date texts in the goldens do not depend
    // on the day of the run.
    writeList(makeThreeDrafts());
    auto screen = open();
    ASSERT_EQ(screen->drafts().size(), 3u);
    fx.expectGoldens("DraftsFull");
}

TEST_F(ZRDraftViewControllerTest, PublishingAResumedDraftRemovesExactlyThatDraftAndItsFiles) {
    writeList(makeThreeDrafts());
    auto screen = open();
    auto* road = resume(*screen, 1);
    ASSERT_TRUE(road);
    EXPECT_EQ(roadScreens->movies, std::vector<std::string>{movie("b")});
    EXPECT_EQ(road->finishText(), "Next");
    // The road holds its delegate weakly, hence lock(); the cast brings both sides to the same
    // pointer type.
    EXPECT_EQ(road->videoPickerDelegate().lock(), std::static_pointer_cast<ZRVideoPickerControllerDelegate>(screen));

    // The road's result goes on to the publish step inside the road.
    road->finishWithInfo(
        pf::Dictionary::create({{"url", text("/camera/tmp/mixed.mp4")}, {"frame", pf::Number::numberWithInt(2)}}));
    fx.settle();
    // Two screens mean that the result pushed the publish step onto the road, rather than ending
    // it as a cancel would.
    ASSERT_EQ(road->viewControllers().size(), 2u);
    EXPECT_STREQ(road->topViewController()->className(), "ZRActivityInputViewController");

    // Memory is short while the road covers the list: the list's views go, the drafts stay.
    pf::UIApplication::sharedApplication().receiveMemoryWarning();
    // The table is gone while covered, so the publication below has to be handled from the drafts
    // alone, without rows to update.
    EXPECT_FALSE(screen->tableView());
    publishFrom(*road);
    ASSERT_TRUE(screen->tableView());
    EXPECT_FALSE(fx.navigation->presentedViewController());
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(storedMovies(), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(noFilesOf("b"));
    EXPECT_TRUE(filesOf("a"));
    EXPECT_TRUE(filesOf("c"));

    // The draft counted once: a later publication elsewhere removes nothing more.
    postPublication();
    // Row 1 is now c. A screen that still remembered the resumed row or draft would remove
    // something here.
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(storedMovies(), (std::vector<std::string>{"a", "c"}));
}

// A publication may remove a draft only through the road that resumed it. These cases have no such
// road, or one that has already ended.
TEST_F(ZRDraftViewControllerTest, APublicationFromElsewhereChangesNothing) {
    struct Case {
        const char* name;
        const char* ending; // how the resumed road ended: "" (none resumed), "back", "cancel"
        bool deleteAbove;   // then the row above the resumed one is deleted
    };
    const Case cases[] = {
        {"nothing resumed", "", false},
        {"a road ended by its back button", "back", false},
        {"a road ended by its back button, then a row above deleted", "back", true},
        {"a cancelled road, then a row above deleted", "cancel", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh files and a fresh list, since an earlier case may have
        // deleted a.
        writeList(makeThreeDrafts());
        auto screen = open();
        std::vector<std::string> expected{"a", "b", "c"};
        // Copied into a std::string so that the comparisons below look at the text and not at
        // pointers.
        const std::string ending = c.ending;
        std::shared_ptr<pf::UIViewController> kept; // a cancelled road that lives on counts no more
        if (!ending.empty()) {
            auto* road = resume(*screen, 1);
            ASSERT_TRUE(road);
            if (ending == "back") {
                UIViewController_ZR::backToPreviousPage(*road->viewControllers().front());
            } else {
                // The reference is taken before cancel(), so the road stays alive and the list
                // cannot rely on its destruction to learn that it ended.
                kept = road->selfRef();
                road->cancel();
            }
            fx.settle();
            ASSERT_FALSE(fx.navigation->presentedViewController());
            EXPECT_EQ(screen->tableView()->indexPathForSelectedRow(), std::nullopt); // back on the list
        }
        if (c.deleteAbove) {
            // This moves b from row 1 to row 0. If row 1 were still remembered as resumed, the
            // publication would wrongly take c.
            swipeDelete(*screen, 0);
            expected = {"b", "c"};
        }
        postPublication();
        fx.settle();
        EXPECT_EQ(listed(*screen), expected);
        EXPECT_EQ(storedMovies(), expected);
        for (const auto& name : expected) {
            EXPECT_TRUE(filesOf(name)) << name;
        }
        // Takes this case's screen off the stack, so that it does not stay under the next one and
        // react to its notifications.
        fx.navigation->popToRootViewControllerAnimated(false);
        fx.settle();
    }
}

TEST_F(ZRDraftViewControllerTest, ADraftSavedOnTheResumedRoadReloadsTheList) {
    auto drafts = makeThreeDrafts();
    writeList(drafts);
    auto screen = open();
    auto* road = resume(*screen, 0);
    ASSERT_TRUE(road);
    // The effects step keeps the recording as a new draft at the end of the file, then the road leaves.
    drafts.push_back(makeDraft("d", 0, pf::UIColor::colorWithRed(0.8f, 0.8f, 0.2f, 1)));
    // The file must be complete before draftDidSave(), because the screen reads the list again in
    // response.
    writeList(drafts);
    road->draftDidSave();
    fx.settle();
    EXPECT_FALSE(fx.navigation->presentedViewController());
    // The newest draft comes last: the rows follow the file's order and are not sorted by date.
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"a", "b", "c", "d"}));

    // That road has ended: a publication elsewhere removes nothing.
    postPublication();
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(storedMovies(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// One bad entry marks the whole file as damaged. Good drafts can still be deleted or published,
// but the list is not rewritten, so the entries that could not be read are not lost.
TEST_F(ZRDraftViewControllerTest, ADamagedListShowsWhatReadsWellAndIsNeverWrittenBack) {
    // Files outside the draft directory that entries name.
    const std::string outside = fx.home.tmp() + "/outside";
    ASSERT_TRUE(pf::FileUtil::createDirectories(outside));
    const std::string outsideMovie = outside + "/x.mp4";
    const std::string outsidePicture = outside + "/x.png";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(outsideMovie, "someone else's"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(outsidePicture, "someone else's"));
    const std::string link = directory + "/link";
    // A path through this link starts with the draft directory yet ends up outside it, so
    // comparing path prefixes alone would accept it.
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);

    // A null argument leaves its key out, which is how the missing-key entries are made.
    auto entry = [&](pf::Id video, pf::Id snapshot, pf::Id date) {
        auto d = pf::MutableDictionary::create();
        if (video) d->setObject(video, "videoURL");
        if (snapshot) d->setObject(snapshot, "snapshotURL");
        if (date) d->setObject(date, "creationDate");
        return std::static_pointer_cast<pf::Object>(d);
    };
    auto now = [&] { return pf::Date::dateWithTimeIntervalSinceReferenceDate(fx.driver.now()); };
    auto list = [](std::vector<pf::Id> entries) {
        return *pf::PropertyList::bytesWithPropertyList(pf::Array::create(std::move(entries)));
    };

    struct Case {
        const char* name;
        // A function and not a ready string, because building the contents also writes the drafts'
        // files, and that has to happen anew for each case.
        std::function<std::string()> contents;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"truncated",
         [&] {
             auto whole = list({makeDraft("a", 1, pf::UIColor::colorWithWhite(0.5f, 1)),
                                makeDraft("c", 2, pf::UIColor::colorWithWhite(0.5f, 1))});
             // Half of the bytes do not parse as a list, so even the drafts whose files exist are
             // not shown.
             return whole.substr(0, whole.size() / 2);
         },
         {}},
        {"a dictionary", [&] { return *pf::PropertyList::bytesWithPropertyList(makeDraft("a", 1, gColorWhite)); }, {}},
        {"wrong types",
         [&] {
             // Between the good a and c stand a number as movie, a text as date, a number as
             // picture, and a bare string where a dictionary belongs. Showing c proves that
             // reading goes on past a bad entry.
             return list({makeDraft("a", 1, gColorWhite),
                          entry(pf::Number::numberWithInt(5), text(picture("b")), now()),
                          entry(text(movie("b")), text(picture("b")), text("yesterday")),
                          entry(text(movie("b")), pf::Number::numberWithInt(1), now()), text(movie("b")),
                          makeDraft("c", 2, gColorWhite)});
         },
         {"a", "c"}},
        {"missing keys",
         [&] {
             // Each of the three entries between a and c lacks at least one key, so all three keys
             // are needed for a draft to be shown.
             return list({makeDraft("a", 1, gColorWhite), entry(text(movie("b")), nullptr, nullptr),
                          entry(nullptr, text(picture("b")), now()),
                          entry(text(movie("b")), text(picture("b")), nullptr), makeDraft("c", 2, gColorWhite)});
         },
         {"a", "c"}},
        {"paths outside the draft directory",
         [&] {
             // The rejected entries cover a movie outside, a picture outside, a climb through
             // "..", the symbolic link, relative names, and the directory itself as the movie.
             // Accepting one would let a swipe delete files that are not the draft's.
             return list({makeDraft("a", 1, gColorWhite), entry(text(outsideMovie), text(picture("b")), now()),
                          entry(text(movie("b")), text(outsidePicture), now()),
                          entry(text(directory + "/../../outside.mp4"), text(picture("b")), now()),
                          entry(text(link + "/x.mp4"), text(link + "/x.png"), now()),
                          entry(text("b.mp4"), text("b.png"), now()), entry(text(directory), text(picture("b")), now()),
                          makeDraft("c", 2, gColorWhite)});
         },
         {"a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "b" stands for a draft whose entry is damaged: its files stay whatever happens.
        makeDraft("b", 3, gColorWhite);
        const std::string contents = c.contents();
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(listPath, contents));

        auto screen = open();
        // A missing movie is not damage: in the first test the list with b's movie gone was still
        // rewritten after a swipe.
        EXPECT_TRUE(screen->fileDamaged());
        EXPECT_EQ(listed(*screen), c.shown);
        // The tip is the table's header exactly when no draft is shown.
        EXPECT_EQ(screen->tableView()->tableHeaderView() == screen->tipView(), c.shown.empty());
        if (!c.shown.empty()) {
            swipeDelete(*screen, 0);
            EXPECT_EQ(listed(*screen), std::vector<std::string>{"c"});
            // The files go even though the list cannot be updated, so the file still names a after
            // this.
            EXPECT_TRUE(noFilesOf("a"));
            // Resuming and publishing the other removes its files too.
            auto* road = resume(*screen, 0);
            ASSERT_TRUE(road);
            publishFrom(*road);
            EXPECT_TRUE(screen->drafts().empty());
            EXPECT_TRUE(noFilesOf("c"));
        }
        // Untouched: the file, the damaged entries' files and everything outside.
        EXPECT_EQ(pf::FileUtil::readFile(listPath), contents);
        EXPECT_TRUE(filesOf("b"));
        EXPECT_TRUE(pf::FileUtil::exists(outsideMovie));
        EXPECT_TRUE(pf::FileUtil::exists(outsidePicture));
        // A later read shows what is left of the good drafts: nothing.
        screen->reloadData();
        // Where the file still lists a and c, their movies are now deleted, so the rule for
        // missing movies hides them.
        EXPECT_TRUE(screen->drafts().empty());

        fx.navigation->popToRootViewControllerAnimated(false);
        fx.settle();
    }
}

} // namespace

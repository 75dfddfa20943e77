#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRVideoSelectionTableViewCell.h"
#include "app/recording/ZRVideoSelectionViewController.h"
#include "app/tests/PhotoLibraryScreensFixture.h"
#include "media/capture/ALGroupItem.h"
#include "platform/av/core/library/ALAsset.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/foundation/FileUtil.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRTableView.h"

namespace {

class ZRVideoSelectionViewControllerTest : public ::testing::Test {
protected:
    struct Backend {
        Backend() { pf::FakeMediaBackend::install(); }
        ~Backend() { pf::MediaBackend::setShared(nullptr); }
    };

    // A small movie listed in the album as lasting `seconds`; picture and sound as asked.
    void addVideo(double seconds, std::uint32_t rgb, bool picture = true, bool sound = false) {
        const std::string path = t.fx.home.file("movie" + std::to_string(movies++) + ".mp4");
        ASSERT_TRUE(PhotoLibraryScreensFixture::writeMovie(path, 48, 48, rgb, picture, sound));
        ASSERT_FALSE(t.library.addVideo(path, seconds, "Trips").empty());
    }
    // The video list of the album "Trips", shown on the road.
    std::shared_ptr<ZRVideoSelectionViewController> open() {
        auto manager = t.scan();
        for (const auto& item : manager->groupItems()) {
            if (item->name() == "Trips") {
                auto list = ZRVideoSelectionViewController::createWithGroupItem(item);
                t.push(list);
                return list;
            }
        }
        ADD_FAILURE() << "no album";
        return nullptr;
    }
    ZRVideoSelectionTableViewCell* cell(ZRVideoSelectionViewController& list, long row) {
        return dynamic_cast<ZRVideoSelectionTableViewCell*>(
            list.tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0)));
    }
    // A finger on the thumbnail's middle.
    void tapThumbnail(ZRVideoSelectionViewController& list, long row, int column) {
        auto* thumbnail = cell(list, row)->thumbnailView(column);
        t.fx.driver.tap(thumbnail->convertPointToView(pf::CGPointMake(53, 53), nullptr));
        t.fx.settle();
    }
    std::string urlOf(ZRVideoSelectionViewController& list, long row, int column) {
        return list.assetItems()[size_t(row)][size_t(column)]->defaultRepresentation()->url()->absoluteString();
    }

    Backend backend;
    PhotoLibraryScreensFixture t;
    int movies = 0;
};

// Seven videos of 3 to 180 s (and two outside that span, left out) make rows of 3, 3 and 1: the last row shows one
// thumbnail, the first divider only and a bottom line one column long.
TEST_F(ZRVideoSelectionViewControllerTest, SevenVideosMakeRowsOfThreeThreeAndOne) {
    const double seconds[] = {3, 2.9, 12, 40, 181, 180, 7, 15, 9};
    const std::uint32_t colours[] = {0x2a7fd4, 0, 0xd4a02a, 0x3fb36b, 0, 0xc04a8a, 0x8a5ad0, 0xd05a5a, 0x4ac0c0};
    for (size_t i = 0; i < std::size(seconds); ++i) {
        addVideo(seconds[i], colours[i]);
    }
    auto list = open();
    ASSERT_EQ(list->assetItems().size(), 3u);
    EXPECT_EQ(list->assetItems()[0].size(), 3u);
    EXPECT_EQ(list->assetItems()[1].size(), 3u);
    EXPECT_EQ(list->assetItems()[2].size(), 1u);
    EXPECT_EQ(list->titleLabel()->text(), "Trips");
    EXPECT_EQ(list->titleLabel()->frame(), pf::CGRectMake(80, 0, 160, 44));
    EXPECT_EQ(list->nextButton()->titleForState(pf::UIControlStateNormal), "Next");
    EXPECT_EQ(list->nextButton()->frame(), pf::CGRectMake(240, 0, 80, 44));
    EXPECT_EQ(list->tableView()->frame(), pf::CGRectMake(0, 44, 320, 524));
    EXPECT_EQ(list->tableView()->rowHeight(), 107);

    struct Row {
        bool shown[3];
        bool dividers[2];
        pf::CGFloat line;
    };
    const Row rows[] = {{{true, true, true}, {true, true}, 321},
                        {{true, true, true}, {true, true}, 321},
                        {{true, false, false}, {true, false}, 107}};
    for (long r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto* row = cell(*list, r);
        ASSERT_TRUE(row);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row->thumbnailView(i)->isHidden(), !rows[r].shown[i]) << i;
            EXPECT_EQ(row->thumbnailView(i)->frame(), pf::CGRectMake(107 * i, 0, 106, 106));
            EXPECT_EQ(bool(row->thumbnailView(i)->image()), rows[r].shown[i]) << i;
        }
        EXPECT_EQ(!row->lineView(0)->isHidden(), rows[r].dividers[0]);
        EXPECT_EQ(!row->lineView(1)->isHidden(), rows[r].dividers[1]);
        EXPECT_EQ(row->lineView(0)->frame(), pf::CGRectMake(106, 0, 1, 106));
        EXPECT_EQ(row->lineView(1)->frame(), pf::CGRectMake(213, 0, 1, 106));
        EXPECT_EQ(row->lineView(2)->frame(), pf::CGRectMake(0, 106, rows[r].line, 1));
    }
}

// A tap selects the thumbnail's video and frames it. The frame then lies over the thumbnail, so another tap there
// keeps the selection. The cell reports a new URL object for each tap: an equal new object keeps the selection,
// only the very object held clears it. A tap beside the thumbnails changes nothing.
TEST_F(ZRVideoSelectionViewControllerTest, SelectionFollowsTheURLObject) {
    for (std::uint32_t colour : {0x2a7fd4u, 0xd4a02au, 0x3fb36bu, 0xc04a8au}) {
        addVideo(10, colour);
    }
    auto list = open();
    EXPECT_FALSE(list->selectedAssetURL());
    EXPECT_FALSE(list->selectedView()->superview());

    tapThumbnail(*list, 0, 1);
    auto first = list->selectedAssetURL();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->absoluteString(), urlOf(*list, 0, 1));
    EXPECT_EQ(list->selectedFrame(), pf::CGRectMake(107, 0, 106, 106));
    EXPECT_EQ(list->selectedView()->superview(), list->tableView().get());
    EXPECT_EQ(list->selectedView()->frame(), pf::CGRectMake(107, 0, 106, 106));
    EXPECT_EQ(list->selectedView()->layer()->borderWidth(), 2);
    EXPECT_EQ(list->selectedIconView()->frame(), pf::CGRectMake(44.5, 44.5, 17, 17));
    EXPECT_TRUE(list->selectedIconView()->image());
    tapThumbnail(*list, 0, 1);
    EXPECT_EQ(list->selectedAssetURL(), first);

    // Beside the one thumbnail of the second row: nothing.
    t.fx.driver.tap(cell(*list, 1)->convertPointToView(pf::CGPointMake(200, 53), nullptr));
    t.fx.settle();
    EXPECT_EQ(list->selectedAssetURL(), first);

    // An equal new URL keeps the selection (and is held from now on); the held object clears it.
    auto& thumbnail = *cell(*list, 0)->thumbnailView(1);
    auto equal = pf::URL::create(first->absoluteString());
    list->didSelectView(thumbnail, equal);
    EXPECT_EQ(list->selectedAssetURL(), equal);
    EXPECT_EQ(list->selectedView()->superview(), list->tableView().get());
    list->didSelectView(thumbnail, first);
    EXPECT_EQ(list->selectedAssetURL(), first);
    list->didSelectView(thumbnail, first);
    EXPECT_FALSE(list->selectedAssetURL());
    EXPECT_EQ(list->selectedFrame(), pf::CGRectZero);
    EXPECT_FALSE(list->selectedView()->superview());

    // Another thumbnail, framed in the table's coordinates.
    tapThumbnail(*list, 1, 0);
    EXPECT_EQ(list->selectedAssetURL()->absoluteString(), urlOf(*list, 1, 0));
    EXPECT_EQ(list->selectedFrame(), pf::CGRectMake(0, 107, 106, 106));
    t.fx.expectGoldens("VideoSelection");
}

// Views released under memory pressure while another screen covers the list: built again, the list frames the
// held selection where it was.
TEST_F(ZRVideoSelectionViewControllerTest, RebuiltViewFramesTheHeldSelection) {
    for (std::uint32_t colour : {0x2a7fd4u, 0xd4a02au, 0x3fb36bu, 0xc04a8au}) {
        addVideo(10, colour);
    }
    auto list = open();
    tapThumbnail(*list, 1, 0);
    auto held = list->selectedAssetURL();
    ASSERT_TRUE(held);
    t.push(apptest::StandInScreen::make("ZRVideoCuttingViewController"));
    list->didReceiveMemoryWarning();
    EXPECT_FALSE(list->tableView());
    t.road->popViewControllerAnimated(false);
    t.fx.settle();
    ASSERT_TRUE(list->tableView());
    EXPECT_EQ(list->selectedAssetURL(), held);
    EXPECT_EQ(list->selectedView()->superview(), list->tableView().get());
    EXPECT_EQ(list->selectedView()->frame(), pf::CGRectMake(0, 107, 106, 106));
    EXPECT_EQ(list->selectedIconView()->frame(), pf::CGRectMake(44.5, 44.5, 17, 17));
}

// Next without a selection does nothing: no wait, no work folder, no new screen.
TEST_F(ZRVideoSelectionViewControllerTest, NextWithoutSelectionDoesNothing) {
    addVideo(10, 0x2a7fd4);
    auto list = open();
    t.fx.driver.tap(*list->nextButton());
    EXPECT_FALSE(ZRViewController::sharedActivityView());
    t.fx.settle();
    EXPECT_EQ(t.top(), list.get());
    EXPECT_FALSE(pf::FileUtil::exists(ZRVideoSelectionViewController::editingDirectory()));
}

// Library videos that cannot be converted (no sound, no picture, not a movie at all) are listed without a crash
// (a blank thumbnail where there is no picture); Next shows the wait, ends it and stays on the list.
TEST_F(ZRVideoSelectionViewControllerTest, VideosWithoutSoundOrPictureEndTheWaitOnTheList) {
    addVideo(10, 0x2a7fd4, true, false);
    addVideo(10, 0, false, true);
    const std::string junk = t.fx.home.file("notes.mp4");
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(junk, "these are no pictures"));
    ASSERT_FALSE(t.library.addVideo(junk, 10, "Trips").empty());
    auto list = open();
    ASSERT_EQ(list->assetItems().size(), 1u);
    EXPECT_TRUE(cell(*list, 0)->thumbnailView(0)->image());
    EXPECT_FALSE(cell(*list, 0)->thumbnailView(1)->image());
    EXPECT_FALSE(cell(*list, 0)->thumbnailView(2)->image());
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(column);
        tapThumbnail(*list, 0, column);
        ASSERT_TRUE(list->selectedAssetURL());
        t.fx.driver.tap(*list->nextButton());
        EXPECT_TRUE(ZRViewController::sharedActivityView());
        EXPECT_TRUE(t.waitEnded());
        EXPECT_EQ(t.top(), list.get());
        EXPECT_FALSE(pf::FileUtil::exists(ZRVideoSelectionViewController::convertedMoviePath()));
    }
}

} // namespace

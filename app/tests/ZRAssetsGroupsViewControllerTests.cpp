#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRAssetsGroupsViewController.h"
#include "app/recording/ZRGroupItemCell.h"
#include "app/recording/ZRVideoSelectionViewController.h"
#include "app/tests/PhotoLibraryScreensFixture.h"
#include "media/capture/ALGroupItem.h"
#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/ZRTableView.h"

namespace {

class ZRAssetsGroupsViewControllerTest : public ::testing::Test {
protected:
    struct Backend {
        Backend() { pf::FakeMediaBackend::install(); }
        ~Backend() { pf::MediaBackend::setShared(nullptr); }
    };

    // A small movie of the colour, listed in the album as lasting `seconds`.
    void addVideo(const std::string& album, double seconds, std::uint32_t rgb) {
        const std::string path = t.fx.home.file("movie" + std::to_string(movies++) + ".mp4");
        ASSERT_TRUE(PhotoLibraryScreensFixture::writeMovie(path, 48, 48, rgb));
        ASSERT_FALSE(t.library.addVideo(path, seconds, album).empty());
    }
    // The rows as "name" lines, and each row's cell.
    std::vector<std::string> rowNames(ZRAssetsGroupsViewController& list) {
        std::vector<std::string> names;
        auto& table = *list.tableView();
        for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto* cell = table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0));
            names.push_back(cell ? cell->textLabel()->text() : "(no cell)");
        }
        return names;
    }

    Backend backend;
    PhotoLibraryScreensFixture t;
    int movies = 0;
};

// One row per album holding videos, as the manager lists them: poster at the left, name beside it; an album of
// only short videos too (the manager counts every video), an album of nothing not. A row opens the album's videos.
TEST_F(ZRAssetsGroupsViewControllerTest, ARowPerAlbumWithPosterAndName) {
    addVideo("Trips", 12, 0x2a7fd4);
    addVideo("Trips", 40, 0xd4a02a);
    addVideo("Shorts", 2.9, 0x3fb36b);
    t.library.addAlbum("Empty");
    auto manager = t.scan();

    auto list = ZRAssetsGroupsViewController::create();
    t.push(list);
    EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"Saved Photos", "Trips", "Shorts"}));
    auto& table = *list->tableView();
    EXPECT_EQ(table.frame(), pf::CGRectMake(0, 44, 320, 524));
    EXPECT_EQ(table.rowHeight(), 85);
    EXPECT_EQ(list->topView()->frame(), pf::CGRectMake(0, 0, 320, 44));
    auto* title = dynamic_cast<pf::UILabel*>(t.fx.driver.findText("Local videos", list->view().get()));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->frame(), pf::CGRectMake(80, 10, 160, 24));
    for (long row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto* cell = dynamic_cast<ZRGroupItemCell*>(table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->imageView()->image(), manager->groupItems()[size_t(row)]->posterImage());
        EXPECT_TRUE(cell->imageView()->image());
        EXPECT_EQ(cell->imageView()->frame(), pf::CGRectMake(5, 4, 77, 77));
        EXPECT_EQ(cell->textLabel()->frame().origin.x, 92);
    }
    t.fx.expectGoldens("AssetsGroups");

    t.fx.driver.tap(*table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(2, 0)));
    t.fx.settle();
    auto* videos = dynamic_cast<ZRVideoSelectionViewController*>(t.top());
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->titleLabel()->text(), "Shorts");
    EXPECT_TRUE(videos->assetItems().empty()); // its only video is under 3 s
    EXPECT_FALSE(table.indexPathForSelectedRow());
    t.fx.driver.tap(*videos->backButton());
    t.fx.settle();
    EXPECT_EQ(t.top(), list.get());
    t.fx.driver.tap(*t.fx.driver.findText("Local videos", list->view().get())->superview()->subviews().back());
    t.fx.settle();
    EXPECT_EQ(t.top()->className(), std::string("ZRVideoCameraViewController"));
}

// A library change while the list shows: the manager scans again and the list takes its new items.
TEST_F(ZRAssetsGroupsViewControllerTest, LibraryChangeReloadsNewItems) {
    addVideo("Trips", 12, 0x2a7fd4);
    auto manager = t.scan();
    auto list = ZRAssetsGroupsViewController::create();
    t.push(list);
    const auto before = list->groupItems();
    ASSERT_EQ(rowNames(*list), (std::vector<std::string>{"Saved Photos", "Trips"}));

    addVideo("Pets", 30, 0xc04a8a);
    pf::ALAssetsLibrary::postLibraryChanged();
    t.fx.driver.drain();
    EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"Saved Photos", "Trips", "Pets"}));
    ASSERT_EQ(list->groupItems().size(), 3u);
    EXPECT_NE(list->groupItems()[1], before[1]);
    EXPECT_EQ(list->groupItems(), manager->groupItems());

    // Gone from the road and released, the list hears nothing more.
    t.road->popViewControllerAnimated(false);
    t.fx.settle();
    std::weak_ptr<ZRAssetsGroupsViewController> gone = list;
    list.reset();
    EXPECT_TRUE(gone.expired());
    pf::ALAssetsLibrary::postLibraryChanged();
    t.fx.driver.drain();
    EXPECT_EQ(manager->groupItems().size(), 3u);
}

} // namespace

/*
 * Tests the share menus by building real menu screens on a simulated phone or pad and checking
 * their geometry, colours, taps and outcomes. Most tests use a fixture whose share components are
 * fakes: a tap on an entry adds a recorded call, and the test then invokes that call's result
 * block by hand to play success, cancel or failure. One end-to-end test instead starts at the
 * share module and runs through the grid, a link conversion on a loopback server and a fake QQ
 * client. Platform key lists fix the order of entries and so the view tags the tests look up.
 * Class registrations and singletons are process-wide, so fixtures register before a menu is shown
 * and the module fixture resets its singletons on both sides of a test. The parameterised test at
 * the end compares whole screens with stored pictures.
 */
#include "platform/device/OtherApps.h"
#include "platform/foundation/Error.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/cloud/core/NimbraImpl.h"
#include "sdk/cloud/stats/VUzudStatisticsManager.h"
#include "sdk/social/api/VDSocialAPIRequest.h"
#include "sdk/social/core/VDSocialDeployment.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialProgressHUD.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/share/VDSocialPageControl.h"
#include "sdk/social/share/VDSocialPopTip.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/share/VDSocialShareListMenuView.h"
#include "sdk/social/share/VDSocialShareMatrixMenuView.h"
#include "sdk/social/share/VDSocialShareMatrixMenuViewController_iPad_Direct.h"
#include "sdk/social/share/VDSocialShareMenuScreen.h"
#include "sdk/social/share/VDSocialShareMenuStyle.h"
#include "sdk/social/share/VDSocialSharePadMenuView.h"
#include "sdk/social/share/VDSocialShareQQ.h"
#include "sdk/social/share/VDSocialShareSDK_mbaas.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialScreenSupport.h"
#include "sdk/social/tests/SocialShareFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using pf::CGRectMake;
using socialtest::Outcome;
using Variant = VDSocialShareMenuVariant;

// The order matters to the tests. With "multi" put in front, the grid tags its entries from 500,
// so "sinaweibo" is tag 501 and "sms", the last, is tag 509.
const std::vector<std::string> kNine = {"sinaweibo",       "qqweibo",  "qqdenglu", "renren", "weixin_session",
                                        "weixin_timeline", "qqfriend", "email",    "sms"};

// Takes its list by value, so putting "multi" at the front leaves the caller's list, such as
// kNine, as it was.
std::vector<std::string> withMulti(std::vector<std::string> keys) {
    keys.insert(keys.begin(), "multi");
    return keys;
}

// The first `count` share platforms, repeated as needed.
std::vector<std::string> entries(std::size_t count) {
    // The result has exactly `count` keys with "multi" as the first of them. For 9 that is "multi"
    // and the first eight of kNine; for 13 it is "multi", all nine, then "sinaweibo", "qqweibo"
    // and "qqdenglu" again. A count of 0 gives an empty list.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        // The index is shifted by one because "multi" holds place 0: i = 9 takes kNine[8], "sms",
        // and i = 10 wraps round to kNine[0].
        keys.push_back(i == 0 ? std::string("multi") : kNine[(i - 1) % kNine.size()]);
    }
    return keys;
}

// A share menu test: the kit's screens with share components that record what they were asked.
class MenuScreen : public socialtest::ScreenFixture {
public:
    // The device kind goes to the base fixture at construction, so a test must choose phone or pad
    // before it shows anything.
    explicit MenuScreen(bool pad = false) : ScreenFixture(pad) {
        // Menus reach components through these registered class names, and several platforms share
        // one kind: the tests see "sinaweibo" arrive at "thirdplatform" and "qqfriend" at "qq".
        // The fakes are all given the same call list, so a test reads one record whichever
        // component was asked.
        for (const char* kind : {"thirdplatform", "weixin", "qq", "localmedia", "multi", "copy"}) {
            registered.add(std::string("VDSocialShareComponent_") + kind,
                           std::make_shared<socialtest::FakeShareComponentClass>(kind, false, components));
        }
    }
    // Builds the menu by looking its class up in the registry by the variant's name, then shows it
    // and drains the driver. Theme changes and registry changes a test wants to see must therefore
    // be made with this order in mind. Animation is off by default; tests that pass true must
    // settle the driver before relying on final positions. The target is for the bubble variant,
    // which points at a view.
    std::shared_ptr<VDSocialShareMenuScreen> show(Variant variant, const std::vector<std::string>& keys,
                                                  VDSocialResult result = nullptr, bool animated = false,
                                                  std::shared_ptr<pf::UIView> target = nullptr) {
        auto menuClass =
            pf::ClassRegistry::classNamedAs<VDSocialShareMenuClass>(VDSocialShareMenuClass::classNameOf(variant));
        auto menu = menuClass->initWithShareContent(variant, content, keys, target, std::move(result));
        menu->show(animated, nullptr);
        driver.drain();
        return std::dynamic_pointer_cast<VDSocialShareMenuScreen>(menu);
    }
    // Dereferences the found view directly, so use it only for tags the menu is known to have. To
    // check that a tag is absent, call viewWithTag and compare with nullptr, as the grid test does
    // for 510.
    static pf::UIView& part(VDSocialShareMenuScreen& menu, long tag) { return *menu.menuView()->viewWithTag(tag); }
    // The pixel at a point of an image (scale 1 pictures).
    static uint32_t imagePixel(const std::shared_ptr<const pf::UIImage>& image, int x, int y) {
        // A missing image reads as 0, so a check that expects a bright red value fails on it
        // instead of crashing.
        return image ? image->CGImage()->pixel(x, y) : 0;
    }

    socialtest::Registered registered;
    // Shared rather than plain, because the registered fake classes hold on to the same list. The
    // newest call is at the back, and its stored result block is how a test answers the menu.
    std::shared_ptr<std::vector<socialtest::ComponentCall>> components =
        std::make_shared<std::vector<socialtest::ComponentCall>>();
    // The arguments are description, link and title, in that order. Tests compare the pointer the
    // component receives with this one, so the menu has to hand on the same object, not a copy of
    // it.
    std::shared_ptr<VDSocialShareContent> content = VDSocialShareContent::shareContentWithDescription(
        std::string("a short video"), std::string("http://v.example/7"), std::string("Sunset"));
};

pf::CGRect frameOf(pf::UIView& view) {
    return view.frame();
}

TEST(SocialShareMenuTest, TheGridsRowsPagesAndDots) {
    // The expected numbers follow from a few rules. Portrait has 4 columns of (320 - 16) / 4 = 76
    // points and 3 rows to a page; landscape has 6 columns of 568 / 6 and 2 rows. Rows are 78 high
    // under a 4 point side strip. For 9 entries in portrait the cancel button is at 4 + 234 + 25 =
    // 263, and the menu is 263 + 42 + 15 = 320 high.
    struct Case {
        const char* what;
        std::size_t count;
        bool landscape;
        pf::CGRect menu;
        pf::CGFloat scrollerHeight;
        pf::CGSize contentSize;
        // A second page makes the menu 10 points taller to give the dots room: 13 entries need 330
        // where 9 need 320, and the cancel button moves from 263 to 273 with it.
        long pages;
        // Shows where the flow breaks. In portrait the 9th entry starts the third row at y = 2 x
        // 78 = 156, while the 13th starts page 2 at x = 320 + 8 = 328. In landscape the 9th is
        // third on the second row, at two column widths.
        pf::CGRect lastEntry;
        pf::CGRect cancel;
    } cases[] = {
        {"portrait, 9 entries: 3 rows on one page",
         9,
         false,
         CGRectMake(0, 248, 320, 320),
         234,
         {320, 234},
         1,
         CGRectMake(8, 156, 76, 78),
         CGRectMake(10, 263, 300, 42)},
        {"landscape, 9 entries: 6 to 8 on the second row",
         9,
         true,
         CGRectMake(0, 78, 568, 242),
         156,
         {568, 156},
         1,
         CGRectMake(568 / 6.0f * 2, 78, 568 / 6.0f, 78),
         CGRectMake(166, 185, 236, 42)},
        {"portrait, 13 entries: the 13th opens page 2",
         13,
         false,
         CGRectMake(0, 238, 320, 330),
         234,
         {640, 234},
         2,
         CGRectMake(328, 0, 76, 78),
         CGRectMake(10, 273, 300, 42)},
        {"portrait, 4 entries: one row",
         4,
         false,
         CGRectMake(0, 404, 320, 164),
         78,
         {320, 78},
         1,
         CGRectMake(236, 0, 76, 78),
         CGRectMake(10, 107, 300, 42)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScreen screen;
        auto menu = screen.show(Variant::Matrix, entries(c.count));
        if (c.landscape) {
            // The menu is already up when the device turns, so this case tests the new layout of a
            // live menu and not one first built in landscape.
            screen.driver.rotate(pf::UIDeviceOrientationLandscapeLeft);
        }
        screen.driver.drain();
        EXPECT_EQ(menu->menuView()->frame(), c.menu);
        auto& scroller =
            dynamic_cast<pf::UIScrollView&>(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagScroller));
        // The scroller is one page wide and starts below the side strip; the pages beyond the
        // first show only in the content width, 640 for two pages of 320.
        EXPECT_EQ(scroller.frame(), CGRectMake(0, 4, c.menu.size.width, c.scrollerHeight));
        EXPECT_EQ(scroller.contentSize(), c.contentSize);
        auto& dots =
            dynamic_cast<VDSocialPageControl&>(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagPageDots));
        EXPECT_EQ(dots.numberOfPages(), c.pages);
        EXPECT_TRUE(dots.hidesForSinglePage());
        // Entry tags are consecutive, so the last of 13 entries is the first tag plus 12.
        EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagFirstEntry + long(c.count) - 1)),
                  c.lastEntry);
        EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagCancel)), c.cancel);
        EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagSide)),
                  CGRectMake(0, 0, c.menu.size.width, 4));
        if (c.pages > 1) {
            // One menu width is one page, so this offset brings page 2, which is index 1, into
            // view. The dots are never told directly; they have to pick the change up from the
            // scroller.
            scroller.setContentOffset(pf::CGPointMake(c.menu.size.width, 0));
            EXPECT_EQ(dots.currentPage(), 1) << "the dots follow the scroller";
        }
        menu->close(false, nullptr);
    }
}

TEST(SocialShareMenuTest, TheGridsEntries) {
    MenuScreen screen;
    // Ten entries, tagged 500 to 509.
    auto menu = screen.show(Variant::Matrix, withMulti(kNine));
    auto& first = dynamic_cast<pf::UIButton&>(MenuScreen::part(*menu, 500));
    EXPECT_EQ(first.currentTitle(), "一键分享");
    EXPECT_EQ(first.frame(), CGRectMake(8, 0, 76, 78));
    EXPECT_EQ(first.imageEdgeInsets(), pf::UIEdgeInsetsMake(9, 17, 28, 17));
    EXPECT_EQ(first.titleEdgeInsets(), pf::UIEdgeInsetsMake(56, -28, 10, 13));
    EXPECT_EQ(first.titleLabel()->font(), pf::UIFont::boldSystemFontOfSize(12));
    EXPECT_TRUE(first.imageForState(pf::UIControlStateNormal));
    EXPECT_EQ(first.tag(), 500) << "the grid counts from 500";
    EXPECT_EQ(dynamic_cast<pf::UIButton&>(MenuScreen::part(*menu, 509)).currentTitle(), "短信");
    // One past the last entry has to be empty, which shows that no extra button was made.
    EXPECT_EQ(menu->menuView()->viewWithTag(510), nullptr);
}

// Checks the list's layout from the outside in, then its rows, then what a tap sends. The parts
// nest, so each frame is in its parent's coordinates: the footer's y of 192 is inside the panel,
// which itself starts at 5, and 5 + 192 + 64 = 261 is the menu's whole height.
TEST(SocialShareMenuTest, TheListHasARowPerPlatform) {
    MenuScreen screen;
    const std::vector<std::string> four = {"sinaweibo", "weixin_session", "qqfriend", "email"};
    auto menu = screen.show(Variant::List, four);
    EXPECT_EQ(menu->menuView()->frame(), CGRectMake(0, 307, 320, 261)) << "48 x 4 + 69, on the bottom edge";
    EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagSide)), CGRectMake(0, 0, 320, 5));
    EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagPanel)), CGRectMake(0, 5, 320, 256));
    EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagFooter)), CGRectMake(0, 192, 320, 64));
    EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagCancel)), CGRectMake(10, 11, 300, 42));
    auto& table = dynamic_cast<pf::UITableView&>(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagTable));
    // The table is exactly as high as its rows, 4 x 48 = 192, which is why it has no need to
    // scroll.
    EXPECT_EQ(table.frame(), CGRectMake(0, 0, 320, 192));
    EXPECT_FALSE(table.isScrollEnabled());
    for (long row = 0; row < 4; ++row) {
        auto cell = table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0));
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->frame().size.height, 48);
        // The label is the configured display name of the key, looked up with at(), so a key with
        // no name would throw here rather than compare against an empty text.
        EXPECT_EQ(cell->textLabel()->text(), VDSocialConfig::platformDisplayNames().at(four[std::size_t(row)]));
        std::vector<pf::CGRect> lines;
        for (const auto& sub : cell->subviews()) {
            // The cell may hold other image views, so the split line is picked out by its y of 46:
            // it is 2 points high and ends at the row's 48.
            if (dynamic_cast<pf::UIImageView*>(sub.get()) && sub->frame().origin.y == 46) {
                lines.push_back(sub->frame());
            }
        }
        EXPECT_EQ(lines, row < 3 ? std::vector<pf::CGRect>{CGRectMake(0, 46, 320, 2)} : std::vector<pf::CGRect>{})
            << "a split line under every row but the last, row " << row;
    }
    // A tap on a row hands its platform to the component.
    screen.driver.tap(*table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(2, 0)));
    ASSERT_EQ(screen.components->size(), 1u);
    EXPECT_EQ(screen.components->back().kind, "qq");
    EXPECT_EQ(screen.components->back().operation, "menu");
    EXPECT_EQ(screen.components->back().platform, "qqfriend");
    EXPECT_EQ(screen.components->back().content, screen.content);
}

TEST(SocialShareMenuTest, ThePadMenusAre320PointsWide) {
    // The height is the rows plus 63, or plus 73 when there are two pages: 3 x 78 + 63 = 297 for 9
    // entries, 3 x 78 + 73 = 307 for 13, and 78 + 63 = 141 for 3.
    struct Case {
        std::size_t count;
        pf::CGFloat height;
        long pages;
    } cases[] = {{9, 297, 1}, {13, 307, 2}, {3, 141, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries");
        MenuScreen screen(true);
        auto menu = screen.show(Variant::PadLayer, entries(c.count));
        EXPECT_EQ(menu->menuView()->bounds(), CGRectMake(0, 0, 320, c.height));
        // The three heights are odd, so a centre at 512.5 puts the top edge on a whole point:
        // 512.5 - 148.5 = 364 for the 297 point menu.
        EXPECT_EQ(menu->menuView()->center(), pf::CGPointMake(384, 512.5f)) << "in the middle of the screen";
        auto& dots =
            dynamic_cast<VDSocialPageControl&>(MenuScreen::part(*menu, VDSocialSharePadMenuView::kTagPageDots));
        EXPECT_EQ(dots.numberOfPages(), c.pages);
        // The height of the rows: one row up to 4 entries, two up to 8, three from 9 on. 13
        // entries still give 234, because the extra one goes to a second page instead of a fourth
        // row.
        const pf::CGFloat R = c.count < 5 ? 78 : (c.count < 9 ? 156 : 234);
        EXPECT_EQ(dots.center(), pf::CGPointMake(160, R + 55));
        auto& first = dynamic_cast<pf::UIButton&>(MenuScreen::part(*menu, 501));
        // Four columns of 71 points between margins of 18 fill the width: 18 + 4 x 71 + 18 = 320.
        EXPECT_EQ(first.frame(), CGRectMake(18, 0, 71, 78)) << "the pad menus count from 501";
        EXPECT_EQ(first.imageEdgeInsets(), pf::UIEdgeInsetsMake(13, 15, 24, 15));
        EXPECT_EQ(frameOf(MenuScreen::part(*menu, VDSocialSharePadMenuView::kTagTitle)), CGRectMake(47, 13, 100, 17));
        EXPECT_EQ(menu->menuView()->layer()->cornerRadius(), 8);
        EXPECT_TRUE(menu->menuView()->clipsToBounds());
        menu->close(false, nullptr);
    }
}

// Runs one grid under different theme values. Styles 1 and 2 share the dark panel and text and
// differ in the icons, whose red drops from 230 to 127. Style 7 looks like style 0 apart from its
// footer. A word, a colour or a number too large to represent, such as 1e999, has to give the same
// look as style 0.
TEST(SocialShareMenuTest, StylesColourTheMenus) {
    struct Case {
        const char* what;
        // A function rather than a value, because the cases store the style in different forms:
        // text, a number or a colour.
        std::function<void(VDSocialTheme&)> set;
        pf::UIColor panel;
        pf::UIColor text;
        int iconRed;        // the Sina Weibo icon's red: 230 by day, darker at night
        int footerFirstRow; // the footer pattern's first row, 0 for clear
        int cancelFill;     // the cancel button's fill
    } cases[] = {
        {"style 0", [](VDSocialTheme& t) { t.setText(kVDSThemeMenuStyle, "0"); },
         VDSocialShareMenuStyle::grey(245, 0.95f), VDSocialShareMenuStyle::grey(60), 230, 236, 252},
        {"style 1", [](VDSocialTheme& t) { t.setText(kVDSThemeMenuStyle, "1"); }, pf::UIColor::colorWithWhite(0, 0.78f),
         VDSocialShareMenuStyle::grey(163), 230, 0, 64},
        {"style 2: night icons", [](VDSocialTheme& t) { t.setNumber(kVDSThemeMenuStyle, 2); },
         pf::UIColor::colorWithWhite(0, 0.78f), VDSocialShareMenuStyle::grey(163), 127, 0, 64},
        {"style 7: the other footer", [](VDSocialTheme& t) { t.setText(kVDSThemeMenuStyle, "7"); },
         VDSocialShareMenuStyle::grey(245, 0.95f), VDSocialShareMenuStyle::grey(60), 230, 210, 252},
        {"a word for a style", [](VDSocialTheme& t) { t.setText(kVDSThemeMenuStyle, "night"); },
         VDSocialShareMenuStyle::grey(245, 0.95f), VDSocialShareMenuStyle::grey(60), 230, 236, 252},
        {"a colour for a style", [](VDSocialTheme& t) { t.setColor(kVDSThemeMenuStyle, pf::UIColor::redColor()); },
         VDSocialShareMenuStyle::grey(245, 0.95f), VDSocialShareMenuStyle::grey(60), 230, 236, 252},
        {"an endless number", [](VDSocialTheme& t) { t.setText(kVDSThemeMenuStyle, "1e999"); },
         VDSocialShareMenuStyle::grey(245, 0.95f), VDSocialShareMenuStyle::grey(60), 230, 236, 252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScreen screen;
        // The theme is changed before the menu is shown, so that the menu is built with it.
        c.set(screen.config()->theme);
        auto menu = screen.show(Variant::Matrix, withMulti(kNine));
        EXPECT_EQ(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagPanel).backgroundColor(), c.panel);
        // With "multi" at 500, tag 501 is the Sina Weibo button, whose icon the red values in the
        // table refer to.
        auto& weibo = dynamic_cast<pf::UIButton&>(MenuScreen::part(*menu, 501));
        EXPECT_EQ(weibo.titleColorForState(pf::UIControlStateNormal), c.text);
        // The small tolerance allows for rounding in the drawn picture; the day and night values
        // are about 100 apart, so it cannot confuse them.
        EXPECT_NEAR(socialtest::red(MenuScreen::imagePixel(weibo.imageForState(pf::UIControlStateNormal), 20, 3)),
                    c.iconRed, 2);
        auto footer = MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagFooter).backgroundColor();
        ASSERT_TRUE(footer);
        // A clear footer is still a colour, but one without a pattern picture. That case is
        // reported as 0, the value the table uses for it, and the assertion before keeps a missing
        // colour from passing as clear.
        EXPECT_EQ(footer->patternImage ? socialtest::red(MenuScreen::imagePixel(footer->patternImage, 0, 0)) : 0,
                  c.footerFirstRow);
        auto& cancel = dynamic_cast<pf::UIButton&>(MenuScreen::part(*menu, VDSocialShareMatrixMenuView::kTagCancel));
        EXPECT_EQ(cancel.currentTitle(), "取消");
        EXPECT_EQ(cancel.titleColorForState(pf::UIControlStateNormal), c.text);
        auto background = cancel.backgroundImageForState(pf::UIControlStateNormal);
        ASSERT_TRUE(background);
        // With 2 points capped at the left and right, only the middle of the picture is stretched
        // across the button. The fill is therefore sampled at x = 5, inside the caps.
        EXPECT_EQ(background->capInsets(), pf::UIEdgeInsetsMake(0, 2, 0, 2));
        EXPECT_EQ(socialtest::red(MenuScreen::imagePixel(background, 5, 20)), c.cancelFill);
        menu->close(false, nullptr);
    }
}

// The list and the pad menu have colours of their own, so the same style number does not give the
// same greys as in the grid: style 1 list text is 159, 162, 163 where the grid uses an even 163.
TEST(SocialShareMenuTest, TheListAndPadStyles) {
    for (long style : {0L, 1L}) {
        SCOPED_TRACE("style " + std::to_string(style));
        MenuScreen screen;
        screen.config()->theme.setText(kVDSThemeMenuStyle, std::to_string(style));
        auto menu = screen.show(Variant::List, {"sinaweibo", "sms"});
        auto& table = dynamic_cast<pf::UITableView&>(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagTable));
        auto cell = table.cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0));
        EXPECT_EQ(cell->textLabel()->textColor(),
                  style ? pf::UIColor::colorWithRed(159 / 255.0f, 162 / 255.0f, 163 / 255.0f, 1)
                        : VDSocialShareMenuStyle::grey(60));
        EXPECT_EQ(cell->textLabel()->font(), pf::UIFont::systemFontOfSize(16));
        auto& cancel = dynamic_cast<pf::UIButton&>(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagCancel));
        EXPECT_EQ(cancel.titleColorForState(pf::UIControlStateNormal),
                  style ? pf::UIColor::colorWithWhite(0.78f, 1) : pf::UIColor::blackColor());
        EXPECT_EQ(MenuScreen::part(*menu, VDSocialShareListMenuView::kTagPanel).backgroundColor(),
                  style ? pf::UIColor::colorWithWhite(0, 0.78f) : VDSocialShareMenuStyle::grey(245, 0.95f));
        menu->close(false, nullptr);
    }
    // The pad is tried with styles 0 and 2. The border is 1 point wide under both and only its
    // colour changes, to clear in style 0, so the content does not shift between styles.
    for (long style : {0L, 2L}) {
        SCOPED_TRACE("pad style " + std::to_string(style));
        MenuScreen screen(true);
        screen.config()->theme.setText(kVDSThemeMenuStyle, std::to_string(style));
        auto layer = screen.show(Variant::PadLayer, withMulti({"sinaweibo"}));
        auto& content = MenuScreen::part(*layer, VDSocialSharePadMenuView::kTagContent);
        EXPECT_EQ(content.backgroundColor(),
                  style ? VDSocialShareMenuStyle::grey(26, 0.82f) : pf::UIColor::colorWithWhite(1, 0.97f));
        EXPECT_EQ(layer->menuView()->layer()->borderWidth(), 1);
        EXPECT_EQ(layer->menuView()->layer()->borderColor(),
                  style ? VDSocialShareMenuStyle::grey(38) : pf::UIColor::clearColor());
        EXPECT_EQ(dynamic_cast<pf::UILabel&>(MenuScreen::part(*layer, VDSocialSharePadMenuView::kTagTitle)).textColor(),
                  style ? VDSocialShareMenuStyle::grey(163) : VDSocialShareMenuStyle::grey(60));
        // The pad menus count from 501, so here that tag is the "multi" entry and not Sina Weibo
        // as in the grid. State 0 is the normal state.
        EXPECT_EQ(dynamic_cast<pf::UIButton&>(MenuScreen::part(*layer, 501)).titleColorForState(0),
                  style ? VDSocialShareMenuStyle::grey(140) : VDSocialShareMenuStyle::grey(70));
        layer->close(false, nullptr);
    }
}

// Covers the whole life of a cancelled menu: one report to the block, no second report while it
// closes, then the screen object is freed and the app's window becomes key again.
TEST(SocialShareMenuTest, ATapBesideTheMenuCancelsOnce) {
    MenuScreen screen;
    auto outcome = std::make_shared<Outcome>();
    // Only a weak pointer is kept, so the test itself does not hold the menu alive and can later
    // tell that the kit let go of it.
    std::weak_ptr<VDSocialShareMenuScreen> weak =
        screen.show(Variant::Matrix, withMulti(kNine), socialtest::recordInto(outcome), true);
    ASSERT_TRUE(screen.driver.settle(1));
    // The ten-entry grid starts at y = 248 on this screen, so a tap at y = 100 falls above it.
    screen.driver.tap(pf::CGPointMake(160, 100));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->status, VDSocialStatusCancel);
    EXPECT_FALSE(outcome->platform);
    // A tenth of a second leaves the closing animation still running, which is the moment when a
    // second tap could report twice.
    screen.driver.advance(0.1);
    screen.driver.tap(pf::CGPointMake(160, 100));
    EXPECT_EQ(outcome->calls, 1) << "a second tap while it closes does nothing";
    ASSERT_TRUE(screen.driver.settle(1));
    EXPECT_FALSE(weak.lock());
    EXPECT_TRUE(screen.appWindow->isKeyWindow());
    // The cancel button says the same.
    auto again = screen.show(Variant::List, {"sms"}, socialtest::recordInto(outcome));
    screen.driver.tap(*screen.driver.findText("取消"));
    EXPECT_EQ(outcome->calls, 2);
    EXPECT_EQ(outcome->status, VDSocialStatusCancel);
}

// Some error codes stand for something the user can put right, such as a missing client. For those
// the menu shows an alert, stays up and tells the caller nothing, so the user can choose again.
// The same menu serves all the cases in turn, which also proves that it still takes taps after an
// alert.
TEST(SocialShareMenuTest, FailuresTheUserCanMendKeepTheMenuUp) {
    MenuScreen screen;
    std::vector<std::string> opened;
    pf::OtherApps::registerApp("mailto", [&](const std::string& url) { opened.push_back(url); });
    auto outcome = std::make_shared<Outcome>();
    auto menu = screen.show(Variant::Matrix, withMulti(kNine), socialtest::recordInto(outcome));
    struct Case {
        long code;
        const char* message;
        std::vector<std::string> buttons;
    } cases[] = {
        {1003, "该手机还没有安装微信，请您进行确认", {"确定"}},
        {1004, "微信版本过低，无法分享到朋友圈，请您进行确认", {"确定"}},
        {1006, "该手机还没有QQ客户端，请您进行确认", {"确定"}},
        {1007, "QQ客户端版本过低，无法完成分享，请您进行确认", {"确定"}},
        {1009, "该手机目前无法发送短信，请您进行确认", {"确定"}},
        {1010, "该手机暂时无法发送邮件，请您进行设置", {"取消", "确定"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The same platform is tapped for each code, so the message is seen to depend on the error
        // code alone; 1006 brings up the QQ text even though a WeChat entry was tapped.
        screen.driver.tap(*screen.driver.findText("微信好友"));
        ASSERT_FALSE(screen.components->empty());
        // Plays the component's answer by calling the block the menu gave it. The back of the list
        // is the call this tap has just made.
        screen.components->back().result(VDSocialStatusFailure, std::string("weixin_session"), nullptr,
                                         VDSocialError::errorWithErrorCode(c.code, "client"));
        auto alert = screen.driver.alert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert.alert->title(), "提示");
        EXPECT_EQ(alert.alert->message(), c.message);
        std::vector<std::string> buttons;
        for (long i = 0; i < alert.alert->numberOfButtons(); ++i) {
            buttons.push_back(alert.alert->buttonTitleAtIndex(i));
        }
        EXPECT_EQ(buttons, c.buttons);
        // The last button is 确定 in each case. Only the mail case has a 取消 before it.
        alert.tap(c.buttons.back());
        screen.driver.drain();
        EXPECT_EQ(outcome->calls, 0) << "the block hears nothing";
        EXPECT_EQ(screen.privateWindow()->rootViewController(), menu) << "the menu stays up";
    }
    ASSERT_TRUE(screen.driver.settle(1));
    EXPECT_EQ(opened, std::vector<std::string>{"mailto://"}) << "only the mail alert's 确定 opens mail";
    // Its 取消 only closes the alert.
    screen.driver.tap(*screen.driver.findText("邮件"));
    screen.components->back().result(VDSocialStatusFailure, std::string("email"), nullptr,
                                     VDSocialError::errorWithErrorCode(1010, "mail"));
    screen.driver.alert().tap("取消");
    ASSERT_TRUE(screen.driver.settle(1));
    EXPECT_EQ(opened.size(), 1u);
}

// Sets the block's view against the menu's. Success and cancel are passed on without closing,
// since closing is then the component's job; other failures close the menu. A failure with no
// block to tell goes to an alert, and a status the menu does not know has no effect at all.
TEST(SocialShareMenuTest, OtherOutcomesReachTheBlockOrTheErrorAlert) {
    struct Case {
        const char* what;
        bool withBlock;
        int status;
        long code;
        bool closes;
        int calls;
        bool alert;
    } cases[] = {
        {"success: told, the component decides the rest", true, VDSocialStatusSuccess, 0, false, 1, false},
        {"cancelled in the component", true, VDSocialStatusCancel, 0, false, 1, false},
        {"another failure: told and closed", true, VDSocialStatusFailure, 1008, true, 1, false},
        {"another failure without a block: the error alert", false, VDSocialStatusFailure, 1008, true, 0, true},
        {"an unknown status: nothing", true, 7, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScreen screen;
        auto outcome = std::make_shared<Outcome>();
        auto menu = screen.show(Variant::Matrix, withMulti(kNine),
                                c.withBlock ? socialtest::recordInto(outcome) : VDSocialResult());
        screen.driver.tap(*screen.driver.findText("新浪微博"));
        ASSERT_EQ(screen.components->size(), 1u);
        EXPECT_EQ(screen.components->back().kind, "thirdplatform");
        auto error = c.code ? VDSocialError::errorWithErrorCode(c.code, "share failed") : nullptr;
        // A response is passed in whatever the status, so the later check that the block gets none
        // on failure shows that the menu drops it.
        screen.components->back().result(c.status, std::string("sinaweibo"), pf::dict({{"id", pf::str("1")}}), error);
        ASSERT_TRUE(screen.driver.settle(1));
        EXPECT_EQ(outcome->calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(outcome->status, c.status);
            EXPECT_EQ(outcome->platform, "sinaweibo");
            // The block gets an error or a response but not both: the error on failure, the
            // response otherwise.
            EXPECT_EQ(outcome->error != nullptr, c.status == VDSocialStatusFailure);
            EXPECT_EQ(outcome->response != nullptr, c.status != VDSocialStatusFailure);
        }
        EXPECT_EQ(screen.privateWindow()->rootViewController() == nullptr, c.closes);
        auto alert = pf::UIAlertView::frontAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->title(), "发生错误");
            // The alert is dismissed so that the next case does not find it in front.
            screen.driver.alert().tap("确定");
        }
        // In these cases nothing has closed the menu, so the test does it before its screen goes
        // away.
        if (!c.closes) {
            menu->close(false, nullptr);
        }
    }
}

// With no entries there are no rows to size the menu by, yet each variant must still have some
// height and be cancellable by a tap beside it. The second half keeps the entries but takes away a
// component.
TEST(SocialShareMenuTest, AMenuOfNoPlatformsStillOpensAndCloses) {
    for (Variant variant : {Variant::Matrix, Variant::List, Variant::PadLayer}) {
        MenuScreen screen(variant == Variant::PadLayer);
        auto outcome = std::make_shared<Outcome>();
        auto menu = screen.show(variant, {}, socialtest::recordInto(outcome), true);
        ASSERT_TRUE(screen.driver.settle(1));
        EXPECT_GT(menu->menuView()->bounds().size.height, 0);
        screen.driver.tap(pf::CGPointMake(10, 10));
        ASSERT_TRUE(screen.driver.settle(1));
        EXPECT_EQ(outcome->status, VDSocialStatusCancel);
    }
    // A platform with no share component: the tap does nothing.
    MenuScreen screen;
    // Done after the fixture is built, because its constructor is what registers this class. 朋友圈
    // belongs to the weixin kind, so its tap finds no component, and the menu stays up with
    // nothing reported.
    pf::ClassRegistry::removeClass("VDSocialShareComponent_weixin");
    auto outcome = std::make_shared<Outcome>();
    auto menu = screen.show(Variant::Matrix, withMulti(kNine), socialtest::recordInto(outcome));
    screen.driver.tap(*screen.driver.findText("朋友圈"));
    EXPECT_TRUE(screen.components->empty());
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_EQ(screen.privateWindow()->rootViewController(), menu);
}

// A bubble points at a target view, so a turn between portrait and landscape has to present it
// again. A turn from one landscape to the other keeps the screen's shape, and the bubble must stay
// where it is without animating.
TEST(SocialShareMenuTest, ThePadBubbleComesBackOnlyAcrossPortraitAndLandscape) {
    MenuScreen screen(true);
    auto target = pf::UIView::create(CGRectMake(700, 950, 40, 40));
    screen.appWindow->addSubview(target);
    // The cast gives access to the bubble and the full-screen button behind it, which the common
    // menu type does not offer.
    auto menu = std::dynamic_pointer_cast<VDSocialShareMatrixMenuViewController_iPad_Direct>(
        screen.show(Variant::PadDirect, withMulti(kNine), nullptr, false, target));
    auto bubble = menu->popTip();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->superview(), menu->backCloseButton().get());
    EXPECT_TRUE(bubble->disableTapToDismiss());
    EXPECT_EQ(bubble->cornerRadius(), 8);
    EXPECT_EQ(bubble->getPointDirection(), 1) << "above a target low on the screen";
    // The bubble holds the same 320 point wide content as the layered pad menu: ten entries make
    // three rows, 3 x 78 + 63 = 297.
    EXPECT_EQ(bubble->customView()->bounds(), CGRectMake(0, 0, 320, 297));
    ASSERT_TRUE(screen.driver.settle(1));

    screen.driver.rotate(pf::UIDeviceOrientationLandscapeRight);
    EXPECT_EQ(bubble->superview(), menu->backCloseButton().get()) << "presented again";
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*bubble));
    // The first turn's animation must be over before the frame is taken, or the comparison after
    // the second turn would use a passing position.
    ASSERT_TRUE(screen.driver.settle(1));
    const pf::CGRect landscape = bubble->frame();

    screen.driver.rotate(pf::UIDeviceOrientationLandscapeLeft);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*bubble)) << "one landscape to the other: left in place";
    EXPECT_EQ(bubble->frame(), landscape);
    ASSERT_TRUE(screen.driver.settle(1));

    // Closing is animated, yet the bubble is already gone before the clock moves on, and the
    // button behind is disabled so that it takes no more taps.
    menu->close(true, nullptr);
    EXPECT_FALSE(bubble->superview()) << "taken away at once";
    EXPECT_FALSE(menu->backCloseButton()->isEnabled());
}

// A QQ share component: it shares through the kit's QQ handler and closes the menu once the QQ client answers.
class QQComponent : public VDSocialShareComponent {
public:
    void shareWithPlatform(const std::string&, const std::shared_ptr<VDSocialShareContent>&, VDSocialResult) override {}
    // The block given to the QQ handler holds the menu, which keeps it alive until the client
    // answers. On success or cancel the menu is closed before the result is passed on. On failure
    // it is left open, because the menu's own result handling decides between an alert and
    // closing.
    void shareForShareMenu(const std::shared_ptr<VDSocialShareMenu>& menu, const std::string& platform,
                           const std::shared_ptr<VDSocialShareContent>& content, VDSocialResult result) override {
        VDSocialShareQQ::shareQQ()->shareToQQWithPlatformType(
            platform, content,
            [menu, result](int status, const std::optional<std::string>& key, const pf::Id& response,
                           const std::shared_ptr<pf::Error>& error) {
                if (status != VDSocialStatusFailure) {
                    menu->close(true, nullptr);
                }
                result(status, key, response, error);
            });
    }
};

class QQComponentClass : public VDSocialShareComponentClass {
public:
    std::shared_ptr<VDSocialShareComponent> newComponent() override { return std::make_shared<QQComponent>(); }
};

// The share module over the kit's real screens, with the open API on loopback and a QQ client that records.
class ModuleShare : public socialtest::ScreenFixture {
public:
    // The base address needs the server's port, so the server must stay declared before openAPI:
    // members are initialised in the order of declaration.
    ModuleShare() : openAPI(VDSocialDeployment::kOpenAPIHostKey, "127.0.0.1:" + std::to_string(server.port())) {
        // Notes that the request has come, then waits to be released. The wait is bounded in real
        // time, so a test that fails before releasing it does not hang for ever.
        server.route("GET", "/social/api/2.0/share/back/url", [this](const pf::FakeHttpServer::Request&) {
            conversionAsked = true;
            conversionMayEnd.wait_for(std::chrono::duration<double>(pf::realTimeSafetyLimit()));
            return pf::FakeHttpServer::Response::text(200, R"({"url":"http://s.example/c"})");
        });
        server.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(200, "{}"); });
        registered.add("VDSocialShareComponent_qq", std::make_shared<QQComponentClass>())
            .add("QQApiInterface", qq)
            .add("QQApiNewsObject", std::make_shared<socialtest::FakeQQNewsObjectClass>())
            .add("SendMessageToQQReq", std::make_shared<socialtest::FakeSendMessageToQQReqClass>());
        // Clears what earlier tests left in the singletons before the SDK starts, so that it
        // starts afresh with this fixture's server and key.
        resetShared();
        pf::UserDefaults::standard()->setString("trigger", VUzudStatisticsManager::kFirstTriggerKey);
        Nimbra::initWithApiKey(std::string("module-key"));
        NimbraShare::registerModuleClass();
    }
    // The held reply is released first, so that a handler still waiting does not have to run out
    // its time limit while the server stops. Work left on the main loop is then run off before the
    // singletons it may use are reset.
    ~ModuleShare() {
        letConversionEnd();
        server.stop();
        driver.settle(5);
        NimbraShare::resetSharedInstance();
        pf::ClassRegistry::removeClass("NimbraShare");
        resetShared();
    }
    static void resetShared() {
        VUzudStatisticsManager::resetSharedInstance();
        nimbra::resetNimbraKeys();
        VDSocialShareQQ::destroyQQ();
        VDSocialAPIRequest::destroyAPIRequest();
    }

    pf::FakeHttpServer server;
    pf::InfoKey openAPI;
    // The conversion's reply waits for this.
    void letConversionEnd() {
        if (!mConversionLet) {
            mConversionLet = true;
            mConversionEnd.set_value();
        }
    }
    // Atomic because the server's handler sets it while the test's main loop polls it.
    std::atomic<bool> conversionAsked{false};
    std::shared_ptr<socialtest::FakeQQApiInterfaceClass> qq = std::make_shared<socialtest::FakeQQApiInterfaceClass>();
    socialtest::Registered registered;

private:
    std::promise<void> mConversionEnd;
    // Made from the promise, so it must stay declared after it. A shared future lets more than one
    // request wait on the same release.
    std::shared_future<void> conversionMayEnd = mConversionEnd.get_future().share();
    bool mConversionLet = false;
};

// Follows one share from end to end: the module opens the grid, the tap starts a link conversion,
// the converted link goes to QQ, and QQ's answer closes the menu and reaches the module's result
// block.
TEST(SocialShareMenuTest, AShareFromTheModuleThroughTheGridToQQ) {
    ModuleShare screen;
    auto module = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare());
    ASSERT_TRUE(module);
    module->setSupportPlatforms(kNine);
    std::vector<std::string> heard;
    auto content = NimbraShareContent::create();
    content->url = "http://v.example/7";
    content->title = "Sunset";
    content->description = "a short video";
    module->showShareMenuWithShareContent(
        content, kNine, 26, false, nullptr, [&] { heard.push_back("cancel"); },
        [&](int code, const std::string& message) { heard.push_back("failure " + std::to_string(code) + message); },
        [&](const pf::Id&) { heard.push_back("result"); });
    screen.driver.advance(0.3);
    auto menu = std::dynamic_pointer_cast<VDSocialShareMenuScreen>(screen.privateWindow()->rootViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(std::string(menu->className()), "VDSocialShareMatrixMenuViewController");
    // The caller passed only the nine platforms; the module puts "multi" in front itself.
    EXPECT_EQ(menu->supportPlatforms(), withMulti(kNine));

    screen.driver.tap(*screen.driver.findText("QQ好友"));
    // The request travels over a real socket, so the loop is run until the server has seen it
    // instead of moving the test clock by a guessed amount.
    ASSERT_TRUE(screen.loop().runMainUntil([&] { return screen.conversionAsked.load(); }));
    screen.driver.drain();
    auto overlay = VDSocialProgressHUD::HUDForView(screen.privateWindow());
    ASSERT_TRUE(overlay) << "the wait overlay on the key window while the link converts";
    EXPECT_EQ(overlay->labelText(), "请稍后");
    EXPECT_EQ(overlay->alpha(), 1);
    // Nothing may go to QQ before the converted link is there, or the original link would be
    // shared.
    EXPECT_TRUE(screen.qq->sent.empty());
    screen.letConversionEnd();
    ASSERT_TRUE(screen.loop().runMainUntil([&] { return !screen.qq->sent.empty(); }));
    EXPECT_FALSE(overlay->superview()) << "gone once the link came back";
    EXPECT_EQ(screen.qq->sent.back().route, "sendReq");
    EXPECT_EQ(screen.qq->sent.back().req->object->url, "http://s.example/c");

    // The answer is set before the URL is handled, since handling the URL is what brings the
    // client's reply back to the SDK.
    screen.qq->answer = std::make_shared<socialtest::FakeQQResp>(2, std::string("0"));
    VDSocialShareSDK_mbaas::handleOpenURL("zozirov100000042://response");
    screen.driver.advance(0.3); // the menu's close (the kit keeps a long timer of its own)
    // Comparing the whole list also shows that neither the cancel nor the failure block was called
    // and that the result came once.
    EXPECT_EQ(heard, std::vector<std::string>{"result"});
    EXPECT_FALSE(screen.privateWindow()->rootViewController()) << "the component closed the menu";
    EXPECT_TRUE(screen.appWindow->isKeyWindow());
}

// The parameter is the name of a case and also of its stored picture.
class SocialShareMenuGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(SocialShareMenuGolden, Menus) {
    const std::string name = GetParam();
    // The device is chosen from the name, so a phone case must not have "pad" anywhere in its
    // name.
    const bool pad = name.find("pad") != std::string::npos;
    MenuScreen screen(pad);
    if (name == "menu-grid-13-landscape-style-2") {
        screen.config()->theme.setText(kVDSThemeMenuStyle, "2");
        screen.show(Variant::Matrix, entries(13), nullptr, true);
        // Turned while the opening animation may still be running; the settle further down waits
        // for both to end.
        screen.driver.rotate(pf::UIDeviceOrientationLandscapeLeft);
    } else if (name == "menu-list-4-style-1") {
        screen.config()->theme.setText(kVDSThemeMenuStyle, "1");
        screen.show(Variant::List, {"sinaweibo", "weixin_session", "qqfriend", "email"}, nullptr, true);
    } else if (name == "menu-pad-layer") {
        screen.show(Variant::PadLayer, withMulti(kNine), nullptr, true);
    } else if (name == "menu-pad-bubble") {
        // The bubble needs something to point at, and a visible button makes it clear in the
        // picture whether it points at the right place.
        auto target = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        target->setFrame(CGRectMake(660, 960, 80, 40));
        target->setTitle("Share", pf::UIControlStateNormal);
        target->setTitleColor(pf::UIColor::colorWithRed(0.1f, 0.4f, 0.9f, 1), pf::UIControlStateNormal);
        screen.appWindow->addSubview(target);
        screen.show(Variant::PadDirect, withMulti(kNine), nullptr, false, target);
    } else {
        // Takes any name not handled above, so a new parameter without its own branch would draw
        // this grid under the new name. "multi" and eight platforms make the 9 entries.
        screen.show(Variant::Matrix,
                    withMulti({"sinaweibo", "qqweibo", "qqdenglu", "renren", "weixin_session", "weixin_timeline",
                               "qqfriend", "email"}),
                    nullptr, true);
    }
    // The picture is taken only once the animations have ended; otherwise it would depend on
    // timing.
    ASSERT_TRUE(screen.driver.settle(2)) << screen.driver.lastReport();
    screen.expectGoldens(name);
    // The menus returned by show were not kept, so they are closed through the base controller.
    VDSocialBaseViewController::closeAll();
}

INSTANTIATE_TEST_SUITE_P(Variants, SocialShareMenuGolden,
                         ::testing::Values("menu-grid-9-style-0", "menu-grid-13-landscape-style-2",
                                           "menu-list-4-style-1", "menu-pad-layer", "menu-pad-bubble"));

} // namespace

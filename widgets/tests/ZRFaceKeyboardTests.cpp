#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPageControl.h"
#include "widgets/tests/TextInputTestKit.h"
#include "widgets/text/ZRFaceKeyboard.h"
#include "widgets/text/ZRFaceTable.h"

namespace {

using pf::CGRectMake;

struct PressLog : ZRFaceKeyboardDelegate {
    std::vector<std::string> presses;
    void faceKeyboardDidChooseFace(uint32_t index) override { presses.push_back(std::to_string(index)); }
    void faceKeyboardDidBackspace() override { presses.push_back("delete"); }
    void faceKeyboardDidSend() override { presses.push_back("send"); }
};

struct KeyboardScreen : TextInputScreen {
    std::shared_ptr<ZRFaceKeyboard> keyboard;
    std::shared_ptr<PressLog> log = std::make_shared<PressLog>();
    KeyboardScreen() : TextInputScreen(pf::UIDriver::Measurer::Fixed) {
        // As the input bar shows it: 216 points high at the bottom of the screen.
        keyboard = ZRFaceKeyboard::create(CGRectMake(0, gScreenBounds.size.height - 216, 320, 216));
        keyboard->setDelegate(log);
        window->addSubview(keyboard);
        driver.drain();
    }
};

// Seven faces to a row, three rows to a page, three pages: the first and last button of each page.
TEST(ZRFaceKeyboard, FaceButtonsStandInPagesOfThreeRowsOfSeven) {
    KeyboardScreen s;
    const auto& buttons = s.keyboard->faceButtons();
    ASSERT_EQ(buttons.size(), 63u);
    struct Case {
        std::size_t index;
        pf::CGRect frame;
    } cases[] = {
        {0, CGRectMake(6, 16, 44, 44)},     {20, CGRectMake(270, 104, 44, 44)}, {21, CGRectMake(326, 16, 44, 44)},
        {41, CGRectMake(590, 104, 44, 44)}, {42, CGRectMake(646, 16, 44, 44)},  {62, CGRectMake(910, 104, 44, 44)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto& button = buttons[c.index];
        EXPECT_EQ(button->frame(), c.frame);
        EXPECT_EQ(button->tag(), long(c.index));
        EXPECT_EQ(button->superview(), s.keyboard->scrollView());
        ASSERT_NE(ZRFaceTable::picture(c.index), nullptr);
        EXPECT_EQ(button->imageForState(pf::UIControlStateNormal), ZRFaceTable::picture(c.index));
    }
    auto* scroll = s.keyboard->scrollView();
    EXPECT_EQ(scroll->frame(), CGRectMake(0, 0, 320, 180));
    EXPECT_EQ(scroll->contentSize(), pf::CGSizeMake(960, 180));
    EXPECT_TRUE(scroll->isPagingEnabled());
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_EQ(s.keyboard->pageControl()->frame(), CGRectMake(0, 160, 320, 20));
    EXPECT_EQ(s.keyboard->pageControl()->numberOfPages(), 3);
}

// The bar below the faces: its label, delete and send keys, each key as large as its picture and centred in the
// bar. The content reaches 219 points, 3 more than the keyboard's 216-point frame.
TEST(ZRFaceKeyboard, BottomBarWithLabelDeleteAndSend) {
    KeyboardScreen s;
    auto* bar = s.keyboard->bottomBar();
    EXPECT_EQ(bar->frame(), CGRectMake(0, 180, 320, 39));
    EXPECT_TRUE(bar->isUserInteractionEnabled());
    EXPECT_NE(bar->image(), nullptr);
    EXPECT_EQ(pf::CGRectGetMaxY(bar->frame()) - s.keyboard->bounds().size.height, 3);
    auto* label = dynamic_cast<pf::UILabel*>(s.driver.findText("Faces", s.keyboard.get()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->frame(), CGRectMake(45, 4.5f, 60, 30));
    EXPECT_EQ(label->font(), pf::UIFont::systemFontOfSize(12));
    EXPECT_EQ(s.keyboard->deleteButton()->frame(), CGRectMake(173, 5.5f, 50, 28));
    EXPECT_EQ(s.keyboard->sendButton()->frame(), CGRectMake(245, 5.5f, 64, 28));
    EXPECT_EQ(s.keyboard->sendButton()->titleForState(pf::UIControlStateNormal), "Send");
}

// Presses reach the delegate, the same face as often as it is pressed; swiping pages moves the page dots and the
// faces of the new page answer.
TEST(ZRFaceKeyboard, PressesPagesDeleteAndSend) {
    KeyboardScreen s;
    const float top = gScreenBounds.size.height - 216;
    s.driver.tap(pf::CGPointMake(6 + 3 * 44 + 22, top + 16 + 2 * 44 + 22)); // index 17
    s.driver.tap(pf::CGPointMake(6 + 3 * 44 + 22, top + 16 + 2 * 44 + 22));
    s.driver.tap(*s.keyboard->deleteButton());
    s.driver.tap(*s.keyboard->sendButton());
    EXPECT_EQ(s.log->presses, (std::vector<std::string>{"17", "17", "delete", "send"}));

    auto* scroll = s.keyboard->scrollView();
    struct Step {
        float dx;
        float offset;
        long page;
    } steps[] = {{-120, 320, 1}, {-120, 640, 2}, {-120, 640, 2}, {120, 320, 1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.offset);
        s.driver.drag(*scroll).to(step.dx / 2, 0).to(step.dx, 0).release(pf::CGPointMake(step.dx * 8, 0));
        EXPECT_TRUE(s.driver.settle(2)) << s.driver.lastReport();
        EXPECT_EQ(scroll->contentOffset(), pf::CGPointMake(step.offset, 0));
        EXPECT_EQ(s.keyboard->pageControl()->currentPage(), step.page);
    }
    s.log->presses.clear();
    s.driver.tap(pf::CGPointMake(6 + 22, top + 16 + 22)); // the first face of the second page
    EXPECT_EQ(s.log->presses, std::vector<std::string>{"21"});
}

} // namespace

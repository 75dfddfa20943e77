/*
 * Drives the text input widgets through whole screens and compares them with stored goldens, then
 * feeds them sizes, texts and heights that make no sense. The comment screen joins a table of
 * laid-out comments to an input bar: the bar reports its keyboard and bar heights to the screen,
 * which stores them and places both views again. Typing, taps and focus go through the driver, and
 * time is advanced before a changed state is read. The last test instead calls several handlers
 * directly, to reach them with values that a driven screen would not readily give.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/tests/TextInputTestKit.h"
#include "widgets/text/MyUITextView.h"
#include "widgets/text/RTRichTextLabel.h"
#include "widgets/text/UIPlaceHolderTextView.h"
#include "widgets/text/UIRichText.h"
#include "widgets/text/ZRInputBox.h"

namespace {

using pf::CGRectMake;

// The background is made clear so that whatever lies behind the label, such as the tinted bar,
// shows through.
std::shared_ptr<pf::UILabel> label(pf::CGRect frame, const std::string& text, const pf::UIFont& font,
                                   const pf::UIColor& color) {
    auto l = pf::UIView::create<pf::UILabel>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(gColorClear);
    return l;
}

// A bar across the top with the screen's title, as the app's screens have.
void addBar(pf::UIView& window, const std::string& title) {
    auto bar = pf::UIView::create(CGRectMake(0, 0, 320, 64));
    bar->setBackgroundColor(gColorTint);
    // The 200-point label starts at 60, which centres it in the 320-point bar: 60 + 200 + 60.
    auto text = label(CGRectMake(60, 27, 200, 24), title, gBoldFont19, gColorWhite);
    text->setTextAlignment(pf::UITextAlignmentCenter);
    bar->addSubview(text);
    window.addSubview(bar);
}

// Compares a screen in two forms, the driver's text description under the plain name and the
// picture at scale 2 under the name with "@2". Draining first lets pending work finish, so that
// both forms show the same state.
void expectScreen(pf::UIDriver& driver, const std::string& name) {
    driver.drain();
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), name, driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), name + "@2", pf::Renderer::render(2));
    EXPECT_NE(driver.screenshot(name, 2), nullptr);
}

// Leaves equal margins in a 320-point row: 12 + 296 + 12. The texts are laid out at this width and
// the labels are made with it, so the two must change together.
constexpr float kTextLeft = 12;
constexpr float kTextWidth = 296;

// The comments of a video as the comment list shows them, laid out once like the records lay theirs out: the
// commenter's name first (a link), then mentions, a web link, face codes, Chinese and an emoji; enough of them to fill
// the list down to the bar in every state.
struct Comments : pf::UITableViewDataSource, pf::UITableViewDelegate {
    std::vector<std::shared_ptr<UIRichText>> texts;
    // The link prefix, font and width are set before layoutIfNeeded(), because the row heights are
    // read from the finished layout. The objects are kept in texts and handed to the cells later.
    Comments() {
        for (const char* text : {
                 "Mia @Leo you have to see the ending [/01][/14]",
                 "Leo Watched it three times, the full cut is at https://kemmo.example/v/4821 for anyone curious",
                 "\u5C0F\u96E8 \u4ECA\u5929\u7684\u89C6\u9891\u592A\u597D\u770B\u4E86\uFF0C\u97F3\u4E50"
                 "\u662F\u54EA\u4E00\u9996\uFF1F @Mia",
                 "Sam Best one this week \U0001F604 [/00]",
                 "Ana @Sam @Leo the light at the end [/22] is just right",
                 "Kit Saving this for later",
                 "Noa @Kit same here, and the song is on repeat since this morning [/03]",
                 "Eli First!",
                 "\u963F\u6770 \u5728\u54EA\u91CC\u62CD\u7684\uFF1F\u6211\u4E5F\u60F3\u53BB [/09]",
                 "Ivy https://kemmo.example/u/77 has the making-of, worth a look",
                 "Ray @Mia @Ana see you both there on Saturday",
             }) {
            auto rich = UIRichText::initWithText(text);
            rich->setLinkPrefix(true);
            rich->setFont(gFont14);
            rich->setContrainedWidth(kTextWidth);
            rich->layoutIfNeeded();
            texts.push_back(rich);
        }
    }
    // Adds 10 points above and 10 below the text, so a text 34 points high gives a row of 54. The
    // cell takes the same 20 off again for its label; change both together.
    float height(long row) const { return texts[size_t(row)]->size().height + 20; }
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return long(texts.size()); }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                        const pf::NSIndexPath& path) override {
        // A new cell is built on each call, while the rich text it shows is the shared one for
        // that row.
        auto cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "comment");
        auto body = RTRichTextLabel::create(CGRectMake(kTextLeft, 10, kTextWidth, height(path.row) - 20));
        body->setBackgroundColor(gColorClear);
        body->setTextColor(gColorWhite);
        body->setTagColor(gColorLink);
        body->setRichText(texts[size_t(path.row)]);
        cell->contentView()->addSubview(body);
        return cell;
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                const pf::NSIndexPath& path) override {
        return height(path.row);
    }
};

// The comment screen: the list over the input bar, laid out as the input-box screens do (the page below a 64-point
// bar; the list ends where the bar begins, the bar reaches down over the keyboard's place).
struct CommentScreen : TextInputScreen, ZRInputBoxDelegate, std::enable_shared_from_this<CommentScreen> {
    std::shared_ptr<Comments> comments = std::make_shared<Comments>();
    std::shared_ptr<ZRTableView> table;
    std::shared_ptr<ZRInputBox> bar;
    // The heights last reported by the input bar; layout() derives the frames from these two
    // alone.
    float keyboardHeight = 0;
    float barHeight = 44;

    // The table and the input bar both exist before layout() runs, as it uses both. The title bar
    // is added last so that it stays on top: with a keyboard up, the table's frame moves above the
    // 64-point line and would otherwise cover the title.
    void build() {
        table = ZRTableView::create(pf::CGRectZero, pf::UITableViewStylePlain);
        table->setBackgroundColor(gColorBackground);
        table->setSeparatorColor(gColorSeparator);
        table->setDataSource(comments);
        table->setDelegate(comments);
        window->addSubview(table);
        bar = ZRInputBox::createWithFrame(CGRectMake(0, 568, 320, barHeight), false);
        bar->setBackgroundColor(gColorClear);
        // The pointer shares ownership with the whole screen but points at its delegate base, so
        // no second owner is created for the same object.
        bar->setDelegate(std::shared_ptr<ZRInputBoxDelegate>(shared_from_this(), this));
        bar->setPlaceHolder("Add a comment");
        window->addSubview(bar);
        addBar(*window, "Comments");
        layout();
        driver.drain();
    }
    // The bottom edge of the input bar stays at 568 whatever the heights are. With a keyboard of
    // 216 and a bar of 44, the table starts at -152 and is 460 high, and the bar runs from 308 for
    // 260 points. A taller bar shortens the table; a keyboard only slides it up.
    void layout() {
        const float y = 64 - keyboardHeight;
        const float h = 504 - barHeight;
        table->setFrame(CGRectMake(0, y, 320, h));
        // Gives back at the top what the table has slid behind the title bar: -152 + 216 = 64, so
        // the first row can still be scrolled into view.
        table->setContentInset(pf::UIEdgeInsetsMake(keyboardHeight, 0, 0, 0));
        bar->setFrame(CGRectMake(0, y + h, 320, barHeight + keyboardHeight));
    }
    void inputBoxWillShowUp() override {}
    void inputBoxWillDrawBack() override {}
    // Both values are stored before layout() is called, since it reads them from the fields.
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboard, float barH) override {
        keyboardHeight = keyboard;
        barHeight = barH;
        layout();
    }
    void inputBoxDidResize() override {}
    void inputBoxDidFinishText(const std::string&) override {}
    void inputBoxTakeVideo() override {}
};

TEST(TextInputScreens, CommentListWithTheInputBarInEachState) {
    // Made with make_shared because build() needs the screen to have an owner already.
    auto s = std::make_shared<CommentScreen>();
    s->build();
    expectScreen(s->driver, "input-bar-idle");

    ASSERT_TRUE(s->driver.focus(*s->bar->textEditor()));
    s->driver.type("Agreed, the ending is the best part and the music fits it so well");
    s->driver.advance(0.3);
    ASSERT_EQ(s->bar->editingState(), ZRInputBox::kSystemKeyboard);
    EXPECT_EQ(s->bar->textEditor()->text(), "Agreed, the ending is the best part and the music fits it so well");
    // The bar follows the editor's height with 12 points to spare, so a 32-point editor would give
    // a bar of 44.
    EXPECT_EQ(s->bar->inputBarHeight(), s->bar->editorHeight() + 12);
    expectScreen(s->driver, "input-bar-keyboard");

    s->driver.tap(*s->bar->faceButton());
    s->driver.advance(0.3);
    // The indices are out of order on purpose of the check below: the emoji must follow the typed
    // text in the order of the taps, not of the buttons.
    for (int face : {17, 0, 12}) {
        s->driver.tap(*s->bar->faceKeyboard()->faceButtons()[size_t(face)]);
    }
    ASSERT_EQ(s->bar->editingState(), ZRInputBox::kFaceKeyboard);
    EXPECT_EQ(s->bar->textEditor()->text(),
              "Agreed, the ending is the best part and the music fits it so well\U0001F604\U0001F60A\U0001F60F");
    expectScreen(s->driver, "input-bar-faces");
    // Giving up the focus ends the editing, after which the driver must come to rest; its report
    // is printed if it does not.
    s->bar->resignFirstResponder();
    EXPECT_TRUE(s->driver.settle(2)) << s->driver.lastReport();
}

TEST(TextInputScreens, PlaceHolderViewsEmptyAndTypedInto) {
    TextInputScreen s;
    addBar(*s.window, "Publish");
    auto title = UIPlaceHolderTextView::create(CGRectMake(10, 80, 300, 70));
    title->setPlaceholder("Give your video a title, tell people what it is about");
    title->setFont(gFont16);
    title->setTextColor(gColorWhite);
    title->setBackgroundColor(gColorTint);
    s.window->addSubview(title);
    // The text typed into this view further down has 32 characters, below the 40 given here, so it
    // must come back whole.
    auto note = MyUITextView::createWithFrame(CGRectMake(10, 170, 300, 110), "A few words for your followers", 40);
    note->textView()->setBackgroundColor(gColorTint);
    s.window->addSubview(note);
    // Taken before either view has the focus or any text, so both placeholders belong in the
    // picture.
    expectScreen(s.driver, "placeholder-views-empty");

    ASSERT_TRUE(s.driver.focus(*title));
    s.driver.type("Evening at the harbour");
    // Moves the focus away from the title, whose text must survive the change and is checked
    // afterwards.
    ASSERT_TRUE(s.driver.focus(*note->textView()));
    s.driver.type("First try with the new lens, \u559C\u6B22\u5417");
    s.driver.advance(0.3);
    EXPECT_EQ(title->text(), "Evening at the harbour");
    EXPECT_EQ(note->text(), "First try with the new lens, \u559C\u6B22\u5417");
    expectScreen(s.driver, "placeholder-views-typed");
}

// Zero sizes, ill-formed and enormous texts, and keyboard heights that are not numbers: laid out, drawn and torn
// down without harm.
TEST(TextInputScreens, ZeroSizesAndBadTextsDrawWithoutHarm) {
    // Fixed advances keep the measuring of the broken texts independent of fonts.
    TextInputScreen s(pf::UIDriver::Measurer::Fixed);
    auto editor = ZRTextEditor::create(pf::CGRectZero);
    auto bar = ZRInputBox::createWithFrame(pf::CGRectZero, true);
    auto placeHolder = UIPlaceHolderTextView::create(pf::CGRectZero);
    placeHolder->setPlaceholder("\xFF");
    auto counter = MyUITextView::createWithFrame(pf::CGRectZero, "", -3);
    // Held as plain views so that one loop can add them and another can resize them, whatever
    // their type.
    const std::vector<std::shared_ptr<pf::UIView>> views = {editor, bar, placeHolder, counter};
    for (const auto& view : views) {
        s.window->addSubview(view);
    }
    // Zero sizes with short bad texts, then real sizes with a long one (a word wrapped a character a line at width
    // zero is only slow, not wrong).
    struct Round {
        // The text with a NUL inside is given an explicit length, as a string built from the bare
        // literal would end at "nul".
        pf::CGRect frame;
        std::vector<std::string> texts;
    } rounds[] = {
        {pf::CGRectZero, {std::string("\xFF\xFE\xC0 broken"), std::string("nul\0inside", 11), "\xF0\x9F\x98", ""}},
        {CGRectMake(0, 100, 320, 200), {std::string(600, '@'), std::string("\xFF\xFE\xC0 broken")}},
    };
    for (const Round& round : rounds) {
        for (const auto& view : views) {
            view->setFrame(round.frame);
        }
        for (const std::string& text : round.texts) {
            editor->setText(text);
            editor->setPlaceHolder(text);
            bar->insertText(text);
            placeHolder->setText(text);
            counter->setText(text);
            // The limit comes after the text, so the first text meets the -3 given at creation and
            // is then brought under 5, while the later ones arrive with 5 already in force.
            counter->setMaxCharCount(5);
            s.driver.drain();
            EXPECT_NE(pf::Renderer::render(2), nullptr);
        }
    }
    for (float height : {std::nanf(""), 1e30f, -1e30f, -5.0f}) {
        // Packs the odd height into a keyboard rectangle, in the form the notification carries it.
        auto info = pf::Dictionary::create(
            {{pf::UIKeyboardBoundsUserInfoKey, pf::Value::valueWithCGRect(CGRectMake(0, 0, 320, height))}});
        // The same height is sent along three ways: posted for whoever observes the notification,
        // then passed straight to the editor's resize handler and to the counter's keyboard
        // handler. The direct calls reach those handlers whether or not the view is observing at
        // that moment.
        pf::NotificationCenter::defaultCenter().postNotification(pf::UIKeyboardWillChangeFrameNotification, nullptr,
                                                                 info);
        bar->textEditorShouldResizeByHeight(*bar->textEditor(), height);
        counter->keyboardWillChangeFrame(pf::Notification("k", nullptr, info));
    }
    ASSERT_TRUE(s.driver.focus(*counter->textView()));
    // Lowers the limit from the 5 left by the loop. Under a negative limit nothing may stay,
    // neither the earlier text nor the marked text that an input method has not yet committed, so
    // the text read below is empty.
    counter->setMaxCharCount(-3);
    s.driver.markText("\U0001F604 over");
    s.driver.advance(0.01);
    EXPECT_EQ(counter->text(), "");
    // Called directly instead of through a tap, so the index is not bound to a button that exists.
    // The scroll offset that follows is not a number, and the screen must still draw and come to
    // rest.
    bar->faceKeyboardDidChooseFace(1000);
    bar->faceKeyboard()->scrollView()->setContentOffset(pf::CGPointMake(std::nanf(""), 0));
    s.driver.drain();
    EXPECT_NE(pf::Renderer::render(2), nullptr);
    EXPECT_TRUE(s.driver.settle(2)) << s.driver.lastReport();
}

} // namespace

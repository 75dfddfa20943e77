/*
 * Checks how a rich-text label takes plain or ready-built text, lays it out, draws it and reports
 * taps on links, first alone and then in table rows. A plain string is built and laid out by the
 * label at once, while a UIRichText object is taken as given and may be shared by two labels. Taps
 * go through the screen's driver to the label's delegate, where LinkLog records them. The table
 * tests share CommentRows and comment(), and rely on each text being laid out before the table
 * asks for its row height. The driver is drained before pixels are read, so pending layout and
 * drawing are done.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/tests/ListWidgetsTestKit.h"
#include "widgets/text/RTImageNode.h"
#include "widgets/text/RTRichTextLabel.h"
#include "widgets/text/RTTextNode.h"
#include "widgets/text/UIRichText.h"

namespace {

using pf::CGPointMake;
using pf::CGRectMake;

// Keeps the clicked links in order, repeats included, so a test can check both the text and the
// number of calls.
struct LinkLog : RTRichTextLabelDelegate {
    std::vector<std::string> links;
    void richTextLabelDidClickLink(RTRichTextLabel&, const std::string& link) override { links.push_back(link); }
};

// The first row (in pixels) holding a pixel that is not clear, or -1.
int firstInkedRow(const pf::UIImage& image) {
    // Rows are scanned from the top and the first pixel with a nonzero top byte, its alpha, ends
    // the search, so faint edges count as ink. The result is in pixels: at scale 2, text moved
    // down by 1 point is found 2 rows lower.
    const auto cg = image.CGImage();
    for (int y = 0; y < int(cg->height()); ++y)
        for (int x = 0; x < int(cg->width()); ++x)
            if ((cg->pixel(x, y) >> 24) != 0) return y;
    return -1;
}

TEST(RTRichTextLabelTest, DefaultsAndATapThatLeavesTouchesToTheViewBelow) {
    WidgetScreen s;
    auto label = RTRichTextLabel::create(CGRectMake(10, 80, 300, 40));
    EXPECT_EQ(label->backgroundColor(), gColorClear);
    EXPECT_TRUE(label->clipsToBounds());
    EXPECT_TRUE(label->isUserInteractionEnabled());
    EXPECT_EQ(label->textColor(), pf::UIColor::darkTextColor());
    EXPECT_EQ(label->tagColor(), pf::UIColor::blueColor());
    EXPECT_EQ(label->font(), gFont14);
    ASSERT_EQ(label->gestureRecognizers().size(), 1u);
    // The label's one recognizer must not cancel touches, or a table row under the label would no
    // longer be selected by a tap on it. The comment list test below depends on this.
    EXPECT_FALSE(label->gestureRecognizers().front()->cancelsTouchesInView());
    EXPECT_EQ(label->richText(), nullptr);
    EXPECT_EQ(label->text(), nullptr);
}

TEST(RTRichTextLabelTest, SetTextKeepsStringIdentityAndTheFontOfItsTime) {
    WidgetScreen s;
    auto label = RTRichTextLabel::create(CGRectMake(10, 80, 300, 40));
    auto text = pf::String::create("@amy hello");
    label->setText(text);
    // Holding the old text keeps its address in use, so the pointer comparisons below can't be
    // fooled by a new object placed at the same address.
    auto built = label->richText();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(label->text(), text);
    // The label's own width, 300, becomes the width the text is laid out in.
    EXPECT_FLOAT_EQ(built->size().width, 300);
    EXPECT_EQ(built->font(), gFont14);
    EXPECT_FALSE(built->needsLayout());
    EXPECT_EQ(built->linkNodes().size(), 1u) << "laid out at once";
    label->setText(text);
    EXPECT_EQ(label->richText(), built) << "the same string object: nothing happens";
    label->setText(pf::String::create("@amy hello"));
    EXPECT_NE(label->richText(), built) << "an equal string in another object is built anew";

    label->setFont(gFont16);
    auto before = label->richText();
    EXPECT_EQ(before->font(), gFont14) << "a font shows only in later texts";
    label->setText("later");
    EXPECT_EQ(label->richText()->font(), gFont16);

    // The first pass clears a label that shows "later"; the second passes a null string to a label
    // that is already empty. Both must leave null, not an empty text object.
    for (bool null : {false, true}) {
        if (null) {
            label->setText(std::shared_ptr<const pf::String>());
        } else {
            label->setText("");
        }
        EXPECT_EQ(label->richText(), nullptr);
        EXPECT_EQ(label->text(), nullptr);
    }
}

TEST(RTRichTextLabelTest, SetRichTextTakesItAsIsAndLayoutLaysOutAStaleOne) {
    WidgetScreen s;
    auto label = RTRichTextLabel::create(CGRectMake(10, 80, 300, 40));
    s.window->addSubview(label);
    s.driver.drain();
    auto rich = UIRichText::initWithText("@bob hi");
    // The width is set by hand because a text given through setRichText does not get it from the
    // label in this test; 300 matches the label's frame.
    rich->setContrainedWidth(300);
    label->setRichText(rich);
    EXPECT_EQ(label->richText(), rich);
    EXPECT_TRUE(rich->needsLayout()) << "setRichText does not lay out";
    // The explicit request makes sure a layout pass runs in the next drain, which is where the
    // stale text gets laid out.
    label->setNeedsLayout();
    s.driver.drain();
    EXPECT_FALSE(rich->needsLayout()) << "layoutSubviews does";
    EXPECT_EQ(rich->linkNodes().size(), 1u);
}

TEST(RTRichTextLabelTest, ATallerLabelCentresTheTextButTapsUseTheUnshiftedFrames) {
    WidgetScreen s;
    auto rich = UIRichText::initWithText("@amy hi");
    rich->setContrainedWidth(200);
    rich->layoutIfNeeded();
    // Both labels are sized from the height of the laid-out text, so the test holds for whatever
    // line height the font has.
    const float h = rich->size().height;
    ASSERT_GT(h, 0);
    auto exact = RTRichTextLabel::create(CGRectMake(0, 0, 200, h));
    // The 2 spare points are split evenly above and below the text: 2 / 2 = 1 point of offset,
    // which is 2 pixels in the scale 2 renderings compared below.
    auto taller = RTRichTextLabel::create(CGRectMake(0, 0, 200, h + 2));
    exact->setRichText(rich);
    taller->setRichText(rich);
    // Each label is rendered on its own, so the place of its frame in the window does not enter
    // into the rows found.
    exact->setFrame(CGRectMake(10, 40, 200, h));
    s.window->addSubview(exact);
    s.window->addSubview(taller);
    s.driver.drain();
    const int exactTop = firstInkedRow(*pf::Renderer::render(*exact, 2));
    const int tallerTop = firstInkedRow(*pf::Renderer::render(*taller, 2));
    ASSERT_GE(exactTop, 0);
    EXPECT_EQ(tallerTop, exactTop + 2) << "1 point lower at scale 2";

    auto log = std::make_shared<LinkLog>();
    taller->setDelegate(log);
    // Moved so that a window point is the label's origin (10, 100) plus a point inside the label,
    // which the taps below add up by hand.
    taller->setFrame(CGRectMake(10, 100, 200, h + 2));
    const pf::CGRect link = rich->linkFrames().front();
    // This point is 1 below the bottom of the link's stored frame, where the drawn text reaches
    // because of the 1 point offset. It hits only because the area tested for a tap is larger than
    // the frame.
    s.driver.tap(CGPointMake(10 + link.origin.x + 2, 100 + link.origin.y + link.size.height + 1));
    EXPECT_EQ(log->links, std::vector<std::string>{"@amy"}) << "the growth covers the offset";
    // 150 points in is past the end of the short text "@amy hi", yet still inside the label, so
    // the tap arrives and finds no link.
    s.driver.tap(CGPointMake(10 + 150, 100 + 5));
    EXPECT_EQ(log->links.size(), 1u) << "no link there: the delegate hears nothing";
    taller->setText("");
    s.driver.tap(CGPointMake(10 + link.origin.x + 2, 100 + 5));
    EXPECT_EQ(log->links.size(), 1u) << "no text, no link";
    // Drains again so the rendering shows the cleared label and not what it drew before.
    s.driver.drain();
    EXPECT_EQ(firstInkedRow(*pf::Renderer::render(*taller, 2)), -1) << "nothing drawn";
}

// A label narrower than one of its characters still shows the text: the character stands alone on its line, clipped.
TEST(RTRichTextLabelTest, ACharacterWiderThanTheLabelIsPlacedAndClipped) {
    WidgetScreen s;
    // 10 points is narrower than one of the two characters at the default font, so no line can
    // hold even one of them in full. The line breaker still has to move on by one character per
    // line instead of looping or dropping text.
    auto label = RTRichTextLabel::create(CGRectMake(10, 80, 10, 60));
    label->setText("\u4E2D\u6587");
    auto rich = label->richText();
    ASSERT_NE(rich, nullptr);
    ASSERT_EQ(rich->textNodes().size(), 2u);
    EXPECT_EQ(rich->textNodes()[0]->token(), "\u4E2D");
    EXPECT_EQ(rich->textNodes()[1]->token(), "\u6587");
    EXPECT_EQ(rich->textNodes()[0]->frame().origin.x, 0);
    EXPECT_EQ(rich->textNodes()[1]->frame().origin.x, 0);
    // Proves the premise of the test: the character really is wider than the label, and its frame
    // is not cut down to fit.
    EXPECT_GT(rich->textNodes()[0]->frame().size.width, 10);
    EXPECT_GT(rich->textNodes()[1]->frame().origin.y, rich->textNodes()[0]->frame().origin.y) << "a line each";
    s.window->addSubview(label);
    s.driver.drain();
    auto image = pf::Renderer::render(*label, 2);
    // 10 points at scale 2 give 20 pixels, so the part of the character past the right edge does
    // not widen the picture.
    EXPECT_EQ(image->CGImage()->width(), 20) << "drawn inside the label's bounds";
    EXPECT_GE(firstInkedRow(*image), 0);
}

// A face whose picture is missing keeps its place and draws nothing.
TEST(RTRichTextLabelTest, AFaceWithoutItsPictureKeepsItsWidthAndDrawsNothing) {
    WidgetScreen s;
    auto rich = UIRichText::initWithText("[/01]");
    rich->setContrainedWidth(100);
    rich->layoutIfNeeded();
    // "[/01]" must turn into one image node; otherwise the index 0 used from here on would have
    // nothing behind it.
    ASSERT_EQ(rich->imageNodes().size(), 1u);
    const pf::CGRect frame = rich->imageNodes()[0]->frame();
    ASSERT_GT(frame.size.width, 0);
    auto label = RTRichTextLabel::create(CGRectMake(10, 80, 100, 30));
    label->setRichText(rich);
    s.window->addSubview(label);
    s.driver.drain();
    // The text holds nothing but the face, so any ink here comes from its picture. Without this
    // check the -1 below could also mean that the face was never drawn.
    EXPECT_GE(firstInkedRow(*pf::Renderer::render(*label, 2)), 0) << "the picture shows";
    // The node is changed directly and not through the label, so the test asks for the redraw
    // itself.
    rich->imageNodes()[0]->setImage(nullptr);
    label->setNeedsDisplay();
    s.driver.drain();
    EXPECT_EQ(firstInkedRow(*pf::Renderer::render(*label, 2)), -1);
    // The frame was copied before the picture went away. Keeping it equal means that text after a
    // missing face would not move.
    EXPECT_EQ(rich->imageNodes()[0]->frame(), frame);
}

// Rows of rich-text labels in a table; each row's text laid out ahead, as records do.
struct CommentRows : pf::UITableViewDataSource, pf::UITableViewDelegate {
    // Indexed by row number. Cell and height callbacks read the same entry, so a row's height and
    // its label can't disagree.
    std::vector<std::shared_ptr<UIRichText>> texts;
    // Handed to a label only when its cell is created, so it has to be set before the table first
    // asks for rows.
    std::shared_ptr<RTRichTextLabelDelegate> linkDelegate;
    std::vector<long> selected;
    // Must equal the width the texts were laid out in, 300 by default in comment(), or the label
    // and its text would not match.
    pf::CGFloat width = 300;
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return long(texts.size()); }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& path) override {
        // With no cell to reuse the cast yields null and a new cell is built below. A reused one
        // still shows another row's text, which is why frame and text are set again for both.
        auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier("comment"));
        if (!cell) {
            cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "comment");
            auto label = RTRichTextLabel::create(CGRectMake(10, 8, width, 20));
            // The tag is how a reused cell's label is found again below, so both places must use
            // the same number.
            label->setTag(5);
            label->setTextColor(gColorWhite);
            label->setTagColor(gColorLink);
            label->setDelegate(linkDelegate);
            cell->contentView()->addSubview(label);
        }
        auto label = std::dynamic_pointer_cast<RTRichTextLabel>(cell->contentView()->viewWithTag(5)->self());
        const auto& text = texts[std::size_t(path.row)];
        // The height is exactly the text's, so there is no spare room and the text is not shifted
        // down inside the label.
        label->setFrame(CGRectMake(10, 8, width, text->size().height));
        label->setRichText(text);
        return cell;
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                const pf::NSIndexPath& path) override {
        // 16 is the label's 8 points above plus 8 below: a text 34 points high gives a row of 50.
        return texts[std::size_t(path.row)]->size().height + 16;
    }
    void tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& path) override {
        selected.push_back(path.row);
    }
};

// Builds a text the way the rows need it, with its size and link frames ready. Prefix, font and
// width are set before the layout, since they decide where words and links fall. The prefix
// setting makes the leading name a link too.
std::shared_ptr<UIRichText> comment(const std::string& text, pf::CGFloat width = 300) {
    auto rich = UIRichText::initWithText(text);
    rich->setLinkPrefix(true);
    rich->setFont(gFont13);
    rich->setContrainedWidth(width);
    rich->layoutIfNeeded();
    return rich;
}

// The rows in a table below the status bar, compared with the goldens of that name.
std::shared_ptr<ZRTableView> showComments(WidgetScreen& s, const std::shared_ptr<CommentRows>& rows,
                                          const std::string& name) {
    auto table = ZRTableView::create(CGRectMake(0, 20, 320, 548), pf::UITableViewStylePlain);
    table->setBackgroundColor(gColorBackground);
    table->setDataSource(rows);
    table->setDelegate(rows);
    s.window->addSubview(table);
    // Rows are created, laid out and drawn here, before the golden files are compared.
    s.driver.drain();
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), name, s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), name + "@2", pf::Renderer::render(2));
    s.driver.screenshot(name, 2);
    return table;
}

TEST(RTRichTextLabelTest, ACommentListOfRichTextLabels) {
    WidgetScreen s;
    auto rows = std::make_shared<CommentRows>();
    auto log = std::make_shared<LinkLog>();
    rows->linkDelegate = log;
    for (const char* text : {
             "Amy  @bob this is so good [/01][/02] watched it twice",
             "Ken  the full cut is at http://kemmo.example/v/42 for anyone asking",
             "小明  太好看了！[/05] 我们周末一起去跳舞吧，叫上@小红",
             "Zoe  love it \U0001F60A so much, the ending \U0001F602",
             "Lin  @Amy: 谢谢 thank you [/13][/46][/00]",
             "Max  a longer comment that wraps onto a second line and then onto a third one to show the wrapping",
         })
        rows->texts.push_back(comment(text));
    auto table = showComments(s, rows, "rich-text-comments");

    // A tap on a link tells the delegate and selects the row; a tap beside the links only selects.
    const auto& mention = rows->texts[0]->linkFrames().at(1); // "Amy" is the prefix link, "@bob" the second
    const pf::CGRect row0 = table->rectForRowAtIndexPath({0, 0});
    // Each offset turns label coordinates into window ones: 10 is the label's x in the cell, 20
    // the table's y, 8 the label's y in the cell. The last 3 and 8 move the tap from the link's
    // corner to its inside. The table is not scrolled yet, so the row's rectangle needs no
    // correction.
    s.driver.tap(CGPointMake(10 + mention.origin.x + 3, 20 + row0.origin.y + 8 + mention.origin.y + 8));
    EXPECT_EQ(log->links, std::vector<std::string>{"@bob"});
    EXPECT_EQ(rows->selected, std::vector<long>{0});
    const pf::CGRect row3 = table->rectForRowAtIndexPath({0, 3});
    // x = 250 lies to the right of the links in row 3, and 10 points down is still inside the row.
    s.driver.tap(CGPointMake(250, 20 + row3.origin.y + 10));
    EXPECT_EQ(log->links.size(), 1u);
    EXPECT_EQ(rows->selected, (std::vector<long>{0, 3}));
}

// Comments in the scripts people write beside Latin: Hebrew and Arabic words read from the right, on the line's
// baseline, beside Latin words, faces, mentions and emoji.
TEST(RTRichTextLabelTest, CommentsInEveryScript) {
    WidgetScreen s;
    auto rows = std::make_shared<CommentRows>();
    for (const char* text : {
             "Dana  hello שלום עולם \U0001F600",
             "Omar  مرحبا بالجميع [/01] @Amy شكرا",
             "Ravi  नमस्ते दोस्तों, বন্ধুরা, நண்பர்களே \U0001F44D",
             "Niko  გამარჯობა Բարեւ ሰላም สวัสดี សួស្តី",
             "Yael  תגובה ארוכה שממשיכה לשורה שנייה ואז לשורה שלישית כדי להראות איך היא נשברת",
         })
        rows->texts.push_back(comment(text));
    // No link delegate is set for these rows, as nothing is tapped here; the goldens alone judge
    // the order and placing of the words.
    showComments(s, rows, "rich-text-comments-scripts");
}

// Counts every measuring call and answers as the fixed measurer does.
class CountingMeasurer : public pf::FixedAdvanceMeasurer {
public:
    // Atomic, so that calls made from several threads would be counted without loss.
    std::atomic<int> calls{0};
    pf::FontMetrics metrics(const pf::UIFont& font) override {
        ++calls;
        return pf::FixedAdvanceMeasurer::metrics(font);
    }
    pf::TextBox layout(std::string_view utf8, const pf::UIFont& font, int32_t wrapWidth, pf::UILineBreakMode mode,
                       int maxLines) override {
        ++calls;
        return pf::FixedAdvanceMeasurer::layout(utf8, font, wrapWidth, mode, maxLines);
    }
};

TEST(RTRichTextLabelTest, ScrollingAThousandLaidOutRowsMeasuresNothing) {
    WidgetScreen s;
    auto rows = std::make_shared<CommentRows>();
    rows->linkDelegate = std::make_shared<LinkLog>();
    // The texts are laid out before the counting measurer is put in place, so this preparation
    // costs no counted calls. Each row differs: for i = 10 the text has "@friend3" (10 % 7) and
    // "[/02]" (1 + 10 % 9), so no row can gain from another's identical text.
    for (int i = 0; i < 1000; ++i)
        rows->texts.push_back(comment("User" + std::to_string(i) + "  @friend" + std::to_string(i % 7) +
                                      " comment number " + std::to_string(i) + " [/0" + std::to_string(1 + i % 9) +
                                      "] http://kemmo.example/v/" + std::to_string(i)));
    auto counting = std::make_shared<CountingMeasurer>();
    pf::TextMeasurer::setShared(counting);
    auto table = ZRTableView::create(CGRectMake(0, 20, 320, 548), pf::UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    s.window->addSubview(table);
    s.driver.drain();
    // Forty drags have to average over 250 points each to pass the 10000 checked below. Settling
    // lets the movement after a release go on before the next drag.
    for (int step = 0; step < 40; ++step) {
        s.driver.drag(*table).to(0, -200).to(0, -400).release();
        s.driver.settle(5);
        s.driver.drain(); // lays out and draws every visible label
    }
    // Guards the check that follows: a list that did not move would measure nothing as well.
    EXPECT_GT(table->contentOffset().y, 10000) << "the list was scrolled far";
    EXPECT_EQ(counting->calls.load(), 0);
}

} // namespace

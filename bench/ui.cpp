// A 320 x 568 screen of 60 views (20 labels in Latin and CJK, 20 image views, 20 rounded and bordered views) rendered
// to PNG at scale 2 through the view tree and the Renderer (the labels redrawn each time), beside raw Cairo and Pango
// drawing the same items into a surface of the same size and writing its PNG, in the same run.
// Target: at most 2 x the raw Cairo and Pango time.
//
// Table scrolling: 10,000 rows of two-line CJK and Latin text in a 320 x 568 table, scrolled 5 points a step (the
// passes the step causes: layout with cells reused, and the display of the cells that came in), beside bare Pango
// laying out the texts of the rows in view afresh at each step (what a table without height caching and reuse pays).
// Target: at most 0.2 x that, and at most 100 us a step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/CairoPangoFloor.h"
#include "bench/MedianTimeReporter.h"
#include "platform/foundation/Data.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"

namespace {

// Runs two comparisons, each pairing the view classes with direct Cairo and Pango calls that do
// like work: a whole screen rendered to PNG, and a table scrolled step by step. Both screen
// benchmarks take their items from one list, and both table benchmarks take row texts, text width
// and step from the same constants, so a change there reaches both sides. The view-side benchmarks
// install a shared TextMeasurer before building views and clear it at the end. Timings collect in
// the reporter during the run and are read back by benchmark name for the two summaries.
const char* kTexts[] = {"Dance tonight with friends", "今天的视频真好看", "Follow @friend for more",
                        "一起跳舞吧，朋友们", "Amazing music video #42"};

struct Item {
    int kind; // 0 label, 1 image, 2 rounded box
    pf::CGRect frame;
    // Points at a string literal, so items can be copied freely. Every item has one, but only
    // labels draw it.
    const char* text;
};

std::vector<Item> items() {
    std::vector<Item> all;
    for (int i = 0; i < 60; ++i) {
        // Three columns by 20 rows, the column doubling as the kind. Item 7 is row 2, column 1: an
        // image at (112, 64). The last row ends at 540 + 24 = 564 and the last column at 312, so
        // everything fits in 320 x 568.
        int row = i / 3, col = i % 3;
        pf::CGRect f = pf::CGRectMake(8 + col * 104, 8 + row * 28, 96, 24);
        all.push_back({col, f, kTexts[i % 5]});
    }
    return all;
}

std::shared_ptr<const pf::UIImage> picture() {
    // 48 points at scale 2 make 96 x 96 pixels, the size of the picture on the raw side. Not
    // opaque, so the corners around the circle stay transparent.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(48, 48), false, 2);
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetRGBFillColor(c, 0.2f, 0.5f, 0.9f, 1);
    pf::CGContextFillEllipseInRect(c, pf::CGRectMake(0, 0, 48, 48));
    // The image has to be taken while the context is still current, before it is ended.
    auto image = pf::UIGraphicsGetImageFromCurrentImageContext();
    pf::UIGraphicsEndImageContext();
    return image;
}

// The view tree is built once, outside the timing; a pass covers redrawing the labels, compositing
// and PNG encoding.
void BM_ViewTreeToPNG(benchmark::State& state) {
    pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());
    auto window = pf::UIWindow::create<pf::UIWindow>(pf::CGRectMake(0, 0, 320, 568));
    window->setBackgroundColor(pf::UIColor::whiteColor());
    auto image = picture();
    std::vector<std::shared_ptr<pf::UILabel>> labels;
    for (const auto& item : items()) {
        if (item.kind == 0) {
            auto label = pf::UIView::create<pf::UILabel>(item.frame);
            label->setFont(pf::UIFont::systemFontOfSize(13));
            label->setText(item.text);
            labels.push_back(label);
            window->addSubview(label);
        } else if (item.kind == 1) {
            auto view = pf::UIImageView::createWithImage(image);
            view->setFrame(item.frame);
            // Aspect fit puts the square picture into a 96 x 24 frame as 24 x 24, centred; the raw
            // side computes the same placement by hand.
            view->setContentMode(pf::UIViewContentModeScaleAspectFit);
            window->addSubview(view);
        } else {
            auto box = pf::UIView::create(item.frame);
            box->setBackgroundColor(pf::UIColor::orangeColor());
            box->layer()->setCornerRadius(6);
            box->layer()->setBorderWidth(1);
            box->layer()->setBorderColor(pf::UIColor::darkGrayColor());
            window->addSubview(box);
        }
    }
    // The render call takes a scale but no window, so the window must be on display before the
    // loop.
    window->setHidden(false);
    for (auto _ : state) {
        for (auto& label : labels) {
            // Without this, text drawn in an earlier pass could be reused, while the raw side lays
            // out and draws its text every time.
            label->setNeedsDisplay();
        }
        // Scale 2 turns 320 x 568 points into 640 x 1136 pixels, the size of the raw surface.
        auto png = pf::UIImagePNGRepresentation(pf::Renderer::render(2));
        benchmark::DoNotOptimize(png->length());
    }
    pf::TextMeasurer::setShared(nullptr);
}

using benchfloor::roundedRect;

void BM_RawCairoPangoToPNG(benchmark::State& state) {
    benchfloor::PangoFloor floor;
    PangoContext* context = floor.context();
    PangoFontDescription* desc = floor.font(13);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 96, 96);
    {
        cairo_t* cr = cairo_create(picture);
        cairo_set_source_rgb(cr, 0.9, 0.5, 0.2);
        cairo_arc(cr, 48, 48, 48, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    auto all = items();
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 1136);
        cairo_t* cr = cairo_create(surface);
        // From here on coordinates are in points, so the item frames can be used unchanged.
        cairo_scale(cr, 2, 2);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const auto& item : all) {
            auto f = item.frame;
            if (item.kind == 0) {
                // Each label draws into a backing surface of its own, then onto the screen, as views do.
                cairo_surface_t* backing =
                    cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(f.size.width * 2), int(f.size.height * 2));
                cairo_t* b = cairo_create(backing);
                cairo_scale(b, 2, 2);
                // Brings the Pango context in line with the scale of this Cairo context; it comes
                // before the layout is made so that the layout is measured under it.
                pango_cairo_update_context(b, context);
                PangoLayout* layout = floor.layout(item.text, desc, f.size.width, PANGO_ELLIPSIZE_END);
                cairo_set_source_rgb(b, 0, 0, 0);
                // Pango draws from the layout's top left corner, not from the baseline, so the
                // text starts 2 points below the top edge.
                cairo_move_to(b, 0, 2);
                pango_cairo_show_layout(b, layout);
                g_object_unref(layout);
                cairo_destroy(b);
                cairo_save(cr);
                cairo_translate(cr, f.origin.x, f.origin.y);
                // Cancels the surface's scale of 2, so the 192 x 48 pixel backing lands pixel for
                // pixel on the screen.
                cairo_scale(cr, 0.5, 0.5);
                cairo_set_source_surface(cr, backing, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
                cairo_surface_destroy(backing);
            } else if (item.kind == 1) {
                // For a 96 x 24 frame k is 24 / 48 = 0.5, and the picture moves right by (96 - 24)
                // / 2 = 36 points.
                double k = std::min(f.size.width, f.size.height) / 48.0;
                double x = f.origin.x + (f.size.width - 48 * k) / 2, y = f.origin.y + (f.size.height - 48 * k) / 2;
                cairo_save(cr);
                cairo_translate(cr, x, y);
                // The picture has two pixels to a point, hence k / 2: 96 * 0.25 = 24 points.
                cairo_scale(cr, k / 2, k / 2);
                cairo_set_source_surface(cr, picture, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            } else {
                roundedRect(cr, f.origin.x, f.origin.y, f.size.width, f.size.height, 6);
                cairo_set_source_rgb(cr, 1, 0.5, 0);
                cairo_fill(cr);
                // A stroke straddles its path, so insetting by half the line width, with radius 6
                // - 0.5, keeps the border within the frame. The path is built again because the
                // fill consumed it.
                roundedRect(cr, f.origin.x + 0.5, f.origin.y + 0.5, f.size.width - 1, f.size.height - 1, 5.5);
                cairo_set_source_rgb(cr, 1 / 3.0, 1 / 3.0, 1 / 3.0);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            }
        }
        cairo_destroy(cr);
        std::string png;
        // Encoding is inside the timing here as it is on the view side. The string is new each
        // pass, so output does not pile up.
        cairo_surface_write_to_png_stream(surface, benchfloor::collectPNG, &png);
        cairo_surface_destroy(surface);
        benchmark::DoNotOptimize(png.size());
    }
    cairo_surface_destroy(picture);
}

// ---- table scrolling

constexpr int kRows = 10000;
constexpr float kStep = 5;
// Width for measuring the row text, shared by the table's height callback and the bare Pango side
// so that both wrap alike.
constexpr float kTextWidth = 290;
constexpr float kTableHeight = 568;

const char* kRowTexts[] = {
    "Dance tonight with friends at the old town square, 今天的视频真好看",
    "一起跳舞吧，朋友们！Follow @friend for the whole story of the night",
    "Amazing music video #42 拍摄于上海外滩的夜晚，灯光很美",
    "新的一周开始了 let's record something new together this weekend",
    "The best comments of the day 最热门的评论都在这里，快来看看吧",
};

// Five strings serve all rows in rotation: row 7 gets index 2. The row must not be negative.
const char* rowText(long row) {
    return kRowTexts[row % 5];
}

// Serves the table as both data source and delegate, so cell text and row height come from the
// same string and font.
class TextRows : public pf::UITableViewDataSource, public pf::UITableViewDelegate {
public:
    pf::UIFont font = pf::UIFont::systemFontOfSize(15);
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return kRows; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& ip) override {
        // Null when no cell is free for reuse. The identifier must equal the one given at
        // creation, or cells would never be found again.
        auto cell = table.dequeueReusableCellWithIdentifier("Text");
        if (!cell) {
            cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, "Text");
            cell->textLabel()->setFont(font);
            cell->textLabel()->setNumberOfLines(2);
        }
        // Set for new and reused cells alike; a reused cell would otherwise keep the text of its
        // former row.
        cell->textLabel()->setText(rowText(ip.row));
        return cell;
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& ip) override {
        // The limit of 1000 leaves the text room to wrap freely. The 16 points of padding match
        // those added on the bare side: text 37 high gives a row of 53.
        return pf::UIStringDrawing::sizeWithFont(rowText(ip.row), font, pf::CGSizeMake(kTextWidth, 1000)).height + 16;
    }
};

void BM_TableScrollStep(benchmark::State& state) {
    pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());
    auto window = pf::UIWindow::create<pf::UIWindow>(pf::CGRectMake(0, 0, 320, kTableHeight));
    auto rows = std::make_shared<TextRows>();
    auto table = pf::UITableView::create(pf::CGRectMake(0, 0, 320, kTableHeight), pf::UITableViewStylePlain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->setHidden(false);
    // Loading and the first flush come before the loop, so that start-up work is not counted as
    // scrolling, and before the content height is read.
    table->reloadData();
    pf::ViewPasses::flush();
    const float end = table->contentSize().height - kTableHeight;
    float y = 0;
    for (auto _ : state) {
        // Walks down 5 points a step and returns to the top once the next step would pass the last
        // full screen. That return is a jump, after which the rows in view are all different.
        y = y + kStep > end ? 0 : y + kStep;
        table->setContentOffset(pf::CGPointMake(0, y));
        pf::ViewPasses::flush(); // layout, then the cells that came in draw their text
    }
    // Read beside the count in view, this shows whether cells were reused or made anew while
    // scrolling.
    state.counters["cells_made"] = double(table->cellsAdded());
    state.counters["cells_in_view"] = double(table->visibleCells().size());
    pf::TextMeasurer::setShared(nullptr);
}

void BM_PangoVisibleRowsStep(benchmark::State& state) {
    benchfloor::PangoFloor floor;
    PangoFontDescription* desc = floor.font(15);
    auto layoutRow = [&](long row) {
        PangoLayout* layout = floor.layout(rowText(row), desc, kTextWidth);
        int w = 0, h = 0;
        pango_layout_get_size(layout, &w, &h);
        g_object_unref(layout);
        // Rounds the height up to whole points before padding: 37000 units become (37000 + 1023) /
        // 1024 = 37, so the row is 53.
        return float((h + PANGO_SCALE - 1) / PANGO_SCALE) + 16;
    };
    // Where the rows lie (given to this side for free: it only pays for the rows in view).
    std::vector<float> tops(kRows + 1, 0);
    for (long r = 0; r < kRows; ++r) {
        tops[size_t(r) + 1] = tops[size_t(r)] + layoutRow(r);
    }
    const float end = tops.back() - kTableHeight;
    float y = 0;
    for (auto _ : state) {
        y = y + kStep > end ? 0 : y + kStep;
        // Finds the first top beyond y and steps back one, to the row that holds y. With tops 0,
        // 53, 106, y = 50 gives row 0 and y = 53 gives row 1. As tops[0] is 0 and y is never
        // negative, the result is never -1.
        auto first = std::upper_bound(tops.begin(), tops.end(), y) - tops.begin() - 1;
        float sum = 0;
        // Takes rows until one starts at or below the lower edge, so rows partly in view count;
        // the row limit is tested first.
        for (long r = first; r < kRows && tops[size_t(r)] < y + kTableHeight; ++r) {
            sum += layoutRow(r);
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_TableScrollStep)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PangoVisibleRowsStep)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK(BM_ViewTreeToPNG)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawCairoPangoToPNG)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Prints nothing unless both times are positive, so a filtered run gives no meaningless ratio.
void printRatio(const MedianTimeReporter& reporter) {
    double ours = reporter.seconds("BM_ViewTreeToPNG"), raw = reporter.seconds("BM_RawCairoPangoToPNG");
    if (ours <= 0 || raw <= 0) {
        return;
    }
    std::printf("\nA 60-view screen to PNG at scale 2 (medians of CPU time):\n");
    std::printf("  view tree + Renderer %8.2f ms\n  raw Cairo + Pango    %8.2f ms\n", ours * 1e3, raw * 1e3);
    std::printf("  time ratio %.3f (target: at most 2)\n", ours / raw);
}

void printTableRatio(const MedianTimeReporter& reporter) {
    double ours = reporter.seconds("BM_TableScrollStep"), raw = reporter.seconds("BM_PangoVisibleRowsStep");
    if (ours <= 0 || raw <= 0) {
        return;
    }
    std::printf(
        "\nA 10,000-row table of two-line CJK and Latin text, one 5-point scroll step (medians of CPU time):\n");
    // One iteration is one scroll step, so seconds times 1e6 is directly microseconds a step.
    std::printf("  table (heights once, cells reused) %8.2f us\n  bare Pango, rows in view afresh   %8.2f us\n",
                ours * 1e6, raw * 1e6);
    std::printf("  time ratio %.3f (target: at most 0.2); %.2f us a step (target: at most 100)\n", ours / raw,
                ours * 1e6);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimeReporter reporter;
    // Fills the reporter, so both summaries must come after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter);
    printTableRatio(reporter);
    benchmark::Shutdown();
    return 0;
}

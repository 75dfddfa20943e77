// The feed's styled activity list, beside bare Cairo and Pango drawing the same rows, in the same run.
//
// Lists: 2,000 activities (the demo seed's followed activities, command 23, repeated) in a styled list on an
// in-memory model whose records are built beforehand, in both styles: a reload of the whole list once the records'
// heights are known (`reloadAllData`, the passes flushed), and a full scroll from the top to the end in 10-point steps
// (each step the offset set and the passes flushed: layout with cells reused, the display of the cells that came
// in), with the cells the list made per reuse identifier beside the most that showed at once.
// Targets: a reload under 5 ms; at most visible + 2 cells per identifier; a step under 0.3 ms and at most 1 x the
// floor's step.
//
// Frames: the feed screen (the styled list in list style, 320 x 568 at scale 2) over the same 2,000 rows, each row's
// picture an image cache entry of its own (the seed's JPEG bytes under one URL per row), stored as a download leaves
// them: the bytes on disk and, once asked for, an image in memory whose JPEG is decompressed at its first draw. After
// one untimed pass the memory cache is filled afresh, so rows coming into view pay that decompression as in the app;
// then each frame is a 10-point step with the passes flushed and the window rendered at scale 2 (as a frame of the
// app is drawn), timed alone in thread CPU time. On one core (`taskset -c 0`): median at most 8 ms, 99th percentile
// at most 16 ms.
//
// The floor: bare Cairo and Pango drawing the rows in view into a 640 x 1136 surface at each of the same steps (the
// row's texts laid out afresh and drawn, its pictures painted from surfaces decoded once beforehand). Target: a frame
// at most 2 x the floor's step.
//
// KM_BENCH_FEED_FRAMES sets how many frames (and floor steps) each pass has (default 3,000, about 60 rows); 0 scrolls
// the whole list. With KM_BENCH_FEED_SHOTS naming a folder, the last frame and the floor's last step are written there
// as feed_frame.png and feed_floor.png, to see that both draw the same rows.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "bench/BenchMain.h"
#include "bench/BenchRunLoop.h"
#include "bench/CairoPangoFloor.h"
#include "core/commands/ZRRecordFactory.h"
#include "core/commands/ZRReplyValues.h"
#include "core/model/KMPraiser.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/services/ZRCoreServices.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/cache/MCWebImageManager.h"
#include "media/cache/ZRWebImageCacheAdapter.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/kit/ViewPasses.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/text/UIRichText.h"

namespace {

constexpr int kRows = 2000;
constexpr float kStep = 10;
constexpr float kScreenWidth = 320, kScreenHeight = 568;
constexpr double kScale = 2;
// Where the row pictures seem to come from: never asked for (each is in the cache), and refused at once on
// loopback if one ever were.
constexpr const char* kMediaBase = "http://127.0.0.1:9/media";

double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The value below which the given share of the sorted values lies.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::min(values.size() - 1, size_t(std::ceil(share * double(values.size()))) - 1);
    return values[at];
}

// ---- the records ---------------------------------------------------------------------------------------------------

// One row: the user record with its video first, and the files of its pictures (the seed's, in the demo media).
struct Row {
    std::shared_ptr<ZRUser> user;
    std::string snapshotFile, avatarFile;
    std::vector<std::string> praiserFiles;
};

struct Fixture {
    size_t seedActivities = 0;
    std::vector<Row> rows;
    std::vector<pf::Id> records;
    // Every picture URL the rows show, with the file of its bytes.
    std::map<std::string, std::string> pictures;
} gFixture;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string mediaFile(const std::string& seedURL) {
    return replaceAll(seedURL, "${MEDIA}", KM_DEMO_MEDIA_DIR);
}

std::string stringFor(const std::shared_ptr<pf::Dictionary>& dictionary, const char* key) {
    auto value = dictionary ? dictionary->stringForKey(key) : nullptr;
    return value ? value->utf8() : std::string();
}

// The followed activities of the seed's answer to command 23: the users with their videos, "${MEDIA}" left in.
std::vector<std::shared_ptr<pf::Dictionary>> seedActivities() {
    auto text = pf::FileUtil::readFile(KM_DEMO_SEED);
    benchRequire(text.has_value(), "reading the demo seed");
    auto seed = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(*text));
    auto rules = seed ? seed->arrayForKey("rules") : nullptr;
    benchRequire(rules != nullptr, "the seed's rules");
    for (const pf::Id& entry : *rules) {
        auto rule = pf::as<pf::Dictionary>(entry);
        if (!rule || rule->longLongForKey("command") != 23) continue;
        auto reply = rule->dictionaryForKey("reply");
        auto response = reply ? reply->dictionaryForKey("response") : nullptr;
        auto list = response ? response->arrayForKey("userList") : nullptr;
        std::vector<std::shared_ptr<pf::Dictionary>> users;
        if (list) {
            for (const pf::Id& user : *list) {
                if (auto dictionary = pf::as<pf::Dictionary>(user)) users.push_back(dictionary);
            }
        }
        return users;
    }
    return {};
}

// 2,000 rows: the seed's activities in turn, each row's video (its clip and cover) under URLs of its own, the
// avatars shared as they are in the seed; parsed as the followed list's reply is.
void buildFixture() {
    auto activities = seedActivities();
    benchRequire(!activities.empty(), "the seed's followed activities (command 23)");
    gFixture.seedActivities = activities.size();
    std::vector<std::string> texts;
    for (const auto& activity : activities) {
        auto text =
            pf::PlatformJson::stringWithJSONObject(activity, pf::PlatformJson::kWritingWithoutEscapingSlashes);
        benchRequire(text.has_value(), "the seed's activities as text");
        texts.push_back(*text);
    }
    std::string list = "{\"userList\":[";
    for (int row = 0; row < kRows; ++row) {
        std::string text = texts[size_t(row) % texts.size()];
        text = replaceAll(text, "${MEDIA}/v/", std::string(kMediaBase) + "/r" + std::to_string(row) + "/v/");
        text = replaceAll(text, "${MEDIA}", kMediaBase);
        list += (row ? "," : "") + text;
    }
    list += "]}";
    auto response = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(list));
    benchRequire(response != nullptr, "the 2,000 activities' reply");
    gFixture.records = ZRReplyValues::recordsForKey(response, "userList", ZRRecordKind::ZRUser);
    benchRequire(gFixture.records.size() == size_t(kRows), "2,000 user records");
    std::set<std::string> snapshots;
    const std::string fallback = std::string(KM_DEMO_MEDIA_DIR) + "/v/clip1.jpg";
    auto fileOr = [&](const std::string& seedURL) {
        const std::string file = mediaFile(seedURL);
        return !seedURL.empty() && pf::FileUtil::isRegularFile(file) ? file : fallback;
    };
    for (int row = 0; row < kRows; ++row) {
        const auto& activity = activities[size_t(row) % activities.size()];
        Row r;
        r.user = pf::as<ZRUser>(gFixture.records[size_t(row)]);
        benchRequire(r.user != nullptr, "a user record");
        r.avatarFile = fileOr(stringFor(activity, "pic"));
        auto videos = activity->arrayForKey("videoList");
        auto video = videos && !videos->empty() ? pf::as<pf::Dictionary>(videos->objectAtIndex(0)) : nullptr;
        r.snapshotFile = fileOr(stringFor(video, "videoPic"));
        auto flowers = video ? video->arrayForKey("flowerList") : nullptr;
        if (flowers) {
            for (const pf::Id& flower : *flowers) {
                r.praiserFiles.push_back(fileOr(stringFor(pf::as<pf::Dictionary>(flower), "pic")));
            }
        }
        // The URLs the cells ask for, each with its picture's bytes.
        if (auto url = r.user->avatarThumbnailURL()) gFixture.pictures[*url] = r.avatarFile;
        if (!r.user->aryVideos().empty()) {
            const auto& movie = r.user->aryVideos().front();
            if (auto url = movie->snapshotURL()) {
                gFixture.pictures[*url] = r.snapshotFile;
                snapshots.insert(*url);
            }
            if (auto url = movie->snapshotURLForGrid()) gFixture.pictures[*url] = r.snapshotFile;
            const auto& praisers = movie->praisers();
            for (size_t i = 0; i < praisers.size(); ++i) {
                if (auto url = praisers[i]->avatarURLForSize(30)) {
                    gFixture.pictures[*url] = i < r.praiserFiles.size() ? r.praiserFiles[i] : r.avatarFile;
                }
            }
        }
        gFixture.rows.push_back(std::move(r));
    }
    benchRequire(snapshots.size() == size_t(kRows), "a picture URL of its own for each row");
}

// The list model of the benchmark: the records built beforehand, no pages to load.
class BenchActivitiesModel : public KMRecordModel {
public:
    static std::shared_ptr<BenchActivitiesModel> create(std::vector<pf::Id> records) {
        auto model = make<BenchActivitiesModel>();
        model->mRecords = std::move(records);
        return model;
    }
    const char* className() const override { return "BenchActivitiesModel"; }
};

// ---- the image cache -----------------------------------------------------------------------------------------------

class CountingLoad : public MCWebImageManagerDelegate {
public:
    explicit CountingLoad(std::atomic<int>& answered) : mAnswered(answered) {}
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>&) override {
        ++mAnswered;
    }
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) override {
        benchRequire(false, "a picture of the cache did not load");
    }

private:
    std::atomic<int>& mAnswered;
};

// Waits until the cache's write thread has written everything handed to it so far.
void waitForWrites(MCWebCacheManager& cache) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    cache.backgroundThread()->perform([done] { *done = true; });
    benchRequire(benchRunMainUntil([&] { return done->load(); }, 60), "the cache's writes");
}

// Asks the cache for every picture, so that each is in its memory as a fresh image read from disk (a JPEG not yet
// decompressed), as after a download.
void loadPicturesIntoMemory(MCWebCacheManager& cache) {
    std::atomic<int> answered{0};
    std::vector<std::shared_ptr<CountingLoad>> loads;
    for (const auto& [url, file] : gFixture.pictures) {
        auto load = std::make_shared<CountingLoad>(answered);
        loads.push_back(load);
        cache.loadImageWithURLString(url, load); // from memory inside the call, or from disk later
    }
    benchRequire(benchRunMainUntil([&] { return answered.load() == int(loads.size()); }, 120),
                 "the pictures read into the cache's memory");
}

// The pictures stored as a download leaves them: the bytes on disk, an image in memory once asked for.
void fillImageCache() {
    auto cache = MCWebCacheManager::sharedManager();
    std::map<std::string, std::shared_ptr<std::string>> bytesOfFile;
    for (const auto& [url, file] : gFixture.pictures) {
        auto& bytes = bytesOfFile[file];
        if (!bytes) {
            auto read = pf::FileUtil::readFile(file);
            benchRequire(read.has_value(), "a picture of the demo media");
            bytes = std::make_shared<std::string>(std::move(*read));
        }
        auto image = pf::UIImage::imageWithData(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
        benchRequire(image != nullptr, "a picture of the demo media decodes");
        cache->storeImage(image, *bytes, url);
    }
    waitForWrites(*cache);
    loadPicturesIntoMemory(*cache);
}

// The memory cache emptied and filled again from disk: every picture a JPEG to decompress at its first draw.
void refillImageMemory() {
    auto cache = MCWebCacheManager::sharedManager();
    cache->clearMemory();
    loadPicturesIntoMemory(*cache);
}

// ---- the list screen -----------------------------------------------------------------------------------------------

// The styled list, counting the cells it makes per reuse identifier (cells it is given back by the table are the
// same objects, kept here so that a freed one's address cannot count twice).
class CountingStyledList : public KMStyledActivitiesViewController {
public:
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        auto cell = KMStyledActivitiesViewController::tableViewCellForRowAtIndexPath(table, indexPath);
        if (cell) mCells[cell->reuseIdentifier()].insert(cell);
        return cell;
    }
    std::map<std::string, size_t> cellsMade() const {
        std::map<std::string, size_t> made;
        for (const auto& [identifier, cells] : mCells) made[identifier] = cells.size();
        return made;
    }

private:
    std::map<std::string, std::set<std::shared_ptr<pf::UITableViewCell>>> mCells;
};

// A 320 x 568 window showing the styled list over the 2,000 records in a style, laid out and drawn once.
struct ListScreen {
    std::shared_ptr<pf::UIWindow> window;
    std::shared_ptr<CountingStyledList> screen;
    std::shared_ptr<BenchActivitiesModel> model;

    explicit ListScreen(int style) {
        window = pf::UIView::create<pf::UIWindow>(pf::CGRectMake(0, 0, kScreenWidth, kScreenHeight));
        screen = pf::UIViewController::create<CountingStyledList>();
        benchRequire(screen != nullptr, "the styled list");
        model = BenchActivitiesModel::create(gFixture.records);
        screen->setRecordModel(model);
        screen->setSelectedStyle(style);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        settle();
        benchRequire(table() != nullptr, "the styled list's table");
    }
    ~ListScreen() {
        window->setRootViewController(nullptr);
        window->setHidden(true);
        settle();
    }
    pf::UITableView* table() const { return screen->tableView(); }
    // The main loop until no layout or display is pending, then the passes.
    static void settle() {
        benchRunMainUntil([] { return !pf::ViewPasses::pending(); }, 5);
        pf::ViewPasses::flush();
    }
    // The furthest offset the list scrolls to.
    float end() const { return std::max(0.0f, table()->contentSize().height - table()->bounds().size.height); }
    // Visible cells per reuse identifier.
    std::map<std::string, size_t> visibleCells() const {
        std::map<std::string, size_t> visible;
        for (auto* cell : table()->visibleCells()) ++visible[cell->reuseIdentifier()];
        return visible;
    }
};

const char* styleName(int style) {
    return style == 0 ? "list" : "grid";
}

// ---- lists ---------------------------------------------------------------------------------------------------------

struct ListResults {
    std::vector<double> reloads, steps;
    std::map<std::string, size_t> made, visible;
};
std::map<int, ListResults> gLists;

void StyledListReload(benchmark::State& state, int style) {
    ListScreen list(style);
    list.screen->reloadAllData(); // the records' heights known from here on
    ListScreen::settle();
    auto& results = gLists[style];
    for (auto _ : state) {
        const double t0 = threadSeconds();
        list.screen->reloadAllData();
        pf::ViewPasses::flush();
        const double t = threadSeconds() - t0;
        state.SetIterationTime(t);
        results.reloads.push_back(t);
    }
}

// Steps of a full scroll in a style: from the top to the end, 10 points at a time (the last one shorter).
int64_t fullScrollSteps(int style) {
    static std::map<int, int64_t> steps;
    if (!steps.count(style)) {
        ListScreen list(style);
        steps[style] = int64_t(std::ceil(list.end() / kStep));
    }
    return steps[style];
}

void StyledListScroll(benchmark::State& state, int style) {
    ListScreen list(style);
    auto& results = gLists[style];
    const float end = list.end();
    float y = 0;
    for (auto _ : state) {
        y = y + kStep > end ? (y < end ? end : 0) : y + kStep;
        const double t0 = threadSeconds();
        list.table()->setContentOffset(pf::CGPointMake(0, y));
        pf::ViewPasses::flush(); // layout with cells reused, then the cells that came in draw
        const double t = threadSeconds() - t0;
        state.SetIterationTime(t);
        results.steps.push_back(t);
        for (const auto& [identifier, count] : list.visibleCells()) {
            results.visible[identifier] = std::max(results.visible[identifier], count);
        }
    }
    results.made = list.screen->cellsMade();
    state.counters["cells_made"] = double(list.table()->cellsAdded());
}

// ---- frames --------------------------------------------------------------------------------------------------------

int framesPerPass() {
    static const int frames = [] {
        const char* value = std::getenv("KM_BENCH_FEED_FRAMES");
        const int asked = value ? std::atoi(value) : 3000;
        const int whole = int(fullScrollSteps(0));
        return asked <= 0 ? whole : std::min(asked, whole);
    }();
    return frames;
}

struct FrameResults {
    // The feed's table in its window: the rows of the floor go to the same place.
    pf::CGRect table = pf::CGRectMake(0, 0, kScreenWidth, kScreenHeight);
    float end = 0;
    std::vector<double> frames, floorSteps;
    float scrolled = 0;
    int decoded = 0;
} gFrames;

// The folder the pictures of the last step go to; empty for none.
std::string shotsFolder() {
    const char* folder = std::getenv("KM_BENCH_FEED_SHOTS");
    return folder ? folder : "";
}

// A frame: the main loop's passes until no layout or display is pending, the passes flushed, the windows rendered.
std::shared_ptr<const pf::UIImage> drawFrame() {
    benchRunMainUntil([] { return !pf::ViewPasses::pending(); }, 5);
    pf::ViewPasses::flush();
    auto frame = pf::Renderer::render(kScale);
    benchRequire(frame != nullptr, "a frame rendered");
    return frame;
}

// The offset of frame i of a pass, 10 points a frame, at most the end.
float frameOffset(int i) {
    return gFrames.end > 0 ? std::min(float(i) * kStep, gFrames.end) : float(i) * kStep;
}

void FeedFrames(benchmark::State& state) {
    ListScreen feed(0);
    gFrames.table = feed.table()->convertRectToView(feed.table()->bounds(), nullptr);
    gFrames.end = feed.end();
    drawFrame();
    const int frames = framesPerPass();
    // The untimed pass, then the pictures back to JPEGs not yet decompressed, and the list back at the top.
    for (int i = 1; i <= frames; ++i) {
        feed.table()->setContentOffset(pf::CGPointMake(0, frameOffset(i)));
        drawFrame();
    }
    refillImageMemory();
    feed.table()->setContentOffset(pf::CGPointMake(0, 0));
    drawFrame();
    int i = 0;
    std::shared_ptr<const pf::UIImage> frame;
    for (auto _ : state) {
        ++i;
        const double t0 = threadSeconds();
        feed.table()->setContentOffset(pf::CGPointMake(0, frameOffset(i)));
        frame = drawFrame();
        const double t = threadSeconds() - t0;
        state.SetIterationTime(t);
        gFrames.frames.push_back(t);
    }
    gFrames.scrolled = frameOffset(i);
    if (!shotsFolder().empty() && frame) {
        auto png = pf::UIImagePNGRepresentation(frame);
        benchRequire(png && pf::FileUtil::writeFileAtomically(
                                shotsFolder() + "/feed_frame.png",
                                std::string_view(reinterpret_cast<const char*>(png->bytes()), png->length())),
                     "writing the last frame");
    }
}

// ---- the floor -----------------------------------------------------------------------------------------------------

cairo_surface_t* surfaceOfFile(const std::string& file) {
    auto bytes = pf::FileUtil::readFile(file);
    auto image = bytes ? pf::UIImage::imageWithData(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size())
                       : nullptr;
    benchRequire(image && image->CGImage(), "a picture of the floor");
    const auto& cg = image->CGImage();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cg->width(), cg->height());
    cairo_surface_flush(surface);
    const uint8_t* from = cg->pixels();
    uint8_t* to = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cg->height(); ++y) {
        std::copy(from + size_t(y) * size_t(cg->bytesPerRow()), from + size_t(y + 1) * size_t(cg->bytesPerRow()),
                  to + size_t(y) * size_t(stride));
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// An icon of the given size in points, at scale 2, with an alpha channel as the app's icons have.
cairo_surface_t* iconSurface(double w, double h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * kScale), int(h * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    benchfloor::roundedRect(cr, 0, 0, w, h, std::min(w, h) / 4);
    cairo_set_source_rgba(cr, 0.45, 0.45, 0.45, 0.8);
    cairo_fill(cr);
    cairo_destroy(cr);
    return surface;
}

// The pictures and texts of the rows, decoded and looked up once: what the floor is given for free.
class FloorRows {
public:
    FloorRows() {
        for (const auto& row : gFixture.rows) {
            for (const std::string* file : {&row.snapshotFile, &row.avatarFile}) {
                if (!mPictures.count(*file)) mPictures[*file] = surfaceOfFile(*file);
            }
            for (const auto& file : row.praiserFiles) {
                if (!mPictures.count(file)) mPictures[file] = surfaceOfFile(file);
            }
        }
        mGender = iconSurface(13, 13);
        mPlay = iconSurface(60, 60);
        mButtonIcon = iconSurface(18, 18);
        mButtonBackground = iconSurface(65, 30);
        mFollowIcon = iconSurface(12, 12);
        mFollow = " " + pf::localizedString("FOLLOW");
        mFollowed = pf::localizedString("FOLLOWED");
        mComment = pf::localizedString("COMMENT");
        mPraise = " " + pf::localizedString("PRAISE");
        mPraised = " " + pf::localizedString("PRAISED");
        mMore = pf::localizedString("MORE");
        float top = 0;
        for (const auto& row : gFixture.rows) {
            mTops.push_back(top);
            top += row.user->height();
        }
        mTops.push_back(top);
    }
    ~FloorRows() {
        for (auto& [file, surface] : mPictures) cairo_surface_destroy(surface);
        for (auto* surface : {mGender, mPlay, mButtonIcon, mButtonBackground, mFollowIcon}) {
            cairo_surface_destroy(surface);
        }
    }

    // The rows that meet [y, y + the table's height), each drawn at its place in the table's frame.
    void drawRowsInView(cairo_t* cr, float y, const pf::CGRect& table) {
        cairo_rectangle(cr, table.origin.x, table.origin.y, table.size.width, table.size.height);
        cairo_clip(cr);
        auto first = std::upper_bound(mTops.begin(), mTops.end(), y) - mTops.begin() - 1;
        const float bottom = y + table.size.height;
        for (auto row = std::max<long>(0, first); row < kRows && mTops[size_t(row)] < bottom; ++row) {
            cairo_save(cr);
            cairo_translate(cr, table.origin.x, table.origin.y + mTops[size_t(row)] - y);
            drawRow(cr, gFixture.rows[size_t(row)], mTops[size_t(row) + 1] - mTops[size_t(row)]);
            cairo_restore(cr);
        }
    }

private:
    // One activity as the list cell shows it, at (0, 0).
    void drawRow(cairo_t* cr, const Row& row, float height) {
        using namespace benchfloor;
        const ZRUser& user = *row.user;
        const auto movie = user.aryVideos().empty() ? nullptr : user.aryVideos().front();
        const double grey = 178 / 255.0;
        fillRect(cr, 0, 0, kScreenWidth, height, 35 / 255.0, 35 / 255.0, 35 / 255.0);
        // The author: avatar, name cut to the room the distance leaves, gender, time, distance, follow state.
        paintPicture(cr, mPictures.at(row.avatarFile), 9, 12, 45, 45, 22.5);
        cairo_set_source_rgb(cr, 238 / 255.0, 238 / 255.0, 238 / 255.0);
        cairo_set_line_width(cr, 1);
        roundedRect(cr, 9.5, 12.5, 44, 44, 22);
        cairo_stroke(cr);
        const std::string name = user.nickName().value_or("");
        const std::string& distance = user.distanceForDisplay();
        PangoLayout* distanceLayout = mFloor.layout(distance.c_str(), mFloor.font(14));
        PangoLayout* nameLayout = mFloor.layout(name.c_str(), mFloor.font(16, true));
        int distanceWidth = 0, nameWidth = 0, h = 0;
        pango_layout_get_pixel_size(distanceLayout, &distanceWidth, &h);
        pango_layout_get_pixel_size(nameLayout, &nameWidth, &h);
        g_object_unref(distanceLayout);
        g_object_unref(nameLayout);
        const double nameRoom = std::min<double>(nameWidth, kScreenWidth - distanceWidth - 100);
        mFloor.drawText(cr, name.c_str(), mFloor.font(16, true), 62, 14, nameRoom, PANGO_ELLIPSIZE_END,
                        PANGO_ALIGN_LEFT, 1, 1, 1);
        paintPicture(cr, mGender, nameRoom + 78 - 6.5, 24 - 6.5, 13, 13);
        if (movie) {
            mFloor.drawText(cr, movie->localizedDate().c_str(), mFloor.font(14), 62, 40, 140, PANGO_ELLIPSIZE_END,
                            PANGO_ALIGN_LEFT, grey, grey, grey);
        }
        mFloor.drawText(cr, distance.c_str(), mFloor.font(14), 211, 40, 100, PANGO_ELLIPSIZE_END, PANGO_ALIGN_RIGHT,
                        grey, grey, grey);
        if (user.relation() == 0) {
            paintPicture(cr, mFollowIcon, 262, 18, 12, 12);
            mFloor.drawText(cr, mFollow.c_str(), mFloor.font(14), 274, 15, 46, PANGO_ELLIPSIZE_END, PANGO_ALIGN_LEFT,
                            254 / 255.0, 85 / 255.0, 65 / 255.0);
        } else {
            mFloor.drawText(cr, mFollowed.c_str(), mFloor.font(14), 255, 15, 65, PANGO_ELLIPSIZE_END,
                            PANGO_ALIGN_CENTER, grey, grey, grey);
        }
        if (!movie) return;
        // The video: snapshot with its play button, title, the three buttons, the praisers and their count.
        paintPicture(cr, mPictures.at(row.snapshotFile), 0, 70, kScreenWidth, kScreenWidth);
        paintPicture(cr, mPlay, 130, 200, 60, 60);
        const float t = movie->titleHeight();
        const std::string title = movie->videoTitle().value_or("");
        mFloor.drawText(cr, title.c_str(), mFloor.font(16), 9, 390, 302, PANGO_ELLIPSIZE_NONE, PANGO_ALIGN_LEFT, 1, 1,
                        1);
        const std::string comments =
            movie->commentCount() < 1 ? mComment : std::to_string(movie->commentCount());
        const std::string* titles[] = {&comments, movie->praiseSent() ? &mPraised : &mPraise, &mMore};
        for (int i = 0; i < 3; ++i) {
            const double x = 9 + 74 * i, y = 390 + t;
            paintPicture(cr, mButtonBackground, x, y, 65, 30);
            paintPicture(cr, mButtonIcon, x + 4, y + 6, 18, 18);
            mFloor.drawText(cr, titles[i]->c_str(), mFloor.font(14), x + 22, y + 6, 43, PANGO_ELLIPSIZE_END,
                            PANGO_ALIGN_LEFT, grey, grey, grey);
        }
        const auto& praisers = movie->praisers();
        const size_t shown = std::min<size_t>(praisers.size(), 6);
        if (shown > 0) {
            fillRect(cr, 0, 429 + t, 39 * double(shown) + 18, 30, 35 / 255.0, 35 / 255.0, 35 / 255.0);
            for (size_t i = 0; i < shown; ++i) {
                const auto& file = i < row.praiserFiles.size() ? row.praiserFiles[i] : row.avatarFile;
                paintPicture(cr, mPictures.at(file), 39 * double(i) + 9, 429 + t, 30, 30, 15);
            }
            if (movie->praiseCount() > 0) {
                const std::string count = std::to_string(movie->praiseCount()) + pf::localizedString("PRAISE");
                mFloor.drawText(cr, count.c_str(), mFloor.font(14), 255, 435 + t, 56, PANGO_ELLIPSIZE_END,
                                PANGO_ALIGN_RIGHT, grey, grey, grey);
            }
        }
        fillRect(cr, 0, 429 + t + (shown > 0 ? 55 : 16), kScreenWidth, 1, 26 / 255.0, 26 / 255.0, 26 / 255.0);
    }

    benchfloor::PangoFloor mFloor;
    std::map<std::string, cairo_surface_t*> mPictures;
    cairo_surface_t *mGender = nullptr, *mPlay = nullptr, *mButtonIcon = nullptr, *mButtonBackground = nullptr,
                    *mFollowIcon = nullptr;
    std::string mFollow, mFollowed, mComment, mPraise, mPraised, mMore;
    std::vector<float> mTops;
};

void FloorSteps(benchmark::State& state) {
    FloorRows rows;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kScreenWidth * kScale),
                                                          int(kScreenHeight * kScale));
    int i = 0;
    for (auto _ : state) {
        ++i;
        const double t0 = threadSeconds();
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        benchfloor::fillRect(cr, 0, 0, kScreenWidth, kScreenHeight, 42 / 255.0, 42 / 255.0, 42 / 255.0);
        rows.drawRowsInView(cr, frameOffset(i), gFrames.table);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const double t = threadSeconds() - t0;
        state.SetIterationTime(t);
        gFrames.floorSteps.push_back(t);
    }
    if (!shotsFolder().empty()) {
        cairo_surface_write_to_png(surface, (shotsFolder() + "/feed_floor.png").c_str());
    }
    cairo_surface_destroy(surface);
}

// ---- the report ----------------------------------------------------------------------------------------------------

void printResults() {
    const double floorStep = benchMedian(gFrames.floorSteps);
    std::printf("\n%d cores; %d rows of the seed's %zu followed activities\n", benchCpuCount(), kRows,
                gFixture.seedActivities);
    for (const auto& [style, results] : gLists) {
        if (!results.reloads.empty()) {
            const double reload = benchMedian(results.reloads);
            std::printf("Styled list, %s style: reloadAllData %.3f ms (median of %zu; target: under 5)\n",
                        styleName(style), reload * 1e3, results.reloads.size());
        }
        if (!results.steps.empty()) {
            double step = 0;
            for (double t : results.steps) step += t;
            step /= double(results.steps.size());
            std::printf("Styled list, %s style: a 10-point step %.3f ms (mean of a full scroll, %zu steps; median %.3f, "
                        "99th percentile %.3f; target: under 0.3)\n",
                        styleName(style), step * 1e3, results.steps.size(), benchMedian(results.steps) * 1e3,
                        percentile(results.steps, 0.99) * 1e3);
            if (floorStep > 0) {
                std::printf("  step ratio %.3f to the floor's step (target: at most 1)\n", step / floorStep);
            }
            for (const auto& [identifier, made] : results.made) {
                const auto visible = results.visible.count(identifier) ? results.visible.at(identifier) : 0;
                std::printf("  \"%s\": %zu cells made, at most %zu visible (target: at most visible + 2 = %zu)\n",
                            identifier.c_str(), made, visible, visible + 2);
            }
        }
    }
    if (!gFrames.frames.empty()) {
        const double median = benchMedian(gFrames.frames), p99 = percentile(gFrames.frames, 0.99);
        std::printf("Feed frames (list style, 320 x 568 at scale 2), %zu 10-point steps over %.0f points: median "
                    "%.2f ms (target: at most 8), 99th percentile %.2f ms (target: at most 16), max %.2f ms\n",
                    gFrames.frames.size(), double(gFrames.scrolled), median * 1e3, p99 * 1e3,
                    *std::max_element(gFrames.frames.begin(), gFrames.frames.end()) * 1e3);
        if (floorStep > 0) {
            std::printf("  bare Cairo + Pango, rows in view: %.2f ms a step (median of %zu)\n", floorStep * 1e3,
                        gFrames.floorSteps.size());
            std::printf("  frame ratio %.3f to the floor's step (target: at most 2)\n", median / floorStep);
        }
    }
}

// ---- set-up --------------------------------------------------------------------------------------------------------

std::string gHome;

void setUp() {
    char tmpl[] = "/tmp/bench_feed_XXXXXX";
    gHome = ::mkdtemp(tmpl);
    pf::Paths::setHome(gHome);
    // What the app's start-up sets for these screens.
    pf::TextMeasurer::setShared(pf::PangoTextMeasurer::create());
    ZRSetUpGlobals();
    registerRichTextLayout();
    ZRCoreServices::setNamedImageProvider([](const std::string& name) {
        auto image = pf::UIImage::imageNamed(name);
        return image ? ZRPicture{image, image->size()} : ZRPicture{};
    });
    ZRModelRegistration::registerModel();
    MCWebCacheManager::sharedManager();
    ZRWebImageCacheAdapter::registerService();
    buildFixture();
    fillImageCache();
}

void registerBenchmarks() {
    for (int style : {0, 1}) {
        benchmark::RegisterBenchmark((std::string("KMStyledActivitiesViewController/reloadAllData/") +
                                      styleName(style)).c_str(),
                                     StyledListReload, style)
            ->Iterations(200)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("KMStyledActivitiesViewController/scroll_step_10pt/") +
                                      styleName(style)).c_str(),
                                     StyledListScroll, style)
            ->Iterations(fullScrollSteps(style))
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("KMStyledActivitiesViewController/frame_320x568@2", FeedFrames)
        ->Iterations(framesPerPass())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CairoPango/rows_in_view_640x1136", FloorSteps)
        ->Iterations(framesPerPass())
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
    pf::unsetProxyEnvironment();
    pf::Thread::setMainThread();
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setUp();
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    printResults();
    benchmark::Shutdown();
    if (std::system(("rm -rf " + gHome).c_str()) != 0) {
        std::printf("could not remove %s\n", gHome.c_str());
    }
    return 0;
}

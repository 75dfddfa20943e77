/*
 * Lists an album's videos in a table, keeps at most one selected and converts it to a square movie
 * for the cutting screen. updateData() groups the videos into rows, the cells report taps to
 * didSelectView(), and onNext() hands the selected URL to copyFileFromAssetURL(). From there
 * control goes to convert() on a global queue, to the exporter's completion handler, and back to
 * the main queue in finishConversion(). Each way out of convert() passes through
 * finishConversion(), because that is where the wait begun on the main thread ends. One owning
 * reference to the screen travels along this path.
 */
#include "app/recording/ZRVideoSelectionViewController.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRRecordingButtons.h"
#include "app/recording/ZRVideoCuttingViewController.h"
#include "app/recording/ZRVideoSelectionTableViewCell.h"
#include "media/capture/ALGroupItem.h"
#include "media/capture/ZRVideoCamera.h"
#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetExportSession.h"
#include "platform/av/core/AVComposition.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AVVideoComposition.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Number.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr pf::CGFloat kBarHeight = 44;
// Kept free on both sides of the title for the back and next buttons: a screen 320 points wide
// leaves the title 160.
constexpr pf::CGFloat kTitleInset = 80;
constexpr pf::CGFloat kSelectionBorder = 2;
constexpr const char* kMarkImageName = "discovering/find_icon_selected_1.png";
constexpr int kColumns = ZRVideoSelectionTableViewCell::kColumns;

// The work folder as a folder: whatever else stands at its path goes first.
bool prepareDirectory(const std::string& directory) {
    if (pf::FileUtil::isDirectory(directory)) {
        return true;
    }
    // A plain file at this path would make creating the folder fail, so it is removed first. An
    // existing folder is kept with its contents.
    if (pf::FileUtil::exists(directory)) {
        pf::FileUtil::remove(directory);
    }
    return pf::FileUtil::createDirectories(directory);
}

void removeIfPresent(const std::string& path) {
    if (pf::FileUtil::exists(path)) {
        pf::FileUtil::remove(path);
    }
}

// The duration of one frame of the source: its shortest frame when it knows it, else one frame at its nominal
// rate (30 a second when it has none).
pf::CMTime frameDurationOf(const pf::AVAssetTrack& track) {
    pf::CMTime shortest = track.minFrameDuration();
    // The numeric test turns away invalid, indefinite and infinite times, and the value test a
    // zero duration, neither of which can serve as a frame length.
    if (pf::CMTIME_IS_NUMERIC(shortest) && shortest.value > 0) {
        return shortest;
    }
    const float rate = track.nominalFrameRate();
    // At a timescale of 600, a source of 25 frames a second gives 24/600 of a second.
    return rate > 0 ? pf::CMTimeMakeWithSeconds(1.0 / rate, 600) : pf::CMTimeMake(1, 30);
}

} // namespace

std::shared_ptr<ZRVideoSelectionViewController>
ZRVideoSelectionViewController::createWithGroupItem(std::shared_ptr<ALGroupItem> groupItem) {
    // The screen is put under shared ownership before it is initialised, and a failed
    // initialisation drops it and returns null.
    auto screen = std::make_shared<ZRVideoSelectionViewController>();
    if (!screen->initWithGroupItem(std::move(groupItem))) {
        return nullptr;
    }
    return screen;
}

bool ZRVideoSelectionViewController::initWithGroupItem(std::shared_ptr<ALGroupItem> groupItem) {
    if (!initForFullScreenLayout()) {
        return false;
    }
    mGroupItem = std::move(groupItem);
    // Room for 100 rows, which is up to 300 videos; a larger album simply makes the vector grow.
    mAssetItems.reserve(100);
    // Needs mGroupItem, so it comes after the assignment above. The rows are then ready before the
    // table first asks for them.
    updateData();
    return true;
}

ZRVideoSelectionViewController::~ZRVideoSelectionViewController() {
    // Virtual calls in a destructor no longer reach derived classes; the class name spells that
    // out. The views go first, so the table loses its data source before the rows are cleared.
    ZRVideoSelectionViewController::releaseUI();
    ZRVideoSelectionViewController::releaseOthers();
}

std::string ZRVideoSelectionViewController::editingDirectory() {
    return pf::FileUtil::join(ZRVideoCamera::cacheDirectory(), kEditingDirectoryName);
}

std::string ZRVideoSelectionViewController::convertedMoviePath() {
    return pf::FileUtil::join(editingDirectory(), kConvertedFileName);
}

void ZRVideoSelectionViewController::updateData() {
    // Clearing before the test leaves an empty list, not the old rows, when there is no album.
    mAssetItems.clear();
    if (!mGroupItem) {
        return;
    }
    const auto& videos = mGroupItem->assetItems();
    // Seven videos give the ranges 0 to 3, 3 to 6 and 6 to 7, the end excluded. An empty album
    // gives no row.
    for (size_t first = 0; first < videos.size(); first += kColumns) {
        const size_t end = std::min(videos.size(), first + kColumns);
        mAssetItems.emplace_back(videos.begin() + static_cast<long>(first), videos.begin() + static_cast<long>(end));
    }
}

void ZRVideoSelectionViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat height = gScreenBounds.size.height;
    mWrapperView->setBackgroundColor(gColorBackground);
    auto me = std::dynamic_pointer_cast<ZRVideoSelectionViewController>(selfRef());
    // The buttons are owned by this screen, so their actions get a weak pointer; a strong one
    // would close a cycle.
    std::weak_ptr<ZRVideoSelectionViewController> weak = me;

    mTitleLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(kTitleInset, 0, width - 2 * kTitleInset, kBarHeight));
    mTitleLabel->setBackgroundColor(gColorBackground);
    mTitleLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTitleLabel->setTextColor(gColorWhite);
    mTitleLabel->setFont(gBoldFont19);
    mTitleLabel->setText(mGroupItem ? mGroupItem->name() : std::string());
    mWrapperView->addSubview(mTitleLabel);

    mBackButton = ZRRecordingButtons::back(pf::CGRectMake(0, 0, kBarHeight, kBarHeight), weak,
                                           ZRRecordingButtons::call(weak, &ZRVideoSelectionViewController::onBack));
    mWrapperView->addSubview(mBackButton);

    mNextButton = ZRRecordingButtons::next(width, kBarHeight, pf::localizedString("NEXT_STEP"), weak,
                                           ZRRecordingButtons::call(weak, &ZRVideoSelectionViewController::onNext));
    mWrapperView->addSubview(mNextButton);

    mTableView =
        ZRTableView::create(pf::CGRectMake(0, kBarHeight, width, height - kBarHeight), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorTint);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    mTableView->setRowHeight(kRowHeight);
    auto footer = pf::UIView::create();
    footer->setBackgroundColor(gColorTint);
    mTableView->setTableFooterView(footer);
    mTableView->setDataSource(me);
    mTableView->setDelegate(me);
    mWrapperView->addSubview(mTableView);

    // releaseUI() leaves mSelectedFrame and mSelectedAssetURL alone, so a view that is loaded
    // again shows the earlier selection. The table must exist by now, since updateSelectedView()
    // puts the frame into it.
    mSelectedView = pf::UIView::create(mSelectedFrame);
    mSelectedView->setBackgroundColor(gColorClear);
    mSelectedView->setClipsToBounds(true);
    mSelectedView->layer()->setBorderWidth(kSelectionBorder);
    mSelectedView->layer()->setBorderColor(gColorAccent);
    mSelectedIconView = pf::UIImageView::createWithImage(pf::UIImage::imageNamed(kMarkImageName));
    mSelectedView->addSubview(mSelectedIconView);
    updateSelectedView();
}

void ZRVideoSelectionViewController::releaseUI() {
    // The wrapper view can still hold the table after the reference here is dropped, so the table
    // is first cut off from this object.
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    mTableView.reset();
    mSelectedView.reset();
    mSelectedIconView.reset();
    mTitleLabel.reset();
    mBackButton.reset();
    mNextButton.reset();
    ZRViewController::releaseUI();
}

void ZRVideoSelectionViewController::releaseOthers() {
    mGroupItem.reset();
    mAssetItems.clear();
    mSelectedAssetURL.reset();
    ZRViewController::releaseOthers();
}

void ZRVideoSelectionViewController::updateSelectedView() {
    // Both views exist only between loadView() and releaseUI(); outside that time the selection is
    // kept as data alone.
    if (!mSelectedView || !mTableView) {
        return;
    }
    // The width serves for both directions because thumbnails are square. A side of 106 places the
    // 17-point mark at 44.5, 44.5.
    const pf::CGFloat w = mSelectedFrame.size.width;
    mSelectedIconView->setFrame(pf::CGRectMake((w - kMarkSide) / 2, (w - kMarkSide) / 2, kMarkSide, kMarkSide));
    mSelectedView->setFrame(mSelectedFrame);
    if (mSelectedAssetURL) {
        // Moving the selection from one thumbnail to another only changes the frame; the view is
        // added again only if it is not in the table yet.
        if (mSelectedView->superview() != mTableView.get()) {
            mTableView->addSubview(mSelectedView);
        }
    } else {
        mSelectedView->removeFromSuperview();
    }
}

void ZRVideoSelectionViewController::didSelectView(pf::UIView& view, const std::shared_ptr<pf::URL>& assetURL) {
    auto held = std::move(mSelectedAssetURL);
    // The pointers are compared, not the addresses they hold, so a second tap clears the selection
    // only if the asset hands out the same URL object again. A null URL always ends with no
    // selection.
    mSelectedAssetURL = assetURL == held ? nullptr : assetURL;
    // The frame is kept in the table's coordinates, so it scrolls with the rows and does not
    // depend on a cell that may be reused. The middle thumbnail of the third row gives x 107, y
    // 214 and a side of 106.
    mSelectedFrame = mSelectedAssetURL && mTableView ? view.convertRectToView(view.bounds(), mTableView.get())
                                                     : pf::CGRectZero;
    updateSelectedView();
}

void ZRVideoSelectionViewController::onNext() {
    copyFileFromAssetURL(mSelectedAssetURL);
}

void ZRVideoSelectionViewController::onBack() {
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void ZRVideoSelectionViewController::copyFileFromAssetURL(const std::shared_ptr<pf::URL>& assetURL) {
    // Must come before startWaiting(): with nothing to convert, no finishConversion() would follow
    // to end the wait.
    if (!assetURL) {
        return;
    }
    startWaiting();
    auto screen = std::dynamic_pointer_cast<ZRVideoSelectionViewController>(selfRef());
    // The screen stays alive until the conversion ends; its last reference is let go on the main queue.
    pf::DispatchQueue::global()->async(
        [screen, assetURL]() mutable { convert(std::move(screen), std::move(assetURL)); });
}

void ZRVideoSelectionViewController::convert(std::shared_ptr<ZRVideoSelectionViewController> screen,
                                             std::shared_ptr<pf::URL> assetURL) {
    // Precise timing is not asked for, which makes opening quicker but lets the duration read
    // below be an estimate for some formats.
    auto options =
        pf::Dictionary::create({{pf::AVURLAssetPreferPreciseDurationAndTimingKey, pf::Number::numberWithBool(false)}});
    auto asset = pf::AVURLAsset::URLAssetWithURL(assetURL, options);

    const std::string directory = editingDirectory();
    const std::string temporary = pf::FileUtil::join(directory, kTemporaryFileName);
    const std::string converted = pf::FileUtil::join(directory, kConvertedFileName);
    if (!prepareDirectory(directory)) {
        finishConversion(std::move(screen), false);
        return;
    }
    // AVAssetExportSession does not write over an existing file, so a leftover of an earlier
    // failed export would make this one fail too. The finished movie is not touched until a new
    // one is ready.
    removeIfPresent(temporary);

    auto videoTracks = asset->tracksWithMediaType(pf::AVMediaTypeVideo);
    auto audioTracks = asset->tracksWithMediaType(pf::AVMediaTypeAudio);
    if (videoTracks.empty() || audioTracks.empty()) {
        // Nothing to convert: the wait ends as after a failed export.
        finishConversion(std::move(screen), false);
        return;
    }
    const auto& sourceVideo = videoTracks.front();
    const pf::CMTime duration = asset->duration();
    const pf::CMTimeRange whole = pf::CMTimeRangeMake(pf::kCMTimeZero, duration);

    auto composition = pf::AVMutableComposition::composition();
    auto audioTrack = composition->addMutableTrackWithMediaType(pf::AVMediaTypeAudio, pf::kCMPersistentTrackID_Invalid);
    auto videoTrack = composition->addMutableTrackWithMediaType(pf::AVMediaTypeVideo, pf::kCMPersistentTrackID_Invalid);
    const pf::CGSize natural = sourceVideo->naturalSize();
    // The size is taken before the source's turn; a quarter turn swaps the sides but leaves the
    // shorter one the same.
    const pf::CGFloat shorter = std::min(natural.width, natural.height);
    // The tests run from left to right, so a track is known to exist before anything is inserted.
    // The last test, written as a negation, refuses zero and NaN sizes and so protects the
    // division below.
    if (!audioTrack || !videoTrack || !audioTrack->insertTimeRange(whole, audioTracks.front(), pf::kCMTimeZero) ||
        !videoTrack->insertTimeRange(whole, sourceVideo, pf::kCMTimeZero) || !(shorter > 0)) {
        finishConversion(std::move(screen), false);
        return;
    }

    // The source's own turn, then a uniform scale that brings the shorter side to 480: the top-left corner stays
    // at the origin and the longer side's far end falls outside the square.
    const pf::CGFloat s = kRenderSide / shorter;
    const pf::CGAffineTransform turn = sourceVideo->preferredTransform();
    auto layer = pf::AVMutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(videoTrack);
    layer->setOpacity(1, pf::kCMTimeZero);
    // The offsets are scaled along with the rest, as the scale applies after the turn. An upright
    // recording stored as 1280 x 720 with a tx of 720 needs a tx of 480 here to land exactly in
    // the square.
    layer->setTransform(
        pf::CGAffineTransform{turn.a * s, turn.b * s, turn.c * s, turn.d * s, turn.tx * s, turn.ty * s}, pf::kCMTimeZero);
    auto instruction = pf::AVMutableVideoCompositionInstruction::videoCompositionInstruction();
    // The single instruction spans the whole movie, because the instructions of a video
    // composition may leave no gap in time.
    instruction->setTimeRange(whole);
    instruction->setLayerInstructions({layer});
    auto videoComposition = pf::AVMutableVideoComposition::videoComposition();
    videoComposition->setInstructions({instruction});
    videoComposition->setFrameDuration(frameDurationOf(*sourceVideo));
    videoComposition->setRenderSize(pf::CGSizeMake(kRenderSide, kRenderSide));

    auto exporter = pf::AVAssetExportSession::exportSessionWithAsset(composition, pf::AVAssetExportPresetMediumQuality);
    if (!exporter) {
        finishConversion(std::move(screen), false);
        return;
    }
    exporter->setVideoComposition(videoComposition);
    exporter->setOutputFileType(pf::AVFileTypeMPEG4);
    // The export goes to the temporary name, so a broken or partial file never appears under the
    // name that the cutting screen opens.
    exporter->setOutputURL(pf::URL::fileURLWithPath(temporary));
    // The handler keeps the exporter alive until it runs (the exporter lets go of it then), and holds the screen's
    // only reference here, so that the last one is always let go on the main queue.
    exporter->exportAsynchronouslyWithCompletionHandler(
        [screen = std::move(screen), exporter, temporary, converted]() mutable {
            bool moved = false;
            if (exporter->status() == pf::AVAssetExportSessionStatus::Completed) {
                // An older movie at the fixed name never stands in for this one.
                removeIfPresent(converted);
                // A failed move is reported as false, like a failed export, and no cutting screen
                // is opened.
                moved = pf::FileUtil::move(temporary, converted);
            }
            finishConversion(std::move(screen), moved);
        });
}

void ZRVideoSelectionViewController::finishConversion(std::shared_ptr<ZRVideoSelectionViewController> screen,
                                                      bool converted) {
    // The reference moves into the closure, so the screen lives until this block has run and is
    // let go on the main queue, as its views require.
    pf::DispatchQueue::main()->async([screen = std::move(screen), converted] {
        if (converted) {
            auto cutting = ZRVideoCuttingViewController::createWithPath(convertedMoviePath());
            // A screen that has left its navigation stack during the conversion has no controller
            // to push on; the wait still ends below.
            if (auto* navigation = screen->navigationController(); navigation && cutting) {
                navigation->pushViewController(cutting, true);
            }
        }
        // Runs after success and failure alike and matches the startWaiting() in
        // copyFileFromAssetURL().
        screen->stopWaiting();
    });
}

long ZRVideoSelectionViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mAssetItems.size());
}

std::shared_ptr<pf::UITableViewCell>
ZRVideoSelectionViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // A new row needs a new cell only when the table has none to reuse. The cell's link to this
    // screen is set on creation and stays valid through reuse.
    auto cell = std::dynamic_pointer_cast<ZRVideoSelectionTableViewCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ZRVideoSelectionTableViewCell::initWithReuseIdentifier(
            kCellIdentifier, std::dynamic_pointer_cast<ZRVideoSelectionViewController>(selfRef()));
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    }
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < mAssetItems.size()) {
        cell->refreshWithAssetItems(mAssetItems[static_cast<size_t>(indexPath.row)]);
    } else {
        // An empty refresh wipes the pictures a reused cell still carries from its former row.
        cell->refreshWithAssetItems({});
    }
    return cell;
}

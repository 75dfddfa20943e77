/*
 * Runs the music picker: a table with the recorded sound, the built-in tracks and the manager's
 * external tracks, under a bar with close and done buttons. The incoming dictionary sets the first
 * selection and preview. A tap on a row stops the preview, moves the check mark and plays the new
 * choice, or starts a download if the track is not there yet. Done checks that the selected row
 * still exists, reports it to the delegate and closes. The external list can change while the
 * picker is open, so its row numbers are checked again before use.
 */
#include "app/recording/ZRMusicPickerController.h"

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRMusicItemCell.h"
#include "media/cache/ZRMusicManager.h"
#include "media/playback/AQPlayer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr pf::CGFloat kBarHeight = 44;
constexpr pf::CGFloat kRowHeight = 44;
constexpr pf::CGFloat kCloseWidth = 60;
constexpr pf::CGFloat kDoneWidth = 80;
constexpr pf::CGFloat kDoneFontSize = 19;
constexpr const char* kMusicDirectory = "musics";

// The order is tied to the numbered sound files: the title at position 0 belongs to file 1, so
// titles and files must be reordered together.
constexpr const char* kInternalTitles[ZRMusicPickerController::kInternalMusicCount] = {
    "Fashion", "Romantic", "Mylife", "Spark", "Lovely", "Cool", "Classic", "Naughty", "Dance"};

// The integer value of a number entry; none for anything else (a string, an array, a missing key).
std::optional<long long> integerEntry(const pf::Dictionary& info, const char* key) {
    auto number = info.numberForKey(key);
    if (!number) {
        return std::nullopt;
    }
    return number->longLongValue();
}

// A missing or non-string entry becomes an empty string.
std::string stringEntry(const pf::Dictionary& info, const char* key) {
    auto text = info.stringForKey(key);
    return text ? text->utf8() : std::string();
}

} // namespace

std::shared_ptr<ZRMusicPickerController> ZRMusicPickerController::initWithInfo(
    const std::shared_ptr<pf::Dictionary>& info, std::shared_ptr<ZRMusicManager> musicManager) {
    auto picker = std::make_shared<ZRMusicPickerController>();
    // A manager passed in takes precedence over the shared one. It is set here because the table
    // methods and rowExists use it without a null check.
    picker->mMusicManager = musicManager ? std::move(musicManager) : ZRMusicManager::sharedManager();
    if (!picker->init() || !picker->setUpWithInfo(info)) {
        return nullptr;
    }
    return picker;
}

ZRMusicPickerController::ZRMusicPickerController() = default;

// The qualified names say plainly that this class's versions run, as virtual calls in a destructor
// would not reach a subclass anyway.
ZRMusicPickerController::~ZRMusicPickerController() {
    ZRMusicPickerController::releaseUI();
    ZRMusicPickerController::releaseOthers();
}

// Takes the file number, counted from 1, not the row: row 0 is number 1 and gives the resource
// "musics/1" of type mp3.
std::string ZRMusicPickerController::internalMusicPath(long number) {
    return pf::Bundle::main()->pathForResource(std::string(kMusicDirectory) + "/" + std::to_string(number), "mp3");
}

bool ZRMusicPickerController::setUpWithInfo(const std::shared_ptr<pf::Dictionary>& info) {
    // The page is what remains of the screen below the 44-point bar.
    setPageHeight(gScreenBounds.size.height - kBarHeight);

    for (int i = 0; i < kInternalMusicCount; ++i) {
        auto music = pf::MutableDictionary::create();
        music->setObject(pf::Number::numberWithInt(kSectionInternal), "type");
        // The index counts from 0 while the path uses i + 1.
        music->setObject(pf::Number::numberWithInt(i), "index");
        music->setObject(pf::String::create(kInternalTitles[i]), "title");
        music->setObject(pf::String::create(internalMusicPath(i + 1)), "path");
        mInternalMusics.push_back(music);
    }

    // Section 0, row 0 is the selection when there is no dictionary or its entries cannot be used.
    long section = 0;
    long row = 0;
    if (info) {
        auto type = integerEntry(*info, "type");
        auto index = integerEntry(*info, "index");
        // Both numbers are needed, so one without the other leaves the default. Only a negative
        // index is refused here; whether the row exists is settled in onDone, since the external
        // list may change before then.
        if (type && index && *index >= 0) {
            section = static_cast<long>(*type);
            row = static_cast<long>(*index);
        }
        // Only prepared here; playback waits for viewDidAppear.
        mAudioPlayer = AQPlayer::initWithFileAtPath(stringEntry(*info, "path"));
    }
    mSelectedIndexPath = pf::NSIndexPath::indexPathForRowInSection(row, section);
    return true;
}

void ZRMusicPickerController::loadView() {
    ZRViewController::loadView();
    const pf::CGFloat width = gScreenBounds.size.width;
    const pf::CGFloat height = gScreenBounds.size.height;
    mWrapperView->setBackgroundColor(gColorBlack);

    // Requires the controller to be owned by a shared pointer, so the view cannot be loaded from
    // the constructor.
    auto me = std::dynamic_pointer_cast<ZRMusicPickerController>(selfRef());
    mTableView = ZRTableView::create(pf::CGRectMake(0, kBarHeight, width, height - kBarHeight),
                                     pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    mTableView->setSeparatorColor(gColorListSeparator);
    mTableView->setDataSource(me);
    mTableView->setDelegate(me);
    mWrapperView->addSubview(mTableView);

    mHeaderView = pf::UIView::create(pf::CGRectMake(0, 0, width, kBarHeight));
    mHeaderView->setBackgroundColor(gColorBackground);
    // The button handlers hold the controller weakly. It owns the header and its buttons, so
    // strong references would form a cycle.
    std::weak_ptr<ZRMusicPickerController> weak = me;

    auto close = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    close->setFrame(pf::CGRectMake(0, 0, kCloseWidth, kBarHeight));
    close->setImage(pf::UIImage::imageNamed("camera/close.png"), pf::UIControlStateNormal);
    close->setImage(pf::UIImage::imageNamed("camera/close_h.png"), pf::UIControlStateHighlighted);
    close->addTarget(weak, [weak](pf::UIControl&, pf::UIEvent*) {
        if (auto picker = weak.lock()) picker->onClose();
    }, pf::UIControlEventTouchUpInside);
    mHeaderView->addSubview(close);

    auto done = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    done->setFrame(pf::CGRectMake(width - kDoneWidth, 0, kDoneWidth, kBarHeight));
    done->titleLabel()->setFont(pf::UIFont::systemFontOfSize(kDoneFontSize));
    done->setTitleColor(gColorAccent, pf::UIControlStateNormal);
    done->setTitleColor(gColorAccentDark, pf::UIControlStateHighlighted);
    done->setTitle(pf::localizedString("DONE"), pf::UIControlStateNormal);
    done->addTarget(weak, [weak](pf::UIControl&, pf::UIEvent*) {
        if (auto picker = weak.lock()) picker->onDone();
    }, pf::UIControlEventTouchUpInside);
    mHeaderView->addSubview(done);
    mWrapperView->addSubview(mHeaderView);
}

void ZRMusicPickerController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    // The picker draws its own bar, so the navigation controller's is hidden at each appearance.
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
    }
}

void ZRMusicPickerController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // Plays the preview of the incoming selection, or restarts the current one when the picker
    // comes back on screen.
    if (mAudioPlayer) {
        mAudioPlayer->prepareToPlay();
        mAudioPlayer->play();
    }
}

void ZRMusicPickerController::viewWillDisappear(bool animated) {
    ZRViewController::viewWillDisappear(animated);
    if (mAudioPlayer) {
        // The player is stopped but kept, which lets viewDidAppear start it again.
        mAudioPlayer->stop();
    }
}

void ZRMusicPickerController::releaseUI() {
    // The table is detached from the controller before it is released, so it cannot ask for rows
    // during the teardown if something else still holds it. The check allows for a view that was
    // never loaded or is already released.
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    mTableView.reset();
    mHeaderView.reset();
    ZRViewController::releaseUI();
}

// Drops the selection as well, after which onDone reports nothing and updateCheckmark does
// nothing.
void ZRMusicPickerController::releaseOthers() {
    mAudioPlayer.reset();
    mSelectedIndexPath.reset();
    mInternalMusics.clear();
    ZRViewController::releaseOthers();
}

void ZRMusicPickerController::onClose() {
    // Inside a navigation controller the whole stack is dismissed; a picker presented alone
    // dismisses itself.
    if (auto* navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

bool ZRMusicPickerController::rowExists(const pf::NSIndexPath& indexPath) const {
    // Refuses negative rows before the cast to an unsigned type below, and sections outside the
    // three, so that the default case can only mean the external tracks.
    if (indexPath.row < 0 || indexPath.section < kSectionOriginalVoice || indexPath.section > kSectionExternal) {
        return false;
    }
    switch (indexPath.section) {
    case kSectionOriginalVoice:
        return indexPath.row == 0;
    case kSectionInternal:
        return indexPath.row < kInternalMusicCount;
    default:
        return static_cast<size_t>(indexPath.row) < mMusicManager->externalMusicItems().size();
    }
}

void ZRMusicPickerController::onDone() {
    // Keep ourselves alive through the delegate's call and the dismissal.
    auto self = selfRef();
    // The selection is empty once releaseOthers has run; the picker then just closes.
    if (mSelectedIndexPath) {
        // A row that is gone (a shorter server list since the choice was made) counts as the recorded sound.
        pf::NSIndexPath marked = rowExists(*mSelectedIndexPath)
                                     ? *mSelectedIndexPath
                                     : pf::NSIndexPath::indexPathForRowInSection(0, kSectionOriginalVoice);
        std::string path;
        if (marked.section == kSectionExternal) {
            // The row is within the list because rowExists has just checked it.
            path = mMusicManager->externalMusicItems()[static_cast<size_t>(marked.row)]->filePath();
        } else if (marked.section == kSectionInternal) {
            path = internalMusicPath(marked.row + 1);
        }
        auto info = pf::MutableDictionary::create();
        info->setObject(pf::Number::numberWithUnsignedLong(static_cast<unsigned long>(marked.section)), "type");
        info->setObject(pf::Number::numberWithUnsignedLong(static_cast<unsigned long>(marked.row)), "index");
        // The recorded sound has no file, so its dictionary carries no "path" key. For row 2 of
        // the built-in tracks the index is 2 and the path is that of file 3.
        if (!path.empty()) {
            info->setObject(pf::String::create(path), "path");
        }
        // The delegate hears of the choice before the dismissal starts, and a delegate that has
        // gone away is skipped.
        if (auto delegate = mDelegate.lock()) {
            delegate->musicPickerControllerDidFinishPickingWithInfo(*this, info);
        }
    }
    onClose();
}

long ZRMusicPickerController::numberOfSectionsInTableView(pf::UITableView&) {
    return 3;
}

long ZRMusicPickerController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    switch (section) {
    case kSectionOriginalVoice:
        return 1;
    case kSectionInternal:
        return static_cast<long>(mInternalMusics.size());
    case kSectionExternal:
        // Read from the manager at each call, so a reload picks up a changed list.
        return static_cast<long>(mMusicManager->externalMusicItems().size());
    default:
        return 0;
    }
}

std::shared_ptr<pf::UITableViewCell> ZRMusicPickerController::tableViewCellForRowAtIndexPath(
    pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // The cast gives null both when there is no cell to reuse and when the cell is of another
    // type; a new one is made in either case.
    auto cell = std::dynamic_pointer_cast<ZRMusicItemCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ZRMusicItemCell::create(kCellIdentifier);
    }
    const auto& items = mMusicManager->externalMusicItems();
    // The row is checked again because the list may have become shorter since the table counted
    // it.
    if (indexPath.section == kSectionExternal && static_cast<size_t>(indexPath.row) < items.size()) {
        cell->setMusicItem(items[static_cast<size_t>(indexPath.row)]);
    } else {
        // Must come before the title is set, since a null track clears the text. It also makes a
        // recycled cell ignore reports from the track it showed before.
        cell->setMusicItem(nullptr);
        if (indexPath.section == kSectionInternal && static_cast<size_t>(indexPath.row) < mInternalMusics.size()) {
            cell->textLabel()->setText(kInternalTitles[indexPath.row]);
        } else {
            cell->textLabel()->setText(pf::localizedString("ORIGINAL_VOICE"));
        }
    }
    // Set on every pass, in both directions, because a recycled cell may still carry another row's
    // mark. An empty selection matches no row.
    cell->setAccessoryType(mSelectedIndexPath == indexPath ? pf::UITableViewCellAccessoryCheckmark
                                                           : pf::UITableViewCellAccessoryNone);
    return cell;
}

// Acts on the row selected at the time of the call, so a change of selection takes two calls: off
// before the change and on after it.
void ZRMusicPickerController::updateCheckmark(bool on) {
    if (!mSelectedIndexPath || !mTableView) {
        return;
    }
    // There is no cell for a row that is scrolled out of view; such a row gets its mark when
    // tableViewCellForRowAtIndexPath builds it.
    if (auto* cell = mTableView->cellForRowAtIndexPath(*mSelectedIndexPath)) {
        cell->setAccessoryType(on ? pf::UITableViewCellAccessoryCheckmark : pf::UITableViewCellAccessoryNone);
    }
}

void ZRMusicPickerController::stopPreview() {
    if (mAudioPlayer) {
        mAudioPlayer->stop();
        // Dropping the player is what tells tableViewDidSelectRowAtIndexPath, after its choice,
        // that there is nothing new to play.
        mAudioPlayer.reset();
    }
}

void ZRMusicPickerController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) {
    // The preview stops on every tap, including one that only starts a download.
    stopPreview();
    updateCheckmark(false);
    if (indexPath.section == kSectionInternal && static_cast<size_t>(indexPath.row) < mInternalMusics.size()) {
        mAudioPlayer = AQPlayer::initWithFileAtPath(internalMusicPath(indexPath.row + 1));
        mSelectedIndexPath = indexPath;
    } else if (indexPath.section == kSectionExternal &&
               static_cast<size_t>(indexPath.row) < mMusicManager->externalMusicItems().size()) {
        // Hold the track: a new list may replace the manager's while it plays.
        auto item = mMusicManager->externalMusicItems()[static_cast<size_t>(indexPath.row)];
        // Only a downloaded track can become the selection. Tapping one that is not there starts
        // its download, and tapping one in progress does nothing more; the earlier selection
        // stands in both cases.
        if (item->state() == ZRMusicItem::kStateDownloaded) {
            mSelectedIndexPath = indexPath;
            mAudioPlayer = AQPlayer::initWithFileAtPath(item->filePath());
        } else if (item->state() == ZRMusicItem::kStateNone) {
            item->startDownloading();
        }
    } else if (indexPath.section == kSectionOriginalVoice) {
        // The recorded sound has no preview, so the player stays empty.
        mSelectedIndexPath = indexPath;
    }
    // Marks the new row, or puts the mark back on the old one if the tap did not change the
    // selection.
    updateCheckmark(true);
    table.deselectRowAtIndexPath(indexPath, true);
    // Set only when this tap chose a track, because stopPreview cleared the earlier player.
    if (mAudioPlayer) {
        mAudioPlayer->prepareToPlay();
        mAudioPlayer->play();
    }
}

// This answer, the mask and the preferred orientation below all say portrait and have to be
// changed together.
bool ZRMusicPickerController::shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const {
    return orientation == pf::UIInterfaceOrientationPortrait;
}

unsigned ZRMusicPickerController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskPortrait;
}

pf::UIInterfaceOrientation ZRMusicPickerController::preferredInterfaceOrientationForPresentation() const {
    return pf::UIInterfaceOrientationPortrait;
}

pf::UIStatusBarStyle ZRMusicPickerController::preferredStatusBarStyle() const {
    return static_cast<pf::UIStatusBarStyle>(gStatusBarStyle);
}

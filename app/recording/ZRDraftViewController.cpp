/*
 * Lists the current user's saved drafts and keeps the table, the property list on disk and the
 * draft files in step. Reading fills the vector that the table callbacks index, and flags a file
 * that did not parse cleanly, which blocks later writes. Deletion removes the files first, then
 * the entry, then rewrites the list and refreshes the table. Tapping a row opens a recording flow
 * and remembers its movie path with a weak reference to that flow; a publish notification uses the
 * pair to find the draft to delete, while saving or cancelling in that flow clears it.
 */
#include "app/recording/ZRDraftViewController.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRActivityInputViewController.h"
#include "app/recording/ZRDraftCell.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRShellServices.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRDraft.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

void log(const std::string& line) {
    pf::Logger::log(ZRShellServices::kLogName, "drafts: " + line);
}

// Looked up afresh on each call, so it follows the current user. The empty result without a user
// makes draftFilePath() return an empty path and isInsideDirectory() refuse every file.
std::string currentDraftDirectory() {
    auto user = ZRCoreServices::currentUser();
    return user ? user->draftDirectory() : std::string();
}

// Whether the absolute path names an entry directly or further down inside the directory (after resolving "..",
// "." and symbolic links of the folders on the way), never the directory itself.
bool isInsideDirectory(const std::string& directory, const std::string& path) {
    namespace fs = std::filesystem;
    if (directory.empty() || path.empty()) {
        return false;
    }
    // The last component is checked by itself, because a path such as "/d/" or "/d/.." names a
    // folder rather than an entry in one.
    const fs::path file(path);
    const fs::path name = file.filename();
    if (!file.is_absolute() || name.empty() || name == "." || name == "..") {
        return false;
    }
    std::error_code error;
    // Unlike canonical(), weakly_canonical() accepts a tail that does not exist, so a path can be
    // judged even when its folders are gone.
    const fs::path base = fs::weakly_canonical(fs::path(directory), error);
    if (error) {
        return false;
    }
    // Just the parent is resolved. If the entry itself is a symbolic link, its own location
    // counts, which matches unlink(): that removes the link and not its target.
    const fs::path folder = fs::weakly_canonical(file.parent_path(), error);
    if (error) {
        return false;
    }
    // Compares whole components rather than characters. With the base "/u/d", the file
    // "/u/d/x/../m" has the folder "/u/d" and passes, while "/u/d2/m" stops at "d" against "d2"
    // and fails, although the text "/u/d" is a prefix of it.
    auto [inBase, inFolder] = std::mismatch(base.begin(), base.end(), folder.begin(), folder.end());
    (void)inFolder;
    // Inside means the base ran out first. The second case covers a base ending in a separator,
    // whose last component is empty and has no partner in the folder.
    return inBase == base.end() || (std::next(inBase) == base.end() && inBase->empty());
}

// Removes a file of a draft: only a path inside the draft directory, and never a folder.
void unlinkDraftFile(const std::string& directory, const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        return;
    }
    if (!isInsideDirectory(directory, *path)) {
        log("not removing " + *path + ": outside " + directory);
        return;
    }
    // A file that is already gone counts as removed. Other failures are logged and not reported to
    // the caller, so the draft still leaves the list.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
        log("could not remove " + *path + ": " + std::strerror(errno));
    }
}

// A stored draft that reads well: a dictionary with both paths inside the directory and a date.
bool isWellFormedEntry(const pf::Id& entry, const std::string& directory) {
    auto dictionary = pf::as<pf::Dictionary>(entry);
    if (!dictionary) {
        return false;
    }
    auto video = pf::as<pf::String>(dictionary->objectForKey("videoURL"));
    auto snapshot = pf::as<pf::String>(dictionary->objectForKey("snapshotURL"));
    auto date = pf::as<pf::Date>(dictionary->objectForKey("creationDate"));
    // The directory checks come last because they dereference the strings. A missing key or a
    // value of another type already fails at the null tests.
    return video && snapshot && date && isInsideDirectory(directory, video->utf8()) &&
           isInsideDirectory(directory, snapshot->utf8());
}

} // namespace

std::shared_ptr<ZRDraftViewController> ZRDraftViewController::create() {
    return pf::UIViewController::create<ZRDraftViewController>();
}

ZRDraftViewController::ZRDraftViewController() = default;

ZRDraftViewController::~ZRDraftViewController() {
    // Called by qualified name because virtual dispatch no longer reaches derived classes here.
    ZRDraftViewController::releaseUI();
    ZRDraftViewController::releaseOthers();
}

bool ZRDraftViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("DRAFT"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);
    // Fills the vector before any table exists; loadView() later builds the table and the tip from
    // it.
    reloadData();
    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    // Captured weakly so the registered callback does not keep the controller alive. The lock
    // inside holds it for the length of the call.
    std::weak_ptr<ZRDraftViewController> weak = std::static_pointer_cast<ZRDraftViewController>(selfRef());
    pf::NotificationCenter::defaultCenter().addObserver(observer, kPublishNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto me = weak.lock()) {
                                                                me->onVideoPlblished();
                                                            }
                                                        });
    return true;
}

void ZRDraftViewController::loadView() {
    ZRViewController::loadView();
    auto me = std::static_pointer_cast<ZRDraftViewController>(selfRef());
    mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorColor(gColorSeparator);
    mTableView->setRowHeight(kRowHeight);
    mTableView->setDataSource(me);
    mTableView->setDelegate(me);
    mWrapperView->addSubview(mTableView);
    // The tip has to exist before showTipView() runs, which installs it as the table header when
    // there are no drafts. It is not added to the wrapper itself.
    mTipView = KMEmptyTipView::create();
    mTipView->setText(pf::localizedString("MY_ACTIVITY_EMPTY_TIP"));
    showTipView();
}

void ZRDraftViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mTableView) {
        // A tap does not deselect its row in the selection handler, so the highlight is cleared
        // here when the list is shown again.
        mTableView->deselectIfNeeded(animated);
    }
}

void ZRDraftViewController::releaseUI() {
    if (mTableView) {
        // Cuts the table's links back to this controller first, in case something else still holds
        // the table.
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    mTableView.reset();
    mTipView.reset();
    ZRViewController::releaseUI();
}

void ZRDraftViewController::releaseOthers() {
    mDrafts.clear();
    ZRViewController::releaseOthers();
}

std::string ZRDraftViewController::draftFilePath() {
    const std::string directory = currentDraftDirectory();
    // The empty directory is passed on as an empty path instead of being joined, which would yield
    // a bare file name relative to the working directory.
    return directory.empty() ? std::string() : pf::FileUtil::join(directory, ZRDraft::kDraftFileName);
}

void ZRDraftViewController::reloadData() {
    mDrafts.clear();
    // The flag describes the latest read alone, so a file that has since become readable can be
    // written again.
    mFileDamaged = false;
    const std::string directory = currentDraftDirectory();
    const std::string path = draftFilePath();
    // A missing file is an ordinary empty list, not damage, so the next write is free to create
    // it.
    if (path.empty() || !pf::FileUtil::exists(path)) {
        return;
    }
    std::shared_ptr<pf::Error> error;
    auto list = pf::as<pf::Array>(pf::PropertyList::propertyListWithContentsOfFile(path, &error));
    if (!list) {
        mFileDamaged = true;
        log("\"" + path + "\" is no list of drafts; it is left as it is");
        return;
    }
    for (size_t i = 0; i < list->count(); ++i) {
        const pf::Id entry = list->objectAtIndex(i);
        if (!isWellFormedEntry(entry, directory)) {
            mFileDamaged = true;
            log("entry " + std::to_string(i) + " of \"" + path + "\" is damaged; the file is left as it is");
            // Reading goes on after a bad entry: of three entries with the second damaged, the
            // first and third are still shown, but the flag stops writeDrafts() from saving a list
            // that lacks the second.
            continue;
        }
        // A draft whose movie is gone is left out (and leaves the file at its next write).
        if (auto draft = ZRDraft::initWithDictionary(pf::as<pf::Dictionary>(entry))) {
            mDrafts.push_back(std::move(draft));
        }
    }
}

void ZRDraftViewController::writeDrafts() {
    const std::string path = draftFilePath();
    if (path.empty()) {
        return;
    }
    // The vector holds just the entries that could be read, so writing it now would erase the
    // others from disk.
    if (mFileDamaged) {
        log("not writing \"" + path + "\": it did not read well");
        return;
    }
    std::vector<pf::Id> entries;
    entries.reserve(mDrafts.size());
    // The file is rebuilt from the vector in its order, which keeps row order and file order the
    // same.
    for (const auto& draft : mDrafts) {
        entries.push_back(draft->infoDictionary());
    }
    std::shared_ptr<pf::Error> error;
    if (!pf::PropertyList::writeToFile(pf::Array::create(std::move(entries)), path, pf::PropertyList::Format::Xml,
                                       std::nullopt, &error)) {
        // The old file stays.
        log("could not write \"" + path + "\"");
    }
}

void ZRDraftViewController::showTipView() {
    // Drafts may be reloaded or removed while the view is not loaded; loadView() calls this again
    // once there is a table.
    if (!mTableView) {
        return;
    }
    if (mDrafts.empty()) {
        mTableView->setTableHeaderView(mTipView);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    } else {
        mTableView->setTableHeaderView(nullptr);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    }
}

void ZRDraftViewController::reloadTable() {
    // The header and separators are settled first, so the reload already runs with the layout that
    // fits the new count.
    showTipView();
    if (mTableView) {
        mTableView->reloadData();
    }
}

void ZRDraftViewController::removeDraftAtIndex(size_t index) {
    if (index >= mDrafts.size()) {
        return;
    }
    // Read once, so both files are checked against the same directory.
    const std::string directory = currentDraftDirectory();
    // A copy of the shared pointer rather than a reference into the vector, so the draft does not
    // depend on its slot, which the erase below removes.
    const auto draft = mDrafts[index];
    unlinkDraftFile(directory, draft->videoPath());
    unlinkDraftFile(directory, draft->snapshotPath());
    // Must come before the write and the reload, as both work from the vector. The files go even
    // if the write is then refused or fails.
    mDrafts.erase(mDrafts.begin() + static_cast<std::ptrdiff_t>(index));
    writeDrafts();
    reloadTable();
}

void ZRDraftViewController::forgetResumedDraft() {
    mResumedMoviePath.clear();
    mResumedRoad.reset();
}

void ZRDraftViewController::onVideoPlblished() {
    // Both halves of the pair are copied out before they are cleared. Clearing happens whatever
    // the outcome, so a second notification cannot act on the same pair.
    const bool roadExists = mResumedRoad.lock() != nullptr;
    const std::string moviePath = mResumedMoviePath;
    forgetResumedDraft();
    if (!roadExists) {
        return; // not published from a draft of this screen
    }
    // Searched by path, not by a remembered row, because the list can change meanwhile. If row 2
    // was resumed and row 0 then deleted, the draft is now at index 1 and is still found. A draft
    // without a path compares unequal.
    for (size_t i = 0; i < mDrafts.size(); ++i) {
        if (mDrafts[i]->videoPath() == moviePath) {
            removeDraftAtIndex(i);
            // Stopping here is required: the removal has changed the vector being walked.
            return;
        }
    }
}

// ---- the list

long ZRDraftViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mDrafts.size());
}

std::shared_ptr<pf::UITableViewCell>
ZRDraftViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZRDraftCell>(table.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ZRDraftCell::create(kCellIdentifier);
    }
    // The sign test comes first, since a negative row would become a huge index once cast.
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= mDrafts.size()) {
        return cell;
    }
    const auto& draft = mDrafts[static_cast<size_t>(indexPath.row)];
    const auto& snapshot = draft->snapshotPath();
    // A reused cell still carries its former picture, so a draft without a snapshot sets null
    // explicitly to clear it.
    cell->imageView()->setImage(snapshot ? pf::UIImage::imageWithContentsOfFile(*snapshot) : nullptr);
    cell->textLabel()->setText(draft->displayDate());
    return cell;
}

bool ZRDraftViewController::tableViewCanEditRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) {
    return true;
}

void ZRDraftViewController::tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView&,
                                                                         pf::UITableViewCellEditingStyle style,
                                                                         const pf::NSIndexPath& indexPath) {
    // Rejects negative rows before the cast; the upper bound is checked in removeDraftAtIndex().
    if (style != pf::UITableViewCellEditingStyleDelete || indexPath.row < 0) {
        return;
    }
    removeDraftAtIndex(static_cast<size_t>(indexPath.row));
}

void ZRDraftViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= mDrafts.size()) {
        return;
    }
    const auto& moviePath = mDrafts[static_cast<size_t>(indexPath.row)]->videoPath();
    auto* navigation = navigationController();
    if (!moviePath || !navigation) {
        return;
    }
    auto road = ZRVideoPickerController::createWithDraftPath(*moviePath);
    if (!road) {
        return;
    }
    // The delegate is set before presenting, so the flow can report back from the moment it
    // appears.
    road->setVideoPickerDelegate(std::static_pointer_cast<ZRDraftViewController>(selfRef()));
    road->setFinishText(pf::localizedString("NEXT_STEP"));
    navigation->presentViewController(road, true);
    // Stored once the flow has been created and presented, so an early return above leaves an
    // earlier pair untouched. A new pair replaces the previous one. The path is copied, since the
    // reference points into a draft that may be deleted.
    mResumedMoviePath = *moviePath;
    mResumedRoad = road;
}

// ---- the recording road

void ZRDraftViewController::videoPickerControllerDidFinishPickingVideoWithInfo(
    ZRVideoPickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    // The remembered pair stays in place, as the publication it waits for can still follow. If no
    // publish screen can be made, the flow stays where it is.
    if (auto publish = ZRActivityInputViewController::createWithMovieInfo(info)) {
        picker.pushViewController(publish, true);
    }
}

void ZRDraftViewController::videoPickerControllerDidSaveDraft(ZRVideoPickerController& picker) {
    // The pair is dropped before the list is read again, so a later publication does not remove
    // the draft that was resumed here.
    roadEnded(picker);
    reloadData();
    reloadTable();
}

void ZRDraftViewController::videoPickerControllerDidCancel(ZRVideoPickerController& picker) {
    roadEnded(picker);
}

void ZRDraftViewController::roadEnded(const ZRVideoPickerController& picker) {
    // Compares identity, so the end of some other flow leaves the pair alone. An expired reference
    // locks to null, which cannot equal the address of a live picker.
    if (mResumedRoad.lock().get() == &picker) {
        forgetResumedDraft();
    }
}

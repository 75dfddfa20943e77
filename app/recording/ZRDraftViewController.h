#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class KMEmptyTipView;
class ZRDraft;
class ZRTableView;

// The signed-in user's drafts, read from "draft.plist" in the user's draft directory, oldest first: a row per draft
// with its picture and the relative time it was made. A swipe deletes a draft; a tap resumes it on a recording road
// that starts at the effects screen, whose result goes on to the publish screen inside that road. When that
// publication is announced, the resumed draft and its files go. Main thread only.
//
// The file is trusted only as far as it reads well: an entry must be a dictionary with the string paths "videoURL"
// and "snapshotURL", both inside the draft directory, and the date "creationDate". Entries that fail are not shown,
// and a file that did not read well (not a list, or with such an entry) is never written back, so nothing in it is
// lost; deletions then only remove the draft's files, which hides the draft from later reads. Drafts whose movie is
// gone are not shown and leave the file at its next write. Only files inside the draft directory are ever removed.
//
// The draft being resumed is remembered by its movie path together with the road opened for it (not retained): a
// publication counts for it only while that road exists, so a road that ended otherwise (its back button, a saved
// draft) and deletions in the list meanwhile never make a later publication from elsewhere remove a draft.
class ZRDraftViewController : public ZRViewController,
                              public pf::UITableViewDataSource,
                              public pf::UITableViewDelegate,
                              public ZRVideoPickerControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "CellIdentifier";
    static constexpr const char* kPublishNotification = "ZRMyVideoDidPublishNotification";
    static constexpr pf::CGFloat kRowHeight = 64;

    static std::shared_ptr<ZRDraftViewController> create();

    ZRDraftViewController();
    ~ZRDraftViewController() override;

    // Title "DRAFT", the back button, no tab bar while pushed; reads the drafts and observes publications.
    bool init() override;
    void loadView() override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // Reads the file again (see above); the file itself is not written.
    void reloadData();
    // With drafts: single-line separators and no header; without: the empty tip as header, no separators.
    void showTipView();
    // A publication was announced: the resumed draft goes when its road still exists.
    void onVideoPlblished();

    // ---- the list
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(pf::UITableView& table, pf::UITableViewCellEditingStyle style,
                                                      const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- the recording road
    bool respondsToDidFinishPickingVideoWithInfo() const override { return true; }
    // Pushes the publish screen over the result onto the road.
    void videoPickerControllerDidFinishPickingVideoWithInfo(ZRVideoPickerController& picker,
                                                            const std::shared_ptr<pf::Dictionary>& info) override;
    bool respondsToDidSaveDraft() const override { return true; }
    // Reads the list again; the road has ended without a publication.
    void videoPickerControllerDidSaveDraft(ZRVideoPickerController& picker) override;
    bool respondsToDidCancel() const override { return true; }
    // The road has ended without a publication.
    void videoPickerControllerDidCancel(ZRVideoPickerController& picker) override;

    // What the screen holds (tests).
    const std::vector<std::shared_ptr<ZRDraft>>& drafts() const { return mDrafts; }
    const std::shared_ptr<ZRTableView>& tableView() const { return mTableView; }
    const std::shared_ptr<KMEmptyTipView>& tipView() const { return mTipView; }
    // Whether the last read found the file damaged (it is then not written).
    bool fileDamaged() const { return mFileDamaged; }
    // The path of "draft.plist"; empty while nobody is signed in.
    static std::string draftFilePath();

    const char* className() const override { return "ZRDraftViewController"; }

private:
    // Removes the draft's files, drops it from the list, writes the file (when it read well), shows the tip or not
    // and reloads the table.
    void removeDraftAtIndex(size_t index);
    void writeDrafts();
    void reloadTable();
    void forgetResumedDraft();
    // Forgets the resumed draft when the road is the one opened for it.
    void roadEnded(const ZRVideoPickerController& picker);

    std::vector<std::shared_ptr<ZRDraft>> mDrafts;
    bool mFileDamaged = false;
    std::string mResumedMoviePath;
    std::weak_ptr<ZRVideoPickerController> mResumedRoad;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<KMEmptyTipView> mTipView;
};

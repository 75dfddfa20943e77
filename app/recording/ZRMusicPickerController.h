#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class AQPlayer;
class ZRMusicManager;
class ZRMusicPickerController;
class ZRTableView;

namespace pf {
class Dictionary;
class UIButton;
} // namespace pf

// Told of the music chosen in the picker.
class ZRMusicPickerControllerDelegate {
public:
    virtual ~ZRMusicPickerControllerDelegate() = default;
    virtual void musicPickerControllerDidFinishPickingWithInfo(ZRMusicPickerController& picker,
                                                              const std::shared_ptr<pf::Dictionary>& info) = 0;
};

// The music picker, presented inside a plain navigation controller: the recorded sound without music
// ("ORIGINAL_VOICE"), the nine tracks that ship with the app ("musics/1.mp3" .. "musics/9.mp3" in the bundle) and the
// server's tracks, which download when first tapped (the row shows the progress). A tapped track plays as a preview;
// Done hands the choice back as {"type": section, "index": row, "path": the file, absent without music}, Close leaves
// without one. Main thread only.
class ZRMusicPickerController : public ZRViewController,
                                public pf::UITableViewDataSource,
                                public pf::UITableViewDelegate {
public:
    static constexpr long kSectionOriginalVoice = 0;
    static constexpr long kSectionInternal = 1;
    static constexpr long kSectionExternal = 2;
    static constexpr int kInternalMusicCount = 9;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // The picker for the choice held before (or none). The server's tracks come from `musicManager`, the app's shared
    // one by default. A choice whose "type" or "index" is not a number counts as none; a negative index marks the
    // "ORIGINAL_VOICE" row; a "path" that is not a string gives no preview.
    static std::shared_ptr<ZRMusicPickerController> initWithInfo(const std::shared_ptr<pf::Dictionary>& info,
                                                                 std::shared_ptr<ZRMusicManager> musicManager = nullptr);

    ZRMusicPickerController();
    ~ZRMusicPickerController() override;

    void setDelegate(std::weak_ptr<ZRMusicPickerControllerDelegate> delegate) { mDelegate = std::move(delegate); }
    std::shared_ptr<ZRMusicPickerControllerDelegate> delegate() const { return mDelegate.lock(); }

    void loadView() override;
    // Hides the holding navigation controller's bar.
    void viewWillAppear(bool animated) override;
    // Plays the preview of the held choice.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // Leaves without telling the delegate.
    void onClose();
    // Tells the delegate the marked row's choice (a row that no longer exists counts as "ORIGINAL_VOICE"), then
    // leaves.
    void onDone();

    // ---- the list
    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    // ---- portrait only, no status bar
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation orientation) const override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;
    pf::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    bool prefersStatusBarHidden() const override { return true; }
    pf::UIStatusBarStyle preferredStatusBarStyle() const override;

    // What the screen holds (tests).
    const std::shared_ptr<AQPlayer>& audioPlayer() const { return mAudioPlayer; }
    const std::optional<pf::NSIndexPath>& selectedIndexPath() const { return mSelectedIndexPath; }
    const std::shared_ptr<ZRTableView>& tableView() const { return mTableView; }
    const std::vector<std::shared_ptr<pf::Dictionary>>& internalMusics() const { return mInternalMusics; }

    const char* className() const override { return "ZRMusicPickerController"; }

private:
    bool setUpWithInfo(const std::shared_ptr<pf::Dictionary>& info);
    // The bundle's own track with the number, or empty when it is missing.
    static std::string internalMusicPath(long number);
    // Whether the row exists in its section.
    bool rowExists(const pf::NSIndexPath& indexPath) const;
    void updateCheckmark(bool on);
    void startPreview(const std::string& path);
    void stopPreview();

    std::vector<std::shared_ptr<pf::Dictionary>> mInternalMusics;
    std::shared_ptr<AQPlayer> mAudioPlayer;
    std::optional<pf::NSIndexPath> mSelectedIndexPath;
    std::weak_ptr<ZRMusicPickerControllerDelegate> mDelegate;
    std::shared_ptr<ZRMusicManager> mMusicManager;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UIView> mHeaderView;
};

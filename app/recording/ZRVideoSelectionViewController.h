#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class ALGroupItem;
class ZRTableView;

namespace pf {
class ALAsset;
class UIButton;
class UIImageView;
class UILabel;
class URL;
} // namespace pf

// The videos of one album (3 to 180 s) as thumbnails, three to a row. A tap selects a video (a frame with a mark
// over its thumbnail); Next converts it into a square 480 x 480 movie, "uniquename.mp4" in the folder "editing" of
// the camera's work folder, behind the waiting overlay, and pushes the cutting screen with it. The conversion keeps
// the picture's top-left corner and scales its shorter side to 480, so a longer side loses its far end. Main thread
// only; the conversion runs on a global queue and the exporter's own thread.
class ZRVideoSelectionViewController : public ZRViewController,
                                       public pf::UITableViewDataSource,
                                       public pf::UITableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "VideoSelctionCellIdentifier";
    static constexpr pf::CGFloat kRowHeight = 107;
    static constexpr pf::CGFloat kMarkSide = 17;
    static constexpr int kRenderSide = 480;
    static constexpr const char* kEditingDirectoryName = "editing";
    static constexpr const char* kTemporaryFileName = "temp.mp4";
    static constexpr const char* kConvertedFileName = "uniquename.mp4";

    // Lists the album's videos at once (an album's first use reads them from the library here).
    static std::shared_ptr<ZRVideoSelectionViewController> createWithGroupItem(std::shared_ptr<ALGroupItem> groupItem);
    bool initWithGroupItem(std::shared_ptr<ALGroupItem> groupItem);
    ~ZRVideoSelectionViewController() override;

    // The folder of the conversion and the converted movie's path.
    static std::string editingDirectory();
    static std::string convertedMoviePath();

    // Cuts the album's videos into rows of three, the last row holding the rest.
    void updateData();

    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    // A row's report of a tap on a thumbnail: the very URL object held clears the selection, any other (an equal
    // one too) becomes the selection, framed over the thumbnail.
    void didSelectView(pf::UIView& view, const std::shared_ptr<pf::URL>& assetURL);
    // Converts the video and pushes the cutting screen with the result; nothing for a null URL. A video that cannot
    // be converted (no picture or no sound, a failed export) ends the wait and leaves the user on the list.
    void copyFileFromAssetURL(const std::shared_ptr<pf::URL>& assetURL);
    // Converts the selected video; nothing without a selection.
    void onNext();
    void onBack();

    // ---- the list
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;

    // What the screen holds (tests).
    const std::vector<std::vector<std::shared_ptr<pf::ALAsset>>>& assetItems() const { return mAssetItems; }
    const std::shared_ptr<pf::URL>& selectedAssetURL() const { return mSelectedAssetURL; }
    pf::CGRect selectedFrame() const { return mSelectedFrame; }
    const std::shared_ptr<pf::UIView>& selectedView() const { return mSelectedView; }
    const std::shared_ptr<pf::UIImageView>& selectedIconView() const { return mSelectedIconView; }
    const std::shared_ptr<ZRTableView>& tableView() const { return mTableView; }
    const std::shared_ptr<pf::UILabel>& titleLabel() const { return mTitleLabel; }
    const std::shared_ptr<pf::UIButton>& backButton() const { return mBackButton; }
    const std::shared_ptr<pf::UIButton>& nextButton() const { return mNextButton; }

    const char* className() const override { return "ZRVideoSelectionViewController"; }

private:
    // The conversion's steps on the global queue, and its end on the main queue.
    static void convert(std::shared_ptr<ZRVideoSelectionViewController> screen, std::shared_ptr<pf::URL> assetURL);
    static void finishConversion(std::shared_ptr<ZRVideoSelectionViewController> screen, bool converted);
    // Places the selection frame and its mark, in the table while a video is selected.
    void updateSelectedView();

    std::shared_ptr<ALGroupItem> mGroupItem;
    std::vector<std::vector<std::shared_ptr<pf::ALAsset>>> mAssetItems;
    std::shared_ptr<pf::URL> mSelectedAssetURL;
    pf::CGRect mSelectedFrame = pf::CGRectZero;
    std::shared_ptr<pf::UIView> mSelectedView;
    std::shared_ptr<pf::UIImageView> mSelectedIconView;
    std::shared_ptr<ZRTableView> mTableView;
    std::shared_ptr<pf::UILabel> mTitleLabel;
    std::shared_ptr<pf::UIButton> mBackButton;
    std::shared_ptr<pf::UIButton> mNextButton;
};

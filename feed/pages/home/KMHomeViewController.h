#pragma once

#include <memory>

#include "app/shell/KMPagingViewController.h"

namespace pf {
class UIButton;
}

// The home tab's root: a pager of four pages (the followed feed, the recommended feed, the campaigns and the more
// menu). Its bar carries the app's logo, on the left a style button for the feed pages (it offers the style not
// shown; none on the other pages) and on the right the search button. The style chosen applies to the feed page
// shown at once and to the other one when it is next shown; every page change stops the inline player. Once the
// user publishes a video, the tab bar returns to this tab and its first page, its bar expanded and its list scrolled
// to the new upload's row, where the upload shows its progress or why it failed.
// Main thread only.
class KMHomeViewController : public KMPagingViewController {
public:
    static constexpr const char* kDidPublishNotification = "ZRMyVideoDidPublishNotification";
    // The pages' height: the screen less the bars of a tab's root.
    static constexpr pf::CGFloat kPageHeightInset = 69;

    KMHomeViewController();
    ~KMHomeViewController() override;

    // The four pages, and the watch for published videos.
    bool init() override;
    // The logo and the bar's buttons, made once.
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;
    // Stops the inline player; on a feed page gives it the style and offers the other style on the left.
    void updateBarButtons() override;

    // 0 list, 1 grid.
    long selectedStyle() const { return mSelectedStyle; }
    void onGridStyle();
    void onListStyle();
    // Pushes the user search.
    void onSearch();
    // Tab 0, page 0 with the bar expanded, its list scrolled to the newest upload.
    void onMyVideoPublished();

    pf::UIButton* gridButton() const { return mGridButton.get(); }
    pf::UIButton* listButton() const { return mListButton.get(); }
    pf::UIButton* searchButton() const { return mSearchButton.get(); }

    const char* className() const override { return "KMHomeViewController"; }

private:
    std::shared_ptr<pf::UIButton> mGridButton;
    std::shared_ptr<pf::UIButton> mListButton;
    std::shared_ptr<pf::UIButton> mSearchButton;
    long mSelectedStyle = 0;
};

#pragma once

#include "app/shell/KMPagingViewController.h"

// The home screen until the feed screens register theirs: a pager of one page, the recommended feed, titled in
// its bar (a pager of one page shows no title strip).
class ZRStandInHomeViewController : public KMPagingViewController {
public:
    bool init() override;
    // The bar carries the page's title.
    void loadView() override;
    // With no title strip, the page takes the strip's room right under the bar.
    void layoutSubviews() override;
    const char* className() const override { return "ZRStandInHomeViewController"; }

private:
    void liftPages();
};

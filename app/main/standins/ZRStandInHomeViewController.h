#pragma once

#include "app/shell/KMPagingViewController.h"

// The home screen until the feed screens register theirs: a pager of one page, the recommended feed.
class ZRStandInHomeViewController : public KMPagingViewController {
public:
    bool init() override;
    const char* className() const override { return "ZRStandInHomeViewController"; }
};

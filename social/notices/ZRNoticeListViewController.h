#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UIScrollView.h"

class ZRNoticeModel;
class ZRNoticeListView;

// A second notice centre (title "NOTICE_CENTER") on the notice list model (command 36, 20 a page) and a
// ZRNoticeListView filling the page. Page 1 is asked for at creation when the signed-in user is authorized, else
// once "kHostUserDidSetup" arrives while the model holds nothing. The list's scroll events go on to the parent
// controller when it listens to scrolls. Main thread only.
class ZRNoticeListViewController : public ZRViewController, public pf::UIScrollViewDelegate {
public:
    ~ZRNoticeListViewController() override;

    bool init() override;
    using ZRViewController::init;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // "kHostUserDidSetup": page 1 when the model holds nothing and asks for nothing.
    void onHostUserDidSetup();

    // ---- the list's scrolls, for the parent
    void scrollViewWillBeginDragging(pf::UIScrollView& scrollView) override;
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    const std::shared_ptr<ZRNoticeModel>& noticeModel() const { return mNoticeModel; }
    ZRNoticeListView* noticeListView() const { return mNoticeListView.get(); }

    const char* className() const override { return "ZRNoticeListViewController"; }

private:
    std::shared_ptr<ZRNoticeModel> mNoticeModel;
    std::shared_ptr<ZRNoticeListView> mNoticeListView;
};

#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"

class ZRBlackListModel;
class ZRBlackListView;

// The signed-in user's black list (title "BLACK_LIST"), paged by its own black-list model (command 28) through a
// ZRBlackListView that fills the page. Page 1 is asked for at creation when the signed-in user is authorized, else
// once "kHostUserAuthorized" arrives. A load running before the screen shows is shown as refreshing only once the
// screen has appeared. Main thread only.
class ZRBlackListViewController : public ZRViewController {
public:
    ~ZRBlackListViewController() override;

    // The model, and page 1 now or on authorization.
    bool init() override;
    using ZRViewController::init;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void releaseUI() override;
    void releaseOthers() override;

    // "kHostUserAuthorized": stops observing it and asks for page 1.
    void onHostUserAuthorized();

    const std::shared_ptr<ZRBlackListModel>& model() const { return mModel; }
    ZRBlackListView* contentView() const { return mContentView.get(); }

    const char* className() const override { return "ZRBlackListViewController"; }

private:
    std::shared_ptr<ZRBlackListModel> mModel;
    std::shared_ptr<ZRBlackListView> mContentView;
    bool mObservingAuthorization = false;
};

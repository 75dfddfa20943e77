#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/ZRViewController.h"

class ZRActivityDetailModel;
class ZRActivityDetailView;
class ZRUser;

// One video in an activity list, titled with its author's nick name. Made for a video, it asks for the video at
// once; made for a user, it shows the user's first video without asking, and an empty list for a user without
// videos. Main thread only.
class ZRActivityDetailViewController : public ZRViewController {
public:
    // A screen made with initWithMovieId / initWithUser (null when it declines).
    static std::shared_ptr<ZRActivityDetailViewController> createWithMovieId(std::uint32_t movieId);
    static std::shared_ptr<ZRActivityDetailViewController> createWithUser(const std::shared_ptr<ZRUser>& user);

    ZRActivityDetailViewController();
    ~ZRActivityDetailViewController() override;

    // Hides the bottom bar when pushed, the back button in the bar; the model of the video asks for its first page.
    bool initWithMovieId(std::uint32_t movieId);
    // The same with the model seeded with the user and its first video (none for a user without videos); nothing
    // is asked until the list is refreshed or asks for more.
    bool initWithUser(const std::shared_ptr<ZRUser>& user);

    // The list, made once in the page frame and bound to the model.
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    ZRActivityDetailView* listView() const { return mActicityListView.get(); }
    const std::shared_ptr<ZRActivityDetailModel>& model() const { return mActivityDetailModel; }

    const char* className() const override { return "ZRActivityDetailViewController"; }

private:
    bool initCommon();

    std::shared_ptr<ZRActivityDetailView> mActicityListView;
    std::shared_ptr<ZRActivityDetailModel> mActivityDetailModel;
};

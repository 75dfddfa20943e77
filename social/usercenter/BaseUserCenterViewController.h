#pragma once

#include <memory>

#include "app/shell/ZRViewController.h"
#include "core/model/KMRecordModel.h"
#include "core/model/ZRRecord.h"
#include "social/usercenter/ZRUserCenterHeaderView.h"
#include "social/usercenter/ZRUserCenterView.h"
#include "widgets/controls/ZRSegmentedControl.h"

class KMEmptyTipView;
class ZRUser;
class ZRUserCenterModel;

// What every user centre shares: one user's page, the header (theme picture, avatar, name, counts, signature, style
// switch) as the table header of the user's video list (command 6, 18 a page).
//
// The user shown is the signed-in user's own record whenever the given user has the signed-in id, so changes of the
// own profile show at once. The screen observes the user record (recordDidUpdate, for subclasses) from its
// initializer to its end. The first page is asked for at once when signed in, else once on "kHostUserAuthorized";
// a model that already has records loads nothing while signed in. Opened with the model's records while not signed
// in, the centre says once that what it shows may be out of date ("NOT_CONNECTED_SHOWN_BEFORE"). A subclass sets its
// header and list makers (mHeaderViewClass, mUserCenterViewClass) after the base initializer and before the view
// loads, and the placeholder's text in its loadView. The views are made on the first loadView; a later one (after
// releaseUI) makes them again on the same model and user.
//
// A centre that could not load its user says so and shows no zeros as the account's state: while it waits for the
// authorization its empty list says that the app is not connected ("NOT_CONNECTED"), an empty list whose page failed
// says why, and until a page has come the header shows the counts the record does not know as "-". Main thread only.
class BaseUserCenterViewController : public ZRViewController,
                                     public ZRSegmentedControlDelegate,
                                     public ZRRecordDelegate,
                                     public KMRecordModelDelegate {
public:
    // The theme area at the top of the header; the header's height beyond it before the first reload.
    static constexpr pf::CGFloat kThemeHeight = 170;
    static constexpr pf::CGFloat kHeaderHeightBelowTheme = 140;
    // Page heights: navigation bar and bottom bar left free (the default), navigation bar only.
    static constexpr pf::CGFloat kBottomBarPageInset = 113;
    static constexpr pf::CGFloat kNavigationBarPageInset = 64;

    // A centre of the class T (null when it declines) made with initWithUser / initWithModel.
    template <class T = BaseUserCenterViewController>
    static std::shared_ptr<T> createWithUser(const std::shared_ptr<ZRUser>& user) {
        auto controller = std::make_shared<T>();
        if (!controller->initWithUser(user)) {
            return nullptr;
        }
        return controller;
    }
    template <class T = BaseUserCenterViewController>
    static std::shared_ptr<T> createWithModel(const std::shared_ptr<ZRUserCenterModel>& model) {
        auto controller = std::make_shared<T>();
        if (!controller->initWithModel(model)) {
            return nullptr;
        }
        return controller;
    }

    BaseUserCenterViewController();
    ~BaseUserCenterViewController() override;

    // False without a user (or model with a user).
    virtual bool initWithUser(const std::shared_ptr<ZRUser>& user);
    virtual bool initWithModel(const std::shared_ptr<ZRUserCenterModel>& model);
    using ZRViewController::init;

    // Stops observing "kHostUserAuthorized" and asks for page 1.
    void onHostUserAuthorized();

    // ---- views
    void loadView() override;
    // From now on the list shows the first page's spinner.
    void viewDidAppear(bool animated) override;
    // Releases the list, the header and the placeholder.
    void releaseUI() override;
    // Detaches from the user; releases the user and the model.
    void releaseOthers() override;

    // The model's state: what the header and the empty list say while the centre could not load.
    void recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) override;
    void recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>&) override {}

    // The style switch: the inline player stops, the list takes the style.
    void segmentedControlDidSelectIndex(ZRSegmentedControl& control, unsigned index) override;

    // ---- parts
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const std::shared_ptr<ZRUserCenterModel>& userCenterModel() const { return mUserCenterModel; }
    ZRUserCenterView* userCenterView() const { return mUserCenterView.get(); }
    ZRUserCenterHeaderView* headerView() const { return mHeaderView.get(); }
    KMEmptyTipView* tipView() const { return mTipView.get(); }
    // What the empty list says while the centre waits for the authorization.
    KMEmptyTipView* notConnectedView() const { return mNotConnectedView.get(); }
    pf::CGFloat themeHeight() const { return mThemeHeight; }

    const char* className() const override { return "BaseUserCenterViewController"; }

protected:
    std::shared_ptr<BaseUserCenterViewController> me() const;

    pf::CGFloat mThemeHeight = kThemeHeight;
    ZRUserCenterHeaderView::Maker mHeaderViewClass;
    ZRUserCenterView::Maker mUserCenterViewClass;
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<ZRUserCenterModel> mUserCenterModel;
    std::shared_ptr<ZRUserCenterView> mUserCenterView;
    std::shared_ptr<ZRUserCenterHeaderView> mHeaderView;
    std::shared_ptr<KMEmptyTipView> mTipView;

private:
    // The settings both initializers share, then the record and the first page.
    bool setUpWithModel(const std::shared_ptr<ZRUserCenterModel>& model);
    // The header's unknown counts and the empty list's text from the authorization and the model's state.
    void showLoadState();
    bool mObservingAuthorization = false;
    // Made with the model's rows while not signed in: said once, when first on show.
    bool mShowsWhatItHad = false;
    std::shared_ptr<KMEmptyTipView> mNotConnectedView;
};

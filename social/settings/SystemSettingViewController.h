#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"
#include "media/cache/MCWebCacheManager.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UITableView.h"

class ZRTableView;

// The settings list: privacy, notifications, password and black list; the app's page in the store and feedback;
// the size of the media caches (a tap clears them); about and terms; sign-out. Pushed screens hide the bottom bar and
// carry the back button. Main thread.
class SystemSettingViewController : public ZRViewController,
                                    public pf::UITableViewDataSource,
                                    public pf::UITableViewDelegate,
                                    public MCWebCacheManagerDelegate,
                                    public pf::UIAlertViewDelegate {
public:
    static constexpr int kNumberOfSections = 6;
    static constexpr pf::CGFloat kRowHeight = 44;

    static std::shared_ptr<SystemSettingViewController> create();
    // The size text of a byte count: "0 KB", then KB below 1 MiB, GB from 1 GiB, else MB, each with two decimals.
    static std::string storageSizeText(std::uint64_t bytes);
    // The app's page in the store ("itms-apps" URL of the Info keys "KMAppStoreHost" and "KMAppStoreIdentifier").
    static std::string appStoreURL();

    bool init() override;
    ~SystemSettingViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void layoutSubviews() override;
    void releaseUI() override;

    // Asks whether to sign out ("EXIT_WARNING": "CANCEL", "OK").
    void onExit();
    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;
    void webCacheManagerDidRetrieveCacheSize(MCWebCacheManager& manager, std::uint64_t size) override;
    void webCacheManagerDidClearDisk(MCWebCacheManager& manager) override;

    long numberOfSectionsInTableView(pf::UITableView& table) override;
    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    ZRTableView* tableView() const { return mTableView.get(); }
    const std::optional<std::string>& storageSize() const { return mStorageSize; }
    const char* className() const override { return "SystemSettingViewController"; }

private:
    void push(const std::shared_ptr<pf::UIViewController>& controller);
    void clearCaches();
    void openAppStore();

    std::shared_ptr<ZRTableView> mTableView;
    int mNumberOfRowsInSection[kNumberOfSections] = {2, 2, 2, 1, 2, 1};
    std::optional<std::string> mStorageSize;
    std::shared_ptr<pf::UIAlertView> mExitAlert;
};

/*
 * Declares a screen that is the data source and delegate of its own table and owns the two
 * switches itself, so their state doesn't depend on which cells exist.
 */
#pragma once

#include <memory>
#include <optional>

#include "app/shell/ZRViewController.h"
#include "platform/ui/kit/UITableView.h"

class ZRTableView;
namespace pf {
class UIControl;
class UISwitch;
} // namespace pf

// The sound and vibration switches of incoming chat messages, stored in the settings store as they change. Main
// thread.
class NotificationSettingViewController : public ZRViewController,
                                          public pf::UITableViewDataSource,
                                          public pf::UITableViewDelegate {
public:
    // Used both as the table's row height and as the delegate's answer, so the two agree.
    static constexpr pf::CGFloat kRowHeight = 44;

    static std::shared_ptr<NotificationSettingViewController> create();

    bool init() override;
    ~NotificationSettingViewController() override;
    void loadView() override;
    void layoutSubviews() override;
    void releaseUI() override;

    // Receives the changes of both switches and tells them apart by address.
    void onValueChanged(pf::UIControl& control);

    long tableViewNumberOfRowsInSection(pf::UITableView& table, long section) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView& table,
                                                                const pf::NSIndexPath& indexPath) override;

    // Null before loadView and again after releaseUI.
    pf::UISwitch* voiceSwitch() const { return mVoiceSwitch.get(); }
    pf::UISwitch* vibrateSwitch() const { return mVibrateSwitch.get(); }
    const char* className() const override { return "NotificationSettingViewController"; }

private:
    std::shared_ptr<ZRTableView> mTableView;
    // Built and released together with mTableView; the cells show these same objects.
    std::shared_ptr<pf::UISwitch> mVoiceSwitch;
    std::shared_ptr<pf::UISwitch> mVibrateSwitch;
};

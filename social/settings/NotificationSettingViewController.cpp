/*
 * Shows a table of two rows, each with a switch as its accessory view, and writes a switch's state
 * to ZRUserDefaultsManager when it changes. loadView builds the table and both switches together
 * and gives the switches their starting state from the settings; the table then asks this screen
 * for its cells, which take the switches in. A change comes back through onValueChanged, which
 * finds the setting by the address of the control. releaseUI drops table and switches together, so
 * that the next loadView builds them all again.
 */
#include "social/settings/NotificationSettingViewController.h"

#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UISwitch.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"

std::shared_ptr<NotificationSettingViewController> NotificationSettingViewController::create() {
    return pf::UIViewController::create<NotificationSettingViewController>();
}

bool NotificationSettingViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    // Set here as well as in loadView, so the value already stands before the view is built.
    setHidesBottomBarWhenPushed(true);
    return true;
}

NotificationSettingViewController::~NotificationSettingViewController() = default;

void NotificationSettingViewController::loadView() {
    ZRViewController::loadView();
    setTitle(pf::localizedString("NOTIFICATION_SETTINGS"));
    setHidesBottomBarWhenPushed(true);
    UIViewController_ZR::loadBackBarButtonItem(*this);
    // With the table still there, a repeated loadView builds nothing and only adds the existing
    // table to the wrapper view.
    if (!mTableView) {
        auto self = std::static_pointer_cast<NotificationSettingViewController>(selfRef());
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStyleGrouped);
        mTableView->setRowHeight(kRowHeight);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));

        // The screen owns the switches and they keep this handler, so a strong capture would form
        // a cycle and neither would be freed.
        std::weak_ptr<NotificationSettingViewController> weak = self;
        auto settings = ZRUserDefaultsManager::sharedInstance();
        // Going over the addresses of the two members gives both switches the same frame and
        // handler.
        for (auto* slot : {&mVoiceSwitch, &mVibrateSwitch}) {
            *slot = pf::UIView::create<pf::UISwitch>(pf::CGRectMake(0, 0, 80, 40));
            (*slot)->addTarget(
                weak,
                [weak](pf::UIControl& sender, pf::UIEvent*) {
                    if (auto screen = weak.lock()) {
                        screen->onValueChanged(sender);
                    }
                },
                pf::UIControlEventValueChanged);
        }
        // Without a settings store both switches start as off.
        mVoiceSwitch->setOn(settings && settings->isVoiceEnabled());
        mVibrateSwitch->setOn(settings && settings->isVibrateEnabled());
    }
    mWrapperView->addSubview(mTableView);
}

void NotificationSettingViewController::layoutSubviews() {
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

// Table and switches must go together: loadView makes switches only when mTableView is null, so a
// table left behind would come back with rows but no switches.
void NotificationSettingViewController::releaseUI() {
    mTableView.reset();
    mVoiceSwitch.reset();
    mVibrateSwitch.reset();
    ZRViewController::releaseUI();
}

void NotificationSettingViewController::onValueChanged(pf::UIControl& control) {
    auto settings = ZRUserDefaultsManager::sharedInstance();
    if (!settings) {
        return;
    }
    // Comparing addresses tells the switches apart without a cast of the control; a control that
    // is neither of them changes nothing.
    if (&control == mVoiceSwitch.get()) {
        settings->setVoiceEnabled(mVoiceSwitch->isOn());
    } else if (&control == mVibrateSwitch.get()) {
        settings->setVibrateEnabled(mVibrateSwitch->isOn());
    }
}

long NotificationSettingViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return 2;
}

std::shared_ptr<pf::UITableViewCell>
NotificationSettingViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                  const pf::NSIndexPath& indexPath) {
    // Each row has an identifier of its own, "Cell-0-1" for row 1 of section 0, so a reused cell
    // already carries the right label and switch. That is why the setup below runs only for a new
    // cell; with one shared identifier a row could get the other row's switch.
    const std::string identifier = "Cell-" + std::to_string(indexPath.section) + "-" + std::to_string(indexPath.row);
    auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, identifier);
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
        cell->setTintColor(gColorTint);
        cell->textLabel()->setFont(gFont16);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->textLabel()->setBackgroundColor(gColorClear);
        const bool voice = indexPath.row == 0;
        cell->textLabel()->setText(pf::localizedString(voice ? "VOICE" : "VIBRATE"));
        cell->setAccessoryView(voice ? mVoiceSwitch : mVibrateSwitch);
    }
    return cell;
}

std::optional<pf::CGFloat> NotificationSettingViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                               const pf::NSIndexPath&) {
    return kRowHeight;
}

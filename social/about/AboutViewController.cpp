#include "social/about/AboutViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRPacketCheckVersionRecv.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URL.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/about/WebViewController.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/util/UtilFunctions.h"

namespace {

// A little more than the waiting indicator's fade-out.
constexpr double kIndicatorFade = 0.3;

// The values are the rows of the index paths, and the count has to stay last. The cell code treats
// the web site as its default case, so a new row needs its own case there and, if it can be
// tapped, its own branch in the selection method.
enum Row : long { kVersionRow = 0, kCheckRow = 1, kWebSiteRow = 2, kRowCount = 3 };

} // namespace

std::shared_ptr<AboutViewController> AboutViewController::create() {
    return pf::UIViewController::create<AboutViewController>();
}

bool AboutViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    // The version is read before any view exists, because the version row and the later comparison
    // both depend on it.
    auto bundle = pf::Bundle::main();
    mAppName = bundle->infoString("CFBundleDisplayName");
    mCurrentVersion = bundle->infoString("CFBundleShortVersionString");
    setTitle(pf::localizedString("ABOUT_US"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

void AboutViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    // Children of the header and footer are placed from the screen width, not from the 320 of
    // their containers. On a screen 320 wide the logo is 320 - 80 = 240 wide, with 40 free on each
    // side.
    const pf::CGFloat width = gScreenBounds.size.width;
    mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    mTableView->setSeparatorColor(gColorSeparator);
    mTableView->setRowHeight(kRowHeight);

    auto header = pf::UIView::create(pf::CGRectMake(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(gColorClear);
    auto icon = pf::UIImageView::createWithImage(pf::UIImage::imageNamed("about/launcher_icon.png"));
    icon->setCenter(pf::CGPointMake(width / 2, 65));
    header->addSubview(icon);
    auto logo = pf::UIView::create<pf::UIImageView>(pf::CGRectMake(40, 115, width - 80, 40));
    logo->setContentMode(pf::UIViewContentModeScaleAspectFit);
    logo->setImage(pf::UIImage::imageNamed("about/flash_logo_divuz_1.png"));
    header->addSubview(logo);
    mTableView->setTableHeaderView(header);

    auto footer = pf::UIView::create(pf::CGRectMake(0, 0, 320, kFooterHeight));
    footer->setBackgroundColor(gColorClear);
    auto declaration = pf::UIView::create<pf::UILabel>(pf::CGRectMake(20, 30, width - 40, 60));
    declaration->setBackgroundColor(gColorClear);
    declaration->setTextColor(gColorTextLightGray);
    declaration->setTextAlignment(pf::UITextAlignmentCenter);
    declaration->setFont(gFont16);
    declaration->setNumberOfLines(3);
    declaration->setText(pf::localizedString("COPYRIGHT_DECLARATION"));
    footer->addSubview(declaration);
    mTableView->setTableFooterView(footer);

    // The casts start from the screen's own reference and so share its ownership count; a new
    // shared pointer made from the raw object would become a second owner and delete it twice.
    auto self = std::static_pointer_cast<AboutViewController>(selfRef());
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    view()->addSubview(mTableView);
}

void AboutViewController::layoutSubviews() {
    // There is no table before viewDidLoad or after releaseUI.
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void AboutViewController::releaseUI() {
    mTableView.reset();
    ZRViewController::releaseUI();
}

long AboutViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return kRowCount;
}

std::shared_ptr<pf::UITableViewCell>
AboutViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // Every row has its own identifier, such as "Cell-0-1", so a dequeued cell already carries the
    // right style and text and is returned as it is. This holds because no row's content changes
    // after init; a row with changing text would have to be refilled on reuse.
    const std::string identifier =
        "Cell-" + std::to_string(indexPath.section) + "-" + std::to_string(indexPath.row);
    if (auto reused = table.dequeueReusableCellWithIdentifier(identifier)) {
        return reused;
    }
    // The version row needs the Value1 style for its detail label, which a cell of the default
    // style does not have.
    const bool version = indexPath.row == kVersionRow;
    auto cell = ZRTableViewCell::create(version ? pf::UITableViewCellStyleValue1 : pf::UITableViewCellStyleDefault,
                                        identifier, true);
    cell->setTintColor(gColorBackground);
    cell->setSelectedTintColor(gColorSelectedTint);
    cell->textLabel()->setTextColor(gColorWhite);
    switch (indexPath.row) {
    case kVersionRow:
        cell->textLabel()->setText(pf::localizedString("VERSION"));
        cell->detailTextLabel()->setTextColor(gColorWhite);
        cell->detailTextLabel()->setText(mCurrentVersion);
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
        break;
    case kCheckRow:
        cell->textLabel()->setText(pf::localizedString("CHECK_NEW_VERSION"));
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
        break;
    default:
        cell->textLabel()->setText(pf::localizedString("OFFICIAL_WEBSITE"));
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleGray);
        cell->setAccessoryType(pf::UITableViewCellAccessoryDisclosureIndicator);
        break;
    }
    return cell;
}

std::optional<pf::CGFloat> AboutViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                 const pf::NSIndexPath&) {
    // The same constant is set as the table's row height in viewDidLoad; change both through
    // kRowHeight.
    return kRowHeight;
}

void AboutViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                           const pf::NSIndexPath& indexPath) {
    // The highlight is cleared first, without animation, so it is gone before a page or the
    // indicator appears. A tap on the version row does nothing more.
    table.deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row == kCheckRow) {
        checkVersion();
    } else if (indexPath.row == kWebSiteRow) {
        openWebSite();
    }
}

// Reads the site's root from the Info dictionary and adds a slash if the address has no path. The
// page is titled with the host, or with the whole string when it does not parse as a URL. Nothing
// is pushed without a navigation controller or when no page could be made.
void AboutViewController::openWebSite() {
    auto* navigation = navigationController();
    if (!navigation) {
        return;
    }
    std::string site = pf::Bundle::main()->infoString(kWebSiteBaseURLKey);
    auto url = pf::URL::create(site);
    if (url && url->path().empty()) {
        site += "/";
    }
    const std::string title = url ? url->host() : site;
    if (auto page = WebViewController::createWithUrl(site, title)) {
        navigation->pushViewController(page, true);
    }
}

void AboutViewController::checkVersion() {
    startWaiting();
    // A second tap during a check sends another request but must not register again, or one reply
    // would run its handler twice.
    if (!mChecking) {
        mChecking = true;
        std::weak_ptr<const void> observer = selfRef();
        std::weak_ptr<AboutViewController> weak = std::static_pointer_cast<AboutViewController>(selfRef());
        auto& center = pf::NotificationCenter::defaultCenter();
        // Registering comes before the request below, so that even a reply posted at once is
        // heard. The closures hold the screen weakly and therefore do not keep it alive while it
        // waits.
        center.addObserver(observer, "kCheckVersionOK", nullptr, [weak](const pf::Notification& notification) {
            if (auto screen = weak.lock()) {
                screen->onCheckVersionOK(notification);
            }
        });
        center.addObserver(observer, "kCheckVersionFailed", nullptr, [weak](const pf::Notification& notification) {
            if (auto screen = weak.lock()) {
                screen->onCheckVersionFailed(notification);
            }
        });
    }
    NFNetworkCenter::sharedCenter()->checkVersion();
}

// Undoes the registrations made in checkVersion. Both names go together, since only one of the
// outcomes arrives for a check, and clearing the flag lets the next tap register afresh.
void AboutViewController::stopChecking() {
    mChecking = false;
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, "kCheckVersionOK");
    center.removeObserver(observer, "kCheckVersionFailed");
}

// A reply of another type, or one without a version, counts as up to date. Fields are compared as
// numbers, so 1.9 is older than 1.10, although a plain text comparison would say the opposite.
void AboutViewController::onCheckVersionOK(const pf::Notification& notification) {
    stopChecking();
    auto reply = std::dynamic_pointer_cast<ZRPacketCheckVersionRecv>(notification.object());
    // A newer version is offered by the application delegate, which compares the same way.
    if (reply && reply->version() && compareDottedVersions(mCurrentVersion, reply->version()) < 0) {
        stopWaiting();
        return;
    }
    // The answer is a toast of the app's usual time (not the indicator's last second), shown once the indicator and
    // its window have gone (the toast lies in the front window shown): after the rest of its second and its fade.
    stopWaiting();
    auto indicator = sharedActivityView();
    // With a remaining delay of 1 second the toast comes after 1.3 seconds. If the indicator is
    // not on screen the delay is 0.
    const double gone = indicator && indicator->superview() ? indicator->delayTimeInterval() + kIndicatorFade : 0;
    // The common modes let the toast come up even while a list is being scrolled. The block
    // captures nothing from the screen, so it also works after the screen has gone.
    pf::RunLoop::main()->performAfterDelay(
        [] { KXToastView::sharedInstance()->showTitle(pf::localizedString("UP_TO_DATE")); }, gone,
        {pf::kRunLoopCommonModes});
}

void AboutViewController::onCheckVersionFailed(const pf::Notification&) {
    stopChecking();
    stopWaiting();
}

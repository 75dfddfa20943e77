/*
 * Builds a pager with one recommended feed page, puts a title label in its navigation bar and
 * stretches the page upwards by the height of the page picker. The stretch is applied when the
 * page has been added and again after the base class lays out.
 */
#include "app/main/standins/ZRStandInHomeViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/main/standins/ZRStandInFeedPage.h"
#include "app/shell/KMNavigationBar.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UILabel.h"

bool ZRStandInHomeViewController::init() {
    if (!KMPagingViewController::init()) {
        return false;
    }
    auto page = pf::UIViewController::create<ZRStandInFeedPage>();
    if (page) {
        page->setTitle(pf::localizedString("STANDIN_RECOMMENDED"));
        addPageWithViewController(page);
    }
    liftPages();
    return true;
}

void ZRStandInHomeViewController::loadView() {
    KMPagingViewController::loadView();
    auto label = pf::UIView::create<pf::UILabel>(pf::CGRectMake(0, 0, 200, 26));
    label->setText(pf::localizedString("STANDIN_RECOMMENDED"));
    label->setFont(gBoldFont19);
    label->setTextColor(gColorWhite);
    label->setBackgroundColor(gColorClear);
    label->setTextAlignment(pf::UITextAlignmentCenter);
    customizedNavigationBar()->setTitleView(label, false);
}

void ZRStandInHomeViewController::layoutSubviews() {
    KMPagingViewController::layoutSubviews();
    liftPages();
}

// The bottom edge stays put, as the height gains what the offset loses: with a picker of 30,
// offset 40 and height 400 become 10 and 430, both ending at 440. Two or more pages are left where
// they are.
void ZRStandInHomeViewController::liftPages() {
    if (pages().size() >= 2) {
        return;
    }
    for (const auto& page : pages()) {
        page->setPageOffsetY(page->pageOffsetY() - kPagePickerHeight);
        page->setPageHeight(page->pageHeight() + kPagePickerHeight);
        page->layoutIfNeeded();
    }
}

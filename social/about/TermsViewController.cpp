/*
 * Reads a text file from the app bundle when the view loads and puts it in a text view that cannot
 * be edited. The lookup has three outcomes: no text, a message in place of the text, or the file's
 * own bytes. The view shows the first of these as an empty string.
 */
#include "social/about/TermsViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/kit/UITextView.h"

std::shared_ptr<TermsViewController> TermsViewController::create() {
    return pf::UIViewController::create<TermsViewController>();
}

std::optional<std::string> TermsViewController::termsText() {
    const std::string path = pf::Bundle::main()->pathForResource("terms", "txt");
    if (path.empty()) {
        return std::nullopt;
    }
    auto bytes = pf::FileUtil::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    // The check comes before the bytes are treated as text. A file that fails it is replaced
    // whole, so no part of it is shown.
    if (!pf::isValidUtf8(*bytes)) {
        return pf::localizedString("TERMS_UNREADABLE");
    }
    return bytes;
}

bool TermsViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("TERMS"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

// The page less 5 points on each side: with the text view's own 5 the text keeps the app's margin of 10.
pf::CGRect TermsViewController::textFrame() const {
    return pf::CGRectInset(bounds(), 5, 0);
}

void TermsViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    mTextView = pf::UIView::create<pf::UITextView>(textFrame());
    mTextView->setBackgroundColor(gColorBackground);
    mTextView->setTextColor(gColorTextLightGray);
    mTextView->setFont(gFont14);
    mTextView->setEditable(false);
    mTextView->setText(termsText().value_or(std::string()));
    view()->addSubview(mTextView);
}

void TermsViewController::layoutSubviews() {
    // The text view is null before viewDidLoad and again after releaseUI; a layout pass then has
    // nothing to place.
    if (mTextView) {
        mTextView->setFrame(textFrame());
    }
}

void TermsViewController::releaseUI() {
    mTextView.reset();
    ZRViewController::releaseUI();
}

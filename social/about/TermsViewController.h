#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shell/ZRViewController.h"

namespace pf {
class UITextView;
}

// The terms of use: the app bundle's "terms.txt" in a read-only text view. A file that is missing or unreadable
// leaves the view empty; one that is not UTF-8 shows "TERMS_UNREADABLE" in its place.
class TermsViewController : public ZRViewController {
public:
    static std::shared_ptr<TermsViewController> create();

    // The terms text of the bundle: none when the file is missing or unreadable; "TERMS_UNREADABLE" when it is not
    // UTF-8.
    static std::optional<std::string> termsText();

    bool init() override;
    void viewDidLoad() override;
    void layoutSubviews() override;
    void releaseUI() override;

    pf::UITextView* textView() const { return mTextView.get(); }

    const char* className() const override { return "TermsViewController"; }

private:
    pf::CGRect textFrame() const;

    std::shared_ptr<pf::UITextView> mTextView;
};

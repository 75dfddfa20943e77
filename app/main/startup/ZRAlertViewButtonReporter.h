#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/kit/UIAlertView.h"

// Shows an alert view and reports the button the user tapped (0 the cancel button, then the others in order). The
// reporter keeps itself alive while its alert shows. Main thread.
class ZRAlertViewButtonReporter : public pf::UIAlertViewDelegate,
                                  public std::enable_shared_from_this<ZRAlertViewButtonReporter> {
public:
    using Tapped = std::function<void(long buttonIndex)>;
    static void show(const std::string& title, const std::string& message, std::optional<std::string> cancelButtonTitle,
                     const std::vector<std::string>& otherButtonTitles, Tapped tapped);

    void alertViewClickedButtonAtIndex(pf::UIAlertView& alertView, long buttonIndex) override;

private:
    Tapped mTapped;
    std::shared_ptr<ZRAlertViewButtonReporter> mSelf;
};

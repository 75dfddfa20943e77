#pragma once

#include <memory>
#include <string>
#include <vector>

// Shows the QQ SDK's alerts: a title, a message and buttons. The screen layer supplies it (setShared); without one
// the alert is written to the log.
class ZCAlertPresenter {
public:
    virtual ~ZCAlertPresenter() = default;
    virtual void showAlert(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttonTitles) = 0;

    static void setShared(std::shared_ptr<ZCAlertPresenter> presenter);
    static std::shared_ptr<ZCAlertPresenter> shared();
    // Through the shared presenter, or to the log without one.
    static void show(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttonTitles);
};

#pragma once

#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"

class ZRUser;
namespace pf {
class UILabel;
}

// A user centre until the user screens register theirs: a titled screen naming what it stands for (the user's
// nick name), keeping the user it shows.
class ZRStandInTitledViewController : public ZRViewController {
public:
    static std::shared_ptr<ZRStandInTitledViewController> create(const std::string& title,
                                                                 std::shared_ptr<ZRUser> user = nullptr);
    void viewDidLoad() override;
    void layoutSubviews() override;
    void releaseUI() override;

    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const char* className() const override { return "ZRStandInTitledViewController"; }

private:
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<pf::UILabel> mLabel;
};

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feed/lists/waterfall/KMWaterfallViewController.h"

class ZRUsersModel;

// A paged list of users on the waterfall screen: nearby (type 0), recommended (1), newest (2), by nick name (3), the
// fans (4) or the followings (5) of a user. Each row is a user list cell in the list's display mode (1 for the
// recommended and newest lists, else 0); selecting a row with a user id opens that user's centre. The caller sets
// the title, except for the nick-name search, titled with the text searched. Main thread only.
class KMUserListViewController : public KMWaterfallViewController {
public:
    static constexpr pf::CGFloat kRowHeight = 64;
    static constexpr const char* kCellIdentifier = "CellIdentifier";

    // A list of the type (0 to 5) for the user (0 for the lists of no user); null when it declines.
    static std::shared_ptr<KMUserListViewController> createWithType(std::int32_t type, std::uint32_t userId);
    // The users whose nick name matches the text, as typed; an empty result says that nobody was found
    // ("NO_USERS_FOUND").
    static std::shared_ptr<KMUserListViewController> createWithSearchingName(const std::string& name);

    bool initWithType(std::int32_t type, std::uint32_t userId);
    bool initWithSearchingName(const std::string& name);

    int displayMode() const { return mDisplayMode; }
    std::shared_ptr<ZRUsersModel> usersModel() const;

    void configTableView(ZRTableView& tableView) override;
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) override;

    const char* className() const override { return "KMUserListViewController"; }

private:
    // The waterfall screen with a back button, the bottom bar hidden when pushed.
    bool initScreen(const std::shared_ptr<ZRUsersModel>& model, int displayMode);

    int mDisplayMode = 0;
};

#pragma once

#include <memory>

#include "core/client/ZRSocialUserDetailInterface.h"

class NimbraUserDetail;

// The social login's user detail as the client core reads it for an other-platform sign-in.
class ZRNimbraUserDetailAdapter : public ZRSocialUserDetailInterface {
public:
    explicit ZRNimbraUserDetailAdapter(std::shared_ptr<NimbraUserDetail> detail);

    std::optional<std::string> headUrl() const override;
    std::optional<std::string> mediaUid() const override;
    pf::Id sex() const override;
    std::optional<std::string> accountName() const override;
    pf::Id birthday() const override;

private:
    std::shared_ptr<NimbraUserDetail> mDetail;
};

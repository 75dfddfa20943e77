#pragma once

#include "core/services/ZRMusicManagerInterface.h"

// The music manager's slot, filled before the launch: the shared music manager is made only when a sign-in reply
// first hands over the server's music list.
class ZRLazyMusicManager : public ZRMusicManagerInterface {
public:
    void setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList) override;
};

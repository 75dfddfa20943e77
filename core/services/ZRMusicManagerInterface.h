#pragma once

#include <memory>

namespace pf {
class Array;
}

// What the sign-in replies need of the music manager. Called on the main thread.
class ZRMusicManagerInterface {
public:
    virtual ~ZRMusicManagerInterface() = default;

    // The server's list of background-music tracks (dictionaries with "mid", "name" and "url").
    virtual void setExternalMusicListInfo(const std::shared_ptr<pf::Array>& musicList) = 0;
};

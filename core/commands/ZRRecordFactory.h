#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <vector>

namespace pf {
class Dictionary;
}

// The kinds of record that replies build from the server's dictionaries, named after their record classes.
enum class ZRRecordKind {
    ZRUser,     // a user, with that user's videos under its own "videoList"
    ZRMovie,    // a video
    ZRComment,  // a comment on a video
    ZRNotice,   // a notice of the notice list
    KMCampaign, // a campaign of the campaign list (themes)
    ZRCampaign, // the current campaign of the banner view
};

// Builds the records of replies. The record classes register an implementation at start-up; without one, a record
// is the server's dictionary itself (a user is a mutable copy, so that it can be given its videos). Called on the
// network thread while replies are built.
class ZRRecordFactory {
public:
    virtual ~ZRRecordFactory() = default;

    // A record of that kind initialised from the dictionary; null when none results.
    virtual pf::Id recordWithDictionary(ZRRecordKind kind, const std::shared_ptr<pf::Dictionary>& dictionary) = 0;
    // Replaces the videos of a user record (built by this factory) with the given video records.
    virtual void setVideosOfUser(const pf::Id& user, const std::vector<pf::Id>& movies) = 0;
};

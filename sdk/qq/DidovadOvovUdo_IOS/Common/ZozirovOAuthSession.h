#pragma once

#include <memory>
#include <string>
#include <vector>

// The target of an open-API call's result (APIBase), held weakly.
class APIBaseTarget {
public:
    virtual ~APIBaseTarget() = default;
};

// What the open-API layer asks of the login session (ZozirovOAuth), which implements it: whether the caller may
// see a reply asking for incremental authorization, and the removal of finished and cancelled calls from its
// table of running calls.
class ZozirovOAuthSession : public APIBaseTarget {
public:
    // Whether the reply should reach the caller; the session may start an incremental authorization instead.
    virtual bool zozirovNeedPerformIncrAuth(const std::vector<std::string>& permissionsToAdd,
                                            const std::vector<std::string>& permissions) = 0;
    // Removes the call of the sequence number ("%d") from the session's table.
    virtual void deleteAPIRequestBySeq(const std::string& seq) = 0;
    // Cancels the running call of the request key.
    virtual void cancelWithRequestKey(const std::string& requestKey) = 0;
};

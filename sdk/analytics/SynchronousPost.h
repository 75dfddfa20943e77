#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/net/HTTPHeaders.h"
#include "platform/net/URLRequest.h"

// The analytics SDKs' one way to post: a POST through the platform's URL connection, waited for on the calling
// thread.
struct SynchronousPostReply {
    bool received = false; // a reply arrived (whatever its status)
    int status = 0;
    pf::HTTPHeaders headers;
    std::string body;
    std::string error; // the platform's error when nothing arrived
};

SynchronousPostReply
synchronousPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
                const std::string& body, double timeout = pf::URLRequest::kDefaultTimeoutInterval,
                pf::URLRequestCachePolicy cachePolicy = pf::URLRequestCachePolicy::UseProtocolCachePolicy);

#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// How the dispatcher posts one request and waits for its answer. The default is the platform's synchronous URL
// request (a time-out counts the seconds without progress); tests may install their own.
class ZTA4QCHttpTransport {
public:
    struct Reply {
        bool transportError = true; // no answer: connection failure, broken reply or time-out
        int status = 0;
        std::string contentEncoding; // the reply's "Content-Encoding", empty when absent
        std::string body;
    };
    using Headers = std::vector<std::pair<std::string, std::string>>;

    virtual ~ZTA4QCHttpTransport() = default;
    // Posts the body with the headers and waits for the whole reply or `timeout` seconds of the app's clock.
    virtual Reply post(const std::string& url, const Headers& headers, const std::string& body, double timeout) = 0;

    // The transport in use (the platform's unless replaced); null restores the platform's.
    static std::shared_ptr<ZTA4QCHttpTransport> shared();
    static void setShared(std::shared_ptr<ZTA4QCHttpTransport> transport);
};

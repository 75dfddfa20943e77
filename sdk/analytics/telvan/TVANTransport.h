#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// What came back from one request.
struct TVANHTTPReply {
    bool received = false; // a reply (head and body) arrived
    int status = 0;
    std::string body;
    std::string error; // the platform's error when nothing arrived
};

// Sends one POST and waits for the reply on the calling thread. The SDK's requests go through the shared
// transport; the default one speaks HTTP over the platform's streams with the platform's default time-out.
class TVANTransport {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    virtual ~TVANTransport() = default;
    virtual TVANHTTPReply post(const std::string& url, const Headers& headers, const std::string& body) = 0;

    static std::shared_ptr<TVANTransport> shared();
    // nullptr restores the default transport.
    static void setShared(std::shared_ptr<TVANTransport> transport);

    // Seconds a request may take on the platform clock before it counts as failed.
    static constexpr double kDefaultTimeout = 60.0;
};

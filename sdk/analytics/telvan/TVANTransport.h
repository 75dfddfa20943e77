#pragma once

#include <string>
#include <utility>
#include <vector>

// What came back from one request.
struct TVANHTTPReply {
    bool received = false; // a reply arrived (whatever its status)
    int status = 0;
    std::string body;
    std::string error; // the platform's error when nothing arrived
};

// Sends one POST of the SDK through the platform's URL connection and waits for the reply on the calling thread,
// with the local response cache ignored and the platform's default time-out.
class TVANTransport {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    TVANTransport() = delete;
    static TVANHTTPReply post(const std::string& url, const Headers& headers, const std::string& body);
};

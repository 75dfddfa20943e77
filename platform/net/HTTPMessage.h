#pragma once

#include "platform/net/HTTPHeaders.h"

#include <memory>
#include <string>

namespace pf {

class URL;

// An HTTP request message: method, URL, version and header fields. The body travels beside it as a stream.
class HTTPMessage {
public:
    static constexpr const char* kHTTPVersion1_0 = "HTTP/1.0";
    static constexpr const char* kHTTPVersion1_1 = "HTTP/1.1";

    // nullptr when the method is empty or holds white space, or the URL is missing or names no host.
    static std::shared_ptr<HTTPMessage> createRequest(const std::string& method, const std::shared_ptr<URL>& url,
                                                      const std::string& version);

    const std::string& method() const { return mMethod; }
    const std::shared_ptr<URL>& url() const { return mURL; }
    const std::string& version() const { return mVersion; }

    void setHeaderField(const std::string& name, const std::string& value) { mHeaders.set(name, value); }
    void removeHeaderField(const std::string& name) { mHeaders.remove(name); }
    std::string headerField(const std::string& name) const { return mHeaders.get(name); }
    const HTTPHeaders& allHeaderFields() const { return mHeaders; }

    // The request line and header block, ending with the empty line. `absoluteForm` writes the whole URL
    // in the request line (for a plain HTTP proxy). A "Host" field is added when the message has none.
    std::string serializedHead(bool absoluteForm) const;

private:
    HTTPMessage() = default;
    std::string mMethod;
    std::shared_ptr<URL> mURL;
    std::string mVersion;
    HTTPHeaders mHeaders;
};

} // namespace pf

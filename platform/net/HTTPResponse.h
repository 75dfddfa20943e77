#pragma once

#include "platform/net/HTTPHeaders.h"

#include <memory>
#include <string>

namespace pf {

// The head of an HTTP response as received.
class HTTPResponse {
public:
    int statusCode() const { return mStatusCode; }
    // The whole status line without its line break, e.g. "HTTP/1.1 200 OK".
    const std::string& statusLine() const { return mStatusLine; }
    // "HTTP/1.0" or "HTTP/1.1".
    const std::string& httpVersion() const { return mVersion; }
    int versionMajor() const { return mMajor; }
    int versionMinor() const { return mMinor; }
    // Every header line in arrival order, repeated names kept apart.
    const HTTPHeaders& headerLines() const { return mLines; }
    // One value per name: repeated lines joined with ", " (use headerLines() to read Set-Cookie lines apart).
    const HTTPHeaders& allHeaderFields() const { return mFields; }

    static std::shared_ptr<HTTPResponse> create(int status, const std::string& reason, int major, int minor,
                                                const HTTPHeaders& lines);

private:
    int mStatusCode = 0;
    int mMajor = 1;
    int mMinor = 1;
    std::string mStatusLine;
    std::string mVersion;
    HTTPHeaders mLines;
    HTTPHeaders mFields;
};

} // namespace pf

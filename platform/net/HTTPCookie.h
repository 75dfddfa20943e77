#pragma once

#include "platform/net/HTTPHeaders.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

class URL;

// One cookie: name, value and the attributes that decide where it goes.
struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain; // with a leading "." when it covers subdomains
    std::string path = "/";
    double expiresDate = NAN; // seconds since the reference date; NaN for a session cookie
    bool secure = false;
    bool httpOnly = false;
    bool hostOnly = true;

    bool isSessionOnly() const { return std::isnan(expiresDate); }
    // The cookies the response's Set-Cookie lines set for the URL (lines that do not parse are skipped).
    static std::vector<HTTPCookie> cookiesWithResponseHeaderLines(const HTTPHeaders& lines,
                                                                  const std::shared_ptr<URL>& url);
};

// The process's shared cookie storage.
class HTTPCookieStorage {
public:
    static HTTPCookieStorage& shared();
    // Stores the cookies (replacing ones with the same name, domain and path; an expired one deletes).
    void setCookies(const std::vector<HTTPCookie>& cookies);
    // The cookies that apply to the URL: domain and path match, secure ones only for https, unexpired; longer
    // paths first.
    std::vector<HTTPCookie> cookiesForURL(const std::shared_ptr<URL>& url) const;
    void deleteCookie(const HTTPCookie& cookie);
    std::vector<HTTPCookie> cookies() const;
    void removeAllCookies();

private:
    mutable std::mutex mMutex;
    std::vector<HTTPCookie> mCookies;
};

} // namespace pf

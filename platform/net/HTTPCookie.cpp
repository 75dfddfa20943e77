/*
 * Turns the Set-Cookie fields of a response into cookies, and keeps a shared in-memory store that
 * selects the ones to send with a request. Parsing takes the response's URL to fill in a missing
 * domain and to drop cookies set for a foreign one; its result goes to setCookies, and
 * cookiesForURL later filters the store by expiry, scheme, domain and path. The domain check is
 * the same for accepting a cookie as for sending it. The store's methods take one mutex and hand
 * out copies, so callers hold nothing that a later change could invalidate.
 */
#include "platform/net/HTTPCookie.h"

#include "platform/base/Clock.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace pf {

namespace {

bool domainMatches(const HTTPCookie& c, const std::string& host) {
    std::string h = asciiLowercase(host);
    std::string d = asciiLowercase(c.domain);
    if (!d.empty() && d[0] == '.') d.erase(0, 1);
    if (c.hostOnly) return h == d;
    return h == d || (h.size() > d.size() && h.compare(h.size() - d.size(), d.size(), d) == 0 &&
                      h[h.size() - d.size() - 1] == '.');
}

bool pathMatches(const std::string& cookiePath, const std::string& requestPath) {
    std::string p = requestPath.empty() ? "/" : requestPath;
    if (p == cookiePath) return true;
    if (p.rfind(cookiePath, 0) != 0) return false;
    // Here the request path is longer than the cookie path, so the index is in range. The prefix
    // must end at a segment border: "/docs" covers "/docs/a" but not "/docsearch".
    return cookiePath.back() == '/' || p[cookiePath.size()] == '/';
}

// Tries each pattern in turn and takes the first that reads the text; NAN means none did.
double parseExpires(const std::string& text) {
    static const char* patterns[] = {"EEE, dd MMM yyyy HH:mm:ss zzz", "EEEE, dd-MMM-yy HH:mm:ss zzz",
                                     "EEE, dd-MMM-yyyy HH:mm:ss zzz", "EEE MMM d HH:mm:ss yyyy"};
    for (auto* p : patterns) {
        DateFormatter f(p, "en_US_POSIX", TimeZone::gmt());
        if (auto d = f.timeIntervalFromString(text)) return *d;
    }
    return NAN;
}

} // namespace

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderLines(const HTTPHeaders& lines,
                                                                   const std::shared_ptr<URL>& url) {
    std::vector<HTTPCookie> out;
    if (!url) return out;
    for (auto& f : lines) {
        if (!HTTPHeaders::equalNames(f.first, "Set-Cookie")) continue;
        const std::string& line = f.second;
        HTTPCookie c;
        size_t pos = 0;
        bool first = true;
        bool ok = true;
        double maxAge = NAN;
        // A trailing semicolon gives one last empty part, which matches no attribute; pos then
        // passes the line's size and ends the loop.
        while (pos <= line.size()) {
            size_t semi = line.find(';', pos);
            if (semi == std::string::npos) semi = line.size();
            std::string part = line.substr(pos, semi - pos);
            pos = semi + 1;
            // Only the first equals sign splits, so "a=b=c" gives the name "a" and the value
            // "b=c".
            size_t eq = part.find('=');
            std::string key = trimAsciiWhitespace(eq == std::string::npos ? part : part.substr(0, eq));
            std::string value = eq == std::string::npos ? std::string() : trimAsciiWhitespace(part.substr(eq + 1));
            if (first) {
                first = false;
                if (eq == std::string::npos || key.empty()) {
                    ok = false;
                    break;
                }
                c.name = key;
                c.value = value;
                continue;
            }
            std::string k = asciiLowercase(key);
            if (k == "domain" && !value.empty()) {
                c.domain = value[0] == '.' ? value : "." + value;
                c.hostOnly = false;
            } else if (k == "path" && !value.empty() && value[0] == '/') {
                c.path = value;
            } else if (k == "expires") {
                c.expiresDate = parseExpires(value);
            } else if (k == "max-age") {
                char* end = nullptr;
                long v = std::strtol(value.c_str(), &end, 10);
                // Text after the number, as in "10x", voids the attribute and leaves any Expires
                // in force.
                if (end && *end == '\0' && !value.empty()) maxAge = static_cast<double>(v);
            } else if (k == "secure") {
                c.secure = true;
            } else if (k == "httponly") {
                c.httpOnly = true;
            }
        }
        if (!ok) continue;
        // Applied after the loop so that Max-Age wins over Expires whichever comes first.
        if (!std::isnan(maxAge)) c.expiresDate = Clock::currentTime() + maxAge;
        if (c.domain.empty()) {
            c.domain = asciiLowercase(url->host());
        } else if (!domainMatches(HTTPCookie{c.name, c.value, c.domain, c.path, NAN, false, false, false},
                                  url->host())) {
            continue; // a server may not set cookies for another domain
        }
        if (c.path == "/" && line.find("ath=") == std::string::npos) {
            std::string p = url->path();
            // Drops the last segment: "/a/b/c" gives "/a/b", and "/a" gives "/".
            auto slash = p.rfind('/');
            c.path = (slash == std::string::npos || slash == 0) ? "/" : p.substr(0, slash);
        }
        out.push_back(c);
    }
    return out;
}

HTTPCookieStorage& HTTPCookieStorage::shared() {
    // Never destroyed, so the store stays usable while other static objects are torn down at exit.
    static HTTPCookieStorage* storage = new HTTPCookieStorage();
    return *storage;
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookie>& cookies) {
    std::lock_guard<std::mutex> lock(mMutex);
    double now = Clock::currentTime();
    for (auto& c : cookies) {
        // Removal comes before the expiry test, so a server deletes a cookie by sending it again
        // already expired, for example with Max-Age=0.
        mCookies.erase(std::remove_if(mCookies.begin(), mCookies.end(),
                                      [&](const HTTPCookie& o) {
                                          return o.name == c.name &&
                                                 asciiLowercase(o.domain) == asciiLowercase(c.domain) &&
                                                 o.path == c.path;
                                      }),
                       mCookies.end());
        if (c.isSessionOnly() || c.expiresDate > now) mCookies.push_back(c);
    }
}

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::shared_ptr<URL>& url) const {
    std::vector<HTTPCookie> out;
    if (!url) return out;
    std::lock_guard<std::mutex> lock(mMutex);
    double now = Clock::currentTime();
    bool https = asciiLowercase(url->scheme()) == "https";
    for (auto& c : mCookies) {
        // Expired cookies are only passed over here; they stay in the store.
        if (!c.isSessionOnly() && c.expiresDate <= now) continue;
        if (c.secure && !https) continue;
        if (!domainMatches(c, url->host()) || !pathMatches(c.path, url->path())) continue;
        out.push_back(c);
    }
    // Longer paths go first; the stable sort keeps equal lengths in stored order.
    std::stable_sort(out.begin(), out.end(),
                     [](const HTTPCookie& a, const HTTPCookie& b) { return a.path.size() > b.path.size(); });
    return out;
}

// Name, domain and path identify the cookie; its value plays no part. A leading dot counts, so
// ".shop.test" and "shop.test" are different entries.
void HTTPCookieStorage::deleteCookie(const HTTPCookie& c) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCookies.erase(std::remove_if(mCookies.begin(), mCookies.end(),
                                  [&](const HTTPCookie& o) {
                                      return o.name == c.name && asciiLowercase(o.domain) == asciiLowercase(c.domain) &&
                                             o.path == c.path;
                                  }),
                   mCookies.end());
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCookies;
}

void HTTPCookieStorage::removeAllCookies() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCookies.clear();
}

} // namespace pf

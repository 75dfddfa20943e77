#pragma once

#include <memory>
#include <string>

namespace pf {

// An absolute or relative URL split into its generic parts (RFC 3986). Immutable once made.
class URL {
public:
    // Parses the text; nullptr when it is not a URL (empty, spaces or control characters, a bad port).
    static std::shared_ptr<URL> create(const std::string& text);
    // Resolves `text` against `base` (RFC 3986 section 5) and gives the absolute URL.
    static std::shared_ptr<URL> create(const std::string& text, const std::shared_ptr<URL>& base);
    // The file URL of an absolute path ("file://" and the path percent-escaped, "#", "?" and ";" too); nullptr for an
    // empty or relative path.
    static std::shared_ptr<URL> fileURLWithPath(const std::string& path);

    const std::string& absoluteString() const { return mText; }
    const std::string& scheme() const { return mScheme; }
    const std::string& user() const { return mUser; }
    const std::string& password() const { return mPassword; }
    bool hasUser() const { return mHasUser; }
    bool hasPassword() const { return mHasPassword; }
    const std::string& host() const { return mHost; }
    bool hasHost() const { return mHasAuthority; }
    // The port written in the URL; 0 when it names none.
    int port() const { return mPort; }
    // The port written in the URL or the scheme's default (80, 443; 0 for other schemes).
    int effectivePort() const;
    const std::string& path() const { return mPath; }
    const std::string& query() const { return mQuery; }
    bool hasQuery() const { return mHasQuery; }
    const std::string& fragment() const { return mFragment; }
    // Path and query as they go into an HTTP request line ("/" for an empty path).
    std::string requestTarget() const;
    // scheme://host[:port] as used in a Host header value (without the scheme).
    std::string hostHeaderValue() const;
    bool isAbsolute() const { return !mScheme.empty(); }
    // The last path component, percent-decoding left to the caller.
    std::string lastPathComponent() const;

    bool operator==(const URL& other) const { return mText == other.mText; }

private:
    URL() = default;
    bool parse(const std::string& text);
    void rebuild();
    // Takes over the other URL's authority: host, port, user and password.
    void copyAuthority(const URL& other);

    std::string mText;
    std::string mScheme;
    std::string mUser;
    std::string mPassword;
    std::string mHost;
    std::string mPath;
    std::string mQuery;
    std::string mFragment;
    int mPort = 0;
    bool mHasAuthority = false;
    bool mHasUser = false;
    bool mHasPassword = false;
    bool mHasQuery = false;
    bool mHasFragment = false;
    std::string mPortText;
};

} // namespace pf

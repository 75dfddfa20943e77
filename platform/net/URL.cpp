/*
 * Splits URL text into its parts, writes the text back from them and resolves references against a
 * base. The parts are the source of truth: parsing and resolution both end in rebuild, which
 * derives the text that equality compares. Presence flags are kept beside the strings so that an
 * empty part differs from an absent one. Hosts are stored without IPv6 brackets, which are put
 * back on output.
 */
#include "platform/net/URL.h"

#include "platform/foundation/AsciiText.h"
#include "platform/foundation/PercentEscaping.h"
#include <cctype>
#include <vector>

namespace pf {

namespace {

// RFC 3986 5.2.4
std::string removeDotSegments(const std::string& path) {
    // Moves segments from `in` to `out`, resolving dots on the way. For "/a/b/../c", `out` grows
    // to "/a/b", ".." cuts it to "/a", and "/c" follows, giving "/a/c".
    std::string in = path;
    std::string out;
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            in.replace(0, 3, "/");
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in.size() == 3 ? std::string("/") : in.substr(3);
            // Drops the last segment written, with its slash. At the root there is nothing to
            // drop, so "/../a" becomes "/a".
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // A leading slash travels with its segment, so the search starts after it. At least
            // one character moves each time, which guarantees that the loop ends.
            size_t start = in[0] == '/' ? 1 : 0;
            size_t next = in.find('/', start);
            if (next == std::string::npos) next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

} // namespace

std::shared_ptr<URL> URL::create(const std::string& text) {
    std::shared_ptr<URL> url(new URL());
    if (!url->parse(text)) return nullptr;
    return url;
}

// Needs a freshly made object: flags and parts are set when found but not cleared when absent.
// After a false return the object is half filled, and create discards it.
bool URL::parse(const std::string& text) {
    if (text.empty()) return false;
    // The unsigned type matters: as negative chars, the bytes of UTF-8 text from 0x80 up would
    // fail the test against 0x20.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f) return false;
    }
    std::string rest = text;
    // The fragment goes first, because it may itself contain "?", ":" or "/".
    auto hash = rest.find('#');
    if (hash != std::string::npos) {
        mFragment = rest.substr(hash + 1);
        mHasFragment = true;
        rest.erase(hash);
    }
    // scheme
    size_t i = 0;
    // A scheme needs a leading letter and a colon before any other delimiter. "a/b:c" has none,
    // while "localhost:8080" gives scheme "localhost" and path "8080".
    if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        while (i < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[i])) || rest[i] == '+' ||
                                   rest[i] == '-' || rest[i] == '.'))
            ++i;
        if (i < rest.size() && rest[i] == ':') {
            mScheme = rest.substr(0, i);
            rest.erase(0, i + 1);
        }
    }
    auto q = rest.find('?');
    if (q != std::string::npos) {
        mQuery = rest.substr(q + 1);
        mHasQuery = true;
        rest.erase(q);
    }
    if (rest.rfind("//", 0) == 0) {
        mHasAuthority = true;
        rest.erase(0, 2);
        auto slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        // The last "@" ends the user info and the first colon inside it ends the user, so
        // "u:p@q@h" gives user "u", password "p@q" and host "h".
        auto at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string info = authority.substr(0, at);
            authority.erase(0, at + 1);
            mHasUser = true;
            auto colon = info.find(':');
            if (colon != std::string::npos) {
                mUser = info.substr(0, colon);
                mPassword = info.substr(colon + 1);
                mHasPassword = true;
            } else {
                mUser = info;
            }
        }
        std::string hostPart = authority;
        std::string portPart;
        bool hasPort = false;
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string::npos) return false;
            hostPart = authority.substr(1, close - 1);
            if (hostPart.find('[') != std::string::npos) return false;
            std::string after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return false;
                portPart = after.substr(1);
                hasPort = true;
            }
        } else {
            auto colon = authority.rfind(':');
            if (colon != std::string::npos) {
                hostPart = authority.substr(0, colon);
                portPart = authority.substr(colon + 1);
                hasPort = true;
            }
            // Only a bracketed (IPv6) host may hold these; one outside brackets would not survive being written out.
            if (hostPart.find_first_of(":[]") != std::string::npos) return false;
        }
        // A colon with no digits counts as no port, and rebuild then leaves the colon out.
        if (hasPort && !portPart.empty()) {
            // Five digits keep the value at 99999 or less, so the sum cannot overflow before the
            // range check.
            if (portPart.size() > 5) return false;
            long v = 0;
            for (char c : portPart) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return false;
                v = v * 10 + (c - '0');
            }
            if (v > 65535) return false;
            mPort = static_cast<int>(v);
            // The written digits are kept as well: "080" is output unchanged though the number is
            // 80, and a written port 0 can be told from none.
            mPortText = portPart;
        }
        mHost = hostPart;
    }
    mPath = rest;
    rebuild();
    return true;
}

// Must run after any change to the parts, or the text goes stale. Separators follow the flags, so
// a bare trailing "?" or "#" survives.
void URL::rebuild() {
    std::string t;
    if (!mScheme.empty()) t += mScheme + ":";
    if (mHasAuthority) {
        t += "//";
        if (mHasUser) {
            t += mUser;
            if (mHasPassword) t += ":" + mPassword;
            t += "@";
        }
        if (mHost.find(':') != std::string::npos)
            t += "[" + mHost + "]";
        else
            t += mHost;
        if (!mPortText.empty()) t += ":" + mPortText;
    }
    t += mPath;
    if (mHasQuery) t += "?" + mQuery;
    if (mHasFragment) t += "#" + mFragment;
    mText = t;
}

std::shared_ptr<URL> URL::fileURLWithPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return nullptr;
    }
    // The path's leading slash ends the empty authority. An unescaped "#" or "?" would be cut off
    // by parse as a fragment or query.
    return create("file://" + percentEscape(path, "#?;"));
}

std::shared_ptr<URL> URL::create(const std::string& text, const std::shared_ptr<URL>& base) {
    auto ref = create(text);
    // Without a base the parsed reference is returned as it stands, and may still be relative.
    if (!base) return ref;
    if (!ref) {
        // An empty reference means the base itself (without fragment).
        if (!text.empty()) return nullptr;
        // Works on a copy, leaving the shared base untouched.
        std::shared_ptr<URL> t(new URL(*base));
        t->mHasFragment = false;
        t->mFragment.clear();
        t->rebuild();
        return t;
    }
    // A reference with its own scheme takes nothing from the base, even when the schemes are
    // equal.
    if (!ref->mScheme.empty()) {
        ref->mPath = removeDotSegments(ref->mPath);
        ref->rebuild();
        return ref;
    }
    std::shared_ptr<URL> t(new URL());
    t->mScheme = base->mScheme;
    if (ref->mHasAuthority) {
        t->copyAuthority(*ref);
        t->mPath = removeDotSegments(ref->mPath);
        t->mQuery = ref->mQuery;
        t->mHasQuery = ref->mHasQuery;
    } else {
        t->copyAuthority(*base);
        if (ref->mPath.empty()) {
            t->mPath = base->mPath;
            if (ref->mHasQuery) {
                t->mQuery = ref->mQuery;
                t->mHasQuery = true;
            } else {
                t->mQuery = base->mQuery;
                t->mHasQuery = base->mHasQuery;
            }
        } else {
            if (ref->mPath[0] == '/') {
                t->mPath = removeDotSegments(ref->mPath);
            } else {
                std::string merged;
                if (base->mHasAuthority && base->mPath.empty()) {
                    // Without this slash the path would run into the host when the text is
                    // rebuilt.
                    merged = "/" + ref->mPath;
                } else {
                    // The reference replaces everything after the base's last slash: "../c"
                    // against "/a/b" merges to "/a/../c", which reduces to "/c".
                    auto slash = base->mPath.rfind('/');
                    merged =
                        (slash == std::string::npos ? std::string() : base->mPath.substr(0, slash + 1)) + ref->mPath;
                }
                t->mPath = removeDotSegments(merged);
            }
            t->mQuery = ref->mQuery;
            t->mHasQuery = ref->mHasQuery;
        }
    }
    // The fragment comes from the reference alone; the base's is not inherited.
    t->mFragment = ref->mFragment;
    t->mHasFragment = ref->mHasFragment;
    t->rebuild();
    return t;
}

int URL::effectivePort() const {
    // Testing the text too lets an explicit ":0" return 0 instead of the scheme's default.
    if (mPort != 0 || !mPortText.empty()) return mPort;
    std::string s = asciiLowercase(mScheme);
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    return 0;
}

std::string URL::requestTarget() const {
    std::string t = mPath.empty() ? std::string("/") : mPath;
    if (mHasQuery) t += "?" + mQuery;
    return t;
}

std::string URL::hostHeaderValue() const {
    std::string h = mHost.find(':') != std::string::npos ? "[" + mHost + "]" : mHost;
    if (!mPortText.empty()) h += ":" + mPortText;
    return h;
}

std::string URL::lastPathComponent() const {
    std::string p = mPath;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    // Trailing slashes are gone by now, so "/a/b/" gives "b"; a path of slashes alone gives "/".
    return slash == std::string::npos ? p : (p.size() == 1 ? p : p.substr(slash + 1));
}

// Leaves the text stale, so the caller must rebuild afterwards.
void URL::copyAuthority(const URL& other) {
    mHasAuthority = other.mHasAuthority;
    mHost = other.mHost;
    mPort = other.mPort;
    mPortText = other.mPortText;
    mUser = other.mUser;
    mPassword = other.mPassword;
    mHasUser = other.mHasUser;
    mHasPassword = other.mHasPassword;
}

} // namespace pf

#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pf {

class URL;

// One proxy choice for a URL.
struct ProxyChoice {
    enum class Kind { Direct, HTTP, HTTPS, SOCKS };
    Kind kind = Kind::Direct;
    std::string host;
    int port = 0;
    bool operator==(const ProxyChoice& o) const { return kind == o.kind && host == o.host && port == o.port; }
};

// The system's proxy settings and proxy auto-configuration scripts.
// Settings come from the environment: http_proxy / https_proxy / all_proxy (also upper case; "socks5://" and
// "socks://" values name SOCKS proxies), no_proxy (comma-separated host suffixes, "*" for all), and auto_proxy
// (the URL of an auto-configuration script). Loopback hosts always go direct.
class ProxyResolver {
public:
    // The choices for the URL; when an auto-configuration script is configured, `pacURL` receives its URL and
    // the answer is empty.
    static std::vector<ProxyChoice> systemProxiesForURL(const URL& url, std::string* pacURL);
    // Runs FindProxyForURL(url, host) of the script (ES5, Duktape) with the standard helper functions; nullopt
    // when the script fails or answers no text.
    static std::optional<std::vector<ProxyChoice>> evaluateScript(const std::string& script, const URL& url);
    // "PROXY h:p; SOCKS h:p; DIRECT" -> choices (unknown entries are skipped).
    static std::vector<ProxyChoice> parseScriptResult(const std::string& result);
};

} // namespace pf

/*
 * Decides which proxies to try for a URL. The environment gives either one choice or the address
 * of a configuration script. A script's text is run in a Duktape heap of its own, with native and
 * JavaScript helpers, and its answer is parsed into an ordered list. Both ways split host and port
 * with the same function. No state is kept between calls.
 */
#include "platform/net/ProxyResolver.h"

#include "platform/foundation/AsciiText.h"
#include "platform/net/NameResolver.h"
#include "platform/net/URL.h"

#include <cctype>
#include <cstdlib>
#include <duktape.h>

namespace pf {

namespace {

// The name as given comes first, then its upper-case form. A variable set to nothing counts as
// unset, so an empty http_proxy still lets HTTP_PROXY decide.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
    std::string upper;
    for (const char* p = name; *p; ++p)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    v = std::getenv(upper.c_str());
    return v ? v : "";
}

// The outputs may be written even when the result is false, so callers drop the whole choice then.
bool splitHostPort(const std::string& text, int defaultPort, std::string* host, int* port) {
    std::string t = text;
    while (!t.empty() && t.back() == '/')
        t.pop_back();
    auto colon = t.rfind(':');
    auto bracket = t.rfind(']');
    // A colon before the closing bracket belongs to an IPv6 address. "[::1]" therefore takes the
    // default port, while in "[::1]:8080" the last colon follows the bracket and gives 8080.
    if (colon == std::string::npos || (bracket != std::string::npos && bracket > colon)) {
        *host = t;
        *port = defaultPort;
    } else {
        *host = t.substr(0, colon);
        char* end = nullptr;
        long p = std::strtol(t.c_str() + colon + 1, &end, 10);
        // The number must fill the rest of the text: "h:80x", "h:" and "h:70000" are all refused.
        if (!end || *end || p <= 0 || p > 65535) return false;
        *port = static_cast<int>(p);
    }
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    return !host->empty();
}

std::optional<ProxyChoice> choiceFromEnvironment(const std::string& value, ProxyChoice::Kind httpKind) {
    std::string v = trimAsciiWhitespace(value);
    if (v.empty()) return std::nullopt;
    ProxyChoice c;
    c.kind = httpKind;
    std::string rest = v;
    auto scheme = v.find("://");
    if (scheme != std::string::npos) {
        std::string s = asciiLowercase(v.substr(0, scheme));
        rest = v.substr(scheme + 3);
        if (s.rfind("socks", 0) == 0)
            c.kind = ProxyChoice::Kind::SOCKS;
        else if (s != "http" && s != "https")
            return std::nullopt;
    }
    // User information is dropped, as ProxyChoice has no place for it. The last "@" is the
    // divider, since earlier ones can belong to the user information.
    auto at = rest.rfind('@');
    if (at != std::string::npos) rest = rest.substr(at + 1);
    auto slash = rest.find('/');
    if (slash != std::string::npos) rest = rest.substr(0, slash);
    if (!splitHostPort(rest, c.kind == ProxyChoice::Kind::SOCKS ? 1080 : 80, &c.host, &c.port)) return std::nullopt;
    return c;
}

// An entry matches the host itself and its subdomains, with or without a leading dot. For
// "example.com" (11 characters), "a.example.com" (13) matches because the character at 13 - 11 - 1
// = 1 is a dot; "badexample.com" has a "d" before the suffix and does not.
bool bypassed(const std::string& host) {
    std::string list = env("no_proxy");
    std::string h = asciiLowercase(host);
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        std::string entry = asciiLowercase(trimAsciiWhitespace(list.substr(pos, comma - pos)));
        // After the last entry this is one past the list's size, which ends the loop.
        pos = comma + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (entry[0] == '.') entry.erase(0, 1);
        if (h == entry || (h.size() > entry.size() && h.compare(h.size() - entry.size(), entry.size(), entry) == 0 &&
                           h[h.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

// --- Script helpers implemented natively
// Scripts call dnsResolve and isInNet synchronously: the lookup goes to the shared resolver (a table in tests, so
// nothing leaves the machine) and waits a bounded time for it.
constexpr double kScriptLookupLimit = 5.0;

std::string resolve(const std::string& host) {
    return NameResolver::lookupIPv4AndWait(host, kScriptLookupLimit);
}

duk_ret_t jsDnsResolve(duk_context* ctx) {
    std::string ip = resolve(duk_safe_to_string(ctx, 0));
    // Null is what isResolvable and isInNet test for when a name has no address.
    if (ip.empty())
        duk_push_null(ctx);
    else
        duk_push_string(ctx, ip.c_str());
    // The return value tells Duktape that the top of the stack is the function's result.
    return 1;
}

duk_ret_t jsMyIpAddress(duk_context* ctx) {
    duk_push_string(ctx, "127.0.0.1");
    return 1;
}

const char* kHelpers = R"JS(
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
  return host.length >= domain.length && host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
  return host == hostdom || hostdom.lastIndexOf(host + '.', 0) == 0;
}
function isResolvable(host) { return dnsResolve(host) !== null; }
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function convert_addr(ipchars) {
  var bytes = ipchars.split('.');
  return ((bytes[0] & 0xff) << 24) | ((bytes[1] & 0xff) << 16) | ((bytes[2] & 0xff) << 8) | (bytes[3] & 0xff);
}
function isInNet(ipaddr, pattern, maskstr) {
  var test = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(ipaddr);
  if (test == null) { ipaddr = dnsResolve(ipaddr); if (ipaddr == null) return false; }
  else if (test[1] > 255 || test[2] > 255 || test[3] > 255 || test[4] > 255) return false;
  var host = convert_addr(ipaddr), pat = convert_addr(pattern), mask = convert_addr(maskstr);
  return ((host & mask) == (pat & mask));
}
function shExpMatch(url, pattern) {
  pattern = pattern.replace(/\./g, '\\.').replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp('^' + pattern + '$').test(url);
}
function weekdayRange() { return false; }
function dateRange() { return false; }
function timeRange() { return false; }
)JS";

} // namespace

// Entries keep the script's order: "PROXY h:3128; DIRECT" gives HTTP h 3128, then Direct. A proxy
// entry without a valid host and port is skipped, so the list can come out empty.
std::vector<ProxyChoice> ProxyResolver::parseScriptResult(const std::string& result) {
    std::vector<ProxyChoice> out;
    size_t pos = 0;
    while (pos <= result.size()) {
        size_t semi = result.find(';', pos);
        if (semi == std::string::npos) semi = result.size();
        std::string entry = trimAsciiWhitespace(result.substr(pos, semi - pos));
        pos = semi + 1;
        if (entry.empty()) continue;
        auto space = entry.find_first_of(" \t");
        std::string kind = asciiLowercase(entry.substr(0, space));
        std::string rest = space == std::string::npos ? std::string() : trimAsciiWhitespace(entry.substr(space));
        ProxyChoice c;
        if (kind == "direct") {
            c.kind = ProxyChoice::Kind::Direct;
        } else if (kind == "proxy" || kind == "http") {
            c.kind = ProxyChoice::Kind::HTTP;
            if (!splitHostPort(rest, 80, &c.host, &c.port)) continue;
        } else if (kind == "https") {
            c.kind = ProxyChoice::Kind::HTTPS;
            if (!splitHostPort(rest, 443, &c.host, &c.port)) continue;
        } else if (kind == "socks" || kind == "socks5" || kind == "socks4") {
            c.kind = ProxyChoice::Kind::SOCKS;
            if (!splitHostPort(rest, 1080, &c.host, &c.port)) continue;
        } else {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<ProxyChoice> ProxyResolver::systemProxiesForURL(const URL& url, std::string* pacURL) {
    // Tested before the other settings, which are not read when a script is configured. Going
    // direct is a list of one Direct choice, so an empty list means the script case.
    std::string pac = env("auto_proxy");
    if (!pac.empty()) {
        if (pacURL) *pacURL = pac;
        return {};
    }
    std::string scheme = asciiLowercase(url.scheme());
    // Loopback addresses never go through a proxy named by the environment.
    std::string host = asciiLowercase(url.host());
    if (host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1" || bypassed(host)) return {ProxyChoice{}};
    std::optional<ProxyChoice> c;
    if (scheme == "https")
        c = choiceFromEnvironment(env("https_proxy"), ProxyChoice::Kind::HTTPS);
    else if (scheme == "http")
        c = choiceFromEnvironment(env("http_proxy"), ProxyChoice::Kind::HTTP);
    // Reached for other schemes, and also when the scheme's own variable is unset or cannot be
    // parsed.
    if (!c)
        c = choiceFromEnvironment(env("all_proxy"),
                                  scheme == "https" ? ProxyChoice::Kind::HTTPS : ProxyChoice::Kind::HTTP);
    if (!c) return {ProxyChoice{}};
    return {*c};
}

std::optional<std::vector<ProxyChoice>> ProxyResolver::evaluateScript(const std::string& script, const URL& url) {
    // A new heap for each call keeps one script's globals from reaching the next.
    duk_context* ctx = duk_create_heap_default();
    if (!ctx) return std::nullopt;
    std::optional<std::vector<ProxyChoice>> answer;
    duk_push_c_function(ctx, jsDnsResolve, 1);
    duk_put_global_string(ctx, "dnsResolve");
    duk_push_c_function(ctx, jsMyIpAddress, 0);
    duk_put_global_string(ctx, "myIpAddress");
    // An evaluation leaves one value on the stack, its result or its error, so both branches pop
    // once. The helpers go in before the script, whose top-level code may already call them.
    if (duk_peval_string(ctx, kHelpers) == 0) {
        duk_pop(ctx);
        if (duk_peval_lstring(ctx, script.data(), script.size()) == 0) {
            duk_pop(ctx);
            // A missing global pushes undefined, so there is a value to pop here too. duk_pcall
            // replaces the function and its two arguments with one value, and the single pop below
            // fits every outcome.
            if (duk_get_global_string(ctx, "FindProxyForURL") && duk_is_function(ctx, -1)) {
                duk_push_string(ctx, url.absoluteString().c_str());
                duk_push_string(ctx, url.host().c_str());
                if (duk_pcall(ctx, 2) == 0 && duk_is_string(ctx, -1)) {
                    // The text belongs to the Duktape heap, so it is parsed before the pop. Text
                    // without a usable entry gives an empty list, not nullopt.
                    answer = parseScriptResult(duk_get_string(ctx, -1));
                }
            }
            duk_pop(ctx);
        } else {
            duk_pop(ctx);
        }
    } else {
        duk_pop(ctx);
    }
    duk_destroy_heap(ctx);
    return answer;
}

} // namespace pf

/*
 * Routes URLs by scheme to handlers kept in process memory. Both canOpenURL and openURL first
 * reduce the URL to a lower-case scheme, look it up among the registered apps, then fall back to
 * the schemes listed in the Info dictionary. One mutex guards the registry and the own handler.
 * Handlers run from the main run loop, outside that mutex, so they may call back into this class.
 */
#include "platform/device/OtherApps.h"

#include "platform/base/RunLoop.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"

#include <map>
#include <mutex>

namespace pf {
namespace {

std::mutex gMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::map<std::string, OtherApps::Handler>& gApps =
    *new std::map<std::string, OtherApps::Handler>; // by lower-case scheme
// Guarded by gMutex, like gApps; empty until setOwnAppHandler installs one.
OtherApps::Handler gOwnHandler;

// Expects a scheme already in lower case, since only the Info dictionary's side is converted here.
bool isOwnScheme(const std::string& scheme) {
    for (const auto& own : OtherApps::ownURLSchemes()) {
        if (asciiLowercase(own) == scheme) return true;
    }
    return false;
}

// The handler that opens URLs of the scheme; empty when none.
OtherApps::Handler handlerFor(const std::string& scheme) {
    if (scheme.empty()) return {};
    {
        // A registered app wins over the own handler for the same scheme. The lock ends with this
        // block, so the Info dictionary is read without holding it.
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gApps.find(scheme);
        if (it != gApps.end()) return it->second;
    }
    if (!isOwnScheme(scheme)) return {};
    std::lock_guard<std::mutex> lock(gMutex);
    return gOwnHandler;
}

} // namespace

std::string OtherApps::schemeOf(const std::string& url) {
    auto colon = url.find(':');
    // The first character must be a letter, so "1a:x" and ":x" have no scheme, while "Tel:5" gives
    // "tel".
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    for (size_t i = 1; i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return asciiLowercase(url.substr(0, colon));
}

void OtherApps::registerApp(const std::string& scheme, Handler handler) {
    std::string key = asciiLowercase(scheme);
    // An empty handler is ignored and leaves an earlier registration in place.
    if (key.empty() || !handler) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gApps[key] = std::move(handler);
}

void OtherApps::unregisterApp(const std::string& scheme) {
    std::lock_guard<std::mutex> lock(gMutex);
    gApps.erase(asciiLowercase(scheme));
}

void OtherApps::removeAll() {
    std::lock_guard<std::mutex> lock(gMutex);
    gApps.clear();
    gOwnHandler = nullptr;
}

void OtherApps::setOwnAppHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(gMutex);
    gOwnHandler = std::move(handler);
}

bool OtherApps::canOpenURL(const std::string& url) {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gApps.count(scheme)) return true;
    }
    // An own scheme counts even while no own handler is installed; openURL answers false in that
    // state.
    return isOwnScheme(scheme);
}

bool OtherApps::openURL(const std::string& url) {
    Handler handler = handlerFor(schemeOf(url));
    if (!handler) return false;
    // The closure holds copies of the handler and the URL, so unregistering the app afterwards
    // does not cancel a delivery already queued.
    RunLoop::main()->perform([handler, url] { handler(url); });
    return true;
}

std::vector<std::string> OtherApps::ownURLSchemes() {
    std::vector<std::string> schemes;
    auto types = as<Array>(Bundle::main()->objectForInfoDictionaryKey("CFBundleURLTypes"));
    if (!types) return schemes;
    for (size_t i = 0; i < types->count(); ++i) {
        auto type = as<Dictionary>(types->objectAtIndex(i));
        auto list = type ? as<Array>(type->objectForKey("CFBundleURLSchemes")) : nullptr;
        // Entries of an unexpected type are skipped one by one; the remaining ones still count.
        if (!list) continue;
        for (size_t j = 0; j < list->count(); ++j) {
            if (auto scheme = as<String>(list->objectAtIndex(j))) schemes.push_back(scheme->utf8());
        }
    }
    return schemes;
}

} // namespace pf

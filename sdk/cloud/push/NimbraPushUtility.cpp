/*
 * Reads and changes the push layer's settings and supplies its digest, time and log helpers. Two
 * copies of the settings are in play: the debug and production switches come from the plist in the
 * bundle, while getPlist, setPlist and configString work on the one in Documents. The Documents
 * file has to exist, for instance through copyPlistToDocuments, before a value can be stored,
 * because setPlist does not create it. Nothing is cached here, so each lookup loads the plist
 * again.
 */
#include "sdk/cloud/push/NimbraPushUtility.h"

#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"

#include <cmath>
#include <filesystem>

namespace {
constexpr const char kLogName[] = "NimbraPush";

// Null when the plist is missing or is not a dictionary; both switches then take their off value.
std::shared_ptr<pf::Dictionary> bundleConfig() {
    std::string path = pf::Bundle::main()->pathForResource(NimbraPushUtility::kConfigName, "plist");
    if (path.empty()) {
        return nullptr;
    }
    return pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
}
} // namespace

bool NimbraPushUtility::isDebugMode() {
    auto config = bundleConfig();
    return config && config->boolForKey("DEBUG");
}

long NimbraPushUtility::getProductionMode() {
    auto config = bundleConfig();
    return config && config->boolForKey("PRODUCTION_MODE") ? 2 : 1;
}

std::string NimbraPushUtility::md5(const std::string& text) {
    return pf::md5Hex(text);
}

std::string NimbraPushUtility::documentsPath(const std::string& name) {
    std::string documents = pf::Paths::documentsDirectory();
    return documents.empty() ? std::string() : documents + "/" + name + ".plist";
}

pf::Id NimbraPushUtility::getPlist(const std::string& name, const std::string& key) {
    std::string path = documentsPath(name);
    auto dictionary =
        path.empty() ? nullptr : pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
    return dictionary ? dictionary->objectForKey(key) : nullptr;
}

// Loads the whole dictionary, changes one key in a mutable copy and writes that copy back to the
// same path, so the other keys are kept.
bool NimbraPushUtility::setPlist(const std::string& name, const std::string& key, const pf::Id& value) {
    std::string path = documentsPath(name);
    auto dictionary =
        path.empty() ? nullptr : pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
    if (!dictionary) {
        return true;
    }
    auto changed = pf::as<pf::MutableDictionary>(dictionary->mutableCopy());
    if (value) {
        changed->setObject(value, key);
    } else {
        changed->removeObjectForKey(key);
    }
    if (!pf::PropertyList::writeToFile(changed, path)) log("The settings could not be saved to " + path);
    return true;
}

std::optional<std::string> NimbraPushUtility::configString(const std::string& key) {
    auto value = getVUzudConfigAttr(key);
    if (pf::as<pf::String>(value) || pf::as<pf::Number>(value)) {
        return pf::stringValue(value);
    }
    return std::nullopt;
}

// A file already in Documents wins, so values changed there survive later calls, and a different
// plist in the bundle does not replace them.
void NimbraPushUtility::copyPlistToDocuments(const std::string& name) {
    std::string target = documentsPath(name);
    std::error_code error;
    if (target.empty() || std::filesystem::exists(target, error)) {
        return;
    }
    std::string source = pf::Bundle::main()->pathForResource(name, "plist");
    if (source.empty()) {
        log("VUzudConfig.plist is not exists, please check!");
        return;
    }
    std::filesystem::copy_file(source, target, error);
}

// The clock counts from the reference date, so the interval to 1970 is added before rounding down.
// At 1000.7 seconds after 1970 in a zone one hour ahead of GMT, the result is 1000 + 3600 = 4600.
long long NimbraPushUtility::getCurrentSenconds() {
    double now = pf::Clock::currentTime();
    return static_cast<long long>(std::floor(now + pf::kTimeIntervalBetween1970AndReferenceDate)) +
           pf::TimeZone::systemTimeZone()->secondsFromGMT(now);
}

// The switch is read from the bundle's plist for each line, so setting "DEBUG" in the Documents
// copy does not turn logging on.
void NimbraPushUtility::log(const std::string& line) {
    if (isDebugMode()) {
        pf::Logger::setEnabled(kLogName, true);
        pf::Logger::log(kLogName, line);
    }
}

/*
 * Packs a method's name, script name and type codes into one record, and derives its argument
 * count from the name alone.
 */
#include "sdk/qq/ZozirovMethodDescription.h"

#include <algorithm>

std::shared_ptr<ZozirovMethodDescription>
ZozirovMethodDescription::initWithSel(std::string methodSel, std::string methodKey,
                                      std::optional<std::vector<int>> attribute, int returnType) {
    auto description = std::make_shared<ZozirovMethodDescription>();
    description->mMethodSel = std::move(methodSel);
    description->mJsMethodKey = std::move(methodKey);
    description->mAttribute = std::move(attribute);
    description->mReturnType = returnType;
    return description;
}

int ZozirovMethodDescription::funcArgumentNumber() const {
    // "jsLog:with:" gives 2 and a name without a colon 0; the type codes held in mAttribute are
    // not consulted.
    return int(std::count(mMethodSel.begin(), mMethodSel.end(), ':'));
}

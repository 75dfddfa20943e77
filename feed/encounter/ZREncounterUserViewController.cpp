/*
 * Creates the encounter screen around a gender value shared with the caller; creation gives null
 * when that value is missing or the base initialisation fails, so a returned screen holds a
 * non-null gender.
 */
#include "feed/encounter/ZREncounterUserViewController.h"

#include <utility>

std::shared_ptr<ZREncounterUserViewController>
ZREncounterUserViewController::createWithGender(std::shared_ptr<unsigned> gender) {
    auto screen = std::make_shared<ZREncounterUserViewController>();
    if (!screen->initWithGender(std::move(gender))) {
        return nullptr;
    }
    return screen;
}

bool ZREncounterUserViewController::initWithGender(std::shared_ptr<unsigned> gender) {
    if (!gender || !ZRViewController::init()) {
        return false;
    }
    mGender = std::move(gender);
    return true;
}

void ZREncounterUserViewController::discover() {}

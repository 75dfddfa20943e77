/*
 * Start-up relies wholly on ZRViewController::init; the gender filter already exists by then.
 */
#include "feed/discover/ZRVideoCardViewController.h"

bool ZRVideoCardViewController::init() {
    return ZRViewController::init();
}

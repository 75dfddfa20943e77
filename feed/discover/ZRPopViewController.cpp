/*
 * Start-up is that of ZRViewController, whose success or failure is returned unchanged.
 */
#include "feed/discover/ZRPopViewController.h"

bool ZRPopViewController::init() {
    return ZRViewController::init();
}

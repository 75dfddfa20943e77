/*
 * Start-up adds no step to ZRViewController::init and passes its result on.
 */
#include "feed/discover/ZRDiscoveringViewController.h"

bool ZRDiscoveringViewController::init() {
    return ZRViewController::init();
}

/*
 * Forwards the requested types unchanged to the shared application, looked up at each call.
 */
#include "app/main/startup/ZRApplicationPushRegistrar.h"

#include "platform/ui/kit/UIApplication.h"

void ZRApplicationPushRegistrar::registerForRemoteNotificationTypes(unsigned types) {
    pf::UIApplication::sharedApplication().registerForRemoteNotificationTypes(types);
}

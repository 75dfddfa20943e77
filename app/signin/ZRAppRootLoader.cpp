/*
 * Finds the loader by a run-time cast of the application's delegate, asked afresh at each call.
 */
#include "app/signin/ZRAppRootLoader.h"

#include "platform/ui/kit/UIApplication.h"

ZRAppRootLoader* ZRAppRootLoader::current() {
    return dynamic_cast<ZRAppRootLoader*>(pf::UIApplication::sharedApplication().delegate().get());
}

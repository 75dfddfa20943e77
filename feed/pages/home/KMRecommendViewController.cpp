/*
 * Binds the styled list to the client's recommended activities and sizes it with the home pager's
 * own inset; if the base init fails, title, height and model stay unset.
 */
#include "feed/pages/home/KMRecommendViewController.h"

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "feed/pages/home/KMHomeViewController.h"
#include "platform/foundation/Bundle.h"

bool KMRecommendViewController::init() {
    if (!KMStyledActivitiesViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("RECOMMEND"));
    setPageHeight(gScreenBounds.size.height - KMHomeViewController::kPageHeightInset);
    setRecordModel(std::dynamic_pointer_cast<KMRecordModel>(ZRClient::sharedClient()->recommendActivitiesModel()));
    return true;
}

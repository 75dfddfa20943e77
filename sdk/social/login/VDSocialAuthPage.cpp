/*
 * Chooses between the phone and the pad page class by the device, makes a page from the registered
 * class and shows it, or reports a failure when no page comes out.
 */
#include "sdk/social/login/VDSocialAuthPage.h"

#include "platform/device/DeviceProfile.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialLog.h"
#include "sdk/social/core/VDSocialUtility.h"

void VDSocialAuthPageClass::showLoginPage(const std::string& platform, VDSocialResult result) {
    const char* className = pf::DeviceProfile::current()->isPad() ? kPadClassName : kPhoneClassName;
    auto pageClass = pf::ClassRegistry::classNamedAs<VDSocialAuthPageClass>(className);
    // A class that is not registered and an initializer that returns null both leave a null page,
    // so the one check below covers both.
    auto page = pageClass ? pageClass->initWithPlatformType(platform, std::nullopt, result) : nullptr;
    if (!page) {
        VDS_LOG(std::string("no login page class ") + className);
        VDSocialUtility::reportFailure(result, platform,
                                       VDSocialError::errorWithErrorCode(VDSocialError::kCodeUnknownAuthorization,
                                                                         VDSocialError::kMessageUnknownAuthorization));
        return;
    }
    page->show(true, nullptr);
}

#include "sdk/qq/Login/SetUserHeaderImageUiKit.h"

#include <mutex>

#include "platform/foundation/Data.h"
#include "platform/ui/graphics/UIImage.h"

namespace {

std::mutex gMakerLock;
SetUserHeaderImageUiKit::Maker gMaker;

} // namespace

std::shared_ptr<SetUserHeaderImageUiKit> SetUserHeaderImageUiKit::initWithAppId(const std::string& appId) {
    Maker maker;
    {
        std::lock_guard<std::mutex> guard(gMakerLock);
        maker = gMaker;
    }
    std::shared_ptr<SetUserHeaderImageUiKit> kit = maker ? maker(appId) : nullptr;
    if (!kit) kit = std::make_shared<SetUserHeaderImageUiKit>();
    kit->setAppId(appId);
    return kit;
}

void SetUserHeaderImageUiKit::setMaker(Maker maker) {
    std::lock_guard<std::mutex> guard(gMakerLock);
    gMaker = std::move(maker);
}

bool SetUserHeaderImageUiKit::popSetHeadImageViewWnd(const std::shared_ptr<setHeadImageDelegate>&,
                                                     const std::shared_ptr<pf::UIImage>&,
                                                     const std::optional<std::string>&,
                                                     const std::optional<std::string>&) {
    return false;
}

std::shared_ptr<pf::UIViewController> SetUserHeaderImageUiKit::getHeadImageViewController(
    const std::shared_ptr<setHeadImageDelegate>&, const std::shared_ptr<pf::UIImage>&,
    const std::optional<std::string>&, const std::optional<std::string>&) {
    return nullptr;
}

bool SetUserHeaderImageUiKit::setViewControllerData(const std::shared_ptr<pf::Dictionary>&) {
    return false;
}

bool SetUserHeaderImageUiKit::setViewControllerResponse(const std::shared_ptr<APIResponse>&) {
    return false;
}

std::shared_ptr<pf::Data> SetUserHeaderImageUiKit::uploadData(const std::shared_ptr<pf::Data>& png,
                                                              const std::shared_ptr<const pf::UIImage>& image) {
    if (png && png->length() <= kLargestPNGUpload) return png;
    return pf::UIImageJPEGRepresentation(image, 0.5);
}

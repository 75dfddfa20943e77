/*
 * Puts a picture on the web window's navigation bar when the controller's view loads. viewDidLoad
 * gets the file from navigationBarImagePath, where the application's own entry replaces the
 * built-in name, and an empty path leaves the bar untouched. The system version then decides how
 * the picture is attached.
 */
#include "sdk/qq/QQApi/ZCWebNavigationController.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"

namespace {
constexpr const char* kDefaultBarImage = "RidovevArizAzi_RUV_Evoruz.irizez/zozirovSDKNavigationBar.png";
}

std::shared_ptr<ZCWebNavigationController>
ZCWebNavigationController::createWithRootViewController(std::shared_ptr<pf::UIViewController> root) {
    return pf::UINavigationController::createWithRootViewController<ZCWebNavigationController>(std::move(root));
}

std::string ZCWebNavigationController::navigationBarImagePath() {
    std::string name = kDefaultBarImage;
    if (auto settings = ZcApiTool::getAppDefinePath()) {
        if (auto entry = settings->objectForKey("NavigationBar")) {
            auto text = pf::as<pf::String>(entry);
            // An entry of another type ends the search; it does not fall back to the built-in
            // picture.
            if (!text) return "";
            name = text->stringValue();
        }
    }
    const auto& bundle = pf::Bundle::main();
    std::string path;
    // The built-in name contains ".bundle", so it is joined to the resource path; a plain
    // "bar.png" is looked up as a resource instead.
    if (name.find(".bundle") != std::string::npos) {
        path = bundle->resourcePath() + "/" + name;
    } else {
        path = bundle->pathForResource(name, "");
    }
    return !path.empty() && pf::FileUtil::isRegularFile(path) ? path : "";
}

void ZCWebNavigationController::viewDidLoad() {
    pf::UINavigationController::viewDidLoad();
    std::string path = navigationBarImagePath();
    if (path.empty()) return;
    auto image = pf::UIImage::imageWithContentsOfFile(path);
    auto* bar = navigationBar();
    if (!image || !bar) return;
    pf::CGSize size = bar->bounds().size;
    // The caps are the bar's size cut to whole points: a bar of 320 by 44.5 gives 320 and 44.
    image = image->stretchableImageWithLeftCapWidth(static_cast<int>(std::floor(size.width)),
                                                    static_cast<int>(std::floor(size.height)));
    // Background images for bars came with iOS 5. Before that an image view is placed at index 0,
    // beneath the bar's other subviews, and its mask lets it grow with the bar.
    if (ZcApiTool::systemVersion() >= 5.0f) {
        bar->setBackgroundImage(image, pf::UIBarMetricsDefault);
    } else {
        auto imageView = pf::UIView::create<pf::UIImageView>(bar->bounds());
        imageView->setImage(image);
        imageView->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
        bar->insertSubviewAtIndex(imageView, 0);
    }
}

unsigned ZCWebNavigationController::supportedInterfaceOrientations() const {
    return pf::UIInterfaceOrientationMaskAll;
}

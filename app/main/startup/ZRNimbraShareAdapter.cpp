/*
 * Passes the app's share requests on to the SDK's share module. Each request first looks up the
 * module, then fills in the listeners the caller left out, converts the content and moves the
 * listeners into the module's call. Without a module the request ends after the failure listener
 * is told, and neither of the other listeners is called.
 */
#include "app/main/startup/ZRNimbraShareAdapter.h"

#include "platform/foundation/String.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/module/NimbraShareContent.h"

namespace {

// The SDK's share content of ours.
std::shared_ptr<NimbraShareContent> sdkContent(const ZRShareContent& content) {
    auto shared = NimbraShareContent::create();
    shared->title = content.title;
    shared->description = content.description;
    shared->url = content.url;
    // Either form of the picture is enough, and a missing image address goes in as null. With
    // neither, no image is added.
    if (content.thumbnail || content.imageUrl) {
        shared->addImageWithThumbImageImageUrl(content.thumbnail,
                                               content.imageUrl ? pf::String::create(*content.imageUrl) : nullptr);
    }
    return shared;
}

// The share module, or null after telling the failure listener why nothing is shared.
std::shared_ptr<NimbraShare> shareModule(const ZRShareInterface::FailureListener& onFailure) {
    auto module = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare());
    // A module of another type counts as missing too, since the cast gives null. The listener is
    // tested because this runs before completeListeners has filled the gaps.
    if (!module && onFailure) {
        onFailure(-1, NimbraShare::kRefusedMessage);
    }
    return module;
}

// The module takes a call only with all three listeners; a caller that does not care about an outcome gives none.
void completeListeners(ZRShareInterface::CancelListener& onCancel, ZRShareInterface::FailureListener& onFailure,
                       ZRShareInterface::ResultListener& onResult) {
    // The parameters are references, so the caller's own variables are filled. Calling an empty
    // std::function would throw std::bad_function_call.
    if (!onFailure) {
        onFailure = [](int, const std::string&) {};
    }
    if (!onCancel) {
        onCancel = [] {};
    }
    if (!onResult) {
        onResult = [] {};
    }
}

} // namespace

void ZRNimbraShareAdapter::shareToCommunitiesWithPlatforms(const std::vector<std::string>& platforms,
                                                           const ZRShareContent& content, CancelListener onCancel,
                                                           FailureListener onFailure, ResultListener onResult) {
    auto module = shareModule(onFailure);
    if (!module) {
        return;
    }
    completeListeners(onCancel, onFailure, onResult);
    // The module's result carries a value that the app's listener has no parameter for, so the
    // wrapper drops it. It copies onResult and must therefore be made after completeListeners, or
    // it could hold an empty function.
    NimbraShare::MultiResultListener result = [onResult](const pf::Id&) { onResult(); };
    module->shareToCommunitiesWithPlatforms(platforms, sdkContent(content), std::move(onCancel),
                                            std::move(onFailure), std::move(result));
}

void ZRNimbraShareAdapter::shareWithPlatform(const std::string& platform, const ZRShareContent& content,
                                             int supportedInterfaceOrientations, bool isStatusBarHidden,
                                             CancelListener onCancel, FailureListener onFailure,
                                             ResultListener onResult) {
    auto module = shareModule(onFailure);
    if (!module) {
        return;
    }
    completeListeners(onCancel, onFailure, onResult);
    // For a single platform the result listener is handed over as it is, without a wrapper.
    module->shareWithPlatform(platform, sdkContent(content), supportedInterfaceOrientations, isStatusBarHidden,
                              std::move(onCancel), std::move(onFailure), std::move(onResult));
}

#include "app/main/startup/ZRNimbraShareAdapter.h"

#include "platform/foundation/String.h"
#include "sdk/cloud/core/Nimbra.h"
#include "sdk/social/module/NimbraShare.h"
#include "sdk/social/module/NimbraShareContent.h"

void ZRNimbraShareAdapter::shareToCommunitiesWithPlatforms(const std::vector<std::string>& platforms,
                                                           const ZRShareContent& content, CancelListener onCancel,
                                                           FailureListener onFailure, ResultListener onResult) {
    auto module = std::dynamic_pointer_cast<NimbraShare>(Nimbra::getShare());
    if (!module) {
        if (onFailure) {
            onFailure(-1, NimbraShare::kRefusedMessage);
        }
        return;
    }
    auto shared = NimbraShareContent::create();
    shared->title = content.title;
    shared->description = content.description;
    shared->url = content.url;
    if (content.thumbnail || content.imageUrl) {
        shared->addImageWithThumbImageImageUrl(content.thumbnail,
                                               content.imageUrl ? pf::String::create(*content.imageUrl) : nullptr);
    }
    NimbraShare::MultiResultListener result;
    if (onResult) {
        result = [onResult](const pf::Id&) { onResult(); };
    }
    module->shareToCommunitiesWithPlatforms(platforms, shared, std::move(onCancel), std::move(onFailure),
                                            std::move(result));
}

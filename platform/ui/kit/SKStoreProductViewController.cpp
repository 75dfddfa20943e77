/*
 * Loads a product by checking its identifier on a later main-loop pass, and ends the page through
 * the delegate or by dismissing it.
 */
#include "platform/ui/kit/SKStoreProductViewController.h"

#include "platform/base/RunLoop.h"

namespace pf {

void SKStoreProductViewController::loadProductWithParameters(const std::shared_ptr<Dictionary>& parameters,
                                                             LoadCompletion completion) {
    std::string product = parameters
                              ? pf::stringValue(parameters->objectForKey(SKStoreProductParameterITunesItemIdentifier))
                              : std::string();
    // The queued block holds the page weakly: if the page is gone when the loop runs it, the
    // completion isn't called.
    std::weak_ptr<SKStoreProductViewController> weak =
        std::static_pointer_cast<SKStoreProductViewController>(selfRef());
    RunLoop::main()->perform([weak, product, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::shared_ptr<Error> error;
        if (product.empty()) {
            error = Error::createWithDescription(SKErrorDomain, 0, "Cannot connect to iTunes Store");
        } else {
            // Set only on success, so a failed load keeps the product of an earlier one.
            self->mProduct = product;
        }
        if (completion) {
            completion(!product.empty(), error);
        }
    });
}

void SKStoreProductViewController::finish() {
    // Keeps the page alive until this returns, even if the delegate drops it.
    auto keep = selfRef();
    if (auto delegate = mDelegate.lock()) {
        delegate->productViewControllerDidFinish(*this);
    } else {
        dismissViewControllerAnimated(true);
    }
}

} // namespace pf

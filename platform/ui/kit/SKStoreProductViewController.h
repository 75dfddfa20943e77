#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIViewController.h"

namespace pf {

class SKStoreProductViewController;

inline constexpr const char* SKStoreProductParameterITunesItemIdentifier = "id";
inline constexpr const char* SKErrorDomain = "SKErrorDomain";

class SKStoreProductViewControllerDelegate {
public:
    virtual ~SKStoreProductViewControllerDelegate() = default;
    virtual void productViewControllerDidFinish(SKStoreProductViewController& controller) = 0;
};

// The store's product page, headless. Loading answers on a later pass of the main loop: true for parameters naming
// a product by a non-empty "id", else false with an error of SKErrorDomain. The user's Done (finish(), the driver's)
// tells the delegate, which dismisses the page; with no delegate the page dismisses itself.
class SKStoreProductViewController : public UIViewController {
public:
    using LoadCompletion = std::function<void(bool result, const std::shared_ptr<Error>& error)>;

    std::weak_ptr<SKStoreProductViewControllerDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::weak_ptr<SKStoreProductViewControllerDelegate> delegate) { mDelegate = std::move(delegate); }

    void loadProductWithParameters(const std::shared_ptr<Dictionary>& parameters, LoadCompletion completion);
    // The product loaded (empty until a load succeeded).
    const std::string& productIdentifier() const { return mProduct; }

    void finish();

    const char* className() const override { return "SKStoreProductViewController"; }

private:
    std::weak_ptr<SKStoreProductViewControllerDelegate> mDelegate;
    std::string mProduct;
};

} // namespace pf

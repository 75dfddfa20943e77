// The loads of the image view and button categories: one delegate per view, kept while its load waits.

#include "media/cache/MCWebCacheManager.h"
#include "media/cache/UIButton+WebCache.h"
#include "media/cache/UIImageView+WebCache.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

using namespace pf;

namespace {

// Answers the image cache for one view: shows the picture (an image view's image, a button's normal image) and lets
// the view go once its load is answered or dropped.
class ViewImageLoad : public MCWebImageManagerDelegate {
public:
    explicit ViewImageLoad(std::shared_ptr<UIView> view) : mView(std::move(view)) {}
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const UIImage>& image) override;
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<Error>&) override;
    const std::shared_ptr<UIView>& view() const { return mView; }
    // The URLs tried in turn when the load fails, with the options of the load.
    void setFallbacks(std::vector<std::string> URLStrings, int options) {
        mFallbacks = std::move(URLStrings);
        mOptions = options;
    }

private:
    void done();
    std::shared_ptr<UIView> mView;
    std::vector<std::string> mFallbacks;
    int mOptions = MCWebCacheManager::kDefaultOptions;
};

// The waiting load of each view, by the view (which its load keeps alive). Main thread.
std::unordered_map<const UIView*, std::shared_ptr<ViewImageLoad>>& waitingLoads() {
    static std::unordered_map<const UIView*, std::shared_ptr<ViewImageLoad>> loads;
    return loads;
}

void ViewImageLoad::webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const UIImage>& image) {
    auto keep = mView;
    if (auto* imageView = dynamic_cast<UIImageView*>(mView.get())) {
        imageView->setImage(image);
    } else if (auto* button = dynamic_cast<UIButton*>(mView.get())) {
        button->setImage(image, UIControlStateNormal);
    }
    done();
}

void ViewImageLoad::webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<Error>&) {
    auto& loads = waitingLoads();
    auto it = loads.find(mView.get());
    if (mFallbacks.empty() || it == loads.end() || it->second.get() != this) {
        done(); // the placeholder stays
        return;
    }
    // The next URL, still the view's load (its answer may be on disk while the first could not be had).
    auto self = it->second;
    const std::string next = mFallbacks.front();
    mFallbacks.erase(mFallbacks.begin());
    auto manager = MCWebCacheManager::sharedManager();
    if (manager->loadImageWithURLString(next, self, mOptions)) {
        manager->cancelForImageDelegate(self);
    }
}

void ViewImageLoad::done() {
    auto& loads = waitingLoads();
    auto it = loads.find(mView.get());
    if (it != loads.end() && it->second.get() == this) {
        auto keep = it->second;
        loads.erase(it);
    }
}

void cancelLoad(const UIView& view) {
    auto& loads = waitingLoads();
    auto it = loads.find(&view);
    if (it == loads.end()) {
        return;
    }
    auto load = it->second;
    loads.erase(it);
    MCWebCacheManager::sharedManager()->cancelForImageDelegate(load);
}

void installWindowHook() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    UIView::addWillMoveToWindowHook([](UIView& view, UIWindow* window) {
        if (!window) {
            cancelLoad(view);
        }
    });
}

// Loads the URL for the view through the facade, with the view's own delegate; when it fails, the fallbacks in turn.
void load(UIView& view, const std::string& URLString, int options, std::vector<std::string> fallbacks = {}) {
    installWindowHook();
    if (URLString.empty()) {
        cancelLoad(view);
        return;
    }
    auto& loads = waitingLoads();
    auto& slot = loads[&view];
    if (!slot) {
        slot = std::make_shared<ViewImageLoad>(std::static_pointer_cast<UIView>(std::const_pointer_cast<Object>(view.self())));
    }
    slot->setFallbacks(std::move(fallbacks), options);
    auto delegate = slot;
    auto manager = MCWebCacheManager::sharedManager();
    if (manager->loadImageWithURLString(URLString, delegate, options)) {
        // Answered from memory: an earlier load of the view must not replace this picture later.
        manager->cancelForImageDelegate(delegate);
    }
}

} // namespace

namespace UIImageView_WebCache {

void setImageWithURLString(UIImageView& view, const std::string& URLString, std::shared_ptr<const UIImage> placeholder,
                           int options) {
    view.setImage(std::move(placeholder));
    load(view, URLString, options);
}

void setImageWithURLString(UIImageView& view, const std::string& URLString,
                           std::shared_ptr<const UIImage> placeholder) {
    setImageWithURLString(view, URLString, std::move(placeholder), MCWebCacheManager::kDefaultOptions);
}

void setImageWithURLString(UIImageView& view, const std::string& URLString) {
    setImageWithURLString(view, URLString, nullptr, MCWebCacheManager::kDefaultOptions);
}

void setImageWithURLStrings(UIImageView& view, const std::vector<std::string>& URLStrings,
                            std::shared_ptr<const UIImage> placeholder) {
    view.setImage(std::move(placeholder));
    std::vector<std::string> urls;
    for (const auto& url : URLStrings) {
        if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end()) {
            urls.push_back(url);
        }
    }
    if (urls.empty()) {
        cancelLoad(view);
        return;
    }
    const std::string first = urls.front();
    urls.erase(urls.begin());
    load(view, first, MCWebCacheManager::kDefaultOptions, std::move(urls));
}

void cancelCurrentImageLoad(UIImageView& view) {
    cancelLoad(view);
}

bool isLoading(const UIImageView& view) {
    return waitingLoads().count(&view) != 0;
}

} // namespace UIImageView_WebCache

namespace UIButton_WebCache {

void setImageWithURLString(UIButton& button, const std::string& URLString,
                           std::shared_ptr<const UIImage> placeholder) {
    button.setImage(std::move(placeholder), UIControlStateNormal);
    load(button, URLString, MCWebCacheManager::kDefaultOptions);
}

void setImageWithURLString(UIButton& button, const std::string& URLString) {
    setImageWithURLString(button, URLString, nullptr);
}

void cancelCurrentImageLoad(UIButton& button) {
    cancelLoad(button);
}

bool isLoading(const UIButton& button) {
    return waitingLoads().count(&button) != 0;
}

} // namespace UIButton_WebCache

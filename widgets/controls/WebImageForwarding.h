#pragma once

#include <memory>

#include "media/cache/MCWebImageManagerDelegate.h"

// The image cache's delegate for one view: it forwards the answers to the view while the view lives, so a load that
// waits does not keep its view, and an answer arriving after the view has gone reaches nobody.
template <class View>
class WebImageForwarder : public MCWebImageManagerDelegate {
public:
    explicit WebImageForwarder(std::weak_ptr<View> view) : mView(std::move(view)) {}
    void webImageManagerDidFinishWithImage(MCWebImageManager& manager,
                                           const std::shared_ptr<const pf::UIImage>& image) override {
        if (auto view = mView.lock()) {
            view->webImageManagerDidFinishWithImage(manager, image);
        }
    }
    void webImageManagerDidFailWithError(MCWebImageManager& manager, const std::shared_ptr<pf::Error>& error) override {
        if (auto view = mView.lock()) {
            view->webImageManagerDidFailWithError(manager, error);
        }
    }

private:
    std::weak_ptr<View> mView;
};

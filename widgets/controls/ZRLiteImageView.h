#pragma once

#include <memory>
#include <string>

#include "media/cache/MCWebImageManagerDelegate.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class Error;
class UIImage;
class UIWindow;
} // namespace pf
class MCWebImageManager;

// An image view on a tiled layer (square tiles of 512 x the screen scale, 4 levels of detail, a bias of 2) that
// draws its picture itself, loaded through the web image cache. A view leaving its window drops its load; a failed
// load leaves what is shown. Main thread only.
class ZRLiteImageView : public pf::UIView {
public:
    static std::shared_ptr<ZRLiteImageView> create(pf::CGRect frame) {
        return pf::UIView::create<ZRLiteImageView>(frame);
    }
    ~ZRLiteImageView() override;
    bool initWithFrame(pf::CGRect frame) override;

    std::shared_ptr<const pf::UIImage> image() const { return mImage; }
    void setImage(std::shared_ptr<const pf::UIImage> image);

    // Shows the placeholder, then loads the URL (options 1 unless given).
    void setImageWithURLString(const std::string& URLString);
    void setImageWithURLString(const std::string& URLString, std::shared_ptr<const pf::UIImage> placeholder);
    void setImageWithURLString(const std::string& URLString, std::shared_ptr<const pf::UIImage> placeholder,
                               int options);
    void cancelCurrentImageLoad();
    bool isLoading() const { return mLoading; }

    // The cache's answers.
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>& image);
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>& error);

    void drawRect(pf::CGRect rect) override;
    void layoutSubviews() override;
    void willMoveToWindow(pf::UIWindow* newWindow) override;

    const char* className() const override { return "ZRLiteImageView"; }

protected:
    std::shared_ptr<pf::CALayer> makeLayer() const override;

private:
    std::shared_ptr<const pf::UIImage> mImage;
    std::shared_ptr<MCWebImageManagerDelegate> mLoad;
    bool mLoading = false;
};

#pragma once

#include <memory>
#include <string>

#include "media/cache/MCWebImageManagerDelegate.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class Error;
}
class MCWebImageManager;

// A video's snapshot picture loaded through the web image cache, on a dark grey ground, with an optional spinner
// while it loads and an optional play button over it (made on first use, shown once there is a picture). A view
// leaving its superview drops its load. Main thread only.
class ZRSnapshotView : public pf::UIView {
public:
    static std::shared_ptr<ZRSnapshotView> create(pf::CGRect frame) { return pf::UIView::create<ZRSnapshotView>(frame); }
    // With a spinner of the style.
    static std::shared_ptr<ZRSnapshotView> create(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style);
    ~ZRSnapshotView() override;

    bool initWithFrame(pf::CGRect frame) override;
    bool initWithFrame(pf::CGRect frame, pf::UIActivityIndicatorViewStyle style);

    void layoutSubviews() override;
    void willMoveToSuperview(pf::UIView* newSuperview) override;

    pf::UIButton* playButton();
    std::shared_ptr<const pf::UIImage> image() const { return mImageView->image(); }
    void setImage(std::shared_ptr<const pf::UIImage> image) { mImageView->setImage(std::move(image)); }

    // Shows the placeholder, then loads the URL (options 1 unless given: addresses that failed before are tried
    // again). An empty URL loads nothing and drops the earlier load.
    void setImageWithURLString(const std::string& URLString);
    void setImageWithURLString(const std::string& URLString, std::shared_ptr<const pf::UIImage> placeholder);
    void setImageWithURLString(const std::string& URLString, std::shared_ptr<const pf::UIImage> placeholder,
                               int options);
    void cancelCurrentImageLoad();
    bool isLoading() const { return mLoading; }

    // The cache's answers.
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>& image);
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>& error);

    pf::UIImageView* imageView() const { return mImageView.get(); }
    // Null when made without a style.
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }
    // Null until playButton() made it.
    pf::UIButton* existingPlayButton() const { return mPlayButton.get(); }

    const char* className() const override { return "ZRSnapshotView"; }

private:
    std::shared_ptr<pf::UIImageView> mImageView;
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    std::shared_ptr<pf::UIButton> mPlayButton;
    std::shared_ptr<MCWebImageManagerDelegate> mLoad;
    bool mLoading = false; // a load of mLoad waits for its answer
};

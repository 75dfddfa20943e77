#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pf {
class UIImage;
class UIImageView;
} // namespace pf

// An image view shows a placeholder, then the picture of a URL loaded through the web cache facade. Each view has
// one delegate of its own, which keeps the view while a load waits: a view that asks again replaces its waiting
// load, and a view leaving its window drops it (the download still fills the cache). Main thread only.
namespace UIImageView_WebCache {

// Shows the placeholder at once; with a URL, loads it (a picture in memory replaces the placeholder before the call
// returns). Without a URL the view's earlier load is dropped, so it cannot show an older picture later.
void setImageWithURLString(pf::UIImageView& view, const std::string& URLString,
                           std::shared_ptr<const pf::UIImage> placeholder, int options);
// Options 1: URLs that failed before are tried again.
void setImageWithURLString(pf::UIImageView& view, const std::string& URLString,
                           std::shared_ptr<const pf::UIImage> placeholder);
void setImageWithURLString(pf::UIImageView& view, const std::string& URLString);
// The same for a picture known by several URLs (its sizes): the first URL's, else, when it cannot be had (no
// connection), the next one's, which the cache may hold from where it showed before. Empty and repeated URLs are
// left out.
void setImageWithURLStrings(pf::UIImageView& view, const std::vector<std::string>& URLStrings,
                            std::shared_ptr<const pf::UIImage> placeholder);
void cancelCurrentImageLoad(pf::UIImageView& view);
// Whether a load of the view waits for its answer.
bool isLoading(const pf::UIImageView& view);

} // namespace UIImageView_WebCache

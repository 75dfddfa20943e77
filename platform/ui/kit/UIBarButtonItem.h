#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"

namespace pf {

class UIImage;
class UIView;

enum UIBarButtonItemStyle : int {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

enum UIBarButtonSystemItem : int {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel,
    UIBarButtonSystemItemEdit,
    UIBarButtonSystemItemSave,
    UIBarButtonSystemItemAdd,
    UIBarButtonSystemItemFlexibleSpace,
    UIBarButtonSystemItemFixedSpace,
    UIBarButtonSystemItemCompose,
    UIBarButtonSystemItemReply,
    UIBarButtonSystemItemAction,
    UIBarButtonSystemItemOrganize,
    UIBarButtonSystemItemBookmarks,
    UIBarButtonSystemItemSearch,
    UIBarButtonSystemItemRefresh,
    UIBarButtonSystemItemStop,
    UIBarButtonSystemItemCamera,
    UIBarButtonSystemItemTrash,
    UIBarButtonSystemItemPlay,
    UIBarButtonSystemItemPause,
    UIBarButtonSystemItemRewind,
    UIBarButtonSystemItemFastForward,
    UIBarButtonSystemItemUndo,
    UIBarButtonSystemItemRedo,
    UIBarButtonSystemItemPageCurl,
};

// What bar items share: title, image, tag, enabled.
class UIBarItem : public Object {
public:
    std::string title() const { return mTitle; }
    virtual void setTitle(const std::string& title) { mTitle = title; }
    std::shared_ptr<const UIImage> image() const { return mImage; }
    virtual void setImage(std::shared_ptr<const UIImage> image) { mImage = std::move(image); }
    long tag() const { return mTag; }
    void setTag(long tag) { mTag = tag; }
    bool isEnabled() const { return mEnabled; }
    virtual void setEnabled(bool enabled) { mEnabled = enabled; }
    const char* className() const override { return "UIBarItem"; }

protected:
    std::string mTitle;
    std::shared_ptr<const UIImage> mImage;
    long mTag = 0;
    bool mEnabled = true;
};

// An item of a navigation bar or a toolbar: a custom view, a title or an image with a style, or a system item
// (Done and Cancel titled, flexible and fixed spaces). The action goes to the target while it lives. The item's
// view is the custom view, or the button a bar made for it once the item is placed (null before); its superview
// is the bar. A fixed space is `width` wide; a flexible space shares the room left in a toolbar.
class UIBarButtonItem : public UIBarItem {
public:
    using Action = std::function<void(UIBarButtonItem& sender)>;

    static std::shared_ptr<UIBarButtonItem> createWithCustomView(std::shared_ptr<UIView> view);
    static std::shared_ptr<UIBarButtonItem> createWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                            std::weak_ptr<const void> target = {}, Action action = {});
    static std::shared_ptr<UIBarButtonItem> createWithImage(std::shared_ptr<const UIImage> image,
                                                            UIBarButtonItemStyle style,
                                                            std::weak_ptr<const void> target = {}, Action action = {});
    static std::shared_ptr<UIBarButtonItem>
    createWithSystemItem(UIBarButtonSystemItem item, std::weak_ptr<const void> target = {}, Action action = {});

    UIBarButtonItemStyle style() const { return mStyle; }
    void setStyle(UIBarButtonItemStyle style) { mStyle = style; }
    // -1 for an item that is not a system item.
    int systemItem() const { return mSystemItem; }
    bool isFlexibleSpace() const { return mSystemItem == UIBarButtonSystemItemFlexibleSpace; }
    bool isSpace() const {
        return mSystemItem == UIBarButtonSystemItemFlexibleSpace || mSystemItem == UIBarButtonSystemItemFixedSpace;
    }
    CGFloat width() const { return mWidth; }
    void setWidth(CGFloat width) { mWidth = width; }
    std::optional<UIColor> tintColor() const { return mTintColor; }
    void setTintColor(std::optional<UIColor> color);
    std::shared_ptr<UIView> customView() const { return mCustomView; }
    void setCustomView(std::shared_ptr<UIView> view);
    void setTitle(const std::string& title) override;
    void setEnabled(bool enabled) override;

    void setTarget(std::weak_ptr<const void> target, Action action);
    // Sends the action (when enabled and the target lives or none was given).
    void sendAction();

    // The view shown for the item: the custom view, else the button made by viewForBar() (null before; none for
    // spaces).
    std::shared_ptr<UIView> view() const;
    // The custom view, or a button titled (or with the image) that sends the action; made once and kept.
    std::shared_ptr<UIView> viewForBar();

    const char* className() const override { return "UIBarButtonItem"; }

private:
    UIBarButtonItemStyle mStyle = UIBarButtonItemStylePlain;
    int mSystemItem = -1;
    CGFloat mWidth = 0;
    std::optional<UIColor> mTintColor;
    std::shared_ptr<UIView> mCustomView;
    std::shared_ptr<UIView> mButton;
    std::weak_ptr<const void> mTarget;
    bool mHasTarget = false;
    Action mAction;
};

} // namespace pf

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIWindow.h"

namespace pf {
class UIImage;
}

// Posted (no object) on the default centre when a popup menu starts to close.
extern const char* const ZRPopupMenuWillHideNotification;

// One row of a popup menu: an optional picture (and one for the selected look) and an optional title, and the
// action sent, with a nil argument, to a target the item does not keep alive.
class ZRPopupMenuItem : public pf::Object {
public:
    using Action = std::function<void(const pf::Id& argument)>;

    static std::shared_ptr<ZRPopupMenuItem> create(std::shared_ptr<const pf::UIImage> image,
                                                   std::shared_ptr<const pf::UIImage> highlightedImage,
                                                   std::optional<std::string> title, std::weak_ptr<const void> target,
                                                   Action action);
    static std::shared_ptr<ZRPopupMenuItem> create(std::shared_ptr<const pf::UIImage> image,
                                                   std::optional<std::string> title, std::weak_ptr<const void> target,
                                                   Action action) {
        return create(std::move(image), nullptr, std::move(title), std::move(target), std::move(action));
    }

    const std::optional<std::string>& title() const { return _title; }
    void setTitle(std::optional<std::string> title) { _title = std::move(title); }
    const std::shared_ptr<const pf::UIImage>& image() const { return _image; }
    void setImage(std::shared_ptr<const pf::UIImage> image) { _image = std::move(image); }
    const std::shared_ptr<const pf::UIImage>& highlightedImage() const { return _highlightedImage; }
    void setHighlightedImage(std::shared_ptr<const pf::UIImage> image) { _highlightedImage = std::move(image); }
    const std::weak_ptr<const void>& target() const { return _target; }
    void setTarget(std::weak_ptr<const void> target) { _target = std::move(target); }
    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }

    // Sends the action with a nil argument while the target lives; answers whether it was sent.
    bool sendAction() const;

    const char* className() const override { return "ZRPopupMenuItem"; }

private:
    std::optional<std::string> _title;
    std::shared_ptr<const pf::UIImage> _image;
    std::shared_ptr<const pf::UIImage> _highlightedImage;
    std::weak_ptr<const void> _target;
    Action _action;
};

// The bubble of a popup menu: a rounded box with an arrow on one side pointing at the anchor, separators between
// the rows, and the row buttons laid out in the box.
class ZRPopupMenuView : public pf::UIView {
public:
    enum ArrowDirection : int32_t {
        ArrowLeft = 1,   // the menu to the right of its anchor
        ArrowRight = 2,  // the menu to the left
        ArrowTop = 3,    // the menu below
        ArrowBottom = 4, // the menu above
    };

    bool initWithFrame(pf::CGRect frame) override;

    const std::vector<std::shared_ptr<pf::UIButton>>& buttons() const { return _buttons; }
    // Another list takes the old one's place: the old buttons leave the bubble, the new ones join it.
    void setButtons(std::vector<std::shared_ptr<pf::UIButton>> buttons);
    int32_t arrowDirection() const { return _arrowDirection; }
    void setArrowDirection(int32_t direction);
    // Where the arrow's tip lies along its side.
    pf::CGFloat arrowPosition() const { return _arrowPosition; }
    void setArrowPosition(pf::CGFloat position);
    // Button i shows selected exactly when i is the index.
    void setSelectedIndex(unsigned index);

    const pf::UIColor& borderColor() const { return _borderColor; }
    const pf::UIColor& tintColor() const { return _tintColor; }
    const pf::UIColor& separatorColor() const { return _separatorColor; }
    // The box without the arrow, and its outline with the arrow, as of the last layout.
    pf::CGRect contentRect() const { return _contentRect; }
    pf::CGPathRef drawPath() const { return _drawPath; }

    void layoutSubviews() override;
    void drawRect(pf::CGRect rect) override;
    const char* className() const override { return "ZRPopupMenuView"; }

private:
    std::vector<std::shared_ptr<pf::UIButton>> _buttons;
    pf::UIColor _borderColor;
    pf::UIColor _tintColor;
    pf::UIColor _separatorColor;
    pf::CGMutablePathRef _drawPath;
    pf::CGRect _contentRect = pf::CGRectZero;
    int32_t _arrowDirection = 0;
    pf::CGFloat _arrowPosition = 0;
};

// A menu of rows in a bubble next to a control, in a full-screen transparent window above the status bar. One
// shared menu exists while a menu is up: items are added to it, it is presented, and a row tap (which sends the
// row's action), a touch anywhere else or the Escape key closes it; while it shows, other keys go nowhere. Once
// faded out the shared menu is released, so the next use starts with a fresh, empty one. Main thread only.
class ZRPopupMenu : public pf::UIWindow {
public:
    static std::shared_ptr<ZRPopupMenu> sharedPopupMenu();
    // The shared menu as it is, without making one.
    static std::shared_ptr<ZRPopupMenu> currentPopupMenu();
    static void purge();

    // The screen's bounds whatever the frame: clear, one level above the status bar.
    bool initWithFrame(pf::CGRect frame) override;

    void addMenuItem(std::shared_ptr<const pf::UIImage> image, std::shared_ptr<const pf::UIImage> highlightedImage,
                     std::optional<std::string> title, std::weak_ptr<const void> target,
                     ZRPopupMenuItem::Action action);
    void addMenuItem(std::shared_ptr<const pf::UIImage> image, std::optional<std::string> title,
                     std::weak_ptr<const void> target, ZRPopupMenuItem::Action action);
    void addMenuItem(std::optional<std::string> title, std::weak_ptr<const void> target,
                     ZRPopupMenuItem::Action action);
    const std::vector<std::shared_ptr<ZRPopupMenuItem>>& menuItems() const { return _menuItems; }

    // The row shown selected at the next presentation; one of the count or more selects none.
    unsigned selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(unsigned index) { _selectedIndex = index; }

    // Shows the menu beside the rectangle (in the view's space): below, above, right or left of it, whichever
    // fits first, kept 5 points inside the screen.
    void presentMenuFromRect(pf::CGRect rect, pf::UIView* view);
    // A row's button: its item's action, then dismiss().
    void performAction(pf::UIButton& button);
    using pf::UIWindow::performAction;
    // Tells the notification's observers, fades the bubble out in 0.25 s, then hides the window and releases the
    // shared menu.
    void dismiss();
    // Escape closes the menu, choosing nothing; every key is taken while it shows.
    bool takeKey(pf::UIHeldKey key) override;

    ZRPopupMenuView* popupMenuView() const { return _popupMenuView.get(); }

    void touchesBegan(pf::UITouch& touch, pf::UIEvent* event) override;
    const char* className() const override { return "ZRPopupMenu"; }

private:
    std::vector<std::shared_ptr<ZRPopupMenuItem>> _menuItems;
    std::shared_ptr<ZRPopupMenuView> _popupMenuView;
    unsigned _selectedIndex = 0;
};

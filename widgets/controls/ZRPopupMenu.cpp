/*
 * Builds, places, draws and closes a bubble menu of tappable rows. The menu in use sits in a
 * function-local static: items are added first, then presentMenuFromRect() measures them, picks a
 * side of the anchor and hands fresh buttons, a direction and an arrow position to the bubble. The
 * bubble turns these into an outline and row frames in layoutSubviews(), and drawRect() paints
 * from what that layout stored. A tapped button finds its item by tag, the item's action runs, and
 * dismiss() fades the bubble and empties the static.
 */
#include "widgets/controls/ZRPopupMenu.h"

#include <algorithm>
#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"

const char* const ZRPopupMenuWillHideNotification = "ZRPopupMenuWillHideNotification";

namespace {

// The arrow takes these 12 points off one side of the box. layoutSubviews() also has them as plain
// numbers, 13 = 12 + 1 and 14 = 12 + 2, and presentMenuFromRect() adds 12 to the height, so all of
// them must change together.
constexpr pf::CGFloat kArrowHeight = 12;
constexpr pf::CGFloat kArrowHalfWidth = 6;
constexpr pf::CGFloat kCornerRadius = 5;
constexpr double kFadeDuration = 0.25;

// Answered by reference so that callers can fill or empty the slot itself. The strong pointer here
// keeps the menu alive between calls.
std::shared_ptr<ZRPopupMenu>& sharedMenu() {
    static std::shared_ptr<ZRPopupMenu> menu;
    return menu;
}

} // namespace

// ---- ZRPopupMenuItem

std::shared_ptr<ZRPopupMenuItem> ZRPopupMenuItem::create(std::shared_ptr<const pf::UIImage> image,
                                                         std::shared_ptr<const pf::UIImage> highlightedImage,
                                                         std::optional<std::string> title,
                                                         std::weak_ptr<const void> target, Action action) {
    auto item = std::make_shared<ZRPopupMenuItem>();
    item->_image = std::move(image);
    item->_highlightedImage = std::move(highlightedImage);
    item->_title = std::move(title);
    item->_target = std::move(target);
    item->_action = std::move(action);
    return item;
}

bool ZRPopupMenuItem::sendAction() const {
    // The lock holds the target for the whole call, so it can't die while its action runs. An item
    // made with an empty target never sends, since an empty weak pointer locks to null.
    auto target = _target.lock();
    if (!target || !_action) {
        return false;
    }
    _action(nullptr);
    return true;
}

// ---- ZRPopupMenuView

bool ZRPopupMenuView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    layer()->setContentsScale(gScreenScale);
    _borderColor = gColorAccent;
    _tintColor = gColorBackground;
    _separatorColor = gColorSeparator;
    return true;
}

void ZRPopupMenuView::setButtons(std::vector<std::shared_ptr<pf::UIButton>> buttons) {
    // Pointers are compared, in order, so the same buttons in another order count as a new list.
    if (buttons == _buttons) {
        return;
    }
    // Only buttons missing from the new list leave, and one that has since moved to another parent
    // is left there.
    for (const auto& button : _buttons) {
        if (std::find(buttons.begin(), buttons.end(), button) == buttons.end() && button->superview() == this) {
            button->removeFromSuperview();
        }
    }
    _buttons = std::move(buttons);
    for (const auto& button : _buttons) {
        addSubview(button);
    }
    setNeedsLayout();
}

void ZRPopupMenuView::setArrowDirection(int32_t direction) {
    if (direction != _arrowDirection) {
        _arrowDirection = direction;
        setNeedsLayout();
    }
}

void ZRPopupMenuView::setArrowPosition(pf::CGFloat position) {
    if (position != _arrowPosition) {
        _arrowPosition = position;
        setNeedsLayout();
    }
}

void ZRPopupMenuView::setSelectedIndex(unsigned index) {
    // An index at or past the count leaves every button unselected.
    for (size_t i = 0; i < _buttons.size(); ++i) {
        _buttons[i]->setSelected(i == index);
    }
}

void ZRPopupMenuView::layoutSubviews() {
    const pf::CGSize size = bounds().size;
    const pf::CGFloat W = size.width, H = size.height, p = _arrowPosition;
    // The margin undoes the point presentMenuFromRect() adds on each side and leaves room for the
    // outer half of the box's border. A bubble of 132 by 146 with the arrow on top gives a box at
    // (1, 13) of 130 by 132.
    pf::CGRect k = pf::CGRectMake(1, 1, W - 2, H - 2);
    pf::CGPoint start, tip, end;
    // Start, tip and end run counter-clockwise on screen in every case, as the corner list below
    // does; swapping start and end would make the outline cross itself.
    switch (_arrowDirection) {
    case ArrowTop:
        k.origin.y += kArrowHeight;
        k.size.height -= kArrowHeight;
        start = pf::CGPointMake(p + kArrowHalfWidth, 13);
        tip = pf::CGPointMake(p, 0);
        end = pf::CGPointMake(p - kArrowHalfWidth, 13);
        break;
    case ArrowBottom:
        k.size.height -= kArrowHeight;
        start = pf::CGPointMake(p - kArrowHalfWidth, H - 14);
        tip = pf::CGPointMake(p, H - 2);
        end = pf::CGPointMake(p + kArrowHalfWidth, H - 14);
        break;
    case ArrowLeft:
        k.origin.x += kArrowHeight;
        k.size.width -= kArrowHeight;
        start = pf::CGPointMake(13, p - kArrowHalfWidth);
        tip = pf::CGPointMake(0, p);
        end = pf::CGPointMake(13, p + kArrowHalfWidth);
        break;
    default: // ArrowRight, and any other value
        k.size.width -= kArrowHeight;
        start = pf::CGPointMake(W - 14, p + kArrowHalfWidth);
        tip = pf::CGPointMake(W - 2, p);
        end = pf::CGPointMake(W - 14, p - kArrowHalfWidth);
        break;
    }
    _contentRect = k;

    // The corners in turn, each arc running on towards the middle of the side after it.
    const pf::CGFloat minX = pf::CGRectGetMinX(k), maxX = pf::CGRectGetMaxX(k);
    const pf::CGFloat minY = pf::CGRectGetMinY(k), maxY = pf::CGRectGetMaxY(k);
    const pf::CGFloat midX = pf::CGRectGetMidX(k), midY = pf::CGRectGetMidY(k);
    const pf::CGPoint corners[4][2] = {
        {{minX, minY}, {minX, midY}}, // top left, on down the left side
        {{minX, maxY}, {midX, maxY}}, // bottom left, on along the bottom
        {{maxX, maxY}, {maxX, midY}}, // bottom right, on up the right side
        {{maxX, minY}, {midX, minY}}, // top right, on along the top
    };
    // The first corner is the one the arrow's end point heads for. With ArrowBottom the end lies
    // right of the tip, so the order is 2, 3, 0, 1: bottom right, top right, top left, bottom
    // left.
    int first = 0;
    switch (_arrowDirection) {
    case ArrowTop:
        first = 0;
        break;
    case ArrowLeft:
        first = 1;
        break;
    case ArrowBottom:
        first = 2;
        break;
    default:
        first = 3;
        break;
    }
    auto path = pf::CGPathCreateMutable();
    pf::CGPathMoveToPoint(path, nullptr, start.x, start.y);
    pf::CGPathAddLineToPoint(path, nullptr, tip.x, tip.y);
    pf::CGPathAddLineToPoint(path, nullptr, end.x, end.y);
    for (int i = 0; i < 4; ++i) {
        const auto& corner = corners[(first + i) % 4];
        // Each call also draws the straight line from the current point to the start of its arc,
        // so the sides need no lines of their own.
        pf::CGPathAddArcToPoint(path, nullptr, corner[0].x, corner[0].y, corner[1].x, corner[1].y, kCornerRadius);
    }
    pf::CGPathCloseSubpath(path);
    _drawPath = path;

    // Equal rows of whole points; a menu without rows has none to place.
    const size_t n = _buttons.size();
    if (n > 0) {
        // A box 132 points high with 3 rows gives steps of 44 and buttons 43 high. With the arrow
        // at the left or right the box keeps the 12 points, 144, and the step is 48. A remainder
        // stays empty under the last row: 232 points over 5 rows give 46 each and leave 2.
        const pf::CGFloat step = std::trunc(k.size.height / pf::CGFloat(n));
        for (size_t i = 0; i < n; ++i) {
            _buttons[i]->setFrame(
                pf::CGRectMake(k.origin.x, k.origin.y + pf::CGFloat(i) * step, k.size.width, step - 1));
        }
    }
    setNeedsDisplay();
}

void ZRPopupMenuView::drawRect(pf::CGRect rect) {
    // There is no outline until the first layout.
    if (!_drawPath) {
        return;
    }
    auto c = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetLineWidth(c, 1);
    pf::CGContextSetFillColorWithColor(c, _tintColor);
    pf::CGContextAddPath(c, _drawPath);
    pf::CGContextFillPath(c);

    const size_t n = _buttons.size();
    if (n >= 2) {
        const pf::CGRect k = _contentRect;
        const pf::CGFloat left = std::trunc(k.origin.x + 8.5f), right = std::trunc(k.origin.x + k.size.width - 16);
        pf::CGContextSetStrokeColorWithColor(c, _separatorColor);
        for (size_t i = 1; i < n; ++i) {
            // The half point puts a one point line on whole points: with the box at 13, 132 high
            // and 3 rows, the first separator is at 13 + 44 + 0.5 = 57.5 and covers 57 to 58.
            const pf::CGFloat y = k.origin.y + pf::CGFloat(i) * k.size.height / pf::CGFloat(n) + 0.5f;
            if (y < pf::CGRectGetMinY(rect) || y > pf::CGRectGetMaxY(rect)) {
                continue;
            }
            pf::CGContextMoveToPoint(c, left, y);
            pf::CGContextAddLineToPoint(c, right, y);
            pf::CGContextStrokePath(c);
        }
    }

    // The border goes last, over the fill and the separators. The path is added again because
    // filling it emptied the context's current path.
    pf::CGContextSetStrokeColorWithColor(c, _borderColor);
    pf::CGContextAddPath(c, _drawPath);
    pf::CGContextStrokePath(c);
}

// ---- ZRPopupMenu

std::shared_ptr<ZRPopupMenu> ZRPopupMenu::sharedPopupMenu() {
    auto& menu = sharedMenu();
    if (!menu) {
        menu = pf::UIView::create<ZRPopupMenu>(gScreenBounds);
    }
    return menu;
}

std::shared_ptr<ZRPopupMenu> ZRPopupMenu::currentPopupMenu() {
    return sharedMenu();
}

void ZRPopupMenu::purge() {
    // Drops only the slot's own reference: a menu held elsewhere, as by the closing animation,
    // lives on.
    sharedMenu().reset();
}

bool ZRPopupMenu::initWithFrame(pf::CGRect frame) {
    (void)frame;
    if (!pf::UIWindow::initWithFrame(gScreenBounds)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setWindowLevel(pf::UIWindowLevelStatusBar + 1);
    setUserInteractionEnabled(true);
    return true;
}

void ZRPopupMenu::addMenuItem(std::shared_ptr<const pf::UIImage> image,
                              std::shared_ptr<const pf::UIImage> highlightedImage, std::optional<std::string> title,
                              std::weak_ptr<const void> target, ZRPopupMenuItem::Action action) {
    _menuItems.push_back(ZRPopupMenuItem::create(std::move(image), std::move(highlightedImage), std::move(title),
                                                 std::move(target), std::move(action)));
}

void ZRPopupMenu::addMenuItem(std::shared_ptr<const pf::UIImage> image, std::optional<std::string> title,
                              std::weak_ptr<const void> target, ZRPopupMenuItem::Action action) {
    addMenuItem(std::move(image), nullptr, std::move(title), std::move(target), std::move(action));
}

void ZRPopupMenu::addMenuItem(std::optional<std::string> title, std::weak_ptr<const void> target,
                              ZRPopupMenuItem::Action action) {
    addMenuItem(nullptr, nullptr, std::move(title), std::move(target), std::move(action));
}

void ZRPopupMenu::presentMenuFromRect(pf::CGRect rect, pf::UIView* view) {
    // On a 320 by 480 screen this is (5, 5) with size 310 by 470. The side tests below use its
    // size, the clamping its edges.
    const pf::CGRect b = pf::CGRectInset(gScreenBounds, 5, 5);
    // A null destination means window coordinates, so without a view the rectangle must already be
    // in those.
    const pf::CGRect r = view ? view->convertRectToView(rect, nullptr) : rect;

    // The largest picture and title.
    pf::CGFloat iw = 0, ih = 0, tw = 0, th = 0;
    for (const auto& item : _menuItems) {
        if (item->image()) {
            const pf::CGSize size = item->image()->size();
            iw = std::max(iw, size.width);
            ih = std::max(ih, size.height);
        }
        if (item->title()) {
            const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(*item->title(), gFont16);
            tw = std::max(tw, size.width);
            th = std::max(th, size.height);
        }
    }
    const size_t n = _menuItems.size();
    // The extra point makes up for the one layoutSubviews() takes off each button: a 50 point
    // picture gives a row of 51 and a button of 50.
    const pf::CGFloat rowHeight = std::max<pf::CGFloat>(44, std::max(ih, th) + 1);
    const pf::CGFloat h = 12 + pf::CGFloat(n) * rowHeight;
    pf::CGFloat w = 50;
    if (iw > 0) {
        w += iw;
    }
    if (tw > 0) {
        w += tw;
    }

    // The side: below, above, right, left, the first that fits.
    const pf::CGFloat cx = pf::CGRectGetMidX(r), cy = pf::CGRectGetMidY(r);
    // Below needs the anchor's centre within half the inset height as well as the room; above
    // needs only the room. The last side is taken without a test. For example, three 44 point rows
    // (h = 144, w = 130) and an anchor at (140, 60) of 40 by 30 on a 320 by 480 screen give 75 <=
    // 235 and 90 + 144 <= 470, so the menu goes below, at x = 95, y = 90.
    int32_t direction;
    pf::CGFloat x, y, reference;
    if (cy <= b.size.height / 2 && pf::CGRectGetMaxY(r) + h <= b.size.height) {
        direction = ZRPopupMenuView::ArrowTop;
        x = cx - w / 2;
        y = pf::CGRectGetMaxY(r);
        reference = cx;
    } else if (pf::CGRectGetMinY(r) > h) {
        direction = ZRPopupMenuView::ArrowBottom;
        x = cx - w / 2;
        y = pf::CGRectGetMinY(r) - h;
        reference = cx;
    } else if (cx <= b.size.width / 2 && pf::CGRectGetMaxX(r) + w <= b.size.width) {
        direction = ZRPopupMenuView::ArrowLeft;
        x = pf::CGRectGetMaxX(r);
        y = cy - h / 2;
        reference = cy;
    } else {
        direction = ZRPopupMenuView::ArrowRight;
        x = pf::CGRectGetMinX(r) - w;
        y = cy - h / 2;
        reference = cy;
    }
    if (x < pf::CGRectGetMinX(b)) {
        x = pf::CGRectGetMinX(b);
    } else if (x + w > pf::CGRectGetMaxX(b)) {
        x = pf::CGRectGetMaxX(b) - w;
    }
    if (y < pf::CGRectGetMinY(b)) {
        y = pf::CGRectGetMinY(b);
    } else if (y + h > pf::CGRectGetMaxY(b)) {
        y = pf::CGRectGetMaxY(b) - h;
    }
    const pf::CGRect frame = pf::CGRectInset(pf::CGRectMake(x, y, w, h), -1, -1);
    const bool vertical = direction == ZRPopupMenuView::ArrowLeft || direction == ZRPopupMenuView::ArrowRight;
    // Taken after the clamping, so the arrow stays with the anchor when the box was pushed: cx =
    // 300 and w = 150 give x = 225, moved back to 315 - 150 = 165, and the position becomes 135
    // instead of 75.
    const pf::CGFloat arrowPosition = reference - (vertical ? y : x);

    if (!_popupMenuView) {
        _popupMenuView = pf::UIView::create<ZRPopupMenuView>(frame);
    } else {
        _popupMenuView->setFrame(frame);
    }

    std::vector<std::shared_ptr<pf::UIButton>> buttons;
    const pf::UIColor selectedTitle = pf::UIColor::colorWithRed(62 / 255.0f, 169 / 255.0f, 231 / 255.0f, 1);
    // A strong pointer in the buttons' handlers would close a circle, menu to bubble to button to
    // menu, and the window could never be freed.
    std::weak_ptr<ZRPopupMenu> weakSelf = std::static_pointer_cast<ZRPopupMenu>(shared_from_this());
    for (size_t i = 0; i < n; ++i) {
        const auto& item = _menuItems[i];
        auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        // Decided by the widest picture of the menu, so a row without one gets the title inset too
        // when another row has a picture.
        button->setTitleEdgeInsets(iw >= 1 ? pf::UIEdgeInsetsMake(0, 25, 0, 10) : pf::UIEdgeInsets{});
        if (item->image()) {
            // The right inset keeps the title's room free. In a row of 150 points, with a widest
            // picture of 20 and a widest title of 80, 150 - 15 - 105 = 30 points are left for the
            // picture.
            button->setImageEdgeInsets(pf::UIEdgeInsetsMake(0, 15, 0, tw + 25));
            button->setImage(item->image(), pf::UIControlStateNormal);
            button->setImage(item->highlightedImage(), pf::UIControlStateSelected);
            button->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentLeft);
        }
        button->titleLabel()->setFont(gFont16);
        button->setTitleColor(gColorTextGray, pf::UIControlStateNormal);
        button->setTitleColor(selectedTitle, pf::UIControlStateSelected);
        if (item->title()) {
            button->setTitle(*item->title(), pf::UIControlStateNormal);
        }
        // The row's place in _menuItems, by which performAction() finds the item. Adding items
        // only appends, so the tags of a menu on show stay right.
        button->setTag(long(i));
        button->addTarget(
            weakSelf,
            [weakSelf](pf::UIControl& sender, pf::UIEvent*) {
                if (auto menu = weakSelf.lock()) {
                    menu->performAction(static_cast<pf::UIButton&>(sender));
                }
            },
            pf::UIControlEventTouchUpInside);
        buttons.push_back(std::move(button));
    }
    // The index starts at 0, so the first row shows selected unless setSelectedIndex() named
    // another.
    if (_selectedIndex < n) {
        buttons[_selectedIndex]->setSelected(true);
    }

    _popupMenuView->setButtons(std::move(buttons));
    _popupMenuView->setArrowDirection(direction);
    _popupMenuView->setArrowPosition(arrowPosition);
    // Set before the window shows, so the bubble can't appear at full strength ahead of the fade.
    _popupMenuView->setAlpha(0);
    addSubview(_popupMenuView);
    setHidden(false);
    auto bubble = _popupMenuView;
    pf::UIView::animateWithDuration(kFadeDuration, [bubble] { bubble->setAlpha(1); });
}

void ZRPopupMenu::performAction(pf::UIButton& button) {
    // The action may drop the shared menu: keep this one until it has closed.
    auto self = std::static_pointer_cast<ZRPopupMenu>(shared_from_this());
    const long index = button.tag();
    if (index >= 0 && size_t(index) < _menuItems.size()) {
        // A copy of the pointer keeps the item alive through its own action, whatever happens to
        // the list.
        auto item = _menuItems[size_t(index)];
        item->sendAction();
    }
    // The menu closes even when nothing was sent, as with a dead target.
    dismiss();
}

void ZRPopupMenu::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    (void)touch;
    (void)event;
    dismiss();
}

bool ZRPopupMenu::takeKey(pf::UIHeldKey key) {
    if (key == pf::UIHeldKey::Escape) {
        dismiss();
    }
    return true;
}

void ZRPopupMenu::dismiss() {
    pf::NotificationCenter::defaultCenter().postNotification(ZRPopupMenuWillHideNotification);
    auto self = std::static_pointer_cast<ZRPopupMenu>(shared_from_this());
    auto bubble = _popupMenuView;
    pf::UIView::animateWithDuration(
        kFadeDuration,
        [bubble] {
            // A menu that was never presented has no bubble, yet still goes through the hiding and
            // release below.
            if (bubble) {
                bubble->setAlpha(0);
            }
        },
        [self](bool) {
            // The flag is ignored, so the menu closes whether or not the fade ran to its end.
            // Holding the menu here keeps it alive until then.
            self->setHidden(true);
            // Only this menu: a later one made meanwhile stays.
            if (sharedMenu() == self) {
                ZRPopupMenu::purge();
            }
        });
}

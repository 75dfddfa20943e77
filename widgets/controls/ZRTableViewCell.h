#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/kit/UITableViewCell.h"

// The base of the app's table cells: grey selection, a dark grey (42, 42, 42) background and no separator inset.
//
// A plain cell (the default on systems whose cells take a separator inset, 7.0 on) owns clipping background and
// selected-background views, grey (42, 42, 42) and (53, 53, 53), and paints its background, its background view
// and its content view with its tint colour. A cell that is not plain keeps the platform's views; its selected tint
// colours whatever selected-background view it has.
//
// While a tint colour is held, plain background-colour requests are ignored. While a plain cell shows selected or
// highlighted (its selection style not none), its content view is clear, so its selected-background view shows.
class ZRTableViewCell : public pf::UITableViewCell {
public:
    // A cell plain or not as the class-wide flag says.
    static std::shared_ptr<ZRTableViewCell> create(pf::UITableViewCellStyle style, const std::string& reuseIdentifier) {
        return pf::UITableViewCell::create<ZRTableViewCell>(style, reuseIdentifier);
    }
    template <class T = ZRTableViewCell>
    static std::shared_ptr<T> create(pf::UITableViewCellStyle style, const std::string& reuseIdentifier, bool plain) {
        auto cell = std::make_shared<T>();
        if (!cell->initWithStyleReuseIdentifierPlainStyle(style, reuseIdentifier, plain)) {
            return nullptr;
        }
        return cell;
    }

    // Subclasses that need a fixed plain flag chain to this one.
    virtual bool initWithStyleReuseIdentifierPlainStyle(pf::UITableViewCellStyle style,
                                                        const std::string& reuseIdentifier, bool plain);
    // The same with the class-wide flag.
    bool initWithStyleReuseIdentifier(pf::UITableViewCellStyle style, const std::string& reuseIdentifier) override;

    bool isPlainStyle() const { return mPlainStyle; }

    std::optional<pf::UIColor> tintColor() const { return mTintColor; }
    void setTintColor(std::optional<pf::UIColor> color);
    std::optional<pf::UIColor> selectedTintColor() const { return mSelectedTintColor; }
    void setSelectedTintColor(std::optional<pf::UIColor> color);

    void setBackgroundColor(std::optional<pf::UIColor> color) override;
    void setSelected(bool selected, bool animated) override;
    using pf::UITableViewCell::setSelected;
    void setHighlighted(bool highlighted, bool animated) override;
    using pf::UITableViewCell::setHighlighted;

    // Whether cells are plain unless told otherwise: whether the platform's cells answer setSeparatorInset. Worked
    // out at the class's first use and kept.
    static bool plainStyleByDefault();
    // Forgets the flag, so the next use works it out again (tests that change the device profile).
    static void resetPlainStyleByDefault();

    const char* className() const override { return "ZRTableViewCell"; }

private:
    // A plain cell's content view: clear while the selection shows, else its colour.
    void updateContentBackground();

    bool mPlainStyle = false;
    std::optional<pf::UIColor> mContentColor; // a plain cell's content colour while not selected
    std::optional<pf::UIColor> mTintColor;
    std::optional<pf::UIColor> mSelectedTintColor;
};

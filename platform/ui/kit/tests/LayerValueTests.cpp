/*
 * Checks that a CALayer keeps values under string keys, and that a change asks for a redraw only
 * when the layer's class names the key as drawn. LevelLayer answers for one such key and notes the
 * value each drawing sees, and LevelView makes it the layer behind a real view in a window. The
 * test then repeats one cycle: set a value, look at the view's pending flag, drain the driver, and
 * compare the noted drawings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// A layer with one drawn property kept under its key, "level", and counting its drawings.
class LevelLayer : public CALayer {
public:
    static std::shared_ptr<LevelLayer> make() { return std::shared_ptr<LevelLayer>(new LevelLayer()); }
    bool needsDisplayForKey(const std::string& key) const override {
        return key == "level" || CALayer::needsDisplayForKey(key);
    }
    void drawInContext(const CGContextRef& context) override {
        // The cast gives null both for a missing value and for one that is not a Number, so -1 in
        // drawnLevels means that no level was there to read.
        auto level = std::dynamic_pointer_cast<Number>(valueForKey("level"));
        drawnLevels.push_back(level ? level->intValue() : -1);
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextFillRect(context, bounds());
    }
    std::vector<int> drawnLevels;

private:
    LevelLayer() = default;
};

class LevelView : public UIView {
protected:
    // The view gets its layer through this hook, which is what lets the test cast view->layer()
    // back to LevelLayer.
    std::shared_ptr<CALayer> makeLayer() const override { return LevelLayer::make(); }
};

TEST(LayerValues, KeptUnderTheirKeysAndRedrawOnlyForDrawnKeys) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto view = UIView::create<LevelView>(CGRectMake(10, 10, 20, 20));
    window->addSubview(view);
    window->makeKeyAndVisible();
    driver.drain();
    auto* layer = dynamic_cast<LevelLayer*>(view->layer());
    ASSERT_NE(layer, nullptr);
    // Forgets whatever was drawn while the window came up, so that later entries come from the key
    // changes alone.
    layer->drawnLevels.clear();

    EXPECT_EQ(layer->valueForKey("level"), nullptr);
    layer->setValueForKey(Number::numberWithInt(3), "level");
    EXPECT_TRUE(view->needsDisplay());
    driver.drain();
    EXPECT_EQ(layer->drawnLevels, std::vector<int>{3});
    ASSERT_NE(layer->backingStore(), nullptr);

    // A key the layer does not draw is kept without a redraw.
    layer->setValueForKey(String::create("note"), "caption");
    // The drain above has cleared the flag set by "level", so a true value here could only come
    // from "caption".
    EXPECT_FALSE(view->needsDisplay());
    auto caption = std::dynamic_pointer_cast<String>(layer->valueForKey("caption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->utf8(), "note");

    // Null removes the value, and that is a change too.
    layer->setValueForKey(nullptr, "level");
    EXPECT_EQ(layer->valueForKey("level"), nullptr);
    EXPECT_TRUE(view->needsDisplay());
    driver.drain();
    // Two entries for three changes: 3 for the number, -1 for its removal, and none for the
    // caption.
    EXPECT_EQ(layer->drawnLevels, (std::vector<int>{3, -1}));

    // The base layer draws no key of its own.
    auto plain = CALayer::layer();
    EXPECT_FALSE(plain->needsDisplayForKey("level"));
    plain->setValueForKey(Number::numberWithInt(1), "level");
    EXPECT_NE(plain->valueForKey("level"), nullptr);
}

} // namespace
} // namespace pf

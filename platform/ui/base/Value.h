#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {

// A boxed geometry value, as user-info dictionaries carry rectangles, points and sizes (the keyboard's frames, for
// instance). Equal when the kinds and the values are; reading another kind answers zero.
class Value : public Object {
public:
    enum class Kind { Rect, Point, Size };

    static std::shared_ptr<Value> valueWithCGRect(CGRect rect);
    static std::shared_ptr<Value> valueWithCGPoint(CGPoint point);
    static std::shared_ptr<Value> valueWithCGSize(CGSize size);

    Kind kind() const { return mKind; }
    CGRect CGRectValue() const;
    CGPoint CGPointValue() const;
    CGSize CGSizeValue() const;

    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // "NSRect: {{0, 352}, {320, 216}}", "NSPoint: {160, 460}", "NSSize: {320, 216}".
    std::string description() const override;
    const char* className() const override { return "NSValue"; }

    Value(Kind kind, CGRect rect) : mKind(kind), mRect(rect) {}

private:
    Kind mKind;
    CGRect mRect; // a point is the origin, a size the size
};

} // namespace pf

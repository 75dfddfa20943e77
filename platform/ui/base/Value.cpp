/*
 * Stores a point, size or rectangle in one CGRect plus a kind tag, so equality and hashing share
 * one code path. The tag decides which part of the rectangle is meaningful, and each reader checks
 * it before answering.
 */
#include "platform/ui/base/Value.h"

#include <functional>

namespace pf {

std::shared_ptr<Value> Value::valueWithCGRect(CGRect rect) {
    return std::make_shared<Value>(Kind::Rect, rect);
}

std::shared_ptr<Value> Value::valueWithCGPoint(CGPoint point) {
    return std::make_shared<Value>(Kind::Point, CGRectMake(point.x, point.y, 0, 0));
}

std::shared_ptr<Value> Value::valueWithCGSize(CGSize size) {
    return std::make_shared<Value>(Kind::Size, CGRectMake(0, 0, size.width, size.height));
}

CGRect Value::CGRectValue() const {
    return mKind == Kind::Rect ? mRect : CGRectZero;
}

CGPoint Value::CGPointValue() const {
    return mKind == Kind::Point ? mRect.origin : CGPointZero;
}

CGSize Value::CGSizeValue() const {
    return mKind == Kind::Size ? mRect.size : CGSizeZero;
}

bool Value::isEqual(const Object& other) const {
    // An object of another class makes the cast null and compares unequal. Comparing kinds keeps a
    // zero point distinct from a zero size, whose rectangles are identical.
    auto* v = dynamic_cast<const Value*>(&other);
    return v && v->mKind == mKind && CGRectEqualToRect(v->mRect, mRect);
}

std::size_t Value::hash() const {
    std::hash<float> h;
    // The differing shifts make the order of the fields count, so swapped x and y usually hash
    // differently.
    return h(mRect.origin.x) ^ (h(mRect.origin.y) << 1) ^ (h(mRect.size.width) << 2) ^ (h(mRect.size.height) << 3) ^
           std::size_t(mKind);
}

std::string Value::description() const {
    switch (mKind) {
    case Kind::Rect:
        return "NSRect: " + NSStringFromCGRect(mRect);
    case Kind::Point:
        return "NSPoint: " + NSStringFromCGPoint(mRect.origin);
    case Kind::Size:
        return "NSSize: " + NSStringFromCGSize(mRect.size);
    }
    return {};
}

} // namespace pf

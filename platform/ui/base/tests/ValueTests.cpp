/*
 * Checks that boxed geometry values print a fixed description, unbox to what went in, and compare
 * by kind as well as by numbers.
 */
#include <gtest/gtest.h>

#include "platform/foundation/String.h"
#include "platform/ui/base/Value.h"

namespace pf {
namespace {

TEST(Value, BoxesRectsPointsAndSizes) {
    auto rect = Value::valueWithCGRect(CGRectMake(0, 352, 320, 216));
    auto point = Value::valueWithCGPoint(CGPointMake(160, 460));
    auto size = Value::valueWithCGSize(CGSizeMake(320, 216));
    struct Case {
        std::shared_ptr<Value> value;
        const char* description;
    };
    const Case cases[] = {
        {rect, "NSRect: {{0, 352}, {320, 216}}"}, {point, "NSPoint: {160, 460}"}, {size, "NSSize: {320, 216}"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.value->description(), c.description);
    }
    EXPECT_TRUE(CGRectEqualToRect(rect->CGRectValue(), CGRectMake(0, 352, 320, 216)));
    EXPECT_TRUE(CGRectEqualToRect(point->CGRectValue(), CGRectZero)) << "another kind reads as zero";
    EXPECT_EQ(size->CGSizeValue().height, 216);
    EXPECT_TRUE(rect->isEqual(*Value::valueWithCGRect(CGRectMake(0, 352, 320, 216))));
    // Equal boxes must hash alike, so the hash has to come from the contents and not from the
    // object's address.
    EXPECT_EQ(rect->hash(), Value::valueWithCGRect(CGRectMake(0, 352, 320, 216))->hash());
    // The rectangle has a zero origin and the same 320 by 216 size, so only the kind tells the two
    // apart.
    EXPECT_FALSE(size->isEqual(*Value::valueWithCGRect(CGRectMake(0, 0, 320, 216))));
    // The string holds exactly the text of the rectangle's description, so equality that compared
    // descriptions would fail here.
    EXPECT_FALSE(rect->isEqual(*String::create("NSRect: {{0, 352}, {320, 216}}")));
}

} // namespace
} // namespace pf

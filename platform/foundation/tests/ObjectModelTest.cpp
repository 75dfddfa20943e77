/*
 * Pins down the value objects: numbers, decimal numbers, strings, byte data, dates, null, errors
 * and the text formatter. Tables pair a built object with its expected text, equality or
 * conversion, and a loop runs one set of checks over the rows; single assertions take up identity,
 * nil and ownership. The present time comes from a process-wide clock, which one test swaps for a
 * fake and must withdraw again before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableData.h"
#include "platform/foundation/MutableString.h"
#include "platform/testing/FakeClock.h"

using namespace pf;

namespace {

TEST(ObjectModelTest, NumbersKeepTheirTypeCode) {
    // A floating value prints as a short text that reads back to the same value in its own type,
    // so 0.1f gives 0.1 and not the longer digits it has as a double. Very small and very large
    // values switch to an exponent of at least two digits: 0.0001 is plain, 0.00001 is 1e-05.
    struct Case {
        std::shared_ptr<Number> number;
        char code;
        std::string text;
    } cases[] = {
        {Number::numberWithBool(true), 'c', "1"},
        {Number::numberWithChar(-5), 'c', "-5"},
        {Number::numberWithUnsignedChar(200), 'C', "200"},
        {Number::numberWithShort(-300), 's', "-300"},
        {Number::numberWithUnsignedShort(65535), 'S', "65535"},
        {Number::numberWithInt(-7), 'i', "-7"},
        {Number::numberWithUnsignedInt(4000000000u), 'I', "4000000000"},
        {Number::numberWithLong(-8), 'l', "-8"},
        {Number::numberWithUnsignedLong(9), 'L', "9"},
        {Number::numberWithLongLong(std::numeric_limits<long long>::min()), 'q', "-9223372036854775808"},
        {Number::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max()), 'Q',
         "18446744073709551615"},
        {Number::numberWithFloat(0.1f), 'f', "0.1"},
        {Number::numberWithDouble(0.1), 'd', "0.1"},
        {Number::numberWithDouble(1.0), 'd', "1"},
        {Number::numberWithDouble(-2.5), 'd', "-2.5"},
        {Number::numberWithDouble(1.0 / 3), 'd', "0.3333333333333333"},
        {Number::numberWithDouble(1e20), 'd', "1e+20"},
        {Number::numberWithDouble(123456789.125), 'd', "123456789.125"},
        {Number::numberWithDouble(0.0001), 'd', "0.0001"},
        {Number::numberWithDouble(0.00001), 'd', "1e-05"},
        {Number::numberWithDouble(5e-324), 'd', "5e-324"},
        {Number::numberWithDouble(-1e-7), 'd', "-1e-07"},
        {Number::numberWithDouble(1388534401.234), 'd', "1388534401.234"},
        {Number::numberWithDouble(1e17), 'd', "1e+17"},
        {Number::numberWithDouble(123456789012345678.0), 'd', "1.2345678901234568e+17"},
        {Number::numberWithDouble(std::numeric_limits<double>::max()), 'd', "1.7976931348623157e+308"},
        // A power of two whose correctly rounded text of the shortest length that reads back does not read back:
        // it takes one digit more.
        {Number::numberWithDouble(std::ldexp(1.0, -1017)), 'd', "7.1202363472230444e-307"},
        {Number::numberWithFloat(3.4028235e38f), 'f', "3.4028235e+38"},
        {Number::numberWithFloat(16777216.0f), 'f', "16777216"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.number->objCType(), c.code) << c.text;
        EXPECT_EQ(c.number->description(), c.text);
        EXPECT_EQ(c.number->stringValue(), c.text);
    }
    // Pointers are compared here: the two booleans are shared objects, and the factory hands them
    // out instead of making new ones.
    EXPECT_EQ(Number::numberWithBool(true), Number::trueValue());
    EXPECT_EQ(boolean(false), Number::falseValue());
    EXPECT_TRUE(Number::trueValue()->isBoolean());
    // Bool and char share the code c, so isBoolean() is what tells them apart.
    EXPECT_FALSE(Number::numberWithChar(1)->isBoolean());
}

TEST(ObjectModelTest, NumberEqualityIsByValueAcrossTypesWithMatchingHashes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The hard rows are those where a plain C++ comparison would mislead. -1 and the largest
    // unsigned value share their bits, yet differ. The largest long long rounds up to 2^63 as a
    // double, so comparing as doubles would call the two equal. 0.1f widened to double is about
    // 0.100000001 and so is not 0.1. NaN, unequal to itself in C++, equals itself here.
    struct Case {
        Id a, b;
        bool equal;
    } cases[] = {
        {num(1), num(1.0), true},
        {boolean(true), num(1), true},
        {boolean(false), num(0.0), true},
        {num(-1LL), num(std::numeric_limits<unsigned long long>::max()), false},
        {num(0.5), num(0), false},
        {num(nan), num(nan), true},
        {num(0.1f), num(0.1), false},
        {num(9223372036854775808ULL), num(9223372036854775808.0), true},
        {num(std::numeric_limits<long long>::max()), num(9223372036854775808.0), false},
        {num(3), num(3u), true},
        {num(-0.0), num(0), true},
        {num(1), str("1"), false},
        {DecimalNumber::decimalNumberWithString("1.5"), num(1.5), true},
        {DecimalNumber::decimalNumberWithString("0.1"), num(0.1), true},
        {DecimalNumber::decimalNumberWithString("3"), num(3), true},
        {DecimalNumber::decimalNumberWithString("1.50"), DecimalNumber::decimalNumberWithString("1.5"), true},
        {DecimalNumber::decimalNumberWithString("-2"), num(2u), false},
        {DecimalNumber::notANumber(), num(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(description(c.a) + " vs " + description(c.b));
        EXPECT_EQ(isEqual(c.a, c.b), c.equal);
        EXPECT_EQ(isEqual(c.b, c.a), c.equal);
        // Equal objects must hash alike or a table lookup would miss them. Unequal ones may still
        // collide, so nothing is asked of those.
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
    EXPECT_EQ(Number::numberWithInt(2)->compare(*Number::numberWithDouble(2.5)), ComparisonResult::Ascending);
    EXPECT_EQ(DecimalNumber::decimalNumberWithString("-3")->compare(*num(-4)), ComparisonResult::Descending);
}

TEST(ObjectModelTest, NumberReadsConvert) {
    // Fractions are cut toward zero on both sides, 3.9 to 3 and -3.9 to -3.
    EXPECT_EQ(num(3.9)->intValue(), 3);
    EXPECT_EQ(num(-3.9)->longLongValue(), -3);
    // A value out of range stops at the limit, where a bare C++ cast would be undefined. NaN
    // likewise has a fixed answer, 0.
    EXPECT_EQ(num(1e30)->longLongValue(), std::numeric_limits<long long>::max());
    EXPECT_EQ(num(std::nan(""))->intValue(), 0);
    EXPECT_DOUBLE_EQ(num(7)->doubleValue(), 7.0);
    EXPECT_TRUE(num(0.25)->boolValue());
    EXPECT_EQ(num(4000000000u)->unsignedLongLongValue(), 4000000000ull);
    EXPECT_EQ(intValue(nullptr), 0);
    EXPECT_EQ(stringValue(nullptr), "");
    EXPECT_EQ(intValue(str("12")), 12);
}

TEST(ObjectModelTest, DecimalNumbersAreExact) {
    // Trailing zeros are dropped and exponents written out. 38 digits are kept, so the row with 39
    // is rounded in its last place, 789 becoming 790. Too small a value ends as 0, while too large
    // a one gives no number. The whole text has to be used up: a bare exponent mark, a leading
    // space or a trailing letter yields nullptr, but a point without digits after it is taken.
    struct Case {
        const char* text;
        const char* description; // nullptr: not a number text
    } cases[] = {
        {"1.50", "1.5"},   {"-0.0015", "-0.0015"},
        {"1.5e3", "1500"}, {"15E-1", "1.5"},
        {"0", "0"},        {"-0", "0"},
        {"000.000", "0"},  {".5", "0.5"},
        {"+7", "7"},       {"123456789012345678901234567890123456789", "123456789012345678901234567890123456790"},
        {"0.1e-130", "0"}, {"1e200", nullptr},
        {"abc", nullptr},  {"1.", "1"},
        {"1e", nullptr},   {"1e+", nullptr},
        {"-", nullptr},    {" 1", nullptr},
        {"1x", nullptr},
    };
    for (const auto& c : cases) {
        auto d = DecimalNumber::decimalNumberWithString(c.text);
        if (!c.description) {
            EXPECT_EQ(d, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.text;
        EXPECT_EQ(d->description(), c.description) << c.text;
        EXPECT_EQ(d->objCType(), 'd');
    }
    // These 21 digits are more than a double can tell apart, so the .5 shows that the value is
    // held in decimal.
    auto d = DecimalNumber::decimalNumberWithString("12345678901234567890.5");
    EXPECT_EQ(d->description(), "12345678901234567890.5");
    EXPECT_DOUBLE_EQ(d->doubleValue(), 12345678901234567890.5);
    EXPECT_EQ(DecimalNumber::decimalNumberWithString("-41.9")->intValue(), -41);
    EXPECT_EQ(DecimalNumber::notANumber()->description(), "NaN");
    EXPECT_TRUE(std::isnan(DecimalNumber::notANumber()->doubleValue()));
}

TEST(ObjectModelTest, StringsDataDatesAndNull) {
    auto m = MutableString::create("key");
    Id frozen = m->copy();
    m->appendString("s");
    EXPECT_EQ(as<String>(frozen)->utf8(), "key");
    EXPECT_FALSE(is<MutableString>(frozen));
    auto s = str("abc");
    EXPECT_EQ(s->copy(), s);
    EXPECT_TRUE(is<MutableString>(s->mutableCopy()));
    EXPECT_TRUE(isEqual(str("abc"), MutableString::create("abc")));
    // A mutable and an immutable string with one text must hash alike, so that either finds the
    // other's entry in a dictionary.
    EXPECT_EQ(str("abc")->hash(), MutableString::create("abc")->hash());

    auto owner = std::make_shared<std::string>("Hello");
    std::weak_ptr<std::string> watch = owner;
    // The view points into the owner's bytes and shares its ownership. Dropping the test's
    // reference must leave the string alive, or the reads below would touch freed memory. When the
    // view goes, the last reference goes too, which the weak pointer shows.
    auto view = Data::createNoCopy(owner->data(), owner->size(), owner);
    owner.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(view->toString(), "Hello");
    EXPECT_EQ(view->description(), "<48656c6c 6f>");
    view.reset();
    EXPECT_TRUE(watch.expired());

    auto bytes = MutableData::create("ab");
    bytes->appendBytes("cd", 2);
    Id copy = bytes->copy();
    // Shortening the buffer after the copy shows that the two do not share bytes.
    bytes->setLength(1);
    EXPECT_EQ(as<Data>(copy)->toString(), "abcd");
    EXPECT_FALSE(is<MutableData>(copy));
    EXPECT_TRUE(isEqual(copy, Data::create("abcd")));
    // Start 2 and length 2 end at 4, one past the 3 bytes there are.
    EXPECT_THROW(Data::create("abc")->subdataWithRange({2, 2}), Exception);

    auto date = Date::dateWithTimeIntervalSinceReferenceDate(0);
    // Zero on this scale is the start of 2001, which is 11323 days of 86400 seconds after 1970,
    // hence 978307200.
    EXPECT_EQ(date->description(), "2001-01-01 00:00:00 +0000");
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 978307200.0);
    EXPECT_TRUE(isEqual(date, Date::dateWithTimeIntervalSince1970(978307200.0)));
    auto clock = FakeClock::install();
    // This date lies 5 seconds past the fake's start; once the clock has moved by 2, 3 are left.
    // On a running clock these exact comparisons would not hold.
    auto later = Date::dateWithTimeIntervalSinceReferenceDate(FakeClock::kDefaultStart + 5);
    EXPECT_DOUBLE_EQ(Date::date()->timeIntervalSinceReferenceDate(), FakeClock::kDefaultStart);
    clock->advance(2);
    EXPECT_DOUBLE_EQ(later->timeIntervalSinceNow(), 3);
    Clock::setShared(nullptr);

    EXPECT_EQ(Null::null(), Null::null());
    EXPECT_EQ(Null::null()->description(), "<null>");
    // A nil pointer and the null object count as empty alike but print differently, one in round
    // and one in angle brackets. The number 0 is neither.
    EXPECT_TRUE(isNilOrNull(nullptr));
    EXPECT_TRUE(isNilOrNull(null()));
    EXPECT_FALSE(isNilOrNull(num(0)));
    EXPECT_EQ(description(nullptr), "(null)");
}

TEST(ObjectModelTest, FormatterPrintsObjectsAndCConversions) {
    // The placeholder decides how an argument is read. %@ takes C strings as well as objects,
    // %*.*s takes width and precision from the arguments, here 3 and 3, so abcdef is cut to abc,
    // and %d keeps the low 32 bits of 4294967297, which is 1. A placeholder with no argument left
    // prints nothing, and the text around it survives.
    struct Case {
        std::string actual, expected;
    } cases[] = {
        {stringWithFormat("*** -[%@ %@]: index (%lu) beyond bounds (%lu)", "JCArray", "objectAtIndex:", std::size_t{5},
                          std::size_t{2}),
         "*** -[JCArray objectAtIndex:]: index (5) beyond bounds (2)"},
        {stringWithFormat("%@ and %@", str("s"), Id()), "s and (null)"},
        {stringWithFormat("%@", num(2.5)), "2.5"},
        {stringWithFormat("Expected %@, not '%*.*s'", "a value", 3, 3, std::string_view("abcdef")),
         "Expected a value, not 'abc'"},
        {stringWithFormat("0x%2.2x|%c|%5.2f|%%|%-4d|", 9, 'A', 3.14159, 7), "0x09|A| 3.14|%|7   |"},
        {stringWithFormat("%lld %llu %qi", -1LL, 18446744073709551615ULL, 5LL), "-1 18446744073709551615 5"},
        {stringWithFormat("%d", 4294967297LL), "1"}, // %d takes an int
        {stringWithFormat("\\u%4.4x", 0x1f), "\\u001f"},
        {stringWithFormat("%s=%d", std::string("k"), 1), "k=1"},
        {stringWithFormat("missing %d %@"), "missing  "},
        {stringWithFormat("%.17g", 0.1), "0.10000000000000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(ObjectModelTest, ErrorsAndExceptions) {
    // With no description supplied, the text is composed from domain and code, and userInfo() is
    // an empty dictionary rather than nil.
    auto plain = Error::create("HTRequestErrorDomain", 2);
    EXPECT_EQ(plain->localizedDescription(),
              "The operation couldn\u2019t be completed. (HTRequestErrorDomain error 2.)");
    EXPECT_EQ(plain->userInfo()->count(), 0u);
    auto described = Error::createWithDescription("JCErrorDomain", -1, "Reached the end of the buffer.");
    EXPECT_EQ(described->localizedDescription(), "Reached the end of the buffer.");
    auto wrapped =
        Error::create("Outer", 1, dict({{kLocalizedDescriptionKey, str("outer")}, {kUnderlyingErrorKey, described}}));
    EXPECT_EQ(wrapped->underlyingError(), described);
    // Equality looks at the contents, so an error built anew from the same domain, code and text
    // matches.
    EXPECT_TRUE(
        isEqual(described, Error::createWithDescription("JCErrorDomain", -1, "Reached the end of the buffer.")));
    EXPECT_FALSE(isEqual(described, plain));
    EXPECT_NE(wrapped->description().find("Error Domain=Outer Code=1 \"outer\""), std::string::npos);

    // The format is filled in before the throw, and what() gives the same text as reason(), so a
    // handler that knows just what() sees the full message.
    try {
        raise(kInternalInconsistencyException, "*** -[%@ %@]: mutating method sent to immutable object", "JCArray",
              "addObject:");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason(), "*** -[JCArray addObject:]: mutating method sent to immutable object");
        EXPECT_STREQ(e.what(), e.reason().c_str());
    }
}

} // namespace

/*
 * Boxes C numbers as objects that compare, hash, convert and print by value. The factories pick a
 * constructor overload, which fixes the storage kind (signed, unsigned or floating); the methods
 * branch on that kind and read just the union member it names. Equality goes through compare, and
 * hash has to agree with it, so a change to one must be matched in the other. Integer reads of
 * floating values go through a clamp, because C++ leaves an out-of-range conversion undefined.
 */
#include "platform/foundation/Number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <typeinfo>

namespace pf {

namespace {

// The long long parameter selects the signed constructor; an int passed straight to make_shared
// would be ambiguous between the three overloads.
std::shared_ptr<Number> makeSigned(Number::Type type, long long v) {
    return std::make_shared<Number>(type, v);
}
std::shared_ptr<Number> makeUnsigned(Number::Type type, unsigned long long v) {
    return std::make_shared<Number>(type, v);
}

// Folds the high bits into the low ones, multiplies to spread them and folds again. Signed values
// arrive as their two's complement bits, so -1 hashes as 18446744073709551615 does; that is a mere
// collision, since compare tells the two apart.
std::size_t mixInteger(unsigned long long v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    return static_cast<std::size_t>(v);
}

// A NaN operand would fall through to 0 here, so compare sorts NaN out first.
int compareLongDouble(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

Number::Number(Type type, long long value) : mType(type), mStorage(Storage::Signed), mSigned(value) {}
Number::Number(Type type, unsigned long long value) : mType(type), mStorage(Storage::Unsigned), mUnsigned(value) {}
Number::Number(Type type, double value) : mType(type), mStorage(Storage::Floating), mDouble(value) {}

// The local static is built on first use, once even when threads race.
const std::shared_ptr<Number>& Number::trueValue() {
    static const std::shared_ptr<Number> instance = makeSigned(Type::Bool, 1);
    return instance;
}

const std::shared_ptr<Number>& Number::falseValue() {
    static const std::shared_ptr<Number> instance = makeSigned(Type::Bool, 0);
    return instance;
}

std::shared_ptr<Number> Number::numberWithBool(bool value) {
    return value ? trueValue() : falseValue();
}
std::shared_ptr<Number> Number::numberWithChar(signed char value) {
    return makeSigned(Type::Char, value);
}
std::shared_ptr<Number> Number::numberWithUnsignedChar(unsigned char value) {
    return makeUnsigned(Type::UChar, value);
}
std::shared_ptr<Number> Number::numberWithShort(short value) {
    return makeSigned(Type::Short, value);
}
std::shared_ptr<Number> Number::numberWithUnsignedShort(unsigned short value) {
    return makeUnsigned(Type::UShort, value);
}
std::shared_ptr<Number> Number::numberWithInt(int value) {
    return makeSigned(Type::Int, value);
}
std::shared_ptr<Number> Number::numberWithUnsignedInt(unsigned value) {
    return makeUnsigned(Type::UInt, value);
}
std::shared_ptr<Number> Number::numberWithLong(long value) {
    return makeSigned(Type::Long, value);
}
std::shared_ptr<Number> Number::numberWithUnsignedLong(unsigned long value) {
    return makeUnsigned(Type::ULong, value);
}
std::shared_ptr<Number> Number::numberWithLongLong(long long value) {
    return makeSigned(Type::LongLong, value);
}
std::shared_ptr<Number> Number::numberWithUnsignedLongLong(unsigned long long value) {
    return makeUnsigned(Type::ULongLong, value);
}
// Widening float to double is exact; the Float tag is what later makes the value print with float
// precision.
std::shared_ptr<Number> Number::numberWithFloat(float value) {
    return std::make_shared<Number>(Type::Float, static_cast<double>(value));
}
std::shared_ptr<Number> Number::numberWithDouble(double value) {
    return std::make_shared<Number>(Type::Double, value);
}

char Number::objCType() const {
    switch (mType) {
    case Type::Bool:
    case Type::Char:
        return 'c';
    case Type::UChar:
        return 'C';
    case Type::Short:
        return 's';
    case Type::UShort:
        return 'S';
    case Type::Int:
        return 'i';
    case Type::UInt:
        return 'I';
    case Type::Long:
        return 'l';
    case Type::ULong:
        return 'L';
    case Type::LongLong:
        return 'q';
    case Type::ULongLong:
        return 'Q';
    case Type::Float:
        return 'f';
    case Type::Double:
        return 'd';
    }
    return 'd';
}

// Works out -1, 0 or 1 and casts it, so the enumerators of ComparisonResult have to carry those
// values.
ComparisonResult Number::compare(const Number& other) const {
    // Testing the exact type of this ends the recursion: if the subclass calls this base method on
    // itself, the test fails and the work is done below. The sign is flipped because the operands
    // were swapped.
    if (typeid(*this) == typeid(Number) && typeid(other) != typeid(Number)) {
        // A subclass (an exact decimal) compares itself.
        return static_cast<ComparisonResult>(-static_cast<int>(other.compare(*this)));
    }
    int r = 0;
    // One floating side moves the comparison to long double. Where that type has a 64-bit
    // significand, 64-bit integers convert exactly, so 9007199254740993 stays above
    // 9007199254740992.0; as doubles the two would be equal.
    if (mStorage == Storage::Floating || other.mStorage == Storage::Floating) {
        long double a = mStorage == Storage::Floating ? static_cast<long double>(doubleValue())
                        : mStorage == Storage::Signed ? static_cast<long double>(mSigned)
                                                      : static_cast<long double>(mUnsigned);
        long double b = other.mStorage == Storage::Floating ? static_cast<long double>(other.doubleValue())
                        : other.mStorage == Storage::Signed ? static_cast<long double>(other.mSigned)
                                                            : static_cast<long double>(other.mUnsigned);
        bool aNaN = std::isnan(a), bNaN = std::isnan(b);
        // NaN equals NaN and sorts below every other number, which keeps the order usable for
        // sorting and lookup.
        if (aNaN || bNaN)
            r = aNaN && bNaN ? 0 : (aNaN ? -1 : 1);
        else
            r = compareLongDouble(a, b);
    } else if (mStorage == Storage::Signed && other.mStorage == Storage::Signed) {
        r = mSigned < other.mSigned ? -1 : (mSigned > other.mSigned ? 1 : 0);
    } else if (mStorage == Storage::Unsigned && other.mStorage == Storage::Unsigned) {
        r = mUnsigned < other.mUnsigned ? -1 : (mUnsigned > other.mUnsigned ? 1 : 0);
    } else if (mStorage == Storage::Signed) {
        // A negative value is below every unsigned one and must be caught before the cast, which
        // would turn -1 into 18446744073709551615. From zero up the cast loses nothing.
        r = mSigned < 0 ? -1
                        : (static_cast<unsigned long long>(mSigned) < other.mUnsigned
                               ? -1
                               : (static_cast<unsigned long long>(mSigned) > other.mUnsigned ? 1 : 0));
    } else {
        r = other.mSigned < 0 ? 1
                              : (mUnsigned < static_cast<unsigned long long>(other.mSigned)
                                     ? -1
                                     : (mUnsigned > static_cast<unsigned long long>(other.mSigned) ? 1 : 0));
    }
    return static_cast<ComparisonResult>(r);
}

const char* Number::className() const {
    return "NSNumber";
}

// The virtual compare decides, so a subclass's own comparison applies here too; an object that is
// not a Number is unequal.
bool Number::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* n = dynamic_cast<const Number*>(&other);
    return n && compare(*n) == ComparisonResult::Same;
}

// Numbers that compare equal must get one hash: 1, true and 1.0 all end in mixInteger(1).
std::size_t Number::hash() const {
    switch (mStorage) {
    case Storage::Signed:
        return mixInteger(static_cast<unsigned long long>(mSigned));
    case Storage::Unsigned:
        return mixInteger(mUnsigned);
    case Storage::Floating:
        break;
    }
    return hashOfDouble(mDouble);
}

std::size_t Number::hashOfInteger(unsigned long long bits) {
    return mixInteger(bits);
}

std::size_t Number::hashOfDouble(double d) {
    // One constant for every NaN, since compare treats them as equal whatever their bits.
    if (std::isnan(d)) return 0x7ff8;
    // Whole doubles hash like the integer they equal: -1.0 passes through long long to get the
    // bits of a stored -1, and -0.0 passes the second range test and hashes as 0. The bounds,
    // -2^63 and 2^64, keep both casts defined; infinities and larger values fall through to
    // std::hash.
    if (d == std::floor(d)) {
        if (d >= -9223372036854775808.0 && d < 0)
            return mixInteger(static_cast<unsigned long long>(static_cast<long long>(d)));
        if (d >= 0 && d < 18446744073709551616.0) return mixInteger(static_cast<unsigned long long>(d));
    }
    return std::hash<double>()(d);
}

// First finds a short scientific text that reads back, then takes it apart into digits and
// exponent and lays them out again. Exponents from -4 to 16 give plain notation, others scientific
// with at least two exponent digits, so 1.5e-7 becomes 1.5e-07.
std::string Number::shortestText(double value, bool isFloat) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero compares equal to -0.0, so the sign has to come from signbit.
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // The fewest significant digits, correctly rounded, that read back as the same value ("%.*e" and strtod,
    // worked with to_chars and from_chars, which round the same way without the locale and much faster).
    char buffer[64];
    char* const end = buffer + sizeof buffer;
    // Nine significant digits identify any float and seventeen any double, so at that length the
    // loop stops without reading back.
    const int maxPrecision = isFloat ? 9 : 17;
    int precision = 1;
    if (!isFloat) {
        // No text with fewer digits than the shortest one that reads back exists, so the search starts there; the
        // correctly rounded text of that length almost always is that one.
        const char* last = std::to_chars(buffer, end, value, std::chars_format::scientific).ptr;
        precision = 0;
        for (const char* c = buffer; c != last && *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9') ++precision;
    }
    char* last = buffer;
    for (;; ++precision) {
        const int shown = std::min(precision, maxPrecision);
        last = std::to_chars(buffer, end, value, std::chars_format::scientific, shown - 1).ptr;
        if (shown == maxPrecision) break;
        double back = 0;
        const auto read = std::from_chars(buffer, last, back);
        // A rounded candidate can fall outside the range of double; one more digit is tried then.
        if (read.ec != std::errc()) continue;
        // A float must be narrowed before comparing: 0.1 read as a double differs from the widened
        // 0.1f but narrows to it, so 0.1f needs one digit.
        if (isFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value) break;
    }
    // buffer: [-]d[.ddd]e[+-]XX
    const std::string_view text(buffer, static_cast<std::size_t>(last - buffer));
    const bool negative = text[0] == '-';
    const std::size_t ePos = text.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so the plus is skipped: e+17 reads as 17, e-07
    // as -7.
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    char digitBuffer[32];
    std::size_t count = 0;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (text[i] != '.') digitBuffer[count++] = text[i];
    // Trailing zeros can go because the exponent holds the scale; the first digit stays.
    while (count > 1 && digitBuffer[count - 1] == '0')
        --count;
    const std::string_view digits(digitBuffer, count);

    std::string out;
    out.reserve(count + 24);
    if (negative) out += '-';
    if (exponent < -4 || exponent >= 17) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0.";
        // Digits 25 with exponent -4 get three zeros after the point: 0.00025.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // Exponent 3 means four integer digits: digits 12 are padded to 1200, digits 12345 are
        // split into 1234.5.
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (count <= intDigits) {
            out += digits;
            out.append(intDigits - count, '0');
        } else {
            out += digits.substr(0, intDigits);
            out += '.';
            out += digits.substr(intDigits);
        }
    }
    return out;
}

std::string Number::description() const {
    switch (mStorage) {
    case Storage::Signed:
        return std::to_string(mSigned);
    case Storage::Unsigned:
        return std::to_string(mUnsigned);
    case Storage::Floating:
        break;
    }
    // Without the Float flag 0.1f would print as 0.10000000149011612.
    return shortestText(mDouble, mType == Type::Float);
}

namespace {

// Truncates toward zero, reads NaN as 0 and pins values beyond T to its limits. The upper test
// needs >=, because the largest long long becomes 2^63 as a double, one past the type, and casting
// that would be undefined.
template <class T> T clampDouble(double d) {
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

} // namespace

// The integer 3000000000 gives -1294967296, but the double 3e9 gives 2147483647.
int Number::intValue() const {
    // Integers truncate to 32 bits as a C cast does; doubles saturate instead of overflowing.
    switch (mStorage) {
    case Storage::Signed:
        return static_cast<int>(mSigned);
    case Storage::Unsigned:
        return static_cast<int>(mUnsigned);
    case Storage::Floating:
        return clampDouble<int>(mDouble);
    }
    return 0;
}

// Calls the virtual longLongValue, so a subclass overriding that one changes both.
long long Number::integerValue() const {
    return longLongValue();
}

long long Number::longLongValue() const {
    switch (mStorage) {
    case Storage::Signed:
        return mSigned;
    case Storage::Unsigned:
        // Values from 2^63 up wrap to negative: 18446744073709551615 reads as -1.
        return static_cast<long long>(mUnsigned);
    case Storage::Floating:
        return clampDouble<long long>(mDouble);
    }
    return 0;
}

unsigned long long Number::unsignedLongLongValue() const {
    switch (mStorage) {
    case Storage::Signed:
        return static_cast<unsigned long long>(mSigned);
    case Storage::Unsigned:
        return mUnsigned;
    case Storage::Floating:
        // Negative doubles go through long long so that they wrap as negative integers do: -1.0
        // gives 18446744073709551615, where clamping straight to the unsigned type would give 0.
        return mDouble < 0 ? static_cast<unsigned long long>(clampDouble<long long>(mDouble))
                           : clampDouble<unsigned long long>(mDouble);
    }
    return 0;
}

// Integers beyond 2^53 in magnitude may be rounded, which is why compare converts them to long
// double itself.
double Number::doubleValue() const {
    switch (mStorage) {
    case Storage::Signed:
        return static_cast<double>(mSigned);
    case Storage::Unsigned:
        return static_cast<double>(mUnsigned);
    case Storage::Floating:
        return mDouble;
    }
    return 0;
}

float Number::floatValue() const {
    return static_cast<float>(doubleValue());
}

// Tests the stored value, not its integer form: 0.5 and NaN are true although intValue gives 0 for
// both, and -0.0 is false.
bool Number::boolValue() const {
    switch (mStorage) {
    case Storage::Signed:
        return mSigned != 0;
    case Storage::Unsigned:
        return mUnsigned != 0;
    case Storage::Floating:
        return mDouble != 0;
    }
    return false;
}

} // namespace pf

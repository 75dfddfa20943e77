#pragma once

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

namespace pf {

// A number that keeps the type it was made from. Equality is by numeric value across types (1 == 1.0,
// true == 1); the hash agrees with equality. The two booleans are shared instances, so a boolean can also be
// recognised by identity (numberWithBool(true) == Number::trueValue()).
class Number : public Object {
public:
    enum class Type { Bool, Char, UChar, Short, UShort, Int, UInt, Long, ULong, LongLong, ULongLong, Float, Double };

    static std::shared_ptr<Number> numberWithBool(bool value);
    static std::shared_ptr<Number> numberWithChar(signed char value);
    static std::shared_ptr<Number> numberWithUnsignedChar(unsigned char value);
    static std::shared_ptr<Number> numberWithShort(short value);
    static std::shared_ptr<Number> numberWithUnsignedShort(unsigned short value);
    static std::shared_ptr<Number> numberWithInt(int value);
    static std::shared_ptr<Number> numberWithUnsignedInt(unsigned value);
    static std::shared_ptr<Number> numberWithLong(long value);
    static std::shared_ptr<Number> numberWithUnsignedLong(unsigned long value);
    static std::shared_ptr<Number> numberWithLongLong(long long value);
    static std::shared_ptr<Number> numberWithUnsignedLongLong(unsigned long long value);
    static std::shared_ptr<Number> numberWithFloat(float value);
    static std::shared_ptr<Number> numberWithDouble(double value);
    // NSInteger / NSUInteger (64-bit).
    static std::shared_ptr<Number> numberWithInteger(long value) { return numberWithLong(value); }
    static std::shared_ptr<Number> numberWithUnsignedInteger(unsigned long value) {
        return numberWithUnsignedLong(value);
    }

    static const std::shared_ptr<Number>& trueValue();
    static const std::shared_ptr<Number>& falseValue();

    Type type() const { return mType; }
    // The platform's type code: 'c' (bool and char), 'C', 's', 'S', 'i', 'I', 'l', 'L', 'q', 'Q', 'f', 'd'.
    virtual char objCType() const;
    bool isBoolean() const { return mType == Type::Bool; }
    bool isFloatingPoint() const { return mType == Type::Float || mType == Type::Double; }

    virtual ComparisonResult compare(const Number& other) const;
    bool isEqualToNumber(const Number& other) const { return compare(other) == ComparisonResult::Same; }

    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // Integers plainly, booleans as 1 / 0, floating point as the shortest text that reads back the same value.
    std::string description() const override;

    int intValue() const override;
    long long integerValue() const override;
    long long longLongValue() const override;
    unsigned long long unsignedLongLongValue() const override;
    double doubleValue() const override;
    float floatValue() const override;
    bool boolValue() const override;
    std::string stringValue() const override { return description(); }
    unsigned unsignedIntValue() const { return static_cast<unsigned>(unsignedLongLongValue()); }
    short shortValue() const { return static_cast<short>(longLongValue()); }
    signed char charValue() const { return static_cast<signed char>(longLongValue()); }

    // Shortest text of a double (or of a float, when isFloat) that reads back as the same value.
    static std::string shortestText(double value, bool isFloat = false);

    Number(Type type, long long value);
    Number(Type type, unsigned long long value);
    Number(Type type, double value);

protected:
    // Hashes that agree across the number classes: integral values hash as integers.
    static std::size_t hashOfInteger(unsigned long long bits);
    static std::size_t hashOfDouble(double value);

    enum class Storage { Signed, Unsigned, Floating };
    Storage storage() const { return mStorage; }

    Type mType;
    Storage mStorage;
    union {
        long long mSigned;
        unsigned long long mUnsigned;
        double mDouble;
    };
};

} // namespace pf

#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Number.h"

namespace pf {

// An exact decimal number: sign, up to 38 significant decimal digits and a base-10 exponent (-128 to 127),
// or NaN. Texts never go through floating point. Its type code is 'd'.
class DecimalNumber : public Number {
public:
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    // Parses [-+]digits[.digits][(e|E)[-+]digits] (leading and trailing white space refused). More than 38
    // significant digits are rounded half up. Null for text that is not a number or out of range.
    static std::shared_ptr<DecimalNumber> decimalNumberWithString(std::string_view text);
    // mantissa × 10^exponent.
    static std::shared_ptr<DecimalNumber> decimalNumberWithMantissa(unsigned long long mantissa, int exponent,
                                                                    bool negative);
    static const std::shared_ptr<DecimalNumber>& notANumber();
    static const std::shared_ptr<DecimalNumber>& zero();

    // Significant digits (no leading or trailing zeros; empty for zero), exponent and sign: the value is
    // (negative ? -1 : 1) × digits × 10^exponent.
    DecimalNumber(bool negative, std::string digits, int exponent, bool nan = false);

    bool isNaN() const { return mNaN; }
    bool isNegative() const { return mNegative; }
    const std::string& digits() const { return mDigits; }
    int exponent() const { return mExponent; }

    char objCType() const override { return 'd'; }
    ComparisonResult compare(const Number& other) const override;
    const char* className() const override;
    bool isEqual(const Object& other) const override;
    std::size_t hash() const override;
    // Plain notation without exponent ("1.5", "-0.0015", "1500"); "NaN" for NaN.
    std::string description() const override;

    int intValue() const override;
    long long integerValue() const override;
    long long longLongValue() const override;
    unsigned long long unsignedLongLongValue() const override;
    double doubleValue() const override;
    float floatValue() const override;
    bool boolValue() const override;

private:
    bool mNegative;
    std::string mDigits;
    int mExponent;
    bool mNaN;
};

} // namespace pf

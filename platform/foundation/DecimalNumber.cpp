/*
 * Keeps a decimal as a digit string plus a power of ten, so that values parse, compare and print
 * without binary rounding. Both factories pass their digits through normalise() before
 * construction, and comparison, hashing and the conversions rely on that form: no leading or
 * trailing zeros, and empty digits for zero. Comparison brings finite values of other Number kinds
 * into decimal form first. The signed integer reads drop the fraction and saturate, while the
 * floating-point reads go through text. No method here changes the fields after construction.
 */
#include "platform/foundation/DecimalNumber.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pf {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Magnitude order: -1, 0, 1 for |a| against |b|, both normalised (no leading or trailing zeros).
int compareMagnitude(const std::string& da, int ea, const std::string& db, int eb) {
    // Zero has no digits and so no leading place to compare; it ranks below every other magnitude.
    if (da.empty() || db.empty()) return da.empty() ? (db.empty() ? 0 : -1) : 1;
    // Digit count plus exponent gives the places before the decimal point; without leading zeros,
    // the larger count wins. 1.5 (15, -1) and 1.25 (125, -2) both give 1, so the digits decide: 5
    // beats 2 at the second place.
    long ta = static_cast<long>(da.size()) + ea, tb = static_cast<long>(db.size()) + eb;
    if (ta != tb) return ta < tb ? -1 : 1;
    std::size_t n = std::max(da.size(), db.size());
    for (std::size_t i = 0; i < n; ++i) {
        char a = i < da.size() ? da[i] : '0';
        char b = i < db.size() ? db[i] : '0';
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

// Normalises digits/exponent: no leading or trailing zeros, at most kMaxDigits digits (rounded half up),
// exponent within range (very small values round to zero). False on overflow.
bool normalise(std::string& digits, long& exponent) {
    std::size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        digits.clear();
        exponent = 0;
        return true;
    }
    digits.erase(0, lead);
    // Keeps the first `keep` digits and raises the exponent by the number dropped. 1996 kept to 3
    // digits rounds up: 199 carries through both nines to 200, exponent plus 1.
    auto roundTo = [&](std::size_t keep) {
        bool up = keep < digits.size() && digits[keep] >= '5';
        exponent += static_cast<long>(digits.size() - keep);
        digits.resize(keep);
        if (up) {
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            // Every kept digit was a nine, or none was kept, so the carry becomes a new leading 1.
            // The extra place this adds is a zero that the trimming below removes.
            if (i == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[i - 1];
        }
    };
    if (digits.size() > static_cast<std::size_t>(DecimalNumber::kMaxDigits)) roundTo(DecimalNumber::kMaxDigits);
    if (exponent < DecimalNumber::kMinExponent) {
        long drop = DecimalNumber::kMinExponent - exponent;
        // With more places to drop than digits, the value is under a tenth of the smallest unit
        // and becomes zero. With equally many, roundTo(0) still decides: 6 at exponent -129
        // becomes 1 at -128.
        if (drop > static_cast<long>(digits.size())) {
            digits.clear();
            exponent = 0;
            return true;
        }
        roundTo(digits.size() - static_cast<std::size_t>(drop));
    }
    std::size_t last = digits.find_last_not_of('0');
    if (last == std::string::npos) {
        digits.clear();
        exponent = 0;
        return true;
    }
    // Trimmed zeros move into the exponent (1500 at 0 becomes 15 at 2), so the upper limit can
    // only be checked after this step.
    exponent += static_cast<long>(digits.size() - last - 1);
    digits.resize(last + 1);
    return exponent <= DecimalNumber::kMaxExponent;
}

} // namespace

// mNegative is declared before mDigits, so the test for empty digits runs before they are moved
// away. It also means that zero and NaN never carry a minus sign. The digits are stored as given;
// callers must normalise them.
DecimalNumber::DecimalNumber(bool negative, std::string digits, int exponent, bool nan)
    : Number(Type::Double, 0.0), mNegative(negative && !digits.empty() && !nan), mDigits(std::move(digits)),
      mExponent(exponent), mNaN(nan) {
    // The base starts with 0.0 because the value can only be computed once this class's fields are
    // set.
    mDouble = doubleValue();
}

// Collects the digits on both sides of the point into one string and lowers the exponent for each
// fraction digit. "-12.50e3" gives 1250 with exponent -2 + 3 = 1, normalised to 125 and 2.
std::shared_ptr<DecimalNumber> DecimalNumber::decimalNumberWithString(std::string_view text) {
    std::size_t i = 0, n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    long exponent = 0;
    std::size_t mantissaDigits = 0;
    while (i < n && isDigit(text[i]))
        digits += text[i++], ++mantissaDigits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i]))
            digits += text[i++], ++mantissaDigits, --exponent;
    }
    // Digits on either side of the point suffice, so ".5" and "5." pass, but "." and "e5" do not.
    if (mantissaDigits == 0) return nullptr;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i >= n || !isDigit(text[i])) return nullptr;
        long e = 0;
        while (i < n && isDigit(text[i])) {
            // Stops growing once e reaches a million, which keeps a long exponent from
            // overflowing; the remaining digits are still consumed so that the end check below
            // works.
            if (e < 1000000) e = e * 10 + (text[i] - '0');
            ++i;
        }
        exponent += expNegative ? -e : e;
    }
    if (i != n) return nullptr;
    if (!normalise(digits, exponent)) return nullptr;
    return std::make_shared<DecimalNumber>(negative, std::move(digits), static_cast<int>(exponent));
}

std::shared_ptr<DecimalNumber> DecimalNumber::decimalNumberWithMantissa(unsigned long long mantissa, int exponent,
                                                                        bool negative) {
    std::string digits = std::to_string(mantissa);
    long e = exponent;
    if (!normalise(digits, e)) return nullptr;
    return std::make_shared<DecimalNumber>(negative, std::move(digits), static_cast<int>(e));
}

const std::shared_ptr<DecimalNumber>& DecimalNumber::notANumber() {
    static const std::shared_ptr<DecimalNumber> instance = std::make_shared<DecimalNumber>(false, "", 0, true);
    return instance;
}

const std::shared_ptr<DecimalNumber>& DecimalNumber::zero() {
    static const std::shared_ptr<DecimalNumber> instance = std::make_shared<DecimalNumber>(false, "", 0);
    return instance;
}

ComparisonResult DecimalNumber::compare(const Number& other) const {
    const DecimalNumber* decimal = dynamic_cast<const DecimalNumber*>(&other);
    // Owns the converted operand while the raw pointer `decimal` refers to it.
    std::shared_ptr<DecimalNumber> converted;
    if (!decimal) {
        if (other.isFloatingPoint()) {
            double d = other.doubleValue();
            if (std::isnan(d))
                converted = notANumber();
            else if (std::isinf(d))
                return d > 0 ? ComparisonResult::Ascending : ComparisonResult::Descending;
            else
                converted = decimalNumberWithString(shortestText(d, other.type() == Type::Float));
            if (!converted) {
                // Beyond the decimal range.
                return d > 0 ? ComparisonResult::Ascending : ComparisonResult::Descending;
            }
        } else {
            long long s = other.longLongValue();
            // An unsigned value above LLONG_MAX may look negative when read as signed, so the type
            // code settles the sign for these kinds.
            bool negative = other.objCType() == 'Q' || other.objCType() == 'L' || other.objCType() == 'I' ||
                                    other.objCType() == 'S' || other.objCType() == 'C'
                                ? false
                                : s < 0;
            // Subtracting in unsigned arithmetic gives the magnitude even for LLONG_MIN, whose
            // negation does not fit a long long.
            unsigned long long magnitude =
                negative ? 0ull - static_cast<unsigned long long>(s) : other.unsignedLongLongValue();
            // Cannot be null: at most 20 digits at exponent 0 stay well within the range.
            converted = decimalNumberWithMantissa(magnitude, 0, negative);
        }
        decimal = converted.get();
    }
    if (mNaN || decimal->mNaN) {
        // Unlike in IEEE arithmetic, NaN equals NaN here, which lets isEqual() and hash() agree on
        // it.
        if (mNaN && decimal->mNaN) return ComparisonResult::Same;
        return mNaN ? ComparisonResult::Ascending : ComparisonResult::Descending;
    }
    // Zero counts as non-negative, so this also orders it above negative values.
    if (mNegative != decimal->mNegative) return mNegative ? ComparisonResult::Ascending : ComparisonResult::Descending;
    int m = compareMagnitude(mDigits, mExponent, decimal->mDigits, decimal->mExponent);
    return static_cast<ComparisonResult>(mNegative ? -m : m);
}

const char* DecimalNumber::className() const {
    return "NSDecimalNumber";
}

bool DecimalNumber::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* n = dynamic_cast<const Number*>(&other);
    return n && compare(*n) == ComparisonResult::Same;
}

std::size_t DecimalNumber::hash() const {
    if (mNaN) return 0x7ff8;
    // Whole numbers of up to 19 digits are hashed as integers, so 15 with exponent 2 hashes as
    // 1500. Fractions and longer values use the double hash.
    if (mExponent >= 0 && mDigits.size() + static_cast<std::size_t>(mExponent) <= 19) {
        // Integral: hash as the integer when it fits 64 bits.
        unsigned long long magnitude = 0;
        bool overflow = false;
        std::string all = mDigits + std::string(static_cast<std::size_t>(mExponent), '0');
        for (char c : all) {
            unsigned d = static_cast<unsigned>(c - '0');
            if (magnitude > (ULLONG_MAX - d) / 10)
                overflow = true;
            else
                magnitude = magnitude * 10 + d;
        }
        if (!overflow) {
            if (!mNegative) return hashOfInteger(magnitude);
            if (magnitude <= static_cast<unsigned long long>(LLONG_MAX) + 1) return hashOfInteger(0ull - magnitude);
        }
    }
    return hashOfDouble(doubleValue());
}

std::string DecimalNumber::description() const {
    if (mNaN) return "NaN";
    if (mDigits.empty()) return "0";
    std::string out = mNegative ? "-" : "";
    if (mExponent >= 0) return out + mDigits + std::string(static_cast<std::size_t>(mExponent), '0');
    // Position of the decimal point within the digits. 125 at -2 gives 1 and prints "1.25"; 5 at
    // -3 gives -2, so two zeros follow "0." and the result is "0.005".
    long point = static_cast<long>(mDigits.size()) + mExponent;
    if (point > 0) return out + mDigits.substr(0, static_cast<std::size_t>(point)) + "." + mDigits.substr(point);
    return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + mDigits;
}

namespace {

// Integer part of the magnitude; saturates with `overflow` set.
unsigned long long integerPart(const std::string& digits, int exponent, bool& overflow) {
    overflow = false;
    // Digits past this count are the fraction and are never read, which truncates toward zero:
    // 1234 at -2 yields 12. Places beyond the stored digits read as 0.
    long intDigits = static_cast<long>(digits.size()) + exponent;
    if (intDigits <= 0) return 0;
    unsigned long long value = 0;
    for (long i = 0; i < intDigits; ++i) {
        unsigned d = i < static_cast<long>(digits.size()) ? static_cast<unsigned>(digits[i] - '0') : 0;
        // Tests before multiplying, since unsigned overflow would wrap silently.
        if (value > (ULLONG_MAX - d) / 10) {
            overflow = true;
            return ULLONG_MAX;
        }
        value = value * 10 + d;
    }
    return value;
}

} // namespace

long long DecimalNumber::longLongValue() const {
    if (mNaN) return 0;
    bool overflow = false;
    unsigned long long magnitude = integerPart(mDigits, mExponent, overflow);
    if (mNegative) {
        // The negative range reaches one further than the positive one, hence the limit of
        // LLONG_MAX + 1.
        if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
        return static_cast<long long>(0ull - magnitude);
    }
    if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(magnitude);
}

long long DecimalNumber::integerValue() const {
    return longLongValue();
}

int DecimalNumber::intValue() const {
    long long v = longLongValue();
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

unsigned long long DecimalNumber::unsignedLongLongValue() const {
    if (mNaN) return 0;
    // Negative values wrap as in a signed to unsigned cast, so -1 reads as ULLONG_MAX; positive
    // ones saturate.
    if (mNegative) return static_cast<unsigned long long>(longLongValue());
    bool overflow = false;
    return integerPart(mDigits, mExponent, overflow);
}

double DecimalNumber::doubleValue() const {
    if (mNaN) return std::numeric_limits<double>::quiet_NaN();
    if (mDigits.empty()) return 0.0;
    // The text has no decimal point, so the locale's point character cannot affect strtod.
    std::string text = (mNegative ? "-" : "") + mDigits + "e" + std::to_string(mExponent);
    return std::strtod(text.c_str(), nullptr);
}

float DecimalNumber::floatValue() const {
    return static_cast<float>(doubleValue());
}

bool DecimalNumber::boolValue() const {
    // Any nonzero value is true, even 0.1, which the integer reads turn into 0.
    return !mNaN && !mDigits.empty();
}

} // namespace pf

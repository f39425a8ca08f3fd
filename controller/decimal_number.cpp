// Decimal text to the nearest double, by hand: the digits are read into an
// exact decimal (digits times a power of ten); a short one (the controller's
// replies are all short) is converted with one correctly rounded
// multiplication or division of exact doubles, any other with big-integer
// arithmetic.

#include "controller/decimal_number.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Significant digits kept. Every value halfway between two doubles has at
// most 767 significant digits, so cutting after 800 can move a number off a
// tie but never across one: only whether a dropped digit was non-zero counts.
constexpr std::size_t KeptDigits = 800;
// Explicit exponents are clamped here; any number beyond is zero or too large.
constexpr std::int64_t ExponentClamp = 1000000000;

// value = digits × 10^exponent, digits without leading or trailing zeros.
struct Decimal {
    bool negative = false;
    std::string digits;  // '0' to '9'; empty for zero
    bool droppedNonZero = false;
    std::int64_t exponent = 0;
};

// Parses the number at the start of `text` (see the header); false when none.
bool parseDecimal(std::string_view text, Decimal& out)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    const auto take = [&out](char c, bool fraction) {
        if (out.digits.empty() && c == '0') {
            if (fraction)
                --out.exponent;  // a leading zero after the point
            return;
        }
        if (out.digits.size() < KeptDigits) {
            out.digits += c;
            if (fraction)
                --out.exponent;
        } else {
            out.droppedNonZero = out.droppedNonZero || c != '0';
            if (!fraction)
                ++out.exponent;
        }
    };
    for (; i < n && isDigit(text[i]); ++i, ++mantissaDigits)
        take(text[i], false);
    if (i < n && text[i] == '.') {
        for (++i; i < n && isDigit(text[i]); ++i, ++mantissaDigits)
            take(text[i], true);
    }
    if (mantissaDigits == 0)
        return false;

    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < n && isDigit(text[j])) {
            std::int64_t exponent = 0;
            for (; j < n && isDigit(text[j]); ++j)
                exponent = std::min(exponent * 10 + (text[j] - '0'), ExponentClamp);
            out.exponent += negativeExponent ? -exponent : exponent;
        }
    }
    while (!out.digits.empty() && out.digits.back() == '0') {
        out.digits.pop_back();
        ++out.exponent;
    }
    return true;
}

// Unsigned integer of up to 4096 bits, 32-bit limbs, least significant
// first. The largest value the conversion below forms is about 2^3790: the
// remainder of 800 digits shifted by 1074 bits, or 10^1124 shifted by 55.
class BigUnsigned {
public:
    void multiplyAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::size_t k = 0; k < used; ++k) {
            const std::uint64_t product = std::uint64_t{limbs[k]} * factor + carry;
            limbs[k] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            push(static_cast<std::uint32_t>(carry));
    }

    void multiplyPowerOfTen(std::int64_t power)
    {
        for (; power >= 9; power -= 9)
            multiplyAdd(1000000000u, 0);
        std::uint32_t rest = 1;
        for (; power > 0; --power)
            rest *= 10;
        multiplyAdd(rest, 0);
    }

    void shiftLeft(std::int64_t bits)
    {
        if (used == 0 || bits == 0)
            return;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const int part = static_cast<int>(bits % 32);
        if (part != 0) {
            std::uint32_t carry = 0;
            for (std::size_t k = 0; k < used; ++k) {
                const std::uint32_t next = limbs[k] >> (32 - part);
                limbs[k] = (limbs[k] << part) | carry;
                carry = next;
            }
            if (carry != 0)
                push(carry);
        }
        if (whole != 0) {
            if (used + whole > Capacity) {
                overflowed = true;
                return;
            }
            std::copy_backward(limbs.begin(), limbs.begin() + used, limbs.begin() + used + whole);
            std::fill(limbs.begin(), limbs.begin() + whole, 0u);
            used += whole;
        }
    }

    void shiftRightOne()
    {
        for (std::size_t k = 0; k < used; ++k) {
            const std::uint32_t high = k + 1 < used ? limbs[k + 1] << 31 : 0u;
            limbs[k] = (limbs[k] >> 1) | high;
        }
        trim();
    }

    std::int64_t bitLength() const
    {
        if (used == 0)
            return 0;
        std::int64_t length = static_cast<std::int64_t>(used - 1) * 32;
        for (std::uint32_t top = limbs[used - 1]; top != 0; top >>= 1)
            ++length;
        return length;
    }

    int compare(const BigUnsigned& other) const
    {
        if (used != other.used)
            return used < other.used ? -1 : 1;
        for (std::size_t k = used; k-- > 0;) {
            if (limbs[k] != other.limbs[k])
                return limbs[k] < other.limbs[k] ? -1 : 1;
        }
        return 0;
    }

    // *this -= other, for other <= *this.
    void subtract(const BigUnsigned& other)
    {
        std::int64_t borrow = 0;
        for (std::size_t k = 0; k < used; ++k) {
            std::int64_t difference = std::int64_t{limbs[k]} - borrow -
                                      (k < other.used ? std::int64_t{other.limbs[k]} : 0);
            borrow = difference < 0 ? 1 : 0;
            if (difference < 0)
                difference += std::int64_t{1} << 32;
            limbs[k] = static_cast<std::uint32_t>(difference);
        }
        trim();
    }

    // True once a result did not fit; the value is then meaningless.
    bool overflowed = false;

private:
    static constexpr std::size_t Capacity = 128;

    void push(std::uint32_t limb)
    {
        if (used == Capacity) {
            overflowed = true;
            return;
        }
        limbs[used++] = limb;
    }
    void trim()
    {
        while (used != 0 && limbs[used - 1] == 0)
            --used;
    }
    std::array<std::uint32_t, Capacity> limbs {};
    std::size_t used = 0;  // limbs in use; the top one is not zero
};

constexpr std::uint64_t TwoTo53 = std::uint64_t{1} << 53;
constexpr int LowestBitExponent = -1074;  // of the smallest subnormal
constexpr int HighestBitExponent = 971;   // of the last bit of the largest double

// Nearest double to digits × 10^exponent, ties to even; infinity beyond the
// largest double. For decimals whose value lies within ten powers of a double.
double nearestByBigIntegers(const Decimal& d)
{
    BigUnsigned numerator;
    for (const char c : d.digits)
        numerator.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
    BigUnsigned denominator;
    denominator.multiplyAdd(1, 1);
    if (d.exponent >= 0)
        numerator.multiplyPowerOfTen(d.exponent);
    else
        denominator.multiplyPowerOfTen(-d.exponent);

    // The value lies in (2^(t-1), 2^(t+1)): a 53-bit quotient first assumes
    // the lower half and moves up one bit when that assumption was wrong.
    const std::int64_t t = numerator.bitLength() - denominator.bitLength();
    std::int64_t lowBit = std::max<std::int64_t>(t - 53, LowestBitExponent);
    for (;;) {
        BigUnsigned remainder = numerator;
        BigUnsigned divisor = denominator;
        if (lowBit < 0)
            remainder.shiftLeft(-lowBit);
        else
            divisor.shiftLeft(lowBit);
        // The quotient has at most 54 bits: long division, one bit at a time.
        BigUnsigned step = divisor;
        step.shiftLeft(53);
        std::uint64_t quotient = 0;
        for (int bit = 53; bit >= 0; --bit) {
            if (remainder.compare(step) >= 0) {
                remainder.subtract(step);
                quotient |= std::uint64_t{1} << bit;
            }
            step.shiftRightOne();
        }
        if (quotient >= TwoTo53) {
            ++lowBit;
            continue;
        }
        remainder.shiftLeft(1);
        if (remainder.overflowed || divisor.overflowed || step.overflowed)
            return std::numeric_limits<double>::quiet_NaN();  // beyond the bound above
        const int half = remainder.compare(divisor);
        if (half > 0 || (half == 0 && (d.droppedNonZero || (quotient & 1) != 0)))
            ++quotient;
        if (quotient == TwoTo53) {
            quotient >>= 1;
            ++lowBit;
        }
        if (lowBit > HighestBitExponent)
            return std::numeric_limits<double>::infinity();
        return std::ldexp(static_cast<double>(quotient), static_cast<int>(lowBit));
    }
}

// The magnitude of a decimal as the nearest double.
double nearestDouble(const Decimal& d)
{
    if (d.digits.empty())
        return 0.0;
    // The number lies in [10^lead, 10^(lead+1)).
    const std::int64_t lead = d.exponent + static_cast<std::int64_t>(d.digits.size()) - 1;
    if (lead > 308)
        return std::numeric_limits<double>::infinity();
    if (lead < -325)
        return 0.0;  // below half the smallest subnormal
    // Up to 15 digits and ten powers up to 22 are exact doubles: one division
    // or multiplication rounds once, to the nearest.
    static constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (d.digits.size() <= 15 && d.exponent >= -22 && d.exponent <= 22) {
        std::uint64_t whole = 0;
        for (const char c : d.digits)
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        const double mantissa = static_cast<double>(whole);
        return d.exponent >= 0 ? mantissa * exactPowers[d.exponent]
                               : mantissa / exactPowers[-d.exponent];
    }
    return nearestByBigIntegers(d);
}

}  // namespace

bool readDecimalNumber(std::string_view text, double& value)
{
    Decimal decimal;
    if (!parseDecimal(text, decimal))
        return false;
    const double magnitude = nearestDouble(decimal);
    if (!std::isfinite(magnitude))
        return false;
    value = decimal.negative ? -magnitude : magnitude;
    return true;
}

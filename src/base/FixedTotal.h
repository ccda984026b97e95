// Totals of amounts kept exactly: what the grid's footers, the exports and the grid print add up.
#pragma once

#include "base/Rounding.h"

#include <cmath>

namespace vantaro {

// A 128-bit integer (a compiler extension of GCC and Clang).
__extension__ typedef __int128 TFixedUnits;

// A running total of values counted in ten-thousandths, kept exactly in 128 bits: adding a value is
// total := round(total + value x 10000) with halves going to the even neighbour of the new total (so
// a value ending in half a unit adds its lower or upper unit by the total's parity, not always the
// upper one). Sums of real amounts never come near its range, and a value or a total beyond it (or
// not a number) leaves the total invalid instead of clamped or wrapped, so no plausible wrong figure
// is ever shown.
class TFixedTotal {
public:
    static constexpr double kOne = 10000.0;

    void Add(double value) { AddScaled(value * kOne); }
    // total := round(total - value x 10000).
    void Subtract(double value) { AddScaled(-(value * kOne)); }
    void AddUnits(TFixedUnits units, bool unitsValid = true)
    {
        valid_ = valid_ && unitsValid && !__builtin_add_overflow(units_, units, &units_);
    }
    void SubtractUnits(TFixedUnits units, bool unitsValid = true)
    {
        valid_ = valid_ && unitsValid && !__builtin_sub_overflow(units_, units, &units_);
    }
    void Add(const TFixedTotal& t) { AddUnits(t.units_, t.valid_); }
    void Subtract(const TFixedTotal& t) { SubtractUnits(t.units_, t.valid_); }
    // The total of one value (a record's contribution): round(value x 10000).
    static TFixedTotal Of(double value)
    {
        TFixedTotal t;
        t.Add(value);
        return t;
    }
    static TFixedTotal OfUnits(TFixedUnits units)
    {
        TFixedTotal t;
        t.units_ = units;
        return t;
    }

    bool Valid() const { return valid_; }
    TFixedUnits Units() const { return units_; }
    // The total as a number (the nearest double; 0 when invalid).
    double Value() const { return valid_ ? static_cast<double>(units_) / kOne : 0.0; }
    void Clear() { units_ = 0; valid_ = true; }
    bool operator==(const TFixedTotal&) const = default;

private:
    // total := round(total + scaled): the whole part of `scaled` is added exactly, its fraction
    // decides the last unit, a fraction of exactly one half by the parity of the sum so far. A value
    // whose units do not fit invalidates the total.
    void AddScaled(double scaled)
    {
        // 2^126: the largest power of two whose double converts exactly and leaves room to add.
        constexpr double kLimit = 85070591730234615865843651857942052864.0;
        if (!std::isfinite(scaled) || scaled >= kLimit || scaled <= -kLimit) {
            valid_ = false;
            return;
        }
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;  // exact: both share the value's binary exponent
        TFixedUnits sum = 0;
        if (!valid_ || __builtin_add_overflow(units_, static_cast<TFixedUnits>(whole), &sum)) {
            valid_ = false;
            return;
        }
        const bool up = fraction > 0.5 || (fraction == 0.5 && (sum & 1) != 0);
        valid_ = !(up && __builtin_add_overflow(sum, TFixedUnits{1}, &sum));
        if (valid_)
            units_ = sum;
    }

    TFixedUnits units_ = 0;
    bool valid_ = true;
};

} // namespace vantaro

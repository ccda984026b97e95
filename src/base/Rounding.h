// Rounding rules shared by all layers: round(x) sends halves to the even neighbour; integer halving
// and division truncate toward zero (C++ already does the latter for integers).
#pragma once

#include <cmath>
#include <cstdint>

namespace vantaro {

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), as a double.
inline double RoundHalfEven(double x)
{
    if (!std::isfinite(x))
        return x;
    double f = std::floor(x);
    double diff = x - f;
    if (diff > 0.5)
        return f + 1.0;
    if (diff < 0.5)
        return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// RoundHalfEven as a 64-bit integer; values beyond the range saturate, NaN gives 0.
inline std::int64_t RoundToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    double r = RoundHalfEven(x);
    if (r >= 9223372036854775807.0)
        return INT64_MAX;
    if (r <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

// Half of an integer, truncated toward zero (-5 -> -2).
constexpr std::int64_t HalfOf(std::int64_t v) { return v / 2; }

} // namespace vantaro

/*
 * Compares doubles with a relative tolerance and wraps angles.
 */
#include "VyrMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

bool fuzzyCompare(double value1, double value2)
{
    const bool nan1 = std::isnan(value1);
    const bool nan2 = std::isnan(value2);
    if (nan1 || nan2) {
        return nan1 && nan2;
    }
    if (value1 == value2) {
        return true;
    }
    if (std::isinf(value1) || std::isinf(value2)) {
        // Different and one of them infinite: the relative test below would take +inf and
        // -inf for equal.
        return false;
    }
    // Scaled by 1e12: 1.0 and 1.0 + 5e-13 give about 0.5 <= 1, so they are equal. With a zero the
    // right side is 0, and the test fails.
    return std::abs(value1 - value2) * 1000000000000. <= std::min(std::abs(value1), std::abs(value2));
}

float wrapAngleToPi(double angle)
{
    constexpr float  kPiF        = 3.14159265358979323846f;
    constexpr double kTwentyPi   = 62.83185307179586;
    constexpr double kUpperBound = static_cast<double>(static_cast<float>(kPiF + FLT_EPSILON));
    constexpr double kTwoPiF     = static_cast<double>(2.0f * kPiF);

    if (angle > -kTwentyPi && angle < kTwentyPi) {
        // An angle of 4.0 is above the bound and becomes about -2.283. The loops stay short
        // because the range check admits at most ten turns either way.
        while (angle > kUpperBound) {
            angle -= kTwoPiF;
        }
        while (angle <= -kUpperBound) {
            angle += kTwoPiF;
        }
        return static_cast<float>(angle);
    }
    // Far outside, infinite or NaN.
    return std::fmod(static_cast<float>(angle), kPiF);
}

#pragma once

/// NaN-aware comparison of doubles: two NaNs are equal, a NaN equals nothing else; otherwise
/// equal when exactly equal or within a relative tolerance of 1e-12 of the smaller magnitude
/// (so zero equals only zero, and infinities equal only themselves).
bool fuzzyCompare(double value1, double value2);

/// Wraps an angle in radians to (-pi, pi], computed with single-precision constants.
float wrapAngleToPi(double angle);

/* Attitude conversions between quaternions (w, x, y, z), direction cosine matrices and Euler
   angles (roll, pitch, yaw in radians, rotation order yaw-pitch-roll, body to earth frame). */
#pragma once

#include <math.h>

#ifndef M_PI_2
/* ISO C does not require math.h to define M_PI_2, so this fallback covers toolchains that leave it
   out. */
#define M_PI_2 1.57079632679489661923
#endif

/* Rotation matrix (body to earth) of a unit quaternion. */
MAVLINK_HELPER void mavlink_quaternion_to_dcm(const float quaternion[4], float dcm[3][3])
{
    /* The products are taken in double and narrowed only on storing, which limits rounding where
       terms nearly cancel. Nothing is normalised: a quaternion of length n gives a matrix scaled
       by n squared, so (2, 0, 0, 0) yields 4 on the diagonal. */
    const double a = quaternion[0];
    const double b = quaternion[1];
    const double c = quaternion[2];
    const double d = quaternion[3];
    const double aSq = a * a;
    const double bSq = b * b;
    const double cSq = c * c;
    const double dSq = d * d;
    dcm[0][0] = (float)(aSq + bSq - cSq - dSq);
    dcm[0][1] = (float)(2 * (b * c - a * d));
    dcm[0][2] = (float)(2 * (a * c + b * d));
    dcm[1][0] = (float)(2 * (b * c + a * d));
    dcm[1][1] = (float)(aSq - bSq + cSq - dSq);
    dcm[1][2] = (float)(2 * (c * d - a * b));
    dcm[2][0] = (float)(2 * (b * d - a * c));
    dcm[2][1] = (float)(2 * (a * b + c * d));
    dcm[2][2] = (float)(aSq - bSq - cSq + dSq);
}

/* Euler angles of a rotation matrix; at the poles (pitch +-90 degrees) roll is taken as zero. */
MAVLINK_HELPER void mavlink_dcm_to_euler(const float dcm[3][3], float *roll, float *pitch, float *yaw)
{
    const float sinTheta = -dcm[2][0];
    /* rounding can push the element just past +-1 */
    float theta = asinf(sinTheta > 1.0f ? 1.0f : (sinTheta < -1.0f ? -1.0f : sinTheta));
    float phi;
    float psi;
    if (fabsf(theta - (float)M_PI_2) < 1.0e-3f) {
        /* Near the pole only the difference of yaw and roll is observable: dcm[1][2] and dcm[0][2]
           become its sine and cosine. Roll 0.2 with yaw 0.5 comes back as roll 0, yaw 0.3. */
        phi = 0.0f;
        psi = atan2f(dcm[1][2], dcm[0][2]);
    } else if (fabsf(theta + (float)M_PI_2) < 1.0e-3f) {
        /* Here both elements carry a minus sign and depend on the sum of yaw and roll, so roll 0.2
           with yaw 0.5 comes back as yaw 0.7. */
        phi = 0.0f;
        psi = atan2f(-dcm[1][2], -dcm[0][2]);
    } else {
        /* Both arguments of each atan2f carry the factor cos(pitch), which is positive for a pitch
           from asinf and so cancels. */
        phi = atan2f(dcm[2][1], dcm[2][2]);
        psi = atan2f(dcm[1][0], dcm[0][0]);
    }
    *roll = phi;
    *pitch = theta;
    *yaw = psi;
}

/* Goes through the matrix and so shares its pole handling. The input must have unit length: a
   scale factor cancels in roll and yaw but distorts the pitch. */
MAVLINK_HELPER void mavlink_quaternion_to_euler(const float quaternion[4], float *roll, float *pitch, float *yaw)
{
    float dcm[3][3];
    mavlink_quaternion_to_dcm(quaternion, dcm);
    /* C before C23 does not convert float(*)[3] to const float(*)[3] implicitly, hence the cast. */
    mavlink_dcm_to_euler((const float(*)[3])dcm, roll, pitch, yaw);
}

/* The result has unit length up to rounding. Half angles make it change sign when one angle grows
   by a full turn; both signs describe the same rotation. */
MAVLINK_HELPER void mavlink_euler_to_quaternion(float roll, float pitch, float yaw, float quaternion[4])
{
    const float cosPhi_2 = cosf(roll / 2);
    const float sinPhi_2 = sinf(roll / 2);
    const float cosTheta_2 = cosf(pitch / 2);
    const float sinTheta_2 = sinf(pitch / 2);
    const float cosPsi_2 = cosf(yaw / 2);
    const float sinPsi_2 = sinf(yaw / 2);
    quaternion[0] = cosPhi_2 * cosTheta_2 * cosPsi_2 + sinPhi_2 * sinTheta_2 * sinPsi_2;
    quaternion[1] = sinPhi_2 * cosTheta_2 * cosPsi_2 - cosPhi_2 * sinTheta_2 * sinPsi_2;
    quaternion[2] = cosPhi_2 * sinTheta_2 * cosPsi_2 + sinPhi_2 * cosTheta_2 * sinPsi_2;
    quaternion[3] = cosPhi_2 * cosTheta_2 * sinPsi_2 - sinPhi_2 * sinTheta_2 * cosPsi_2;
}

/* Unit quaternion of a rotation matrix, by the numerically best of the four branches. */
MAVLINK_HELPER void mavlink_dcm_to_quaternion(const float dcm[3][3], float quaternion[4])
{
    const float tr = dcm[0][0] + dcm[1][1] + dcm[2][2];
    if (tr > 0.0f) {
        /* For a rotation matrix the trace plus one is 4w², so s is 4w and exceeds 2 here. The
           identity has trace 3, giving s = 4 and w = 1. */
        const float s = sqrtf(tr + 1.0f) * 2.0f;
        quaternion[0] = 0.25f * s;
        quaternion[1] = (dcm[2][1] - dcm[1][2]) / s;
        quaternion[2] = (dcm[0][2] - dcm[2][0]) / s;
        quaternion[3] = (dcm[1][0] - dcm[0][1]) / s;
    } else if (dcm[0][0] > dcm[1][1] && dcm[0][0] > dcm[2][2]) {
        /* With a trace of zero or less, the largest diagonal element marks the largest of x, y and
           z, which keeps the divisor s well away from zero. A half turn about x has diagonal (1,
           -1, -1), so s = 4 and x = 1. The chosen component is positive, while w may come out
           negative. */
        const float s = sqrtf(1.0f + dcm[0][0] - dcm[1][1] - dcm[2][2]) * 2.0f;
        quaternion[0] = (dcm[2][1] - dcm[1][2]) / s;
        quaternion[1] = 0.25f * s;
        quaternion[2] = (dcm[0][1] + dcm[1][0]) / s;
        quaternion[3] = (dcm[0][2] + dcm[2][0]) / s;
    } else if (dcm[1][1] > dcm[2][2]) {
        const float s = sqrtf(1.0f + dcm[1][1] - dcm[0][0] - dcm[2][2]) * 2.0f;
        quaternion[0] = (dcm[0][2] - dcm[2][0]) / s;
        quaternion[1] = (dcm[0][1] + dcm[1][0]) / s;
        quaternion[2] = 0.25f * s;
        quaternion[3] = (dcm[1][2] + dcm[2][1]) / s;
    } else {
        const float s = sqrtf(1.0f + dcm[2][2] - dcm[0][0] - dcm[1][1]) * 2.0f;
        quaternion[0] = (dcm[1][0] - dcm[0][1]) / s;
        quaternion[1] = (dcm[0][2] + dcm[2][0]) / s;
        quaternion[2] = (dcm[1][2] + dcm[2][1]) / s;
        quaternion[3] = 0.25f * s;
    }
}

/* Inverse of mavlink_dcm_to_euler away from the poles, so the signs and element positions of the
   two must change together. */
MAVLINK_HELPER void mavlink_euler_to_dcm(float roll, float pitch, float yaw, float dcm[3][3])
{
    const float cosPhi = cosf(roll);
    const float sinPhi = sinf(roll);
    const float cosThe = cosf(pitch);
    const float sinThe = sinf(pitch);
    const float cosPsi = cosf(yaw);
    const float sinPsi = sinf(yaw);
    dcm[0][0] = cosThe * cosPsi;
    dcm[0][1] = -cosPhi * sinPsi + sinPhi * sinThe * cosPsi;
    dcm[0][2] = sinPhi * sinPsi + cosPhi * sinThe * cosPsi;
    dcm[1][0] = cosThe * sinPsi;
    dcm[1][1] = cosPhi * cosPsi + sinPhi * sinThe * sinPsi;
    dcm[1][2] = -sinPhi * cosPsi + cosPhi * sinThe * sinPsi;
    dcm[2][0] = -sinThe;
    dcm[2][1] = sinPhi * cosThe;
    dcm[2][2] = cosPhi * cosThe;
}

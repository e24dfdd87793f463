// The geometric records of the core library: plain value types with fixed
// layouts, passed by reference or pointer to the free functions of vector.h,
// matrix.h, quaternion.h, plane.h and bbox.h.
//
// Conventions: y is up. A frame is the three rows rvec (right), uvec (up) and
// fvec (forward); a local vector v goes to the world as
// v.x*rvec + v.y*uvec + v.z*fvec. Matrices multiply row vectors from the left.
// Heading runs in the x-z plane from +z toward +x; pitch = asin(-fvec.y), so a
// positive pitch looks down. Angles are float radians.
#pragma once

#include <xmmintrin.h>

#include <cmath>

/// Two floats: a point or direction in the plane.
struct vector2 {
    float x;
    float y;
};

/// Three packed floats (12 bytes), no constructor: aggregate-initialise.
struct vector3 {
    float x;
    float y;
    float z;
};

/// Four floats on a 16-byte boundary: the stored form of a four-lane value.
/// Lanes 0-2 hold x, y, z; lane 3 is w (0 for directions).
struct alignas(16) vector4 {
    float x;
    float y;
    float z;
    float w;
};

/// An orientation: the rows of a frame. Identity = (1,0,0), (0,1,0), (0,0,1).
struct matrix33 {
    vector3 rvec;
    vector3 uvec;
    vector3 fvec;
};

/// An object's frame: world = local rotated to world + pos.
struct matrix43 {
    matrix33 orient;
    vector3 pos;
};

/// Four rows of four floats. Rows 0-2 are the axes (w = 0), row 3 the
/// translation (w = 1): p maps to p.x*row0 + p.y*row1 + p.z*row2 + row3.
/// Default construction leaves the rows uninitialised (hot paths fill them).
struct alignas(16) matrix44 {
    __m128 row[4];
};

/// A matrix33 stored as three 16-byte rows with lane 3 cleared: the operand of
/// the four-lane matrix functions.
struct alignas(16) aligned_matrix33 {
    __m128 rvec;
    __m128 uvec;
    __m128 fvec;
};

/// normal.p + d = 0 on the plane, positive in front, negative behind.
struct plane {
    vector3 normal;
    float d;
};

/// An axis-aligned box, min then max (24 bytes).
struct bbox {
    vector3 min;
    vector3 max;
};

/// An axis-aligned box as two 16-byte vectors; lane 3 takes no part in tests.
struct alignas(16) aligned_bbox {
    vector4 min;
    vector4 max;
};

/// A rotation x, y, z, w; identity (0, 0, 0, 1).
struct quaternion {
    float x;
    float y;
    float z;
    float w;
};

/// A 2D axis-aligned rectangle: min x, min y, max x, max y.
struct rect2 {
    float min_x;
    float min_y;
    float max_x;
    float max_y;
};

static_assert(sizeof(vector2) == 8);
static_assert(sizeof(vector3) == 12);
static_assert(sizeof(vector4) == 16);
static_assert(sizeof(matrix33) == 36);
static_assert(sizeof(matrix43) == 48);
static_assert(sizeof(matrix44) == 64);
static_assert(sizeof(plane) == 16);
static_assert(sizeof(bbox) == 24);
static_assert(sizeof(aligned_bbox) == 32);
static_assert(sizeof(quaternion) == 16);
static_assert(sizeof(rect2) == 16);

/// The shared zero vector: the default result of queries that have no answer.
inline constexpr vector3 vector3_zero{0.0f, 0.0f, 0.0f};

inline constexpr float k_pi = 3.1415927f;
inline constexpr float k_two_pi = 6.2831855f;
inline constexpr float k_half_pi = 1.5707964f;
/// The tolerance of the tolerant comparisons (FLT_EPSILON).
inline constexpr float k_float_epsilon = 1.1920929e-7f;

// ---- basic vector3 arithmetic, used by every math file ----

inline constexpr vector3 operator+(const vector3& a, const vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline constexpr vector3 operator-(const vector3& a, const vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline constexpr vector3 operator-(const vector3& a)
{
    return {-a.x, -a.y, -a.z};
}
inline constexpr vector3 operator*(const vector3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline constexpr vector3 operator*(float s, const vector3& a)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline constexpr vector3& operator+=(vector3& a, const vector3& b)
{
    a = a + b;
    return a;
}
inline constexpr vector3& operator-=(vector3& a, const vector3& b)
{
    a = a - b;
    return a;
}
inline constexpr vector3& operator*=(vector3& a, float s)
{
    a = a * s;
    return a;
}
/// Exact component-wise equality.
inline constexpr bool operator==(const vector3& a, const vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline constexpr float vector3_dot(const vector3& a, const vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
/// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
inline constexpr vector3 vector3_cross(const vector3& a, const vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr float vector3_length_squared(const vector3& v)
{
    return vector3_dot(v, v);
}
inline float vector3_length(const vector3& v)
{
    return std::sqrt(vector3_dot(v, v));
}

inline constexpr matrix33 matrix33_identity{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

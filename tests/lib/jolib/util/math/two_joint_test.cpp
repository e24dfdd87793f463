#include "lib/jolib/util/math/two_joint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/jolib/util/math/geometry_reference.h"

namespace {

using georef::dvec3;
using georef::to_d;
using georef::to_lanes;

struct limb {
    dvec3 root, middle, end;
};

struct solved {
    dvec3 middle, end;
};

solved solve(const limb& l, dvec3 target, float swivel)
{
    __m128 m, e;
    two_joint_solve(to_lanes(l.root, 1), to_lanes(l.middle, 1), to_lanes(l.end, 1), to_lanes(target, 1), swivel, &m,
                    &e);
    return {to_d(m), to_d(e)};
}

bool finite(dvec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Root at the origin, upper 3 up and out, lower 2 forward: bent in x-y.
const limb k_bent{{0, 0, 0}, {1.8, 2.4, 0}, {3.8, 2.4, 0}};

TEST(two_joint, ReachableTargetKeepsBothLengths)
{
    for (const dvec3 target : {dvec3{4, 0, 0}, dvec3{2, 1, 1}, dvec3{0, 0, 4.5}, dvec3{-1, -1, 1.5}}) {
        for (const float swivel : {0.0f, 0.7f, -2.0f}) {
            const solved s = solve(k_bent, target, swivel);
            EXPECT_NEAR(georef::len(s.middle - k_bent.root), 3.0, 1e-4);
            EXPECT_NEAR(georef::len(target - s.middle), 2.0, 1e-4);
            EXPECT_NEAR(georef::len(s.end - target), 0.0, 1e-6);
        }
    }
}

TEST(two_joint, SwivelZeroKeepsThePlaneAndSide)
{
    const dvec3 target{4, 0, 0};
    const solved s = solve(k_bent, target, 0.0f);
    EXPECT_NEAR(s.middle.z, 0.0, 1e-5);  // still in the x-y plane
    EXPECT_GT(s.middle.y, 0.0);          // still bent upward
    // A quarter turn about the root-to-target axis (+x) carries the joint to +z.
    const solved q = solve(k_bent, target, k_half_pi);
    EXPECT_NEAR(q.middle.y, 0.0, 1e-4);
    EXPECT_NEAR(q.middle.z, s.middle.y, 1e-4);
    EXPECT_NEAR(q.middle.x, s.middle.x, 1e-4);
}

TEST(two_joint, FullReachAndBeyondPointStraightAtTheTarget)
{
    for (const double dist : {5.0, 9.0}) {  // 5 = upper + lower exactly
        const dvec3 target = georef::unit({1, 2, -2}) * dist;
        const dvec3 d = georef::unit(target);
        const solved s = solve(k_bent, target, 0.3f);
        EXPECT_NEAR(georef::len(s.middle - d * 3.0), 0.0, 1e-4) << dist;
        EXPECT_NEAR(georef::len(s.end - d * 5.0), 0.0, 1e-4) << dist;
    }
}

TEST(two_joint, TargetTooCloseLiesOnTheLineAtTheUpperLength)
{
    // |upper - lower| = 1: a target 0.4 away cannot be met exactly.
    const dvec3 target{0.4, 0, 0};
    const solved s = solve(k_bent, target, 0.0f);
    EXPECT_NEAR(s.middle.y, 0.0, 1e-5);
    EXPECT_NEAR(s.middle.z, 0.0, 1e-5);
    EXPECT_NEAR(s.middle.x, 3.0, 1e-4);  // the upper segment keeps its length
    EXPECT_NEAR(georef::len(s.end - target), 0.0, 1e-6);
}

TEST(two_joint, DegenerateLimbsStayFinite)
{
    struct row {
        const char* what;
        limb l;
        dvec3 target;
    };
    const row rows[] = {
        {"straight limb", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {1, 1, 0}},
        {"straight limb, target on its line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1.5, 0, 0}},
        {"vertical limb, target on its line", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {0, 1.5, 0}},
        {"target along the bend plane's normal", {{0, 0, 0}, {1.8, 2.4, 0}, {3.8, 2.4, 0}}, {0, 0, 4}},
        {"target on the root", {{0, 0, 0}, {1.8, 2.4, 0}, {3.8, 2.4, 0}}, {0, 0, 0}},
        {"target on the root, equal lengths", {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {0, 0, 0}},
        {"folded limb", {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}}, {1, 0, 1}},
    };
    for (const row& r : rows) {
        const double upper = georef::len(r.l.middle - r.l.root);
        const double lower = georef::len(r.l.end - r.l.middle);
        const double dist = georef::len(r.target - r.l.root);
        for (const float swivel : {0.0f, 1.0f}) {
            const solved s = solve(r.l, r.target, swivel);
            ASSERT_TRUE(finite(s.middle) && finite(s.end)) << r.what;
            EXPECT_NEAR(georef::len(s.middle - r.l.root), upper, 1e-4) << r.what;
            if (dist >= std::fabs(upper - lower) && dist <= upper + lower) {
                EXPECT_NEAR(georef::len(r.target - s.middle), lower, 1e-4) << r.what;
            }
        }
    }
    // A straight limb bends toward the side its middle joint is on.
    const solved s = solve({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, {1, 1, 0}, 0.0f);
    EXPECT_GT(s.middle.y - s.middle.x, 0.0);
    // With the joint on the root-to-target line, the limb bends upward.
    const solved u = solve({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1.5, 0, 0}, 0.0f);
    EXPECT_GT(u.middle.y, 0.5);
}

}  // namespace

// The solver subclass: contact points a listener disabled take no part, and
// the contacts of pairs with inverse-mass factors push each side by its
// factor. A factor of 0 makes that side immovable for the other one while it
// still moves under everything else.

#include <unordered_map>

#include "platform/physics/physics_internal.h"

namespace {

/// Factors of the rows of scaled pairs in the group being solved. The solve
/// runs on one thread, inside solveGroup, so one table serves.
std::unordered_map<const btSolverConstraint*, hkp_row_factors>* g_row_factors = nullptr;

hkp_row_factors factors_of(const btSolverConstraint& c)
{
    if (g_row_factors != nullptr) {
        auto it = g_row_factors->find(&c);
        if (it != g_row_factors->end()) {
            return it->second;
        }
    }
    return {1, 1, c.m_angularComponentA, c.m_angularComponentB};
}

btScalar scaled_row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c, bool upper)
{
    hkp_row_factors const f = factors_of(c);
    btScalar delta = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
    btScalar const dv1 = c.m_contactNormal1.dot(a.internalGetDeltaLinearVelocity()) +
                         c.m_relpos1CrossNormal.dot(a.internalGetDeltaAngularVelocity());
    btScalar const dv2 = c.m_contactNormal2.dot(b.internalGetDeltaLinearVelocity()) +
                         c.m_relpos2CrossNormal.dot(b.internalGetDeltaAngularVelocity());
    delta -= dv1 * c.m_jacDiagABInv;
    delta -= dv2 * c.m_jacDiagABInv;
    btScalar const sum = btScalar(c.m_appliedImpulse) + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - btScalar(c.m_appliedImpulse);
        c.m_appliedImpulse = c.m_lowerLimit;
    } else if (upper && sum > c.m_upperLimit) {
        delta = c.m_upperLimit - btScalar(c.m_appliedImpulse);
        c.m_appliedImpulse = c.m_upperLimit;
    } else {
        c.m_appliedImpulse = sum;
    }
    a.internalApplyImpulse(c.m_contactNormal1 * a.internalGetInvMass() * f.linear_a, f.angular_a, delta);
    b.internalApplyImpulse(c.m_contactNormal2 * b.internalGetInvMass() * f.linear_b, f.angular_b, delta);
    return c.m_jacDiagABInv != 0 ? delta * (1.0f / c.m_jacDiagABInv) : 0.0f;
}

btScalar scaled_row_generic(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c)
{
    return scaled_row(a, b, c, true);
}

btScalar scaled_row_lower(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c)
{
    return scaled_row(a, b, c, false);
}

btScalar scaled_split(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c)
{
    if (c.m_rhsPenetration == 0) {
        return 0;
    }
    hkp_row_factors const f = factors_of(c);
    btScalar delta = c.m_rhsPenetration - btScalar(c.m_appliedPushImpulse) * c.m_cfm;
    btScalar const dv1 =
        c.m_contactNormal1.dot(a.internalGetPushVelocity()) + c.m_relpos1CrossNormal.dot(a.internalGetTurnVelocity());
    btScalar const dv2 =
        c.m_contactNormal2.dot(b.internalGetPushVelocity()) + c.m_relpos2CrossNormal.dot(b.internalGetTurnVelocity());
    delta -= dv1 * c.m_jacDiagABInv;
    delta -= dv2 * c.m_jacDiagABInv;
    btScalar const sum = btScalar(c.m_appliedPushImpulse) + delta;
    if (sum < c.m_lowerLimit) {
        delta = c.m_lowerLimit - btScalar(c.m_appliedPushImpulse);
        c.m_appliedPushImpulse = c.m_lowerLimit;
    } else {
        c.m_appliedPushImpulse = sum;
    }
    a.internalApplyPushImpulse(c.m_contactNormal1 * a.internalGetInvMass() * f.linear_a, f.angular_a, delta);
    b.internalApplyPushImpulse(c.m_contactNormal2 * b.internalGetInvMass() * f.linear_b, f.angular_b, delta);
    return c.m_jacDiagABInv != 0 ? delta * (1.0f / c.m_jacDiagABInv) : 0.0f;
}

/// One side's angular component with its inertia factors applied about the
/// body's own axes (the simulation body's frame: its principal axes).
btVector3 scaled_angular(const btSolverBody& body, const btVector3& angular_component, const vector4& f)
{
    if (body.m_originalBody == nullptr) {
        return angular_component;
    }
    const btMatrix3x3& r = body.m_originalBody->getWorldTransform().getBasis();
    btVector3 local = r.transpose() * angular_component;
    local = btVector3(local.x() * f.x, local.y() * f.y, local.z() * f.z);
    return r * local;
}

/// The part of a row's effective inverse mass that one side contributes,
/// with its linear factor and scaled angular component.
btScalar side_term(const btSolverBody& body, btScalar linear, const btVector3& angular, const btVector3& cross)
{
    if (body.m_originalBody == nullptr) {
        return 0;
    }
    return body.m_originalBody->getInvMass() * linear + angular.dot(cross);
}

}  // namespace

void hkp_solver::convertContacts(btPersistentManifold** manifolds, int count, const btContactSolverInfo& info)
{
    m_ranges.clear();
    m_row_factors.clear();
    if (!any_disabled && (scaling == nullptr || scaling->empty())) {
        btSequentialImpulseConstraintSolver::convertContacts(manifolds, count, info);
        return;
    }
    btConstraintArray* const pools[3] = {&m_tmpSolverContactConstraintPool, &m_tmpSolverContactFrictionConstraintPool,
                                         &m_tmpSolverContactRollingFrictionConstraintPool};
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = manifolds[i];
        // Disabled points stay in the manifold (so they persist and are not
        // reported again) but lie beyond any processing threshold here.
        btScalar saved[MANIFOLD_CACHE_SIZE];
        for (int p = 0; p < m->getNumContacts() && any_disabled; ++p) {
            btManifoldPoint& pt = m->getContactPoint(p);
            saved[p] = pt.m_distance1;
            if (pt.m_userPersistentData == k_point_disabled) {
                pt.m_distance1 = BT_LARGE_FLOAT * 2.0f;
            }
        }
        const std::pair<vector4, vector4>* f = nullptr;
        if (scaling != nullptr && !scaling->empty()) {
            const btCollisionObject* a = m->getBody0();
            const btCollisionObject* b = m->getBody1();
            auto it = scaling->find(hkp_make_pair_key(a, b));
            if (it != scaling->end()) {
                f = &it->second;
                // Warm starting would push both sides with full masses before
                // the factors apply: scaled pairs start cold.
                for (int p = 0; p < m->getNumContacts(); ++p) {
                    btManifoldPoint& pt = m->getContactPoint(p);
                    pt.m_appliedImpulse = 0;
                    pt.m_appliedImpulseLateral1 = 0;
                    pt.m_appliedImpulseLateral2 = 0;
                }
            }
        }
        int first[3];
        for (int k = 0; k < 3; ++k) {
            first[k] = pools[k]->size();
        }
        convertContact(m, info);
        for (int p = 0; p < m->getNumContacts() && any_disabled; ++p) {
            m->getContactPoint(p).m_distance1 = saved[p];
        }
        if (f != nullptr) {
            bool const swapped = !(m->getBody0() < m->getBody1());
            vector4 const fa = swapped ? f->second : f->first;
            vector4 const fb = swapped ? f->first : f->second;
            for (int k = 0; k < 3; ++k) {
                if (pools[k]->size() > first[k]) {
                    m_ranges.push_back({k, first[k], pools[k]->size(), fa, fb});
                }
            }
        }
    }
    // Rows are final now (the pools no longer grow): rescale each scaled row
    // to the effective mass its factors give.
    for (const row_range& r : m_ranges) {
        for (int i = r.first; i < r.end; ++i) {
            btSolverConstraint& c = (*pools[r.pool])[i];
            const btSolverBody& body_a = m_tmpSolverBodyPool[c.m_solverBodyIdA];
            const btSolverBody& body_b = m_tmpSolverBodyPool[c.m_solverBodyIdB];
            hkp_row_factors f;
            f.linear_a = r.fa.w;
            f.linear_b = r.fb.w;
            f.angular_a = scaled_angular(body_a, c.m_angularComponentA, r.fa);
            f.angular_b = scaled_angular(body_b, c.m_angularComponentB, r.fb);
            btScalar const full = side_term(body_a, 1, c.m_angularComponentA, c.m_relpos1CrossNormal) +
                                  side_term(body_b, 1, c.m_angularComponentB, c.m_relpos2CrossNormal);
            btScalar const scaled = side_term(body_a, f.linear_a, f.angular_a, c.m_relpos1CrossNormal) +
                                    side_term(body_b, f.linear_b, f.angular_b, c.m_relpos2CrossNormal);
            if (scaled <= SIMD_EPSILON || full <= SIMD_EPSILON) {
                c.m_jacDiagABInv = 0;
                c.m_rhs = 0;
                c.m_rhsPenetration = 0;
                c.m_cfm = 0;
            } else {
                btScalar const k = full / scaled;
                c.m_jacDiagABInv *= k;
                c.m_rhs *= k;
                c.m_rhsPenetration *= k;
                c.m_cfm *= k;
            }
            m_row_factors[&c] = f;
        }
    }
}

btScalar hkp_solver::solveGroup(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds,
                                int num_manifolds, btTypedConstraint** constraints, int num_constraints,
                                const btContactSolverInfo& info, btIDebugDraw* debug, btDispatcher* dispatcher)
{
    if (scaling == nullptr || scaling->empty()) {
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, num_bodies, manifolds, num_manifolds,
                                                               constraints, num_constraints, info, debug, dispatcher);
    }
    // Only while some pair is scaled do rows go through the scaling solvers.
    btSingleConstraintRowSolver const generic = m_resolveSingleConstraintRowGeneric;
    btSingleConstraintRowSolver const lower = m_resolveSingleConstraintRowLowerLimit;
    btSingleConstraintRowSolver const split = m_resolveSplitPenetrationImpulse;
    m_resolveSingleConstraintRowGeneric = scaled_row_generic;
    m_resolveSingleConstraintRowLowerLimit = scaled_row_lower;
    m_resolveSplitPenetrationImpulse = scaled_split;
    g_row_factors = &m_row_factors;
    btScalar const r = btSequentialImpulseConstraintSolver::solveGroup(
        bodies, num_bodies, manifolds, num_manifolds, constraints, num_constraints, info, debug, dispatcher);
    g_row_factors = nullptr;
    m_resolveSingleConstraintRowGeneric = generic;
    m_resolveSingleConstraintRowLowerLimit = lower;
    m_resolveSplitPenetrationImpulse = split;
    return r;
}

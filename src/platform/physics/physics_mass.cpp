// Mass properties from shape volumes. Each shape gives its volume, centre
// and inertia for its share of the mass; placements and lists move and sum
// them with the parallel-axis rule.

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>

#include "platform/physics/physics_internal.h"

namespace {

struct props {
    btScalar volume = 0;
    btVector3 com{0, 0, 0};
    /// Inertia about com for unit density.
    btMatrix3x3 inertia{0, 0, 0, 0, 0, 0, 0, 0, 0};
};

btMatrix3x3 outer(const btVector3& a, const btVector3& b)
{
    return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),
                       a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
}

btMatrix3x3 scaled(const btMatrix3x3& m, btScalar k)
{
    return btMatrix3x3(m[0] * k, m[1] * k, m[2] * k);
}

btMatrix3x3 diagonal(btScalar a, btScalar b, btScalar c)
{
    return btMatrix3x3(a, 0, 0, 0, b, 0, 0, 0, c);
}

/// Inertia of a body symmetric about unit axis d: i_axis along d, i_perp across.
btMatrix3x3 axial(const btVector3& d, btScalar i_axis, btScalar i_perp)
{
    btMatrix3x3 const dd = outer(d, d);
    return scaled(btMatrix3x3::getIdentity() - dd, i_perp) + scaled(dd, i_axis);
}

/// Inertia about a point `offset` away from the centre (unit density, volume v).
btMatrix3x3 shifted(const btMatrix3x3& inertia, btScalar v, const btVector3& offset)
{
    return inertia + scaled(btMatrix3x3::getIdentity() * offset.length2() - outer(offset, offset), v);
}

bool hull_props(const std::vector<vector3>& vertices, props& out)
{
    btConvexHullComputer hull;
    hull.compute(&vertices[0].x, sizeof(vector3), static_cast<int>(vertices.size()), 0, 0);
    if (hull.faces.size() < 4) {
        return false;
    }
    btVector3 ref(0, 0, 0);
    for (int i = 0; i < hull.vertices.size(); ++i) {
        ref += hull.vertices[i];
    }
    ref /= static_cast<btScalar>(hull.vertices.size());
    // Tetrahedra from the reference point to each face's fan triangles.
    btScalar volume = 0;
    btVector3 first(0, 0, 0);
    btMatrix3x3 second(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        btVector3 const a = hull.vertices[start->getSourceVertex()] - ref;
        const btConvexHullComputer::Edge* e = start->getNextEdgeOfFace();
        while (e->getTargetVertex() != start->getSourceVertex()) {
            btVector3 const b = hull.vertices[e->getSourceVertex()] - ref;
            btVector3 const c = hull.vertices[e->getTargetVertex()] - ref;
            btScalar const det = a.dot(b.cross(c));
            btVector3 const s = a + b + c;
            volume += det / 6;
            first += s * (det / 24);
            second += scaled(outer(a, a) + outer(b, b) + outer(c, c) + outer(s, s), det / 120);
            e = e->getNextEdgeOfFace();
        }
    }
    if (!(volume > SIMD_EPSILON)) {
        return false;
    }
    btVector3 const com = first / volume;
    btMatrix3x3 const central = second - scaled(outer(com, com), volume);
    btScalar const trace = central[0][0] + central[1][1] + central[2][2];
    out.volume = volume;
    out.com = ref + com;
    out.inertia = btMatrix3x3::getIdentity() * trace - central;
    return true;
}

bool shape_props(const hkpShape& shape, props& out)
{
    switch (shape.type()) {
        case HK_SHAPE_SPHERE: {
            btScalar const r = static_cast<const hkpSphereShape&>(shape).radius();
            out.volume = 4.0f / 3.0f * SIMD_PI * r * r * r;
            out.com = btVector3(0, 0, 0);
            btScalar const i = 0.4f * out.volume * r * r;
            out.inertia = diagonal(i, i, i);
            return out.volume > 0;
        }
        case HK_SHAPE_BOX: {
            const auto& box = static_cast<const hkpBoxShape&>(shape);
            btVector3 const h = to_bt(box.half_extents()) + btVector3(1, 1, 1) * box.convex_radius();
            out.volume = 8 * h.x() * h.y() * h.z();
            out.com = btVector3(0, 0, 0);
            btScalar const k = out.volume / 3;
            out.inertia = diagonal(k * (h.y() * h.y() + h.z() * h.z()), k * (h.x() * h.x() + h.z() * h.z()),
                                   k * (h.x() * h.x() + h.y() * h.y()));
            return out.volume > 0;
        }
        case HK_SHAPE_CAPSULE: {
            const auto& cap = static_cast<const hkpCapsuleShape&>(shape);
            btVector3 const a = to_bt(cap.vertex(0));
            btVector3 const b = to_bt(cap.vertex(1));
            btScalar const r = cap.radius();
            btScalar const l = (b - a).length();
            btVector3 const d = l > SIMD_EPSILON ? (b - a) / l : btVector3(0, 1, 0);
            btScalar const vc = SIMD_PI * r * r * l;
            btScalar const vs = 4.0f / 3.0f * SIMD_PI * r * r * r;
            out.volume = vc + vs;
            out.com = (a + b) * 0.5f;
            btScalar const i_axis = vc * r * r / 2 + vs * 0.4f * r * r;
            btScalar const i_perp = vc * (r * r / 4 + l * l / 12) + vs * (0.4f * r * r + l * l / 4 + 3 * l * r / 8);
            out.inertia = axial(d, i_axis, i_perp);
            return out.volume > 0;
        }
        case HK_SHAPE_CYLINDER: {
            const auto& cyl = static_cast<const hkpCylinderShape&>(shape);
            btVector3 const a = to_bt(cyl.vertex(0));
            btVector3 const b = to_bt(cyl.vertex(1));
            btScalar const c = cyl.convex_radius();
            btScalar const r = cyl.radius() + c;
            btScalar const l0 = (b - a).length();
            btScalar const l = l0 + 2 * c;
            btVector3 const d = l0 > SIMD_EPSILON ? (b - a) / l0 : btVector3(0, 1, 0);
            out.volume = SIMD_PI * r * r * l;
            out.com = (a + b) * 0.5f;
            out.inertia = axial(d, out.volume * r * r / 2, out.volume * (3 * r * r + l * l) / 12);
            return out.volume > 0;
        }
        case HK_SHAPE_CONVEX_VERTICES:
            return hull_props(static_cast<const hkpConvexVerticesShape&>(shape).vertices(), out);
        case HK_SHAPE_CONVEX_TRANSLATE: {
            const auto& t = static_cast<const hkpConvexTranslateShape&>(shape);
            if (!shape_props(*t.child(), out)) {
                return false;
            }
            out.com += to_bt(t.translation());
            return true;
        }
        case HK_SHAPE_TRANSFORM: {
            const auto& t = static_cast<const hkpTransformShape&>(shape);
            if (!shape_props(*t.child(), out)) {
                return false;
            }
            btTransform const x = to_bt(t.transform());
            out.com = x * out.com;
            out.inertia = x.getBasis() * out.inertia * x.getBasis().transpose();
            return true;
        }
        case HK_SHAPE_MOPP:
            return shape_props(*static_cast<const hkpMoppBvTreeShape&>(shape).child(), out);
        case HK_SHAPE_LIST: {
            const auto& list = static_cast<const hkpListShape&>(shape);
            std::vector<props> parts;
            props total;
            for (uint32_t i = 0; i < list.child_count(); ++i) {
                props p;
                // A child without volume (a mesh) carries no mass.
                if (shape_props(*list.child(i), p)) {
                    parts.push_back(p);
                    total.volume += p.volume;
                    total.com += p.com * p.volume;
                }
            }
            if (!(total.volume > 0)) {
                return false;
            }
            total.com /= total.volume;
            for (const props& p : parts) {
                total.inertia += shifted(p.inertia, p.volume, p.com - total.com);
            }
            out = total;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

bool hk_compute_shape_mass_properties(const hkpShape& shape, float mass, hkMassProperties& out)
{
    out = hkMassProperties{};
    props p;
    if (!(mass > 0.0f) || !std::isfinite(mass) || !shape_props(shape, p) || !(p.volume > 0)) {
        return false;
    }
    btScalar const density = mass / p.volume;
    out.volume = p.volume;
    out.mass = mass;
    out.center_of_mass = from_bt(p.com);
    btMatrix3x3 const inertia = scaled(p.inertia, density);
    out.inertia_tensor = {{inertia[0][0], inertia[0][1], inertia[0][2]},
                          {inertia[1][0], inertia[1][1], inertia[1][2]},
                          {inertia[2][0], inertia[2][1], inertia[2][2]}};
    return true;
}

// Shapes: each layer shape builds its simulation shape once, at construction.

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <cmath>

#include "platform/physics/physics_internal.h"

namespace {

/// The rotation taking +y onto the direction d (unit length).
btQuaternion rotation_y_to(const btVector3& d)
{
    btVector3 const y(0, 1, 0);
    btScalar const c = y.dot(d);
    if (c > 0.99999f) {
        return btQuaternion::getIdentity();
    }
    if (c < -0.99999f) {
        return btQuaternion(btVector3(1, 0, 0), SIMD_PI);
    }
    btVector3 const axis = y.cross(d).normalized();
    return btQuaternion(axis, std::acos(c));
}

btCollisionShape* own(hkp_shape_native& n, btCollisionShape* s)
{
    n.owned.emplace_back(s);
    n.leaf = s;
    return s;
}

/// A placement of `child`: one compound child for the simulation, and the
/// child's leaf carried through for lists and casts.
void place(hkp_shape_native& n, const hkpShape& child, const btTransform& t)
{
    auto* placed = new btCompoundShape(false, 1);
    placed->addChildShape(t, child.native()->shape);
    n.shape = own(n, placed);
    n.leaf = child.native()->leaf;
    n.leaf_transform = t * child.native()->leaf_transform;
}

}  // namespace

hkpShape::hkpShape(int type) : m_type(type), m_native(std::make_unique<hkp_shape_native>())
{
    physics_memory_init();
}

hkpShape::~hkpShape() = default;

bbox hkpShape::aabb(const hk_transform& t, float tolerance) const
{
    btVector3 lo, hi;
    m_native->shape->getAabb(to_bt(t), lo, hi);
    btVector3 const grow(tolerance, tolerance, tolerance);
    return {from_bt(lo - grow), from_bt(hi + grow)};
}

hkpSphereShape::hkpSphereShape(float radius) : hkpShape(HK_SHAPE_SPHERE), m_radius(radius)
{
    m_native->shape = own(*m_native, new btSphereShape(radius));
}

bool hkpSphereShape::set_radius(float radius)
{
    if (!(radius > 0.0f) || !std::isfinite(radius)) {
        return false;
    }
    m_radius = radius;
    static_cast<btSphereShape*>(m_native->shape)->setUnscaledRadius(radius);
    return true;
}

hkpCapsuleShape::hkpCapsuleShape(const vector3& a, const vector3& b, float radius)
    : hkpShape(HK_SHAPE_CAPSULE), m_a(a), m_b(b), m_radius(radius)
{
    // Two spheres' hull is exactly a capsule, at any end points.
    btVector3 const centres[2] = {to_bt(a), to_bt(b)};
    btScalar const radii[2] = {radius, radius};
    m_native->shape = own(*m_native, new btMultiSphereShape(centres, radii, 2));
}

hkpBoxShape::hkpBoxShape(const vector3& half, float convex_radius)
    : hkpShape(HK_SHAPE_BOX), m_half(half), m_radius(convex_radius)
{
    // The simulation's box margin lies inside its extents: give it the outer
    // size so the surface sits at half + convex radius.
    auto* box = new btBoxShape(to_bt(half) + btVector3(convex_radius, convex_radius, convex_radius));
    box->setMargin(convex_radius);
    m_native->shape = own(*m_native, box);
}

bool hkpBoxShape::set_half_extents(const vector3& half)
{
    if (!(half.x >= 0.0f && half.y >= 0.0f && half.z >= 0.0f) || !finite(half)) {
        return false;
    }
    m_half = half;
    // The margin (the convex radius) stays outside the implicit extents.
    static_cast<btBoxShape*>(m_native->shape)->setImplicitShapeDimensions(to_bt(half));
    return true;
}

hkpCylinderShape::hkpCylinderShape(const vector3& a, const vector3& b, float radius, float convex_radius)
    : hkpShape(HK_SHAPE_CYLINDER), m_a(a), m_b(b), m_radius(radius), m_convex_radius(convex_radius)
{
    btVector3 const pa = to_bt(a);
    btVector3 const pb = to_bt(b);
    btVector3 axis = pb - pa;
    btScalar const length = axis.length();
    axis = length > SIMD_EPSILON ? axis / length : btVector3(0, 1, 0);
    btScalar const outer = radius + convex_radius;
    auto* cylinder = new btCylinderShape(btVector3(outer, length * 0.5f + convex_radius, outer));
    cylinder->setMargin(convex_radius);
    own(*m_native, cylinder);
    // The simulation's cylinder is centred on +y: place it on the a-b axis.
    btTransform const frame(rotation_y_to(axis), (pa + pb) * 0.5f);
    auto* placed = new btCompoundShape(false, 1);
    placed->addChildShape(frame, cylinder);
    m_native->shape = own(*m_native, placed);
    m_native->leaf = cylinder;
    m_native->leaf_transform = frame;
}

hkpConvexVerticesShape::hkpConvexVerticesShape(const std::vector<vector3>& vertices, const std::vector<plane>& planes,
                                               float convex_radius)
    : hkpShape(HK_SHAPE_CONVEX_VERTICES), m_vertices(vertices), m_planes(planes), m_radius(convex_radius)
{
    auto* hull = new btConvexHullShape();
    for (const vector3& v : vertices) {
        hull->addPoint(to_bt(v), false);
    }
    hull->recalcLocalAabb();
    hull->setMargin(convex_radius);
    m_native->shape = own(*m_native, hull);
}

hkpConvexTranslateShape::hkpConvexTranslateShape(hkpShape* child, const vector3& translation)
    : hkpShape(HK_SHAPE_CONVEX_TRANSLATE), m_child(child), m_translation(translation)
{
    m_child->add_reference();
    place(*m_native, *child, btTransform(btQuaternion::getIdentity(), to_bt(translation)));
}

hkpConvexTranslateShape::~hkpConvexTranslateShape()
{
    m_native.reset();
    m_child->remove_reference();
}

hkpTransformShape::hkpTransformShape(hkpShape* child, const hk_transform& transform, uint64_t user_data)
    : hkpShape(HK_SHAPE_TRANSFORM), m_child(child), m_transform(transform), m_user_data(user_data)
{
    m_child->add_reference();
    place(*m_native, *child, to_bt(transform));
}

hkpTransformShape::~hkpTransformShape()
{
    m_native.reset();
    m_child->remove_reference();
}

hkpListShape::hkpListShape(const std::vector<hkpShape*>& children)
    : hkpShape(HK_SHAPE_LIST), m_children(children), m_filter_infos(children.size(), 0xFFFFFFFFu)
{
    auto* list = new btCompoundShape(true, static_cast<int>(children.size()));
    for (hkpShape* child : m_children) {
        child->add_reference();
        list->addChildShape(child->native()->leaf_transform, child->native()->leaf);
    }
    m_native->shape = own(*m_native, list);
}

hkpListShape::~hkpListShape()
{
    m_native.reset();
    for (hkpShape* child : m_children) {
        child->remove_reference();
    }
}

const hkpShape* hkpListShape::child(uint32_t key) const
{
    return key < m_children.size() ? m_children[key] : nullptr;
}

uint32_t hkpListShape::child_filter_info(uint32_t key) const
{
    return key < m_filter_infos.size() ? m_filter_infos[key] : 0xFFFFFFFFu;
}

void hkpListShape::set_child_filter_info(uint32_t key, uint32_t info)
{
    if (key < m_filter_infos.size()) {
        m_filter_infos[key] = info;
    }
}

hkpExtendedMeshShape::hkpExtendedMeshShape(std::vector<hkp_triangles_subpart> subparts, int subpart_bits, float radius)
    : hkpShape(HK_SHAPE_EXTENDED_MESH),
      m_subparts(std::move(subparts)),
      m_subpart_bits(subpart_bits < 0 ? 0 : (subpart_bits > 31 ? 31 : subpart_bits))
{
    // Keys keep the triangle in the low bits: a subpart beyond the key space
    // or a triangle beyond its bits could not be told apart.
    uint32_t const max_subparts = m_subpart_bits == 0 ? 1u : (1u << m_subpart_bits);
    if (m_subparts.size() > max_subparts) {
        m_valid = false;
    }
    bool any_triangle = false;
    for (const hkp_triangles_subpart& part : m_subparts) {
        if (part.indices.size() % 3 != 0) {
            m_valid = false;
        }
        for (uint16_t const index : part.indices) {
            if (index >= part.vertices.size()) {
                m_valid = false;
            }
        }
        any_triangle = any_triangle || !part.indices.empty();
    }
    if (!m_valid) {
        m_subparts.clear();
    }
    if (!m_valid || !any_triangle) {
        // An empty shape still needs a simulation shape: an empty list.
        m_native->shape = own(*m_native, new btCompoundShape(true, 0));
        return;
    }
    m_native->mesh = std::make_unique<btTriangleIndexVertexArray>();
    for (hkp_triangles_subpart& part : m_subparts) {
        btIndexedMesh mesh;
        mesh.m_numTriangles = static_cast<int>(part.indices.size() / 3);
        mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part.indices.data());
        mesh.m_triangleIndexStride = 3 * sizeof(uint16_t);
        mesh.m_numVertices = static_cast<int>(part.vertices.size());
        mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(part.vertices.data());
        mesh.m_vertexStride = sizeof(vector3);
        mesh.m_indexType = PHY_SHORT;
        mesh.m_vertexType = PHY_FLOAT;
        m_native->mesh->addIndexedMesh(mesh, PHY_SHORT);
    }
    auto* tree = new btBvhTriangleMeshShape(m_native->mesh.get(), true, true);
    tree->setMargin(radius);
    m_native->shape = own(*m_native, tree);
}

uint32_t hkpExtendedMeshShape::child_count() const
{
    uint32_t n = 0;
    for (const hkp_triangles_subpart& part : m_subparts) {
        n += static_cast<uint32_t>(part.indices.size() / 3);
    }
    return n;
}

uint32_t hkpExtendedMeshShape::make_key(uint32_t subpart, uint32_t triangle) const
{
    if (m_subpart_bits == 0) {
        return triangle;
    }
    return (subpart << (32 - m_subpart_bits)) | triangle;
}

namespace {

/// The attribute slot of the triangle with `key`, null for a bad key or a
/// triangle without a word.
const uint16_t* attribute_slot(const std::vector<hkp_triangles_subpart>& subparts, int subpart_bits, uint32_t key)
{
    uint32_t subpart = 0;
    uint32_t triangle = key;
    if (subpart_bits != 0) {
        subpart = key >> (32 - subpart_bits);
        triangle = key & ((1u << (32 - subpart_bits)) - 1u);
    }
    if (subpart >= subparts.size()) {
        return nullptr;
    }
    const hkp_triangles_subpart& part = subparts[subpart];
    if (triangle >= part.indices.size() / 3 || triangle >= part.attributes.size()) {
        return nullptr;
    }
    return &part.attributes[triangle];
}

}  // namespace

uint16_t hkpExtendedMeshShape::triangle_attribute(uint32_t key) const
{
    const uint16_t* const slot = attribute_slot(m_subparts, m_subpart_bits, key);
    return slot != nullptr ? *slot : 0;
}

bool hkpExtendedMeshShape::triangle_has_attribute(uint32_t key) const
{
    return attribute_slot(m_subparts, m_subpart_bits, key) != nullptr;
}

hkpMoppBvTreeShape::hkpMoppBvTreeShape(hkpShape* child, std::vector<uint8_t> code)
    : hkpShape(HK_SHAPE_MOPP), m_child(child), m_code(std::move(code))
{
    m_child->add_reference();
    // The child's own tree (mesh) or child tree (list) does the tree's work.
    m_native->shape = child->native()->shape;
    m_native->leaf = child->native()->leaf;
    m_native->leaf_transform = child->native()->leaf_transform;
}

hkpMoppBvTreeShape::~hkpMoppBvTreeShape()
{
    m_native.reset();
    m_child->remove_reference();
}

const hkpShape* hk_shape_container_root(const hkpShape* shape)
{
    while (shape != nullptr && shape->type() == HK_SHAPE_MOPP) {
        shape = static_cast<const hkpMoppBvTreeShape*>(shape)->child();
    }
    return shape;
}

namespace {

/// The point of triangle abc nearest to p (by regions of the triangle).
btVector3 closest_on_triangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c)
{
    btVector3 const ab = b - a, ac = c - a, ap = p - a;
    btScalar const d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) {
        return a;
    }
    btVector3 const bp = p - b;
    btScalar const d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) {
        return b;
    }
    btScalar const vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        return a + ab * (d1 / (d1 - d3));
    }
    btVector3 const cp = p - c;
    btScalar const d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) {
        return c;
    }
    btScalar const vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        return a + ac * (d2 / (d2 - d6));
    }
    btScalar const va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    btScalar const sum = va + vb + vc;
    if (!(std::fabs(sum) > SIMD_EPSILON)) {
        return a;  // a degenerate triangle: its first corner stands for it
    }
    return a + ab * (vb / sum) + ac * (vc / sum);
}

/// The search for the leaf of a container tree that a reported (part,
/// index) and point belong to: the simulation names only the innermost
/// list child or mesh triangle, so every leaf that fits the report is a
/// candidate and the one nearest the point wins (the first on a tie).
struct key_search {
    int part;
    int index;
    btVector3 point;
    uint32_t path[8];
    uint32_t best[8];
    btScalar best_distance = SIMD_INFINITY;

    void consider(int depth, btScalar distance)
    {
        if (distance < best_distance) {
            best_distance = distance;
            for (int i = 0; i < 8; ++i) {
                best[i] = i < depth ? path[i] : hk_invalid_shape_key;
            }
        }
    }

    /// `slot`: the index of the shape in the list holding it, -1 at the root.
    void walk(const hkpShape* s, const btTransform& frame, int depth, int slot)
    {
        switch (s->type()) {
            case HK_SHAPE_MOPP:
                walk(static_cast<const hkpMoppBvTreeShape*>(s)->child(), frame, depth, slot);
                return;
            case HK_SHAPE_TRANSFORM: {
                // A placement's child is a level of the path of its own, with
                // key 0 (a zone's parking body: tree, list, transform, box
                // names the spot's child and then 0).
                if (depth >= 7) {
                    return;
                }
                const auto* t = static_cast<const hkpTransformShape*>(s);
                path[depth] = 0;
                walk(t->child(), frame * to_bt(t->transform()), depth + 1, slot);
                return;
            }
            case HK_SHAPE_CONVEX_TRANSLATE: {
                const auto* t = static_cast<const hkpConvexTranslateShape*>(s);
                walk(t->child(), frame * btTransform(btQuaternion::getIdentity(), to_bt(t->translation())), depth,
                     slot);
                return;
            }
            case HK_SHAPE_LIST: {
                // Seven keys at most, so that the path always ends with the
                // invalid key.
                if (depth >= 7) {
                    return;
                }
                const auto* list = static_cast<const hkpListShape*>(s);
                for (uint32_t j = 0; j < list->child_count(); ++j) {
                    path[depth] = j;
                    walk(list->child(j), frame, depth + 1, static_cast<int>(j));
                }
                return;
            }
            case HK_SHAPE_EXTENDED_MESH: {
                const auto* mesh = static_cast<const hkpExtendedMeshShape*>(s);
                if (part < 0 || depth >= 7 || static_cast<size_t>(part) >= mesh->subparts().size()) {
                    return;
                }
                const hkp_triangles_subpart& sub = mesh->subparts()[static_cast<size_t>(part)];
                size_t const t = static_cast<size_t>(index);
                if (t >= sub.indices.size() / 3) {
                    return;
                }
                btVector3 const a = frame * to_bt(sub.vertices[sub.indices[3 * t]]);
                btVector3 const b = frame * to_bt(sub.vertices[sub.indices[3 * t + 1]]);
                btVector3 const c = frame * to_bt(sub.vertices[sub.indices[3 * t + 2]]);
                path[depth] = mesh->make_key(static_cast<uint32_t>(part), static_cast<uint32_t>(index));
                consider(depth + 1, (closest_on_triangle(point, a, b, c) - point).length());
                return;
            }
            default: {
                // A convex leaf: the report names it by its place in its list.
                if (part >= 0 || slot != index) {
                    return;
                }
                btVector3 lo, hi;
                s->native()->shape->getAabb(frame, lo, hi);
                btVector3 const nearest(btMax(lo.x(), btMin(point.x(), hi.x())),
                                        btMax(lo.y(), btMin(point.y(), hi.y())),
                                        btMax(lo.z(), btMin(point.z(), hi.z())));
                consider(depth, (nearest - point).length());
                return;
            }
        }
    }
};

}  // namespace

void hkp_shape_key_path(const hkpShape* shape, int part, int index, const btVector3& point, uint32_t keys[8])
{
    for (int i = 0; i < 8; ++i) {
        keys[i] = hk_invalid_shape_key;
    }
    const hkpShape* root = hk_shape_container_root(shape);
    if (root == nullptr || index < 0) {
        return;
    }
    if (root->type() == HK_SHAPE_EXTENDED_MESH) {
        keys[0] = static_cast<const hkpExtendedMeshShape*>(root)->make_key(part < 0 ? 0u : static_cast<uint32_t>(part),
                                                                           static_cast<uint32_t>(index));
        return;
    }
    if (root->type() != HK_SHAPE_LIST) {
        return;
    }
    key_search search{part, index, point, {}, {}};
    search.walk(root, btTransform::getIdentity(), 0, -1);
    if (search.best_distance < SIMD_INFINITY) {
        for (int i = 0; i < 8; ++i) {
            keys[i] = search.best[i];
        }
    }
}

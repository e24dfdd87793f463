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

uint16_t hkpExtendedMeshShape::triangle_attribute(uint32_t key) const
{
    uint32_t subpart = 0;
    uint32_t triangle = key;
    if (m_subpart_bits != 0) {
        subpart = key >> (32 - m_subpart_bits);
        triangle = key & ((1u << (32 - m_subpart_bits)) - 1u);
    }
    if (subpart >= m_subparts.size()) {
        return 0;
    }
    const hkp_triangles_subpart& part = m_subparts[subpart];
    if (triangle >= part.indices.size() / 3 || triangle >= part.attributes.size()) {
        return 0;
    }
    return part.attributes[triangle];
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

uint32_t hkp_shape_key(const hkpShape* shape, int part, int index)
{
    shape = hk_shape_container_root(shape);
    if (shape == nullptr || index < 0) {
        return hk_invalid_shape_key;
    }
    if (shape->type() == HK_SHAPE_LIST) {
        return static_cast<uint32_t>(index);
    }
    if (shape->type() == HK_SHAPE_EXTENDED_MESH) {
        const auto* mesh = static_cast<const hkpExtendedMeshShape*>(shape);
        return mesh->make_key(part < 0 ? 0u : static_cast<uint32_t>(part), static_cast<uint32_t>(index));
    }
    return hk_invalid_shape_key;
}

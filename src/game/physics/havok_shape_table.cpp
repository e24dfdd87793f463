#include "game/physics/havok_shape_table.h"

#include <cmath>

#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_data.h"

namespace {

havok_shape_entry g_shape_entries[HAVOK_SHAPE_TABLE_SIZE];
// Free indices from stack[top] up; a taken slot reads -1.
int32_t g_free_stack[HAVOK_SHAPE_TABLE_SIZE];
int32_t g_shape_top = 0;
int32_t g_persistent_used = 0;
// World creation resets the table; until then the stack is filled on use.
bool g_stack_ready = false;

void ensure_stack()
{
    if (!g_stack_ready) {
        havok_shape_table_reset();
    }
}

havok_shape_entry* entry_at(int32_t index)
{
    if (index < 0 || index >= HAVOK_SHAPE_TABLE_SIZE) {
        return nullptr;
    }
    return &g_shape_entries[index];
}

void free_entry(int32_t index)
{
    havok_shape_entry& e = g_shape_entries[index];
    if (e.persistent != 0) {
        --g_persistent_used;
    }
    e.shape->remove_reference();
    e = havok_shape_entry{};
    --g_shape_top;
    g_free_stack[g_shape_top] = index;
}

// The box a shape kind reads as when it is rebuilt with another radius;
// other kinds are kept as they are (one more reference).
hkpShape* with_radius(hkpShape* shape, float radius)
{
    switch (shape->type()) {
        case HK_SHAPE_BOX:
            return new hkpBoxShape(static_cast<hkpBoxShape*>(shape)->half_extents(), radius);
        case HK_SHAPE_CYLINDER: {
            const auto* const c = static_cast<const hkpCylinderShape*>(shape);
            return new hkpCylinderShape(c->vertex(0), c->vertex(1), c->radius(), radius);
        }
        case HK_SHAPE_CONVEX_VERTICES: {
            const auto* const c = static_cast<const hkpConvexVerticesShape*>(shape);
            return new hkpConvexVerticesShape(c->vertices(), c->planes(), radius);
        }
        default:
            shape->add_reference();
            return shape;
    }
}

// A new list over `children` with one filter word each (words null: the
// words of `source`), under a new tree with `tree`'s code when given.
hkpShape* make_list(const std::vector<hkpShape*>& children, const uint32_t* words, const hkpListShape* source,
                    const hkpMoppBvTreeShape* tree)
{
    auto* const list = new hkpListShape(children);
    for (uint32_t i = 0; i < children.size(); ++i) {
        list->set_child_filter_info(i, words != nullptr ? words[i] : source->child_filter_info(i));
    }
    if (tree == nullptr) {
        return list;
    }
    auto* const wrapped = new hkpMoppBvTreeShape(list, tree->code());
    list->remove_reference();
    return wrapped;
}

// ---- geometry ----

struct geometry_out {
    havok_vertex_list* vertices;
    havok_tetrahedron_list* tetrahedra;
    havok_triangle_list* triangles;
    havok_sphere_list* spheres;
    bool complete = true;
};

vector3 rotate(const quaternion& q, const vector3& v)
{
    matrix33 m;
    quaternion_to_matrix(q, &m);
    vector3 out;
    vector3_rotate_to_world(&out, v, m);
    return out;
}

hk_transform compose(const hk_transform& parent, const hk_transform& child)
{
    hk_transform out;
    out.translation = parent.translation + rotate(parent.rotation, child.translation);
    quaternion_multiply(&out.rotation, parent.rotation, child.rotation);
    return out;
}

void add_sphere(geometry_out& g, const vector3& centre, float radius)
{
    if (g.spheres == nullptr) {
        return;
    }
    if (g.spheres->count >= g.spheres->capacity) {
        g.complete = false;
        return;
    }
    g.spheres->spheres[g.spheres->count++] = vector4{centre.x, centre.y, centre.z, radius};
}

bool add_vertex(geometry_out& g, const vector3& v)
{
    if (g.vertices == nullptr) {
        return false;
    }
    if (g.vertices->count >= g.vertices->capacity) {
        g.complete = false;
        return false;
    }
    g.vertices->vertices[g.vertices->count++] = v;
    return true;
}

// Appends `pattern`'s index groups offset by i0 while the list has room.
template <class List, size_t N, size_t K>
void append_indices(geometry_out& g, List& list, const uint16_t (&pattern)[N][K], uint16_t i0)
{
    for (const auto& group : pattern) {
        if (list.count >= list.capacity) {
            g.complete = false;
            return;
        }
        for (size_t k = 0; k < K; ++k) {
            list.indices[list.count][k] = static_cast<uint16_t>(i0 + group[k]);
        }
        ++list.count;
    }
}

// The eight corners of a box, its six tetrahedra and twelve triangles. A box
// whose corners do not all fit adds no indices.
void add_box(geometry_out& g, const vector3& p, const matrix33& axes, const vector3& half)
{
    if (g.vertices == nullptr) {
        return;
    }
    if (g.vertices->capacity - g.vertices->count < 8) {
        g.complete = false;
        return;
    }
    const vector3 x = axes.rvec * half.x;
    const vector3 y = axes.uvec * half.y;
    const vector3 z = axes.fvec * half.z;
    const auto i0 = static_cast<uint16_t>(g.vertices->count);
    const vector3 corners[8] = {p + x + y - z, p + x + y + z, p + x - y + z, p + x - y - z,
                                p - x + y - z, p - x + y + z, p - x - y + z, p - x - y - z};
    for (const vector3& c : corners) {
        add_vertex(g, c);
    }
    static const uint16_t k_tetrahedra[6][4] = {{0, 2, 3, 7}, {0, 2, 6, 7}, {0, 1, 2, 6},
                                                {0, 1, 5, 6}, {0, 5, 6, 7}, {0, 4, 5, 7}};
    static const uint16_t k_triangles[12][3] = {{0, 1, 2}, {0, 2, 3}, {1, 5, 6}, {1, 6, 2}, {5, 4, 7}, {5, 7, 6},
                                                {4, 0, 3}, {4, 3, 7}, {0, 4, 5}, {0, 5, 1}, {3, 7, 6}, {3, 6, 2}};
    if (g.tetrahedra != nullptr) {
        append_indices(g, *g.tetrahedra, k_tetrahedra, i0);
    }
    if (g.triangles != nullptr) {
        append_indices(g, *g.triangles, k_triangles, i0);
    }
}

void add_capsule(geometry_out& g, const hkpCapsuleShape& capsule, const hk_transform& t)
{
    const vector3 a = t.translation + rotate(t.rotation, capsule.vertex(0));
    const vector3 b = t.translation + rotate(t.rotation, capsule.vertex(1));
    const float r = capsule.radius();
    const float length = vector3_length(b - a);
    if (g.spheres != nullptr) {
        const int k = length > 0.0f && r > 0.0f ? static_cast<int>(std::ceil(length / r)) : 0;
        if (k == 0) {
            add_sphere(g, a, r);
            return;
        }
        for (int i = 0; i <= k; ++i) {
            add_sphere(g, a + (b - a) * (static_cast<float>(i) / static_cast<float>(k)), r);
        }
        return;
    }
    if (length < 0.001f) {
        add_vertex(g, a);
        return;
    }
    const vector3 axis = (b - a) * (1.0f / length);
    add_vertex(g, a - axis * r);
    add_vertex(g, b + axis * r);
}

void add_geometry(geometry_out& g, const hkpShape* shape, const hk_transform& t)
{
    matrix33 axes;
    quaternion_to_matrix(t.rotation, &axes);
    switch (shape->type()) {
        case HK_SHAPE_SPHERE:
            add_sphere(g, t.translation, static_cast<const hkpSphereShape*>(shape)->radius());
            break;
        case HK_SHAPE_BOX:
            add_box(g, t.translation, axes, static_cast<const hkpBoxShape*>(shape)->half_extents());
            break;
        case HK_SHAPE_CYLINDER:
        case HK_SHAPE_CONVEX_VERTICES: {
            const bbox box = shape->aabb(hk_transform{}, 0.0f);
            const vector3 centre = t.translation + rotate(t.rotation, (box.min + box.max) * 0.5f);
            add_box(g, centre, axes, (box.max - box.min) * 0.5f);
            break;
        }
        case HK_SHAPE_CAPSULE:
            add_capsule(g, *static_cast<const hkpCapsuleShape*>(shape), t);
            break;
        case HK_SHAPE_LIST: {
            const auto* const list = static_cast<const hkpListShape*>(shape);
            for (uint32_t i = 0; i < list->child_count(); ++i) {
                add_geometry(g, list->child(i), t);
            }
            break;
        }
        case HK_SHAPE_CONVEX_TRANSLATE: {
            const auto* const moved = static_cast<const hkpConvexTranslateShape*>(shape);
            add_geometry(g, moved->child(), compose(t, hk_transform{moved->translation(), {0.0f, 0.0f, 0.0f, 1.0f}}));
            break;
        }
        case HK_SHAPE_TRANSFORM: {
            const auto* const placed = static_cast<const hkpTransformShape*>(shape);
            add_geometry(g, placed->child(), compose(t, placed->transform()));
            break;
        }
        default:
            break;
    }
}

geometry_out start_geometry(havok_vertex_list* vertices, havok_tetrahedron_list* tetrahedra,
                            havok_triangle_list* triangles, havok_sphere_list* spheres)
{
    for (uint16_t* count :
         {vertices != nullptr ? &vertices->count : nullptr, tetrahedra != nullptr ? &tetrahedra->count : nullptr,
          triangles != nullptr ? &triangles->count : nullptr}) {
        if (count != nullptr) {
            *count = 0;
        }
    }
    if (spheres != nullptr) {
        spheres->count = 0;
    }
    return geometry_out{vertices, tetrahedra, triangles, spheres};
}

}  // namespace

int32_t havok_shape_register(hkpShape* shape, uint8_t* piece_info, uint8_t* body_info, bool persistent)
{
    ensure_stack();
    if (shape == nullptr || g_shape_top >= HAVOK_SHAPE_TABLE_SIZE) {
        return -1;
    }
    const int32_t index = g_free_stack[g_shape_top];
    g_free_stack[g_shape_top] = -1;
    ++g_shape_top;
    g_shape_entries[index] = havok_shape_entry{piece_info, body_info, shape, shape->aabb(hk_transform{}, 0.0f),
                                               static_cast<uint8_t>(persistent ? 1 : 0)};
    if (persistent) {
        ++g_persistent_used;
    }
    return index;
}

void havok_shape_release(int32_t index)
{
    const havok_shape_entry* const e = entry_at(index);
    if (e != nullptr && e->shape != nullptr) {
        free_entry(index);
    }
}

void havok_shape_release_list(const int32_t* indices, int32_t count)
{
    for (int32_t i = 0; indices != nullptr && i < count; ++i) {
        if (indices[i] != -1) {
            havok_shape_release(indices[i]);
        }
    }
}

void havok_shape_release_all(bool keep_persistent)
{
    for (int32_t i = 0; i < HAVOK_SHAPE_TABLE_SIZE; ++i) {
        const havok_shape_entry& e = g_shape_entries[i];
        if (e.shape != nullptr && !(keep_persistent && e.persistent != 0)) {
            free_entry(i);
        }
    }
}

void havok_shape_table_reset()
{
    g_shape_top = 0;
    g_persistent_used = 0;
    for (int32_t i = 0; i < HAVOK_SHAPE_TABLE_SIZE; ++i) {
        g_free_stack[i] = i;
        g_shape_entries[i] = havok_shape_entry{};
    }
    g_stack_ready = true;
}

int32_t havok_shape_table_used()
{
    return g_shape_top;
}

int32_t havok_shape_table_persistent_used()
{
    return g_persistent_used;
}

hkpShape* havok_shape_from_index(int32_t index)
{
    const havok_shape_entry* const e = entry_at(index);
    return e != nullptr ? e->shape : nullptr;
}

const bbox* havok_shape_aabb(int32_t index)
{
    const havok_shape_entry* const e = entry_at(index);
    return e != nullptr && e->shape != nullptr ? &e->aabb : nullptr;
}

uint8_t* havok_shape_piece_info(int32_t index)
{
    const havok_shape_entry* const e = entry_at(index);
    return e != nullptr ? e->piece_info : nullptr;
}

uint8_t* havok_shape_body_info(int32_t index)
{
    const havok_shape_entry* const e = entry_at(index);
    return e != nullptr ? e->body_info : nullptr;
}

int32_t havok_shape_child_count(int32_t index)
{
    const hkpShape* const shape = hk_shape_container_root(havok_shape_from_index(index));
    if (shape == nullptr) {
        return 0;
    }
    return shape->type() == HK_SHAPE_LIST ? static_cast<int32_t>(shape->child_count()) : 1;
}

void havok_shape_children(std::vector<hkpShape*>* out, int32_t index)
{
    out->clear();
    // The layer hands children out as const; the table shares them (and
    // their references) like any other owner.
    auto* const shape = const_cast<hkpShape*>(hk_shape_container_root(havok_shape_from_index(index)));
    if (shape == nullptr) {
        return;
    }
    if (shape->type() != HK_SHAPE_LIST) {
        out->push_back(shape);
        return;
    }
    const auto* const list = static_cast<const hkpListShape*>(shape);
    for (uint32_t i = 0; i < list->child_count(); ++i) {
        out->push_back(const_cast<hkpShape*>(list->child(i)));
    }
}

bool havok_shape_set_convex_radius(int32_t index, float radius)
{
    hkpShape* const shape = havok_shape_from_index(index);
    if (shape == nullptr || !(radius >= 0.0f) || !std::isfinite(radius)) {
        return false;
    }
    const hkpShape* const root = hk_shape_container_root(shape);
    const auto* const tree = shape->type() == HK_SHAPE_MOPP ? static_cast<const hkpMoppBvTreeShape*>(shape) : nullptr;
    hkpShape* rebuilt = nullptr;
    if (root->type() == HK_SHAPE_LIST) {
        const auto* const list = static_cast<const hkpListShape*>(root);
        std::vector<hkpShape*> children;
        for (uint32_t i = 0; i < list->child_count(); ++i) {
            children.push_back(with_radius(const_cast<hkpShape*>(list->child(i)), radius));
        }
        rebuilt = make_list(children, nullptr, list, tree);
        for (hkpShape* child : children) {
            child->remove_reference();
        }
    } else if (tree == nullptr) {
        rebuilt = with_radius(shape, radius);
    } else {
        return true;  // a tree over a mesh has no convex children
    }
    havok_shape_entry& e = g_shape_entries[index];
    e.shape->remove_reference();
    e.shape = rebuilt;
    e.aabb = rebuilt->aabb(hk_transform{}, 0.0f);
    return true;
}

bool havok_collision_file_load(uint32_t* out_value, void* buffer, size_t size, int32_t* indices, int32_t capacity,
                               int32_t* out_count, bool persistent)
{
    hkp_collision_file file;
    if (buffer == nullptr || !hkp_collision_file_read(buffer, size, file, "collision file")) {
        return false;
    }
    if (out_value != nullptr) {
        *out_value = file.value;
    }
    if (out_count != nullptr) {
        *out_count = static_cast<int32_t>(file.entries.size());
    }
    if (file.shape == nullptr) {
        return true;
    }
    if (file.shape->type() != HK_SHAPE_LIST) {
        file.shape->remove_reference();
        return false;
    }
    ensure_stack();
    const auto* const list = static_cast<const hkpListShape*>(file.shape);
    bool result = true;
    for (size_t i = 0; i < file.entries.size(); ++i) {
        auto* const child = const_cast<hkpShape*>(list->child(static_cast<uint32_t>(i)));
        int32_t index = -1;
        if (g_shape_top < HAVOK_SHAPE_TABLE_SIZE) {
            child->add_reference();
            index = havok_shape_register(child, file.entries[i].record_a, file.entries[i].record_b, persistent);
        }
        if (indices != nullptr) {
            if (static_cast<int32_t>(i) >= capacity) {
                result = false;
                break;
            }
            indices[i] = index;
        }
    }
    file.shape->remove_reference();
    return result;
}

bool havok_load_mopp_shape(hkpShape** out, const void* blob, size_t size, size_t* consumed)
{
    *out = nullptr;
    size_t used = 0;
    hkpShape* shape = nullptr;
    if (blob == nullptr || !hkp_parking_blob_read(blob, size, shape, used, "parking blob")) {
        return false;
    }
    *out = shape;
    if (consumed != nullptr) {
        *consumed = used;
    }
    return true;
}

hkpShape* havok_box_shape_create(const quaternion& orientation, const vector3& centre, const vector3& half)
{
    constexpr float k_identity_tolerance = 0.001f;
    if (std::fabs(1.0f - std::fabs(orientation.w)) <= k_identity_tolerance &&
        std::fabs(centre.x) <= k_identity_tolerance && std::fabs(centre.y) <= k_identity_tolerance &&
        std::fabs(centre.z) <= k_identity_tolerance) {
        // A flat box still needs some depth to collide.
        auto raise = [](float h) { return std::fabs(h) <= 0.0001f ? 0.01f : h; };
        return new hkpBoxShape(vector3{raise(half.x), raise(half.y), raise(half.z)}, hk_default_convex_radius);
    }
    matrix33 axes;
    quaternion_to_matrix(orientation, &axes);
    std::vector<vector3> corners;
    for (int i = 0; i < 8; ++i) {
        const vector3 local{(i & 1) != 0 ? half.x : -half.x, (i & 2) != 0 ? half.y : -half.y,
                            (i & 4) != 0 ? half.z : -half.z};
        vector3 world;
        vector3_rotate_to_world(&world, local, axes);
        corners.push_back(world + centre);
    }
    // Each face: its turned normal n through a corner c on it, n.p - n.c = 0.
    std::vector<plane> planes;
    const vector3 normals[3] = {axes.rvec, axes.uvec, axes.fvec};
    const float extents[3] = {half.x, half.y, half.z};
    for (int axis = 0; axis < 3; ++axis) {
        for (const float sign : {1.0f, -1.0f}) {
            const vector3 n = normals[axis] * sign;
            const vector3 on_face = centre + n * extents[axis];
            planes.push_back(plane{n, -vector3_dot(n, on_face)});
        }
    }
    return new hkpConvexVerticesShape(corners, planes, hk_default_convex_radius);
}

hkpShape* havok_shape_copy_with_filters(int32_t index, const uint32_t* filter_infos, int32_t count)
{
    std::vector<hkpShape*> children;
    havok_shape_children(&children, index);
    if (children.empty() || static_cast<int32_t>(children.size()) != count || filter_infos == nullptr) {
        return nullptr;
    }
    const hkpShape* const shape = havok_shape_from_index(index);
    const auto* const tree = shape->type() == HK_SHAPE_MOPP ? static_cast<const hkpMoppBvTreeShape*>(shape) : nullptr;
    return make_list(children, filter_infos, nullptr, tree);
}

void havok_list_shape_get_filters(std::vector<uint32_t>* out, int32_t first, int32_t count, const hkpListShape* list)
{
    for (int32_t i = first; list != nullptr && i < first + count; ++i) {
        out->push_back(list->child_filter_info(static_cast<uint32_t>(i)));
    }
}

void havok_list_shape_set_filter(hkpListShape* list, int32_t first, int32_t count, uint32_t filter_info)
{
    for (int32_t i = first; list != nullptr && i < first + count; ++i) {
        list->set_child_filter_info(static_cast<uint32_t>(i), filter_info);
    }
}

bool havok_shape_table_geometry(havok_vertex_list* vertices, havok_tetrahedron_list* tetrahedra,
                                havok_triangle_list* triangles, havok_sphere_list* spheres, int32_t index)
{
    geometry_out g = start_geometry(vertices, tetrahedra, triangles, spheres);
    std::vector<hkpShape*> children;
    havok_shape_children(&children, index);
    for (const hkpShape* child : children) {
        add_geometry(g, child, hk_transform{});
    }
    return g.complete;
}

bool havok_shape_geometry(havok_vertex_list* vertices, havok_tetrahedron_list* tetrahedra,
                          havok_triangle_list* triangles, havok_sphere_list* spheres, const hkpShape* shape)
{
    geometry_out g = start_geometry(vertices, tetrahedra, triangles, spheres);
    if (shape != nullptr) {
        add_geometry(g, shape, hk_transform{});
    }
    return g.complete;
}

// Reads a stored shape tree. Every field is copied out of the buffer (no
// aligned access is assumed) and checked against the space its node leaves.

#include <cmath>
#include <cstring>

#include "lib/jolib/util/debug/content_refuse.h"
#include "platform/physics/physics_shape_format.h"

namespace {

struct param_cursor {
    const uint8_t* p;
    size_t left;

    bool take(void* out, size_t n)
    {
        if (n > left) {
            return false;
        }
        if (n == 0) {
            return true;  // `out` may be the null data of an empty vector
        }
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    bool u32(uint32_t& v) { return take(&v, 4); }
    bool f32(float& v) { return take(&v, 4) && std::isfinite(v); }
    bool vec(vector3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
};

bool non_negative(float f)
{
    return f >= 0.0f;
}

/// Releases a list of shapes on a failed read.
void release_all(std::vector<hkpShape*>& shapes)
{
    for (hkpShape* s : shapes) {
        s->remove_reference();
    }
    shapes.clear();
}

bool is_convex_type(int type)
{
    return type == HK_SHAPE_SPHERE || type == HK_SHAPE_CYLINDER || type == HK_SHAPE_BOX || type == HK_SHAPE_CAPSULE ||
           type == HK_SHAPE_CONVEX_VERTICES || type == HK_SHAPE_CONVEX_TRANSLATE;
}

hkpShape* read_node(const uint8_t* base, size_t size, int depth, size_t* consumed);

hkpShape* read_params(const hkp_shape_node_header& h, param_cursor params, std::vector<hkpShape*>& children)
{
    switch (h.type) {
        case HK_SHAPE_SPHERE: {
            float r;
            if (children.size() != 0 || !params.f32(r) || !(r > 0.0f)) {
                return nullptr;
            }
            return new hkpSphereShape(r);
        }
        case HK_SHAPE_CYLINDER: {
            vector3 a, b;
            float r, c;
            if (children.size() != 0 || !params.vec(a) || !params.vec(b) || !params.f32(r) || !params.f32(c) ||
                !(r > 0.0f) || !non_negative(c)) {
                return nullptr;
            }
            return new hkpCylinderShape(a, b, r, c);
        }
        case HK_SHAPE_BOX: {
            vector3 half;
            float c;
            if (children.size() != 0 || !params.vec(half) || !params.f32(c) || !non_negative(half.x) ||
                !non_negative(half.y) || !non_negative(half.z) || !non_negative(c)) {
                return nullptr;
            }
            return new hkpBoxShape(half, c);
        }
        case HK_SHAPE_CAPSULE: {
            vector3 a, b;
            float r;
            if (children.size() != 0 || !params.vec(a) || !params.vec(b) || !params.f32(r) || !(r > 0.0f)) {
                return nullptr;
            }
            return new hkpCapsuleShape(a, b, r);
        }
        case HK_SHAPE_CONVEX_VERTICES: {
            float c;
            uint32_t nv, np;
            if (children.size() != 0 || !params.f32(c) || !non_negative(c) || !params.u32(nv) || !params.u32(np)) {
                return nullptr;
            }
            // Counts are checked against the bytes left before anything is sized.
            if (nv == 0 || nv > params.left / 12 || np > (params.left - size_t{nv} * 12) / 16) {
                return nullptr;
            }
            std::vector<vector3> vertices(nv);
            for (vector3& v : vertices) {
                if (!params.vec(v)) {
                    return nullptr;
                }
            }
            std::vector<plane> planes(np);
            for (plane& p : planes) {
                if (!params.vec(p.normal) || !params.f32(p.d)) {
                    return nullptr;
                }
            }
            return new hkpConvexVerticesShape(vertices, planes, c);
        }
        case HK_SHAPE_LIST: {
            std::vector<hkpShape*> const list_children = children;
            auto* list = new hkpListShape(list_children);
            return list;
        }
        case HK_SHAPE_MOPP: {
            float offset[4];
            uint32_t build_type, code_size;
            if (children.size() != 1 || !params.f32(offset[0]) || !params.f32(offset[1]) || !params.f32(offset[2]) ||
                !params.f32(offset[3]) || !params.u32(build_type) || !params.u32(code_size) || build_type > 2 ||
                code_size > params.left) {
                return nullptr;
            }
            int const child_type = children[0]->type();
            if (child_type != HK_SHAPE_EXTENDED_MESH && child_type != HK_SHAPE_LIST) {
                return nullptr;
            }
            std::vector<uint8_t> code(code_size);
            params.take(code.data(), code_size);
            return new hkpMoppBvTreeShape(children[0], std::move(code));
        }
        case HK_SHAPE_CONVEX_TRANSLATE: {
            if (children.size() != 1 || !is_convex_type(children[0]->type())) {
                return nullptr;
            }
            return new hkpConvexTranslateShape(children[0], {h.translation[0], h.translation[1], h.translation[2]});
        }
        case HK_SHAPE_TRANSFORM: {
            if (children.size() != 1) {
                return nullptr;
            }
            hk_transform t;
            t.translation = {h.translation[0], h.translation[1], h.translation[2]};
            t.rotation = {h.rotation[0], h.rotation[1], h.rotation[2], h.rotation[3]};
            float const len2 = t.rotation.x * t.rotation.x + t.rotation.y * t.rotation.y + t.rotation.z * t.rotation.z +
                               t.rotation.w * t.rotation.w;
            // A rotation must be one: unit length within float rounding.
            if (!(std::fabs(len2 - 1.0f) < 1e-3f)) {
                return nullptr;
            }
            return new hkpTransformShape(children[0], t, h.user_data);
        }
        case HK_SHAPE_EXTENDED_MESH: {
            uint32_t bits, count;
            float radius;
            if (children.size() != 0 || !params.u32(bits) || !params.f32(radius) || !non_negative(radius) ||
                !params.u32(count) || bits > 31) {
                return nullptr;
            }
            // Each subpart takes at least its two counts.
            if (count > params.left / 8) {
                return nullptr;
            }
            std::vector<hkp_triangles_subpart> parts(count);
            for (hkp_triangles_subpart& part : parts) {
                uint32_t nv, nt;
                if (!params.u32(nv) || !params.u32(nt) || nv > params.left / 12) {
                    return nullptr;
                }
                part.vertices.resize(nv);
                for (vector3& v : part.vertices) {
                    if (!params.vec(v)) {
                        return nullptr;
                    }
                }
                if (nt > params.left / 8) {
                    return nullptr;
                }
                part.indices.resize(size_t{nt} * 3);
                part.attributes.resize(nt);
                if (!params.take(part.indices.data(), part.indices.size() * 2) ||
                    !params.take(part.attributes.data(), part.attributes.size() * 2)) {
                    return nullptr;
                }
            }
            auto* mesh = new hkpExtendedMeshShape(std::move(parts), static_cast<int>(bits), radius);
            if (!mesh->valid()) {
                mesh->remove_reference();
                return nullptr;
            }
            return mesh;
        }
        default:
            return nullptr;
    }
}

hkpShape* read_node(const uint8_t* base, size_t size, int depth, size_t* consumed)
{
    hkp_shape_node_header h;
    if (depth > k_shape_tree_max_depth || size < sizeof(h)) {
        return nullptr;
    }
    std::memcpy(&h, base, sizeof(h));
    size_t const params_end = sizeof(h) + (size_t{h.param_size} + 15) / 16 * 16;
    if (h.node_size % k_shape_node_align != 0 || h.node_size > size || h.param_size > h.node_size ||
        params_end > h.node_size) {
        return nullptr;
    }
    for (float const f : h.translation) {
        if (!std::isfinite(f)) {
            return nullptr;
        }
    }
    for (float const f : h.rotation) {
        if (!std::isfinite(f)) {
            return nullptr;
        }
    }
    // Every child needs at least a header: a count beyond that is a lie.
    if (h.child_count > (h.node_size - params_end) / sizeof(h)) {
        return nullptr;
    }
    std::vector<hkpShape*> children;
    children.reserve(h.child_count);
    std::vector<uint32_t> filter_infos;
    size_t at = params_end;
    for (uint32_t i = 0; i < h.child_count; ++i) {
        size_t used = 0;
        hkpShape* child = read_node(base + at, h.node_size - at, depth + 1, &used);
        if (child == nullptr) {
            release_all(children);
            return nullptr;
        }
        hkp_shape_node_header ch;
        std::memcpy(&ch, base + at, sizeof(ch));
        filter_infos.push_back(ch.filter_info);
        children.push_back(child);
        at += used;
    }
    if (at != h.node_size) {
        release_all(children);
        return nullptr;
    }
    hkpShape* shape = read_params(h, param_cursor{base + sizeof(h), h.param_size}, children);
    // The new shape holds its own references on its children.
    release_all(children);
    if (shape == nullptr) {
        return nullptr;
    }
    if (shape->type() == HK_SHAPE_LIST) {
        auto* list = static_cast<hkpListShape*>(shape);
        for (uint32_t i = 0; i < filter_infos.size(); ++i) {
            list->set_child_filter_info(i, filter_infos[i]);
        }
    }
    if (consumed != nullptr) {
        *consumed = h.node_size;
    }
    return shape;
}

}  // namespace

hkpShape* hkp_shape_tree_parse(const void* data, size_t size, size_t* consumed)
{
    if (data == nullptr) {
        return nullptr;
    }
    return read_node(static_cast<const uint8_t*>(data), size, 0, consumed);
}

hkpShape* hkp_shape_tree_read(const void* data, size_t size, size_t* consumed, const char* source)
{
    hkpShape* const shape = hkp_shape_tree_parse(data, size, consumed);
    if (shape == nullptr) {
        content_refuse(source != nullptr ? source : "shape tree",
                       "malformed shape tree (a size, count, type or value out of place)");
    }
    return shape;
}

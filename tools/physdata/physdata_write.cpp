#include "physdata/physdata_write.h"

#include <cstring>

#include "lib/jolib/util/memory/bytes.h"
#include "platform/physics/physics_shape_format.h"

namespace {

template <class T>
void put(std::vector<uint8_t>& out, const T& v)
{
    size_t const at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

void put_vec(std::vector<uint8_t>& out, const vector3& v)
{
    put(out, v.x);
    put(out, v.y);
    put(out, v.z);
}

void pad16(std::vector<uint8_t>& out)
{
    out.resize((out.size() + 15) / 16 * 16, 0);
}

physdata_shape node(uint32_t type)
{
    physdata_shape s;
    s.type = type;
    return s;
}

void write_node(std::vector<uint8_t>& out, const physdata_shape& s)
{
    size_t const start = out.size();
    hkp_shape_node_header h{};
    h.type = s.type;
    h.child_count = static_cast<uint32_t>(s.children.size());
    h.param_size = static_cast<uint32_t>(s.params.size());
    h.filter_info = s.filter_info;
    h.user_data = s.user_data;
    h.translation[0] = s.translation.x;
    h.translation[1] = s.translation.y;
    h.translation[2] = s.translation.z;
    h.rotation[0] = s.rotation.x;
    h.rotation[1] = s.rotation.y;
    h.rotation[2] = s.rotation.z;
    h.rotation[3] = s.rotation.w;
    put(out, h);
    out.insert(out.end(), s.params.begin(), s.params.end());
    pad16(out);
    for (const physdata_shape& child : s.children) {
        write_node(out, child);
    }
    uint32_t const size = static_cast<uint32_t>(out.size() - start);
    std::memcpy(out.data() + start + offsetof(hkp_shape_node_header, node_size), &size, 4);
}

}  // namespace

physdata_shape physdata_sphere(float radius)
{
    physdata_shape s = node(HK_SHAPE_SPHERE);
    put(s.params, radius);
    return s;
}

physdata_shape physdata_box(const vector3& half, float convex_radius)
{
    physdata_shape s = node(HK_SHAPE_BOX);
    put_vec(s.params, half);
    put(s.params, convex_radius);
    return s;
}

physdata_shape physdata_capsule(const vector3& a, const vector3& b, float radius)
{
    physdata_shape s = node(HK_SHAPE_CAPSULE);
    put_vec(s.params, a);
    put_vec(s.params, b);
    put(s.params, radius);
    return s;
}

physdata_shape physdata_cylinder(const vector3& a, const vector3& b, float radius, float convex_radius)
{
    physdata_shape s = node(HK_SHAPE_CYLINDER);
    put_vec(s.params, a);
    put_vec(s.params, b);
    put(s.params, radius);
    put(s.params, convex_radius);
    return s;
}

physdata_shape physdata_convex_vertices(const std::vector<vector3>& vertices, const std::vector<plane>& planes,
                                        float convex_radius)
{
    physdata_shape s = node(HK_SHAPE_CONVEX_VERTICES);
    put(s.params, convex_radius);
    put(s.params, static_cast<uint32_t>(vertices.size()));
    put(s.params, static_cast<uint32_t>(planes.size()));
    for (const vector3& v : vertices) {
        put_vec(s.params, v);
    }
    for (const plane& p : planes) {
        put_vec(s.params, p.normal);
        put(s.params, p.d);
    }
    return s;
}

physdata_shape physdata_list(std::vector<physdata_shape> children)
{
    physdata_shape s = node(HK_SHAPE_LIST);
    s.children = std::move(children);
    return s;
}

physdata_shape physdata_translate(physdata_shape child, const vector3& offset)
{
    physdata_shape s = node(HK_SHAPE_CONVEX_TRANSLATE);
    s.translation = offset;
    s.children.push_back(std::move(child));
    return s;
}

physdata_shape physdata_transform(physdata_shape child, const vector3& translation, const quaternion& rotation,
                                  uint64_t user_data)
{
    physdata_shape s = node(HK_SHAPE_TRANSFORM);
    s.translation = translation;
    s.rotation = rotation;
    s.user_data = user_data;
    s.children.push_back(std::move(child));
    return s;
}

physdata_shape physdata_mesh(const std::vector<physdata_subpart>& subparts, uint32_t subpart_bits, float radius)
{
    physdata_shape s = node(HK_SHAPE_EXTENDED_MESH);
    put(s.params, subpart_bits);
    put(s.params, radius);
    put(s.params, static_cast<uint32_t>(subparts.size()));
    for (const physdata_subpart& part : subparts) {
        uint32_t const triangles = static_cast<uint32_t>(part.indices.size() / 3);
        put(s.params, static_cast<uint32_t>(part.vertices.size()));
        put(s.params, triangles);
        for (const vector3& v : part.vertices) {
            put_vec(s.params, v);
        }
        for (uint32_t i = 0; i < triangles * 3; ++i) {
            put(s.params, part.indices[i]);
        }
        for (uint32_t i = 0; i < triangles; ++i) {
            put(s.params, i < part.attributes.size() ? part.attributes[i] : uint16_t{0});
        }
    }
    return s;
}

physdata_shape physdata_tree(physdata_shape child, const std::vector<uint8_t>& code)
{
    physdata_shape s = node(HK_SHAPE_MOPP);
    put_vec(s.params, {0.0f, 0.0f, 0.0f});
    put(s.params, 1.0f);
    put(s.params, uint32_t{1});
    put(s.params, static_cast<uint32_t>(code.size()));
    s.params.insert(s.params.end(), code.begin(), code.end());
    s.children.push_back(std::move(child));
    return s;
}

std::vector<uint8_t> physdata_write_shape(const physdata_shape& shape)
{
    std::vector<uint8_t> out;
    write_node(out, shape);
    return out;
}

std::vector<uint8_t> physdata_write_mopp_block(uint32_t version, const vector4& offset_scale, uint8_t build_type,
                                               const std::vector<uint8_t>& code)
{
    std::vector<uint8_t> out;
    put(out, uint32_t{0x50504F4D});
    put(out, version);
    put(out, offset_scale.x);
    put(out, offset_scale.y);
    put(out, offset_scale.z);
    put(out, offset_scale.w);
    put(out, static_cast<uint32_t>(code.size()));
    if (version > 300) {
        put(out, build_type);
        out.resize(32, 0);
    }
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

std::vector<uint8_t> physdata_write_collision_blob(const std::vector<uint8_t>& data, const vector3& a, const vector3& b)
{
    std::vector<uint8_t> out;
    // Room for the whole blob up front: one allocation, and no regrowth of
    // the four-byte head (which GCC 12 misreads as an out-of-bounds copy).
    out.reserve(16 + data.size() + 15 + 2 * sizeof(vector3) + 15);
    put(out, static_cast<uint32_t>(data.size()));
    pad16(out);
    out.insert(out.end(), data.begin(), data.end());
    pad16(out);
    put_vec(out, a);
    put_vec(out, b);
    pad16(out);
    return out;
}

std::vector<uint8_t> physdata_write_static_mesh(const std::vector<vector3>& vertices,
                                                const std::vector<uint16_t>& indices,
                                                const std::vector<uint8_t>& mopp_block)
{
    std::vector<uint8_t> out;
    put(out, static_cast<uint32_t>(vertices.size()));
    vector3 lo{0, 0, 0}, hi{0, 0, 0};
    for (size_t i = 0; i < vertices.size(); ++i) {
        const vector3& v = vertices[i];
        put_vec(out, v);
        if (i == 0) {
            lo = hi = v;
        }
        lo = {v.x < lo.x ? v.x : lo.x, v.y < lo.y ? v.y : lo.y, v.z < lo.z ? v.z : lo.z};
        hi = {v.x > hi.x ? v.x : hi.x, v.y > hi.y ? v.y : hi.y, v.z > hi.z ? v.z : hi.z};
    }
    pad16(out);
    put(out, static_cast<uint32_t>(indices.size()));
    for (uint16_t const i : indices) {
        put(out, i);
    }
    pad16(out);
    std::vector<uint8_t> const blob = physdata_write_collision_blob(mopp_block, lo, hi);
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

std::vector<uint8_t> physdata_write_parking_blob(const physdata_shape& tree)
{
    std::vector<uint8_t> const object = physdata_write_shape(tree);
    std::vector<uint8_t> out;
    out.reserve(16 + object.size());  // as above: one allocation, no regrowth of the head
    put(out, static_cast<uint32_t>(object.size()));
    pad16(out);
    out.insert(out.end(), object.begin(), object.end());
    return out;
}

namespace {

void pad_to(std::vector<uint8_t>& out, size_t start, size_t align)
{
    size_t const used = out.size() - start;
    out.resize(start + round_up(used, align), 0);
}

void write_entry(std::vector<uint8_t>& out, const physdata_collision_entry& e)
{
    size_t const start = out.size();
    put(out, uint32_t{0});  // size, filled in below
    put(out, static_cast<uint32_t>(e.pieces.empty() ? 0 : 1));
    for (const vector3* row : {&e.inertia.rvec, &e.inertia.uvec, &e.inertia.fvec}) {
        put_vec(out, *row);
    }
    put_vec(out, e.center_of_mass);
    put(out, uint32_t{0});
    put(out, static_cast<uint32_t>(e.pieces.size()));
    size_t const slots = out.size();
    out.resize(slots + 32 * e.pieces.size(), 0);
    for (size_t i = 0; i < e.pieces.size(); ++i) {
        const physdata_piece& piece = e.pieces[i];
        uint64_t refs[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        if (!piece.vertices.empty()) {
            pad_to(out, start, 4);
            refs[0] = out.size() - start;
            put(out, static_cast<uint16_t>(piece.vertices.size()));
            put(out, uint16_t{0});
            for (const vector3& v : piece.vertices) {
                put_vec(out, v);
            }
        }
        if (!piece.triangles.empty()) {
            pad_to(out, start, 4);
            refs[1] = out.size() - start;
            put(out, static_cast<uint16_t>(piece.triangles.size() / 3));
            for (size_t k = 0; k < piece.triangles.size() / 3 * 3; ++k) {
                put(out, piece.triangles[k]);
            }
        }
        if (!piece.tetrahedra.empty()) {
            pad_to(out, start, 4);
            refs[2] = out.size() - start;
            put(out, static_cast<uint16_t>(piece.tetrahedra.size() / 4));
            for (size_t k = 0; k < piece.tetrahedra.size() / 4 * 4; ++k) {
                put(out, piece.tetrahedra[k]);
            }
        }
        uint8_t* slot = out.data() + slots + 32 * i;
        std::memcpy(slot, refs, sizeof(refs));
        std::memcpy(slot + 24, &piece.surface_id, 2);
    }
    pad_to(out, start, 16);
    uint32_t const size = static_cast<uint32_t>(out.size() - start);
    std::memcpy(out.data() + start, &size, 4);
}

}  // namespace

std::vector<uint8_t> physdata_write_collision_file(uint32_t version, uint32_t value,
                                                   const std::vector<physdata_collision_entry>& entries)
{
    std::vector<uint8_t> out;
    put(out, uint32_t{0});
    put(out, version);
    put(out, value);
    put(out, static_cast<uint32_t>(entries.size()));
    std::vector<physdata_shape> children;
    for (const physdata_collision_entry& e : entries) {
        write_entry(out, e);
        children.push_back(e.shape);
    }
    std::vector<uint8_t> const list = physdata_write_shape(physdata_list(std::move(children)));
    put(out, static_cast<uint32_t>(list.size()));
    pad16(out);
    out.insert(out.end(), list.begin(), list.end());
    return out;
}

namespace {

void put_frame(std::vector<uint8_t>& out, const quaternion& q, const vector3& p)
{
    put(out, q.x);
    put(out, q.y);
    put(out, q.z);
    put(out, q.w);
    put_vec(out, p);
}

/// The block header with its size left 0; finish_block fills it in.
size_t begin_block(std::vector<uint8_t>& out, uint32_t magic, uint32_t count)
{
    size_t const start = out.size();
    put(out, magic);
    put(out, uint32_t{1});
    put(out, uint32_t{0});
    put(out, count);
    put(out, uint64_t{0});
    return start;
}

void finish_block(std::vector<uint8_t>& out, size_t start)
{
    pad_to(out, start, 16);
    uint32_t const size = static_cast<uint32_t>(out.size() - start);
    std::memcpy(out.data() + start + 8, &size, 4);
}

}  // namespace

std::vector<uint8_t> physdata_write_constraint_template(const physdata_constraint_template& t)
{
    std::vector<uint8_t> out;
    put(out, t.kind);
    put(out, t.flags);
    int const params = t.kind == 1 ? 3 : (t.kind == 2 ? 6 : 0);
    for (int i = 0; i < params; ++i) {
        put(out, t.params[i]);
    }
    if ((t.flags & 1u) != 0) {
        put(out, t.threshold);
    }
    if ((t.flags & 2u) != 0) {
        put(out, uint32_t{0});
        put(out, t.strength);
    }
    put_frame(out, t.rotation_a, t.pivot_a);
    put_frame(out, t.rotation_b, t.pivot_b);
    return out;
}

std::vector<uint8_t> physdata_write_cntd(const std::vector<physdata_constraint_template>& templates)
{
    std::vector<uint8_t> out;
    size_t const start = begin_block(out, 0x434E5444u, static_cast<uint32_t>(templates.size()));
    for (size_t i = 0; i < templates.size(); ++i) {
        put(out, static_cast<uint32_t>(i));
    }
    for (const physdata_constraint_template& t : templates) {
        pad_to(out, start, 16);
        std::vector<uint8_t> const record = physdata_write_constraint_template(t);
        out.insert(out.end(), record.begin(), record.end());
    }
    finish_block(out, start);
    return out;
}

std::vector<uint8_t> physdata_write_cnti(const std::vector<physdata_constraint_instance>& instances)
{
    std::vector<uint8_t> out;
    size_t const start = begin_block(out, 0x434E5449u, static_cast<uint32_t>(instances.size()));
    for (const physdata_constraint_instance& r : instances) {
        put(out, r.object_a);
        put(out, r.object_b);
        put(out, r.template_index);
        put(out, uint32_t{0xFFFFFFFFu});
    }
    finish_block(out, start);
    return out;
}

std::vector<uint8_t> physdata_write_cntl(const std::vector<physdata_constraint_list>& lists)
{
    std::vector<uint8_t> out;
    size_t const start = begin_block(out, 0x434E544Cu, static_cast<uint32_t>(lists.size()));
    size_t const table = out.size();
    out.resize(table + 8 * lists.size(), 0);
    for (size_t i = 0; i < lists.size(); ++i) {
        uint64_t offset = 0xFFFFFFFFu;
        if (lists[i].present) {
            pad_to(out, start, 8);
            offset = out.size() - start;
            put(out, static_cast<uint32_t>(lists[i].instances.size()));
            put(out, uint32_t{0});
            uint64_t const entries = lists[i].instances.empty() ? 0xFFFFFFFFu : out.size() + 8 - start;
            put(out, entries);
            for (uint32_t const index : lists[i].instances) {
                put(out, uint64_t{index});
            }
        }
        std::memcpy(out.data() + table + 8 * i, &offset, 8);
    }
    finish_block(out, start);
    return out;
}

// Readers of the binary physics blocks. Each one first checks the whole block
// against its size without writing anything, and only then relocates what
// the format relocates: a refused block is left exactly as it came. Fields
// are read byte by byte, so no alignment of the buffer is assumed.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/physics_shape_format.h"

namespace {

// A refused block: its source (the file the caller read) or, without one,
// its kind, and what it is. Returns false.
bool refuse_block(const char* source, const char* kind)
{
    return content_refuse(source != nullptr ? source : kind,
                          "malformed %s (a size, count, offset or value does not fit the block)", kind);
}

uint64_t address_of(const void* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

/// A cursor into [0, size) of a buffer; every read is bounds-checked and a
/// failed one leaves the cursor where it was.
struct reader {
    const uint8_t* base = nullptr;
    size_t size = 0;
    size_t at = 0;

    /// Starts over `buffer` at `start`; false for a null buffer, which no
    /// reader accepts.
    bool open(const void* buffer, size_t buffer_size, size_t start)
    {
        base = static_cast<const uint8_t*>(buffer);
        size = buffer_size;
        at = start;
        return buffer != nullptr;
    }
    bool has(size_t n) const { return at <= size && n <= size - at; }
    bool skip(size_t n)
    {
        if (!has(n)) {
            return false;
        }
        at += n;
        return true;
    }
    /// Aligns to 16 counted from the buffer's start.
    bool pad16()
    {
        if (at > size) {
            return false;
        }
        size_t const aligned = (at + 15) / 16 * 16;
        if (aligned > size) {
            return false;
        }
        at = aligned;
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (!has(4)) {
            return false;
        }
        v = get_le32(base + at);
        at += 4;
        return true;
    }
    bool f32(float& v)
    {
        if (!has(4)) {
            return false;
        }
        v = get_le_f32(base + at);
        at += 4;
        return std::isfinite(v);
    }
    bool vec(vector3& v) { return f32(v.x) && f32(v.y) && f32(v.z); }
    bool quat(quaternion& q)
    {
        return f32(q.x) && f32(q.y) && f32(q.z) && f32(q.w) && q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 1e-12f;
    }
};

vector3 load_vec(const uint8_t* p)
{
    return {get_le_f32(p), get_le_f32(p + 4), get_le_f32(p + 8)};
}

/// Reads a stored shape of exactly `size` bytes at `data`.
hkpShape* read_exact_tree(const uint8_t* data, size_t size)
{
    size_t consumed = 0;
    hkpShape* shape = hkp_shape_tree_parse(data, size, &consumed);
    if (shape != nullptr && consumed != size) {
        shape->remove_reference();
        return nullptr;
    }
    return shape;
}

/// A stored shape after its 4-byte size, from the next 16-byte boundary:
/// true with no shape for a size of 0, else true with the shape of exactly
/// that many bytes and the reader past it. False, holding nothing, when the
/// shape does not fit or does not read.
bool read_sized_tree(reader& r, hkpShape*& shape)
{
    shape = nullptr;
    uint32_t object_size;
    if (!r.u32(object_size)) {
        return false;
    }
    if (object_size == 0) {
        return true;
    }
    if (!r.pad16() || !r.has(object_size)) {
        return false;
    }
    shape = read_exact_tree(r.base + r.at, object_size);
    if (shape == nullptr) {
        return false;
    }
    r.skip(object_size);  // inside the buffer: checked above
    return true;
}

}  // namespace

// ---- tree code blocks ----

static bool parse_mopp_block(const void* block, size_t size, hkp_mopp_code& out)
{
    reader r;
    uint32_t tag, version, code_size;
    hkp_mopp_code code;
    if (!r.open(block, size, 0) || !r.u32(tag) || tag != hkp_mopp_block_tag || !r.u32(version) || version < 300) {
        return false;
    }
    if (!r.f32(code.offset[0]) || !r.f32(code.offset[1]) || !r.f32(code.offset[2]) || !r.f32(code.scale) ||
        !r.u32(code_size) || code_size == 0) {
        return false;
    }
    if (version > 300) {
        if (!r.has(4)) {
            return false;
        }
        code.build_type = r.base[r.at];
        if (code.build_type > BUILD_NOT_SET) {
            return false;
        }
        r.skip(4);
    } else {
        code.build_type = BUILT_WITHOUT_CHUNK_SUBDIVISION;
    }
    if (!r.has(code_size)) {
        return false;
    }
    code.code = r.base + r.at;
    code.code_size = code_size;
    out = code;
    return true;
}

// ---- collision blobs ----

static bool parse_collision_blob(const void* buffer, size_t buffer_size, size_t& cursor, hkp_collision_blob& out)
{
    reader r;
    hkp_collision_blob blob;
    if (!r.open(buffer, buffer_size, cursor) || !r.u32(blob.size) || !r.pad16() || !r.has(blob.size)) {
        return false;
    }
    blob.data = r.base + r.at;
    r.skip(blob.size);
    if (!r.pad16() || !r.vec(blob.a) || !r.vec(blob.b) || !r.pad16()) {
        return false;
    }
    out = blob;
    cursor = r.at;
    return true;
}

// ---- static collision meshes ----

vector3 hkp_static_mesh::vertex(uint32_t i) const
{
    return i < vertex_count ? load_vec(vertices + size_t{i} * 12) : vector3{0.0f, 0.0f, 0.0f};
}

uint16_t hkp_static_mesh::index(uint32_t i) const
{
    return i < index_count ? get_le16(indices + size_t{i} * 2) : uint16_t{0};
}

static bool parse_static_mesh(const void* buffer, size_t buffer_size, size_t& cursor, hkp_static_mesh& out)
{
    reader r;
    hkp_static_mesh mesh;
    if (!r.open(buffer, buffer_size, cursor) || !r.u32(mesh.vertex_count) || !r.has(size_t{mesh.vertex_count} * 12)) {
        return false;
    }
    mesh.vertices = r.base + r.at;
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        vector3 v;
        if (!r.vec(v)) {
            return false;
        }
    }
    if (!r.pad16() || !r.u32(mesh.index_count) || mesh.index_count % 3 != 0 || !r.has(size_t{mesh.index_count} * 2)) {
        return false;
    }
    mesh.indices = r.base + r.at;
    r.skip(size_t{mesh.index_count} * 2);
    for (uint32_t i = 0; i < mesh.index_count; ++i) {
        if (mesh.index(i) >= mesh.vertex_count) {
            return false;
        }
    }
    if (!r.pad16()) {
        return false;
    }
    size_t at = r.at;
    if (!parse_collision_blob(buffer, buffer_size, at, mesh.mopp)) {
        return false;
    }
    out = mesh;
    cursor = at;
    return true;
}

hkpShape* hkp_static_mesh_build_shape(const hkp_static_mesh& mesh, float radius, const char* source)
{
    const char* const name = source != nullptr ? source : "static collision mesh";
    if (mesh.vertex_count == 0 || mesh.index_count < 3) {
        content_refuse(name, "static collision mesh without a triangle");
        return nullptr;
    }
    if (!std::isfinite(radius) || radius < 0.0f) {
        content_refuse(name, "static collision mesh with a bad convex radius");
        return nullptr;
    }
    hkp_mopp_code code;
    if (!parse_mopp_block(mesh.mopp.data, mesh.mopp.size, code)) {
        refuse_block(source, "tree code block");
        return nullptr;
    }
    hkp_triangles_subpart part;
    part.vertices.reserve(mesh.vertex_count);
    for (uint32_t i = 0; i < mesh.vertex_count; ++i) {
        part.vertices.push_back(mesh.vertex(i));
    }
    part.indices.reserve(mesh.index_count);
    for (uint32_t i = 0; i < mesh.index_count; ++i) {
        part.indices.push_back(mesh.index(i));
    }
    std::vector<hkp_triangles_subpart> parts;
    parts.push_back(std::move(part));
    auto* triangles = new hkpExtendedMeshShape(std::move(parts), 0, radius);
    if (!triangles->valid()) {
        triangles->remove_reference();
        content_refuse(name, "static collision mesh whose triangles do not make a valid mesh");
        return nullptr;
    }
    auto* tree = new hkpMoppBvTreeShape(triangles, std::vector<uint8_t>(code.code, code.code + code.code_size));
    triangles->remove_reference();  // the tree holds its own
    return tree;
}

// ---- collision files ----

vector3 hkp_water_piece::vertex(uint32_t i) const
{
    return i < vertex_count ? load_vec(vertex_list + 4 + size_t{i} * 12) : vector3{0.0f, 0.0f, 0.0f};
}

uint16_t hkp_water_piece::triangle_index(uint32_t triangle, int corner) const
{
    if (triangle >= triangle_count || corner < 0 || corner > 2) {
        return 0;
    }
    return get_le16(triangle_list + 2 + (size_t{triangle} * 3 + static_cast<size_t>(corner)) * 2);
}

uint16_t hkp_water_piece::tetrahedron_index(uint32_t tetrahedron, int corner) const
{
    if (tetrahedron >= tetrahedron_count || corner < 0 || corner > 3) {
        return 0;
    }
    return get_le16(tetrahedron_list + 2 + (size_t{tetrahedron} * 4 + static_cast<size_t>(corner)) * 2);
}

namespace {

constexpr size_t k_entry_head = 64;
constexpr size_t k_piece_slot = 32;
constexpr uint32_t k_no_offset = 0xFFFFFFFFu;

/// Finds one list of a piece: `offset` from the entry start, a 2-byte count
/// and (for vertices) 2 pad bytes, then count items of `item` bytes. It must
/// lie past the slot table (which relocation overwrites) and inside the
/// entry, at a multiple of `align` from the entry's start.
bool locate_list(const uint8_t* entry, size_t entry_size, size_t table_end, uint32_t offset, size_t head, size_t item,
                 size_t align, const uint8_t*& list, uint16_t& count)
{
    if (offset == k_no_offset) {
        list = nullptr;
        count = 0;
        return true;
    }
    if (offset < table_end || offset % align != 0 || offset > entry_size || entry_size - offset < head) {
        return false;
    }
    count = get_le16(entry + offset);
    if (size_t{count} * item > entry_size - offset - head) {
        return false;
    }
    list = entry + offset;
    return true;
}

bool read_piece(const uint8_t* entry, size_t entry_size, size_t table_end, const uint8_t* slot, hkp_water_piece& p)
{
    // Each reference is 64 bits wide; the offset is its low half.
    uint32_t const refs[3] = {get_le32(slot), get_le32(slot + 8), get_le32(slot + 16)};
    p.surface_id = get_le16(slot + 24);
    if (!locate_list(entry, entry_size, table_end, refs[0], 4, 12, 4, p.vertex_list, p.vertex_count) ||
        !locate_list(entry, entry_size, table_end, refs[1], 2, 6, 2, p.triangle_list, p.triangle_count) ||
        !locate_list(entry, entry_size, table_end, refs[2], 2, 8, 2, p.tetrahedron_list, p.tetrahedron_count)) {
        return false;
    }
    for (uint32_t i = 0; i < p.vertex_count; ++i) {
        vector3 const v = p.vertex(i);
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return false;
        }
    }
    for (uint32_t t = 0; t < p.triangle_count; ++t) {
        for (int c = 0; c < 3; ++c) {
            if (p.triangle_index(t, c) >= p.vertex_count) {
                return false;
            }
        }
    }
    for (uint32_t t = 0; t < p.tetrahedron_count; ++t) {
        for (int c = 0; c < 4; ++c) {
            if (p.tetrahedron_index(t, c) >= p.vertex_count) {
                return false;
            }
        }
    }
    return true;
}

bool read_entry(uint8_t* entry, size_t left, hkp_collision_file_entry& e)
{
    if (left < k_entry_head) {
        return false;
    }
    e.record_a = entry;
    e.record_b = entry + 8;
    e.size = get_le32(entry);
    e.flags = get_le32(entry + 4);
    uint32_t const pieces = get_le32(entry + 60);
    if (e.size < k_entry_head || e.size > left || pieces > (e.size - k_entry_head) / k_piece_slot) {
        return false;
    }
    float f[12];
    std::memcpy(f, entry + 8, sizeof(f));
    for (float const v : f) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    e.inertia = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
    e.center_of_mass = {f[9], f[10], f[11]};
    size_t const table_end = k_entry_head + size_t{pieces} * k_piece_slot;
    e.pieces.resize(pieces);
    for (uint32_t i = 0; i < pieces; ++i) {
        if (!read_piece(entry, e.size, table_end, entry + k_entry_head + size_t{i} * k_piece_slot, e.pieces[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

static bool parse_collision_file(void* buffer, size_t buffer_size, hkp_collision_file& out)
{
    auto* base = static_cast<uint8_t*>(buffer);
    reader r;
    hkp_collision_file file;
    uint32_t unread, count;
    if (!r.open(buffer, buffer_size, 0) || !r.u32(unread) || !r.u32(file.version) || file.version < 7 ||
        !r.u32(file.value) || !r.u32(count)) {
        return false;
    }
    // Every entry takes at least its fixed head: a larger count is a lie.
    if (count > (buffer_size - r.at) / k_entry_head) {
        return false;
    }
    file.entries.resize(count);
    for (hkp_collision_file_entry& e : file.entries) {
        if (!read_entry(base + r.at, buffer_size - r.at, e)) {
            return false;
        }
        r.skip(e.size);
    }
    hkpShape* shape = nullptr;
    if (!read_sized_tree(r, shape)) {
        return false;
    }
    if (shape != nullptr) {
        if (shape->type() != HK_SHAPE_LIST || shape->child_count() < count) {
            shape->remove_reference();
            return false;
        }
        file.shape = shape;
    }
    // Everything checked: the piece references become addresses.
    for (hkp_collision_file_entry& e : file.entries) {
        for (size_t i = 0; i < e.pieces.size(); ++i) {
            const hkp_water_piece& p = e.pieces[i];
            uint8_t* slot = e.record_a + k_entry_head + i * k_piece_slot;
            put_le64(slot, address_of(p.vertex_list));
            put_le64(slot + 8, address_of(p.triangle_list));
            put_le64(slot + 16, address_of(p.tetrahedron_list));
        }
    }
    out = std::move(file);
    return true;
}

// ---- parking-body blobs ----

static bool parse_parking_blob(const void* blob, size_t blob_size, hkpShape*& shape, size_t& consumed)
{
    shape = nullptr;
    reader r;
    hkpShape* tree = nullptr;
    if (!r.open(blob, blob_size, 0) || !read_sized_tree(r, tree)) {
        return false;
    }
    if (tree == nullptr) {
        consumed = r.at;
        return true;
    }
    const hkpShape* list = hk_shape_container_root(tree);
    bool ok = tree->type() == HK_SHAPE_MOPP && list->type() == HK_SHAPE_LIST;
    for (uint32_t i = 0; ok && i < list->child_count(); ++i) {
        ok = static_cast<const hkpListShape*>(list)->child(i)->type() == HK_SHAPE_TRANSFORM;
    }
    if (!ok) {
        tree->remove_reference();
        return false;
    }
    shape = tree;
    consumed = r.at;
    return true;
}

// ---- constraint templates and blocks ----

static bool parse_constraint_template(const void* data, size_t size, size_t& cursor, hkp_constraint_template& out)
{
    reader r;
    hkp_constraint_template t;
    uint32_t kind;
    if (!r.open(data, size, cursor) || !r.u32(kind) || !r.u32(t.flags)) {
        return false;
    }
    t.kind = static_cast<int32_t>(kind);
    int params = 0;
    switch (t.kind) {
        case HKP_CONSTRAINT_HINGE:
            break;
        case HKP_CONSTRAINT_LIMITED_HINGE:
            params = 3;
            break;
        case HKP_CONSTRAINT_RAGDOLL:
            params = 6;
            break;
        default:
            return false;
    }
    for (int i = 0; i < params; ++i) {
        if (!r.f32(t.params[i])) {
            return false;
        }
    }
    // A ragdoll joint without friction would swing forever.
    if (t.kind == HKP_CONSTRAINT_RAGDOLL && t.params[5] < 1e-8f) {
        t.params[5] = 0.01f;
    }
    if ((t.flags & 1u) != 0 && !r.f32(t.threshold)) {
        return false;
    }
    if ((t.flags & 2u) != 0 && (!r.skip(4) || !r.f32(t.strength))) {
        return false;
    }
    if (!r.quat(t.rotation_a) || !r.vec(t.pivot_a) || !r.quat(t.rotation_b) || !r.vec(t.pivot_b)) {
        return false;
    }
    out = t;
    cursor = r.at;
    return true;
}

namespace {

/// Checks a block header: magic, version 1, a block size that covers the
/// header and lies inside `size`, and `count` items of at least `item`
/// bytes after the header. Gives the block size and count.
bool read_block_header(const uint8_t* block, size_t size, uint32_t magic, size_t item, uint32_t& block_size,
                       uint32_t& count)
{
    if (block == nullptr || size < hkp_constraint_block_header_size) {
        return false;
    }
    block_size = get_le32(block + 8);
    count = get_le32(block + 12);
    return get_le32(block) == magic && get_le32(block + 4) == hkp_constraint_block_version &&
           block_size >= hkp_constraint_block_header_size && block_size <= size &&
           size_t{count} * item <= block_size - hkp_constraint_block_header_size;
}

void set_self_field(uint8_t* block)
{
    put_le64(block + 16, address_of(block + hkp_constraint_block_header_size));
}

}  // namespace

uint32_t hkp_cntd_view::entry(uint32_t i) const
{
    return i < templates.size() ? get_le32(entries + size_t{i} * 4) : 0xFFFFFFFFu;
}

void hkp_cntd_view::set_entry(uint32_t i, uint32_t value) const
{
    if (i < templates.size()) {
        put_le32(entries + size_t{i} * 4, value);
    }
}

static bool parse_cntd(void* block, size_t size, hkp_cntd_view& out)
{
    auto* b = static_cast<uint8_t*>(block);
    uint32_t block_size, count;
    if (!read_block_header(b, size, hkp_cntd_magic, 4, block_size, count)) {
        return false;
    }
    hkp_cntd_view view;
    view.block = b;
    view.block_size = block_size;
    view.entries = b + hkp_constraint_block_header_size;
    // Each record takes at least its kind, flags and two frames (64 bytes).
    size_t at = hkp_constraint_block_header_size + size_t{count} * 4;
    if (count > (block_size - at) / 64) {
        return false;
    }
    view.templates.resize(count);
    for (hkp_constraint_template& t : view.templates) {
        at = (at + 15) / 16 * 16;
        if (at > block_size || !parse_constraint_template(b, block_size, at, t)) {
            return false;
        }
    }
    set_self_field(b);
    out = std::move(view);
    return true;
}

hkp_cnti_record hkp_cnti_view::record(uint32_t i) const
{
    hkp_cnti_record rec;
    if (i < count) {
        const uint8_t* p = records + size_t{i} * hkp_cnti_record_size;
        rec.object_a = get_le64(p);
        rec.object_b = get_le64(p + 8);
        rec.template_index = get_le32(p + 16);
        rec.instance_index = get_le32(p + 20);
    }
    return rec;
}

void hkp_cnti_view::set_template_index(uint32_t i, uint32_t value) const
{
    if (i < count) {
        put_le32(records + size_t{i} * hkp_cnti_record_size + 16, value);
    }
}

void hkp_cnti_view::set_instance_index(uint32_t i, uint32_t value) const
{
    if (i < count) {
        put_le32(records + size_t{i} * hkp_cnti_record_size + 20, value);
    }
}

static bool parse_cnti(void* block, size_t size, uint32_t template_count, hkp_cnti_view& out)
{
    auto* b = static_cast<uint8_t*>(block);
    uint32_t block_size, count;
    if (!read_block_header(b, size, hkp_cnti_magic, hkp_cnti_record_size, block_size, count)) {
        return false;
    }
    hkp_cnti_view view;
    view.block = b;
    view.block_size = block_size;
    view.count = count;
    view.records = b + hkp_constraint_block_header_size;
    for (uint32_t i = 0; i < count; ++i) {
        if (view.record(i).template_index >= template_count) {
            return false;
        }
    }
    set_self_field(b);
    out = view;
    return true;
}

static bool parse_cntl(void* block, size_t size, const hkp_cnti_view& instances, hkp_cntl_view& out)
{
    auto* b = static_cast<uint8_t*>(block);
    uint32_t block_size, count;
    if (!read_block_header(b, size, hkp_cntl_magic, 8, block_size, count)) {
        return false;
    }
    hkp_cntl_view view;
    view.block = b;
    view.block_size = block_size;
    view.present.assign(count, false);
    view.lists.resize(count);
    // The byte ranges that relocation writes or that stay read in place:
    // they may not overlap, or one relocation would change what another
    // range was checked to hold.
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t const table = hkp_constraint_block_header_size;
    ranges.emplace_back(table, table + size_t{count} * 8);
    std::vector<std::pair<size_t, size_t>> list_at(count, {0, 0});  // list offset, entries offset
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const list = get_le32(b + table + size_t{i} * 8);
        if (list == k_no_offset) {
            continue;
        }
        if (list % 8 != 0 || list > block_size || block_size - list < 16) {
            return false;
        }
        uint32_t const n = get_le32(b + list);
        uint32_t const entries = get_le32(b + list + 8);
        ranges.emplace_back(list, size_t{list} + 16);
        if (n != 0) {
            if (entries == k_no_offset || entries % 8 != 0 || entries > block_size ||
                size_t{n} * 8 > block_size - entries) {
                return false;
            }
            ranges.emplace_back(entries, entries + size_t{n} * 8);
        }
        std::vector<uint32_t>& indices = view.lists[i];
        indices.reserve(n);
        for (uint32_t k = 0; k < n; ++k) {
            uint64_t const index = get_le64(b + entries + size_t{k} * 8);
            if (index >= instances.count) {
                return false;
            }
            indices.push_back(static_cast<uint32_t>(index));
        }
        view.present[i] = true;
        list_at[i] = {list, n != 0 ? entries : k_no_offset};
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) {
            return false;
        }
    }
    // Everything checked: offsets and indices become addresses.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* slot = b + table + size_t{i} * 8;
        if (!view.present[i]) {
            put_le64(slot, 0);
            continue;
        }
        uint8_t* list = b + list_at[i].first;
        put_le64(slot, address_of(list));
        if (list_at[i].second == k_no_offset) {
            put_le64(list + 8, 0);
            continue;
        }
        uint8_t* entries = b + list_at[i].second;
        put_le64(list + 8, address_of(entries));
        for (size_t k = 0; k < view.lists[i].size(); ++k) {
            put_le64(entries + k * 8, address_of(instances.records + size_t{view.lists[i][k]} * hkp_cnti_record_size));
        }
    }
    set_self_field(b);
    out = std::move(view);
    return true;
}

// ---- the public readers: each refusal is sent once, here ----

bool hkp_mopp_block_read(const void* block, size_t size, hkp_mopp_code& out, const char* source)
{
    return parse_mopp_block(block, size, out) || refuse_block(source, "tree code block");
}

bool hkp_collision_blob_read(const void* buffer, size_t buffer_size, size_t& cursor, hkp_collision_blob& out,
                             const char* source)
{
    return parse_collision_blob(buffer, buffer_size, cursor, out) || refuse_block(source, "collision blob");
}

bool hkp_static_mesh_read(const void* buffer, size_t buffer_size, size_t& cursor, hkp_static_mesh& out,
                          const char* source)
{
    return parse_static_mesh(buffer, buffer_size, cursor, out) || refuse_block(source, "static collision mesh");
}

bool hkp_collision_file_read(void* buffer, size_t buffer_size, hkp_collision_file& out, const char* source)
{
    return parse_collision_file(buffer, buffer_size, out) || refuse_block(source, "collision file");
}

bool hkp_parking_blob_read(const void* blob, size_t blob_size, hkpShape*& shape, size_t& consumed, const char* source)
{
    return parse_parking_blob(blob, blob_size, shape, consumed) || refuse_block(source, "parking-body blob");
}

bool hkp_constraint_template_read(const void* data, size_t size, size_t& cursor, hkp_constraint_template& out,
                                  const char* source)
{
    return parse_constraint_template(data, size, cursor, out) || refuse_block(source, "constraint template");
}

bool hkp_cntd_read(void* block, size_t size, hkp_cntd_view& out, const char* source)
{
    return parse_cntd(block, size, out) || refuse_block(source, "zone constraint template block");
}

bool hkp_cnti_read(void* block, size_t size, uint32_t template_count, hkp_cnti_view& out, const char* source)
{
    return parse_cnti(block, size, template_count, out) || refuse_block(source, "zone constraint instance block");
}

bool hkp_cntl_read(void* block, size_t size, const hkp_cnti_view& instances, hkp_cntl_view& out, const char* source)
{
    return parse_cntl(block, size, instances, out) || refuse_block(source, "zone constraint list block");
}

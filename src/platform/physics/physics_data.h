// Readers of the binary physics blocks that zone, asset and collision files
// carry: tree code blocks, collision blobs, static collision meshes,
// collision files with their water pieces, parking-body blobs and the zone
// constraint blocks. All little-endian; the writers are in tools/physdata.
//
// Every reader takes the size of its buffer and checks every offset, count
// and index against it before it uses one; a block that fails any check is
// refused (false or null), with one refusal line naming `source` (the file
// the caller read the block from), and its buffer is left as it was. Views point into
// the buffer, which must outlive them. Where a format stores offsets that the
// game turns into addresses (collision-file piece references, the constraint
// blocks' self fields and lists), the reader writes the addresses into the
// buffer, only after the whole block has passed its checks.
//
// "pad" below aligns a cursor to a multiple of 16 counted from the start of
// the buffer the reader is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/physics/physics.h"

// ---- tree code blocks ----

inline constexpr uint32_t hkp_mopp_block_tag = 0x50504F4Du;  // "MOPP"

enum hkpMoppBuildType : uint8_t {
    BUILT_WITH_CHUNK_SUBDIVISION = 0,
    BUILT_WITHOUT_CHUNK_SUBDIVISION = 1,
    BUILD_NOT_SET = 2,
};

/// A tree code block read in place: the code's offset and scale, its build
/// type and the code bytes (inside the block).
struct hkp_mopp_code {
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float scale = 0.0f;
    uint8_t build_type = BUILT_WITHOUT_CHUNK_SUBDIVISION;
    const uint8_t* code = nullptr;
    uint32_t code_size = 0;
};

/// Tag, version >= 300, four floats, code size > 0; version 300 has its code
/// at +28 (build type 1), later versions a build-type byte (0-2) at +28 and
/// the code at +32. The code must lie within `size`.
bool hkp_mopp_block_read(const void* block, size_t size, hkp_mopp_code& out, const char* source = nullptr);

// ---- collision blobs ----

/// u32 n, pad, n data bytes, pad, vector a, vector b, pad.
struct hkp_collision_blob {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    vector3 a{0.0f, 0.0f, 0.0f};
    vector3 b{0.0f, 0.0f, 0.0f};
};

/// Reads the blob at `cursor` (counted from `buffer`) and moves the cursor
/// past it; on failure the cursor stays where it was.
bool hkp_collision_blob_read(const void* buffer, size_t buffer_size, size_t& cursor, hkp_collision_blob& out,
                             const char* source = nullptr);

// ---- static collision meshes ----

/// u32 vertex count, vertices (3 floats each), pad, u32 index count, u16
/// indices (3 per triangle), pad, a collision blob holding a tree code block.
struct hkp_static_mesh {
    uint32_t vertex_count = 0;
    const uint8_t* vertices = nullptr;
    uint32_t index_count = 0;
    const uint8_t* indices = nullptr;
    hkp_collision_blob mopp;

    vector3 vertex(uint32_t i) const;
    uint16_t index(uint32_t i) const;
};

/// Reads a mesh at `cursor` and moves the cursor past its blob. Refuses
/// non-finite vertices, an index count that is not a multiple of 3 and any
/// index at or past the vertex count.
bool hkp_static_mesh_read(const void* buffer, size_t buffer_size, size_t& cursor, hkp_static_mesh& out,
                          const char* source = nullptr);

/// The mesh's shape: a tree (keeping the blob's code) over an extended mesh
/// of the triangles with convex radius `radius` (one subpart, no subpart
/// bits). The stored format has no attribute words, so the triangles carry
/// none (triangle_has_attribute is false). Null when the mesh has no
/// vertices or triangles, its blob holds no valid code block, or the radius
/// is not finite and >= 0. The caller owns the one reference.
hkpShape* hkp_static_mesh_build_shape(const hkp_static_mesh& mesh, float radius, const char* source = nullptr);

// ---- collision files ----

/// One water piece of a collision-file entry: its surface id and its three
/// lists (absent lists have count 0 and a null head). Every triangle and
/// tetrahedron index is below the piece's vertex count.
struct hkp_water_piece {
    uint16_t surface_id = 0;
    /// The heads of the lists in the buffer: u16 count, 2 pad bytes, float
    /// triples; u16 count, u16 triples; u16 count, u16 quadruples.
    const uint8_t* vertex_list = nullptr;
    const uint8_t* triangle_list = nullptr;
    const uint8_t* tetrahedron_list = nullptr;
    uint16_t vertex_count = 0;
    uint16_t triangle_count = 0;
    uint16_t tetrahedron_count = 0;

    vector3 vertex(uint32_t i) const;
    uint16_t triangle_index(uint32_t triangle, int corner) const;
    uint16_t tetrahedron_index(uint32_t tetrahedron, int corner) const;
};

struct hkp_collision_file_entry {
    /// The entry's start (record A) and its body record (record B, +8).
    uint8_t* record_a = nullptr;
    uint8_t* record_b = nullptr;
    uint32_t size = 0;
    /// Bit 0: the entry has water pieces.
    uint32_t flags = 0;
    matrix33 inertia{};
    vector3 center_of_mass{0.0f, 0.0f, 0.0f};
    std::vector<hkp_water_piece> pieces;
};

struct hkp_collision_file {
    uint32_t version = 0;
    /// The header value handed back to the caller.
    uint32_t value = 0;
    std::vector<hkp_collision_file_entry> entries;
    /// The stored list shape (child i is the shape of entry i), holding one
    /// reference for the caller; null when the file stores none (size 0).
    hkpShape* shape = nullptr;
};

/// Header {u32 unread, u32 version >= 7, u32 value, u32 n}; n entries {u32
/// size, u32 flags, +8 inertia (9 floats), +44 centre (3 floats), +60 u32
/// piece count m, +64 m 32-byte slots: three u64 list references (low 32
/// bits: offset from the entry start, 0xFFFFFFFF none), u16 surface id, 6
/// bytes}; then u32 s and, at the next 16-byte boundary, s bytes holding a
/// stored list shape with at least n children. Lists must lie inside their
/// entry past its slot table (vertex lists 4-aligned, the others 2-aligned
/// from the entry start). On success each slot holds the address of its list
/// (0 for none), and `out` owns the shape's reference.
bool hkp_collision_file_read(void* buffer, size_t buffer_size, hkp_collision_file& out, const char* source = nullptr);

// ---- parking-body blobs ----

/// u32 size s, then at the next 16-byte boundary (counted from `blob`) a
/// stored tree over a list whose children are all transform shapes (their
/// user data is the zone id), exactly s bytes long. `consumed` gets the
/// bytes from the blob's start to the end of the tree. A size of 0 is true
/// with a null shape and 4 bytes consumed. The caller owns the shape's one
/// reference.
bool hkp_parking_blob_read(const void* blob, size_t blob_size, hkpShape*& shape, size_t& consumed,
                           const char* source = nullptr);

// ---- constraint templates and zone constraint blocks ----

inline constexpr uint32_t hkp_cntd_magic = 0x434E5444u;  // "DTNC"
inline constexpr uint32_t hkp_cnti_magic = 0x434E5449u;  // "ITNC"
inline constexpr uint32_t hkp_cntl_magic = 0x434E544Cu;  // "LTNC"
inline constexpr uint32_t hkp_constraint_block_version = 1;
inline constexpr size_t hkp_constraint_block_header_size = 24;
inline constexpr size_t hkp_cnti_record_size = 24;

enum hkp_constraint_kind : int32_t {
    HKP_CONSTRAINT_HINGE = 0,
    HKP_CONSTRAINT_LIMITED_HINGE = 1,
    HKP_CONSTRAINT_RAGDOLL = 2,
};

/// One joint template as stored: kind, flags (bit 0 breakable, bit 1
/// malleable), the kind's parameters (limited hinge: min angle, max angle,
/// friction torque; ragdoll: twist min, twist max, cone max, plane min,
/// plane max, friction torque), the threshold and strength the flags carry,
/// and the two body-space frames.
struct hkp_constraint_template {
    int32_t kind = HKP_CONSTRAINT_HINGE;
    uint32_t flags = 0;
    float params[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float threshold = 0.0f;
    float strength = 1.0f;
    quaternion rotation_a{0.0f, 0.0f, 0.0f, 1.0f};
    vector3 pivot_a{0.0f, 0.0f, 0.0f};
    quaternion rotation_b{0.0f, 0.0f, 0.0f, 1.0f};
    vector3 pivot_b{0.0f, 0.0f, 0.0f};
};

/// Reads one template in stream form at `cursor` and moves the cursor past
/// it. Refuses a kind other than 0-2, non-finite values and zero rotations.
/// A ragdoll friction torque below 1e-8 reads as 0.01.
bool hkp_constraint_template_read(const void* data, size_t size, size_t& cursor, hkp_constraint_template& out,
                                  const char* source = nullptr);

/// A zone template block ("DTNC"): the header {u32 magic, u32 version 1,
/// u32 block size, u32 count, 8-byte self field}, count u32 entries at +24,
/// then the records, each on a 16-byte boundary of the block. On success the
/// self field holds the address of +24.
struct hkp_cntd_view {
    uint8_t* block = nullptr;
    uint32_t block_size = 0;
    /// The entries, where the loader writes each record's template index.
    uint8_t* entries = nullptr;
    std::vector<hkp_constraint_template> templates;

    uint32_t entry(uint32_t i) const;
    void set_entry(uint32_t i, uint32_t value) const;
};
/// The block size must be at most `size`; everything read lies inside it.
bool hkp_cntd_read(void* block, size_t size, hkp_cntd_view& out, const char* source = nullptr);

/// One instance record of a "ITNC" block.
struct hkp_cnti_record {
    uint64_t object_a = 0;
    uint64_t object_b = 0;
    uint32_t template_index = 0;
    uint32_t instance_index = 0xFFFFFFFFu;
};

/// A zone instance block ("ITNC"): count 24-byte records from +24.
struct hkp_cnti_view {
    uint8_t* block = nullptr;
    uint32_t block_size = 0;
    uint32_t count = 0;
    uint8_t* records = nullptr;

    hkp_cnti_record record(uint32_t i) const;
    void set_template_index(uint32_t i, uint32_t value) const;
    void set_instance_index(uint32_t i, uint32_t value) const;
};
/// Every record's template index must be below `template_count` (the
/// count of the zone's template block). Sets the self field.
bool hkp_cnti_read(void* block, size_t size, uint32_t template_count, hkp_cnti_view& out, const char* source = nullptr);

/// A zone list block ("LTNC"): count u64 list references from +24 (low 32
/// bits: offset from the block start, 0xFFFFFFFF none), each list {u32 n, 4
/// bytes, u64 entries reference (likewise)}, n u64 record indices into the
/// instance block. Lists and entry arrays are 8-aligned in the block and
/// overlap neither each other nor the reference table. On success the
/// references hold addresses (0 for none) and each entry the address of
/// its instance record.
struct hkp_cntl_view {
    uint8_t* block = nullptr;
    uint32_t block_size = 0;
    /// Per list: present or not, and its record indices.
    std::vector<bool> present;
    std::vector<std::vector<uint32_t>> lists;
};
bool hkp_cntl_read(void* block, size_t size, const hkp_cnti_view& instances, hkp_cntl_view& out,
                   const char* source = nullptr);

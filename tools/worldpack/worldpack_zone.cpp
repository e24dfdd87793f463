#include "worldpack/worldpack_zone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "content_write/vfh_write.h"
#include "game/level/zone_file_format.h"
#include "lib/jolib/util/math/plane.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

// Placeholder tree code: the physics layer builds its own tree over the
// shapes and only checks that the block holds code.
const std::vector<uint8_t> k_zone_tree_code = {1, 2, 3, 4};

std::vector<uint8_t> zone_tree_block()
{
    return physdata_write_mopp_block(301, vector4{0.0f, 0.0f, 0.0f, 1.0f}, 0, k_zone_tree_code);
}

void zone_pad(std::vector<uint8_t>& out)
{
    out.resize(zone_align(out.size()), 0);
}

size_t zone_reserve(std::vector<uint8_t>& out, size_t bytes)
{
    const size_t at = out.size();
    out.resize(at + bytes, 0);
    return at;
}

void zone_append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void zone_put_vector(std::vector<uint8_t>& out, size_t at, const vector3& v)
{
    put_le32(&out[at], std::bit_cast<uint32_t>(v.x));
    put_le32(&out[at + 4], std::bit_cast<uint32_t>(v.y));
    put_le32(&out[at + 8], std::bit_cast<uint32_t>(v.z));
}

void zone_put_float(std::vector<uint8_t>& out, size_t at, float f)
{
    put_le32(&out[at], std::bit_cast<uint32_t>(f));
}

// Appends a NUL-terminated text; its offset from the start of the file.
uint32_t zone_put_text(std::vector<uint8_t>& out, const std::string& text)
{
    const size_t at = out.size();
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    return static_cast<uint32_t>(at);
}

// A section's header; the payload follows. zone_section_end writes its size.
size_t zone_section_begin(std::vector<uint8_t>& out, uint32_t id)
{
    zone_pad(out);
    const size_t at = zone_reserve(out, sizeof(zone_section_header));
    put_le32(&out[at], id);
    return at;
}

void zone_section_end(std::vector<uint8_t>& out, size_t at)
{
    const uint64_t payload = out.size() - (at + sizeof(zone_section_header));
    put_le64(&out[at + offsetof(zone_section_header, payload_size)], payload);
}

// What the physics layer's template reader accepts.
bool zone_constraint_template_fits(const physdata_constraint_template& t)
{
    const auto finite = [](std::initializer_list<float> values) {
        return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
    };
    const auto turns = [&](const quaternion& q) {
        return finite({q.x, q.y, q.z, q.w}) && q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 1e-12f;
    };
    return t.kind >= 0 && t.kind <= 2 && t.flags <= 3 &&
           std::all_of(std::begin(t.params), std::end(t.params), [](float v) { return std::isfinite(v); }) &&
           finite({t.threshold, t.strength, t.pivot_a.x, t.pivot_a.y, t.pivot_a.z, t.pivot_b.x, t.pivot_b.y,
                   t.pivot_b.z}) &&
           turns(t.rotation_a) && turns(t.rotation_b);
}

struct zone_writer {
    const worldpack_zone& zone;
    std::string& error;
    std::vector<std::string> names;  // of the fast header

    bool fail(const std::string& what)
    {
        error = "zone \"" + zone.name + "\": " + what;
        return false;
    }

    uint32_t name_index(const std::string& name)
    {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it != names.end()) {
            return static_cast<uint32_t>(it - names.begin());
        }
        names.push_back(name);
        return static_cast<uint32_t>(names.size() - 1);
    }

    bool check() const;
    bool placements(std::vector<uint8_t>& out);
    void water(std::vector<uint8_t>& out) const;
    void fading_grid(std::vector<uint8_t>& out) const;
    bool triggers(std::vector<uint8_t>& out) const;
};

bool zone_writer::placements(std::vector<uint8_t>& out)
{
    const size_t n = zone.placements.size();
    const size_t section = zone_section_begin(out, ZONE_SECTION_CRUNCHED_REF_GEOM);
    const size_t counts = zone_reserve(out, 16);
    put_le64(&out[counts], n);
    // Names count from the start of the blob.
    std::vector<uint32_t> name_offsets;
    for (const worldpack_zone_placement& p : zone.placements) {
        name_offsets.push_back(zone_put_text(out, p.name) - static_cast<uint32_t>(counts + 16));
    }
    put_le64(&out[counts + 8], out.size() - (counts + 16));

    zone_pad(out);
    const size_t entries = zone_reserve(out, n * sizeof(zone_mesh_entry));
    for (size_t i = 0; i < n; ++i) {
        put_le64(&out[entries + i * sizeof(zone_mesh_entry)], name_index(zone.placements[i].mesh));
    }

    zone_pad(out);
    const size_t objects = zone_reserve(out, n * sizeof(c_object));
    for (size_t i = 0; i < n; ++i) {
        const worldpack_zone_placement& p = zone.placements[i];
        const size_t at = objects + i * sizeof(c_object);
        put_le64(&out[at], p.key);
        put_le32(&out[at + offsetof(c_object, name)], name_offsets[i]);
        zone_put_vector(out, at + offsetof(c_object, position), p.position);
        zone_put_vector(out, at + offsetof(c_object, orientation),
                        vector3{p.orientation.x, p.orientation.y, p.orientation.z});
        zone_put_float(out, at + offsetof(c_object, orientation) + 12, p.orientation.w);
        put_le64(&out[at + offsetof(c_object, linked)], p.link);
        put_le32(&out[at + offsetof(c_object, constraints)], p.constraint);
        put_le32(&out[at + offsetof(c_object, flags)], p.flags);
    }

    zone_pad(out);
    for (const worldpack_zone_placement& p : zone.placements) {
        if ((p.flags & C_OBJECT_FLAG_EXTRA_DATA) == 0) {
            continue;
        }
        const size_t block = zone_reserve(out, 2 * ZONE_EXTRA_BLOCK_SIZE);
        put_le64(&out[block], p.extra_items.size());
        for (const std::vector<uint8_t>& item : p.extra_items) {
            zone_append(out, item);
        }
    }

    zone_pad(out);
    size_t m = 0;
    for (const std::vector<uint32_t>& b : zone.collision_batches) {
        m += b.size();
    }
    put_le64(&out[zone_reserve(out, 8)], m);
    for (const std::vector<uint32_t>& b : zone.collision_batches) {
        for (const uint32_t index : b) {
            put_le32(&out[zone_reserve(out, 4)], index);
        }
    }
    zone_pad(out);
    put_le64(&out[zone_reserve(out, 8)], zone.collision_batches.size());
    for (size_t b = 0; b < zone.collision_batches.size(); ++b) {
        put_le16(&out[zone_reserve(out, 2)], 0xFFFF);
    }
    zone_pad(out);
    for (const std::vector<uint32_t>& b : zone.collision_batches) {
        vector3 lo{0.0f, 0.0f, 0.0f};
        vector3 hi{0.0f, 0.0f, 0.0f};
        for (size_t k = 0; k < b.size(); ++k) {
            const vector3& p = zone.placements[b[k]].position;
            lo = k == 0 ? p : vector3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = k == 0 ? p : vector3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        zone_append(out, physdata_write_collision_blob(zone_tree_block(), lo, hi));
        zone_pad(out);
    }

    zone_pad(out);
    put_le32(&out[zone_reserve(out, 4)], static_cast<uint32_t>(zone.links.size()));
    for (const uint32_t index : zone.links) {
        const size_t at = zone_reserve(out, sizeof(zone_link));
        put_le16(&out[at], static_cast<uint16_t>(index));
        put_le16(&out[at + offsetof(zone_link, zone_id)], 0xFFFF);
    }
    zone_section_end(out, section);
    return true;
}

void zone_writer::water(std::vector<uint8_t>& out) const
{
    const size_t section = zone_section_begin(out, ZONE_SECTION_WATER_VOLUMES);
    const size_t count = zone_reserve(out, 4);
    put_le32(&out[count], static_cast<uint32_t>(zone.water.size()));
    zone_pad(out);
    const size_t offsets = zone_reserve(out, 4 * zone.water.size());
    for (size_t i = 0; i < zone.water.size(); ++i) {
        const worldpack_zone_water& w = zone.water[i];
        zone_pad(out);
        const size_t record = zone_reserve(out, sizeof(zone_water_volume));
        put_le32(&out[offsets + 4 * i], static_cast<uint32_t>(record));
        zone_put_vector(out, record + offsetof(zone_water_volume, centre), w.centre);
        zone_put_vector(out, record + offsetof(zone_water_volume, half_extents), w.half_extents);
        for (const size_t slot : {offsetof(zone_water_volume, vertices), offsetof(zone_water_volume, triangles),
                                  offsetof(zone_water_volume, surface)}) {
            put_le32(&out[record + slot], ZONE_OFFSET_NONE);
        }
        put_le32(&out[record + offsetof(zone_water_volume, physics_id)], 0xFFFFFFFFu);

        zone_pad(out);
        const size_t body = zone_reserve(out, sizeof(zone_water_body));
        zone_put_vector(out, body + offsetof(zone_water_body, centre), w.centre);
        put_le32(&out[body + offsetof(zone_water_body, surface_kind)], w.surface_kind);
        zone_put_vector(out, body + offsetof(zone_water_body, half_extents), w.half_extents);
        put_le32(&out[record + offsetof(zone_water_volume, body)], static_cast<uint32_t>(body));

        const vector3 lo = w.centre - w.half_extents;
        const vector3 hi = w.centre + w.half_extents;
        const std::vector<uint8_t> tree = worldpack_box_plane_tree(lo, hi);
        zone_pad(out);
        put_le32(&out[record + offsetof(zone_water_volume, tree)], static_cast<uint32_t>(out.size()));
        put_le32(&out[record + offsetof(zone_water_volume, plane_tree_size)], static_cast<uint32_t>(tree.size()));
        zone_append(out, tree);
    }
    zone_section_end(out, section);
}

// One level of the grid over every placement; its arrays are appended
// after `out`'s end and their offsets written into the level at `at`.
struct zone_grid_cells {
    vector3 origin;
    int32_t width;
    int32_t height;
    float radius;
    std::vector<uint8_t> counts;
    std::vector<uint16_t> first;
    std::vector<uint16_t> indices;
};

zone_grid_cells zone_grid_of(const std::vector<worldpack_zone_placement>& placements)
{
    zone_grid_cells g{};
    float lo_x = std::numeric_limits<float>::max();
    float lo_z = lo_x;
    float hi_x = -lo_x;
    float hi_z = -lo_x;
    for (const worldpack_zone_placement& p : placements) {
        lo_x = std::min(lo_x, p.position.x);
        lo_z = std::min(lo_z, p.position.z);
        hi_x = std::max(hi_x, p.position.x);
        hi_z = std::max(hi_z, p.position.z);
    }
    if (placements.empty()) {
        lo_x = lo_z = hi_x = hi_z = 0.0f;
    }
    g.origin = vector3{std::floor(lo_x / ZONE_GRID_CELL_SIZE) * ZONE_GRID_CELL_SIZE, 0.0f,
                       std::floor(lo_z / ZONE_GRID_CELL_SIZE) * ZONE_GRID_CELL_SIZE};
    g.width = static_cast<int32_t>((hi_x - g.origin.x) / ZONE_GRID_CELL_SIZE) + 1;
    g.height = static_cast<int32_t>((hi_z - g.origin.z) / ZONE_GRID_CELL_SIZE) + 1;
    g.radius = 0.5f * ZONE_GRID_CELL_SIZE * std::sqrt(static_cast<float>(g.width * g.width + g.height * g.height));
    const size_t cells = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    std::vector<std::vector<uint16_t>> per_cell(cells);
    for (size_t i = 0; i < placements.size(); ++i) {
        const int32_t col = static_cast<int32_t>((placements[i].position.x - g.origin.x) / ZONE_GRID_CELL_SIZE);
        const int32_t row = static_cast<int32_t>((placements[i].position.z - g.origin.z) / ZONE_GRID_CELL_SIZE);
        per_cell[static_cast<size_t>(row) * static_cast<size_t>(g.width) + static_cast<size_t>(col)].push_back(
            static_cast<uint16_t>(i));
    }
    for (const std::vector<uint16_t>& c : per_cell) {
        g.counts.push_back(static_cast<uint8_t>(c.size()));
        g.first.push_back(static_cast<uint16_t>(g.indices.size()));
        g.indices.insert(g.indices.end(), c.begin(), c.end());
    }
    return g;
}

void zone_grid_put_level(std::vector<uint8_t>& out, size_t at, const zone_grid_cells& g)
{
    zone_put_vector(out, at + offsetof(zone_grid_level, origin), g.origin);
    put_le32(&out[at + offsetof(zone_grid_level, width)], static_cast<uint32_t>(g.width));
    put_le32(&out[at + offsetof(zone_grid_level, height)], static_cast<uint32_t>(g.height));
    zone_put_float(out, at + offsetof(zone_grid_level, radius), g.radius);
    put_le32(&out[at + offsetof(zone_grid_level, count_size)], 1);
}

// The grid's offsets count from the start of its section's payload.
void zone_grid_put_arrays(std::vector<uint8_t>& out, size_t payload, size_t at, const zone_grid_cells& g)
{
    zone_pad(out);
    put_le32(&out[at + offsetof(zone_grid_level, counts)], static_cast<uint32_t>(out.size() - payload));
    zone_append(out, g.counts);
    zone_pad(out);
    put_le32(&out[at + offsetof(zone_grid_level, first_index)], static_cast<uint32_t>(out.size() - payload));
    for (const uint16_t f : g.first) {
        put_le16(&out[zone_reserve(out, 2)], f);
    }
    zone_pad(out);
    put_le32(&out[at + offsetof(zone_grid_level, index_list)],
             g.indices.empty() ? ZONE_OFFSET_NONE : static_cast<uint32_t>(out.size() - payload));
    for (const uint16_t i : g.indices) {
        put_le16(&out[zone_reserve(out, 2)], i);
    }
}

void zone_writer::fading_grid(std::vector<uint8_t>& out) const
{
    const zone_grid_cells g = zone_grid_of(zone.placements);
    const size_t section = zone_section_begin(out, ZONE_SECTION_FADING_GRID);
    const size_t header = zone_reserve(out, sizeof(zone_fading_grid));
    zone_grid_put_level(out, header, g);
    put_le64(&out[header + offsetof(zone_fading_grid, sub_grid_count)], 1);
    zone_pad(out);
    const size_t sub = zone_reserve(out, sizeof(zone_grid_level));
    zone_grid_put_level(out, sub, g);
    zone_grid_put_arrays(out, header, header, g);
    zone_grid_put_arrays(out, header, sub, g);
    zone_section_end(out, section);
}

bool zone_writer::triggers(std::vector<uint8_t>& out) const
{
    const size_t section = zone_section_begin(out, ZONE_SECTION_INTERIOR_TRIGGERS);
    put_le16(&out[zone_reserve(out, 2)], static_cast<uint16_t>(zone.triggers.size()));
    zone_pad(out);
    const size_t records = zone_reserve(out, zone.triggers.size() * sizeof(zone_trigger_definition));
    zone_pad(out);
    for (const worldpack_zone_trigger& t : zone.triggers) {
        zone_append(out, worldpack_box_plane_tree(t.box_min, t.box_max));
    }
    for (size_t i = 0; i < zone.triggers.size(); ++i) {
        const worldpack_zone_trigger& t = zone.triggers[i];
        const size_t at = records + i * sizeof(zone_trigger_definition);
        put_le32(&out[at + offsetof(zone_trigger_definition, kind)], t.kind);
        put_le32(&out[at + offsetof(zone_trigger_definition, name_offset)], zone_put_text(out, t.name));
        put_le32(&out[at + offsetof(zone_trigger_definition, dependency_count)],
                 static_cast<uint32_t>(t.dependencies.size()));
        uint32_t deps = ZONE_TRIGGER_NO_NAMES;
        for (size_t d = 0; d < t.dependencies.size(); ++d) {
            const uint32_t o = zone_put_text(out, t.dependencies[d]);
            deps = d == 0 ? o : deps;
        }
        put_le32(&out[at + offsetof(zone_trigger_definition, dependency_names_offset)], deps);
        zone_put_vector(out, at + offsetof(zone_trigger_definition, box_min), t.box_min);
        zone_put_vector(out, at + offsetof(zone_trigger_definition, box_max), t.box_max);
        for (uint32_t d = 0; d < ZONE_TRIGGER_DEPENDENCIES_MAX; ++d) {
            put_le16(&out[at + offsetof(zone_trigger_definition, dependencies) + 5 * d], 0xFFFF);
        }
    }
    zone_section_end(out, section);
    return true;
}

bool zone_name_fits(const std::string& name)
{
    return !name.empty() && name.size() < ZONE_TRIGGER_NAME_MAX && name.find('\0') == std::string::npos;
}

bool zone_writer::check() const
{
    auto& self = const_cast<zone_writer&>(*this);
    if (zone.name.empty() || zone.name.size() >= 64) {
        return self.fail("the name must hold 1 to 63 characters");
    }
    const size_t n = zone.placements.size();
    if (n > 0xFFFF) {
        return self.fail("more than 65,535 placements");
    }
    for (size_t i = 0; i < n; ++i) {
        const worldpack_zone_placement& p = zone.placements[i];
        const std::string what = "placement " + std::to_string(i) + ": ";
        if (p.mesh.empty()) {
            return self.fail(what + "no mesh");
        }
        const bool extra = (p.flags & C_OBJECT_FLAG_EXTRA_DATA) != 0;
        if (!extra && !p.extra_items.empty()) {
            return self.fail(what + "extra items without the extra-data flag");
        }
        for (const std::vector<uint8_t>& item : p.extra_items) {
            if (item.size() != ZONE_EXTRA_ITEM_SIZE) {
                return self.fail(what + "an extra item is not 20 bytes");
            }
        }
    }
    const size_t batches = zone.collision_batches.size();
    for (size_t b = 0; b < batches; ++b) {
        const std::vector<uint32_t>& batch = zone.collision_batches[b];
        const std::string what = "collision batch " + std::to_string(b) + ": ";
        // The reader gives every batch but the last exactly 1,022 indices.
        if (batch.empty() || batch.size() > ZONE_COLLISION_BATCH_MAX ||
            (b + 1 < batches && batch.size() != ZONE_COLLISION_BATCH_MAX)) {
            return self.fail(what + "every batch but the last holds 1,022 placements, the last 1 to 1,022");
        }
        for (const uint32_t index : batch) {
            if (index >= n) {
                return self.fail(what + "placement " + std::to_string(index) + " out of range");
            }
        }
    }
    for (const uint32_t index : zone.links) {
        if (index >= n) {
            return self.fail("link of placement " + std::to_string(index) + " out of range");
        }
    }
    // The physics side refuses joints without templates and indices past
    // the blocks they name.
    if (zone.constraint_templates.empty() && (!zone.constraint_instances.empty() || !zone.constraint_lists.empty())) {
        return self.fail("mover constraints without a template");
    }
    for (const physdata_constraint_instance& c : zone.constraint_instances) {
        if (c.template_index >= zone.constraint_templates.size()) {
            return self.fail("a mover constraint names template " + std::to_string(c.template_index) + " out of range");
        }
    }
    for (const physdata_constraint_list& l : zone.constraint_lists) {
        for (const uint32_t index : l.instances) {
            if (index >= zone.constraint_instances.size()) {
                return self.fail("a constraint list names mover constraint " + std::to_string(index) + " out of range");
            }
        }
    }
    if (zone.triggers.size() > 0xFFFF) {
        return self.fail("more than 65,535 triggers");
    }
    for (const worldpack_zone_trigger& t : zone.triggers) {
        if (!zone_name_fits(t.name)) {
            return self.fail("trigger name \"" + t.name + "\" must hold 1 to 63 characters");
        }
        if (t.dependencies.size() > ZONE_TRIGGER_DEPENDENCIES_MAX) {
            return self.fail("trigger \"" + t.name + "\": more than 8 dependencies");
        }
        for (const std::string& d : t.dependencies) {
            if (!zone_name_fits(d)) {
                return self.fail("trigger \"" + t.name + "\": dependency \"" + d + "\" must hold 1 to 63 characters");
            }
        }
    }
    if (!zone.ground.empty() && zone.ground.size() != 4) {
        return self.fail("the ground is a quad of four corners");
    }
    for (size_t i = 0; i < zone.constraint_templates.size(); ++i) {
        if (!zone_constraint_template_fits(zone.constraint_templates[i])) {
            return self.fail("constraint template " + std::to_string(i) +
                             ": a kind of 0 to 2, flags 0 to 3, finite numbers and rotations that are not zero");
        }
    }
    return true;
}

}  // namespace

std::vector<uint8_t> worldpack_box_plane_tree(const vector3& box_min, const vector3& box_max)
{
    std::vector<uint8_t> out(plane_tree_blob_size(6, 6), 0);
    put_le32(&out[0], 6);
    put_le32(&out[4], 6);
    const vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float ds[6] = {-box_min.x, box_max.x, -box_min.y, box_max.y, -box_min.z, box_max.z};
    for (size_t i = 0; i < 6; ++i) {
        const size_t at = k_plane_tree_header_size + 16 * i;
        zone_put_vector(out, at, normals[i]);
        zone_put_float(out, at + 12, ds[i]);
        const size_t node = k_plane_tree_header_size + 16 * 6 + sizeof(plane_tree_node) * i;
        put_le16(&out[node], static_cast<uint16_t>(i));
        put_le16(&out[node + 4], static_cast<uint16_t>(i < 5 ? i + 1 : 0));
    }
    return out;
}

std::vector<uint8_t> worldpack_zone_header(uint8_t type, uint32_t version, const std::vector<std::string>& names)
{
    std::vector<uint16_t> references;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n.size() > 7 && n.compare(n.size() - 7, 7, ".lmeshx") == 0) {
            references.push_back(static_cast<uint16_t>(i));
        }
    }
    // The data is laid out as it will stand after the versioned header,
    // which ends on a 16-byte boundary: the 4-byte padding is the same.
    std::vector<uint8_t> data(sizeof(zone_header), 0);
    std::memcpy(data.data(), ZONE_HEADER_MAGIC, sizeof(ZONE_HEADER_MAGIC));
    put_le32(&data[offsetof(zone_header, version)], version);
    put_le16(&data[offsetof(zone_header, reference_count)], static_cast<uint16_t>(references.size()));
    data[offsetof(zone_header, zone_type)] = type;
    data.resize(zone_references_offset(0), 0);
    for (const uint16_t index : references) {
        const size_t at = zone_reserve(data, sizeof(zone_reference));
        put_le16(&data[at + offsetof(zone_reference, name_index)], index);
    }
    return vfh_write(names, data);
}

bool worldpack_write_zone(const worldpack_zone& zone, worldpack_zone_data& out, std::string& error)
{
    zone_writer w{zone, error, {}};
    if (!w.check()) {
        return false;
    }
    worldpack_zone_data files;
    std::vector<uint8_t>& fast = files.fast_data;
    if (!zone.constraint_templates.empty()) {
        const size_t section = zone_section_begin(fast, ZONE_SECTION_MOVER_CONSTRAINTS);
        zone_append(fast, physdata_write_cntd(zone.constraint_templates));
        zone_append(fast, physdata_write_cnti(zone.constraint_instances));
        zone_append(fast, physdata_write_cntl(zone.constraint_lists));
        zone_section_end(fast, section);
    }
    if (!zone.placements.empty() && !w.placements(fast)) {
        return false;
    }
    if (!zone.objects.objects.empty() || !zone.objects.handles.empty()) {
        const size_t section = zone_section_begin(fast, ZONE_SECTION_OBJECTS);
        std::string blob_error;
        if (!worldpack_write(zone.objects, fast, blob_error)) {
            return w.fail("objects: " + blob_error);
        }
        zone_section_end(fast, section);
    }
    if (!zone.water.empty()) {
        w.water(fast);
    }
    if (!zone.parking.empty()) {
        std::vector<physdata_shape> spots;
        for (const worldpack_zone_parking& p : zone.parking) {
            spots.push_back(physdata_transform(physdata_box(p.half_extents, 0.0f), p.centre,
                                               quaternion{0.0f, 0.0f, 0.0f, 1.0f}, 0));
        }
        const size_t section = zone_section_begin(fast, ZONE_SECTION_PARKING);
        zone_append(fast, physdata_write_parking_blob(physdata_tree(physdata_list(spots), k_zone_tree_code)));
        zone_section_end(fast, section);
    }
    if (zone.fading_grid) {
        w.fading_grid(fast);
    }
    if (!zone.triggers.empty()) {
        w.triggers(fast);
    }
    zone_pad(fast);

    // Each mesh stem is named once for the placements' entries and once as
    // the level mesh file the references list.
    std::vector<std::string> names = w.names;
    for (const std::string& stem : w.names) {
        names.push_back(stem + ".lmeshx");
    }
    if (names.size() > 0xFFFF) {
        return w.fail("more than 65,535 names");
    }
    files.fast_header = worldpack_zone_header(zone.type, ZONE_HEADER_VERSION, names);

    if (!zone.ground.empty()) {
        std::vector<uint8_t>& slow = files.slow_data;
        const size_t section = zone_section_begin(slow, ZONE_SECTION_WE_GEOM);
        zone_reserve(slow, sizeof(zone_editor_geometry_header));
        zone_pad(slow);         // no blob, no mesh slots
        zone_reserve(slow, 4);  // no material data
        zone_pad(slow);
        zone_append(slow, physdata_write_static_mesh(zone.ground, {0, 1, 2, 0, 2, 3}, zone_tree_block()));
        zone_section_end(slow, section);
        zone_pad(slow);
        files.slow_header = worldpack_zone_header(zone.type, ZONE_HEADER_VERSION, {});
    }
    files.buffer_size = 8 * static_cast<uint64_t>(zone.placements.size());
    out = std::move(files);
    return true;
}

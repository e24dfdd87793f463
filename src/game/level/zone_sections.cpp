#include "game/level/zone_sections.h"

#include <cstring>
#include <vector>

#include "game/gamewide/time_of_day_level.h"
#include "game/level/zone_file_format.h"
#include "game/physics/havok_services.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/file_header/v_file_header.h"
#include "lib/jolib/util/math/plane.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_multi_mesh.h"

namespace {

// [offset, offset + length) lies inside [begin, end), without overflow.
bool zone_inside(uint64_t offset, uint64_t length, uint64_t begin, uint64_t end)
{
    return offset >= begin && offset <= end && length <= end - offset;
}

// count * size bytes at offset lie inside [begin, end).
bool zone_array_inside(uint64_t offset, uint64_t count, uint64_t size, uint64_t begin, uint64_t end)
{
    return size == 0 || (count <= (end - begin) / size && zone_inside(offset, count * size, begin, end));
}

// A NUL within `limit` bytes of `at`, all inside [at, end).
bool zone_text_inside(const uint8_t* data, uint64_t at, uint64_t end, uint64_t limit)
{
    if (at >= end) {
        return false;
    }
    const uint64_t room = end - at < limit ? end - at : limit;
    return std::memchr(data + at, 0, room) != nullptr;
}

// The u32 offset in the low half of an 8-byte slot, widened to its address
// (null for none).
void zone_patch_slot(uint8_t* slot, uint8_t* data)
{
    const uint32_t offset = get_le32(slot);
    void* const address = offset == ZONE_OFFSET_NONE ? nullptr : data + offset;
    std::memcpy(slot, &address, sizeof address);
}

// The count at the start of a section (`count_bytes` of 2 or 4) and the
// array of that many records on the next 16-byte boundary, inside the
// section; false with a message otherwise.
bool zone_counted_records(const char* zone, const char* what, const uint8_t* data, uint64_t size,
                          const zone_section& section, uint32_t count_bytes, uint64_t record_size, uint32_t* count,
                          uint64_t* at)
{
    const uint64_t begin = section.offset;
    const uint64_t end = section.offset + section.size;
    if (end > size || section.size < count_bytes) {
        zone_refuse(zone, what, "no room for the count");
        return false;
    }
    const uint32_t n = count_bytes == 2 ? get_le16(data + begin) : get_le32(data + begin);
    const uint64_t records = zone_align(begin + count_bytes);
    if (!zone_array_inside(records, n, record_size, begin, end)) {
        zone_refuse(zone, what, "the records run past the section");
        return false;
    }
    *count = n;
    *at = records;
    return true;
}

}  // namespace

void zone_refuse(const char* zone, const char* section, const char* what)
{
    debug_error(false, "always_on", "zone %s, %s: %s\n", zone != nullptr ? zone : "?", section, what);
}

bool zone_sections_check(const char* zone, const uint8_t* data, uint64_t size)
{
    if (data == nullptr) {
        return size == 0;
    }
    uint64_t at = 0;
    while (at < size) {
        if (size - at < sizeof(zone_section_header)) {
            zone_refuse(zone, "section chain", "a section header runs past the end of the file");
            return false;
        }
        const auto* h = reinterpret_cast<const zone_section_header*>(data + at);
        const uint64_t payload = at + sizeof(zone_section_header);
        const uint64_t length = zone_section_payload_size(*h);
        if (length > size - payload) {
            zone_refuse(zone, zone_section_name(h->id), "the payload runs past the end of the file");
            return false;
        }
        // The payload fits in the file, so raising its end cannot wrap and
        // the next start lies strictly after this one.
        at = zone_align(payload + length);
    }
    return true;
}

bool zone_section_find(const uint8_t* data, uint64_t size, uint32_t id, zone_section* out)
{
    uint64_t at = 0;
    while (data != nullptr && at < size && size - at >= sizeof(zone_section_header)) {
        const auto* h = reinterpret_cast<const zone_section_header*>(data + at);
        const uint64_t payload = at + sizeof(zone_section_header);
        const uint64_t length = zone_section_payload_size(*h);
        if (length > size - payload) {
            return false;
        }
        if (h->id == id) {
            *out = zone_section{id, payload, length};
            return true;
        }
        at = zone_align(payload + length);
    }
    return false;
}

zone_header* zone_header_check(const char* zone, void* data, uint64_t size)
{
    uint64_t offset = 0;
    v_file_header* const file = v_file_header_parse(data, &offset, false, size, zone);
    if (file == nullptr) {
        zone_refuse(zone, "zone header", "the versioned file header is not valid");
        return nullptr;
    }
    offset = zone_align(offset);
    if (offset > size || size - offset < sizeof(zone_header)) {
        zone_refuse(zone, "zone header", "the zone header runs past the end of the file");
        return nullptr;
    }
    auto* const bytes = static_cast<uint8_t*>(data);
    auto* const header = reinterpret_cast<zone_header*>(bytes + offset);
    if (std::memcmp(header->magic, ZONE_HEADER_MAGIC, sizeof(ZONE_HEADER_MAGIC)) != 0) {
        zone_refuse(zone, "zone header", "the magic is not \"KMZZ\"");
        return nullptr;
    }
    if (header->version < ZONE_HEADER_VERSION_MIN || header->version > ZONE_HEADER_VERSION_MAX) {
        debug_error(false, "always_on",
                    "Zone file version (%s) is %d.  It should be between %d and %d.  Possibly an old file is on your "
                    "machine that wasn't deleted? Or layout must be recrunched.\n",
                    zone != nullptr ? zone : "?", static_cast<int>(header->version),
                    static_cast<int>(ZONE_HEADER_VERSION_MIN), static_cast<int>(ZONE_HEADER_VERSION_MAX));
        return nullptr;
    }
    const uint64_t references = zone_references_offset(offset);
    const uint16_t count = header->reference_count;
    if (!zone_array_inside(references, count, sizeof(zone_reference), 0, size)) {
        zone_refuse(zone, "zone header", "the references run past the end of the file");
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const auto* r = reinterpret_cast<const zone_reference*>(bytes + references + i * sizeof(zone_reference));
        if (zone_reference_name_index(*r) >= file->name_count) {
            zone_refuse(zone, "zone header", "a reference names no name of the list");
            return nullptr;
        }
    }
    header->file_header = file;
    header->references = count > 0 ? reinterpret_cast<const zone_reference*>(bytes + references) : nullptr;
    return header;
}

uint32_t zone_header_name_count(const zone_header* header)
{
    return header != nullptr && header->file_header != nullptr ? header->file_header->name_count : 0;
}

const char* zone_header_name(const zone_header* header, uint64_t index)
{
    if (index >= zone_header_name_count(header)) {
        return nullptr;
    }
    const char* name = v_file_header_first_name(header->file_header);
    for (uint64_t i = 0; name != nullptr && i < index; ++i) {
        name = v_file_header_next_name(header->file_header, name);
    }
    return name;
}

bool zone_triggers_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                        zone_trigger_records* out)
{
    const char* const what = "Interior triggers";
    const uint64_t end = section.offset + section.size;
    uint32_t count = 0;
    uint64_t records = 0;
    if (!zone_counted_records(zone, what, data, size, section, 2, sizeof(zone_trigger_definition), &count, &records)) {
        return false;
    }
    auto* const defs = reinterpret_cast<zone_trigger_definition*>(data + records);
    // The trees one after the other, then the names: all checked before
    // anything is fixed up, so that a refusal leaves the section as it was.
    std::vector<uint64_t> trees(count);
    uint64_t at = zone_align(records + uint64_t{count} * sizeof(zone_trigger_definition));
    for (uint32_t i = 0; i < count; ++i) {
        if (at > end || end - at < k_plane_tree_header_size) {
            zone_refuse(zone, what, "a plane tree runs past the section");
            return false;
        }
        const auto* t = reinterpret_cast<const plane_tree*>(data + at);
        if (t->plane_count < 0 || t->node_count < 0) {
            zone_refuse(zone, what, "a plane tree has negative counts");
            return false;
        }
        const uint64_t stored = plane_tree_blob_size(t->plane_count, t->node_count);
        if (stored > end - at) {
            zone_refuse(zone, what, "a plane tree runs past the section");
            return false;
        }
        trees[i] = at;
        at += stored;
    }
    // The names lie after the trees, where patching the records and fixing
    // up the trees cannot touch them.
    const uint64_t names = at;
    for (uint32_t i = 0; i < count; ++i) {
        const zone_trigger_definition& d = defs[i];
        if (d.dependency_count > ZONE_TRIGGER_DEPENDENCIES_MAX) {
            zone_refuse(zone, what, "more than 8 dependencies");
            return false;
        }
        if (d.name_offset < names || !zone_text_inside(data, d.name_offset, end, ZONE_TRIGGER_NAME_MAX)) {
            zone_refuse(zone, what, "a name lies outside the section or is not terminated");
            return false;
        }
        if (d.dependency_names_offset != ZONE_TRIGGER_NO_NAMES) {
            uint64_t dep = d.dependency_names_offset;
            for (uint32_t k = 0; k < d.dependency_count; ++k) {
                if (dep < names || !zone_text_inside(data, dep, end, ZONE_TRIGGER_NAME_MAX)) {
                    zone_refuse(zone, what, "a dependency name lies outside the section or is not terminated");
                    return false;
                }
                dep += std::strlen(reinterpret_cast<const char*>(data + dep)) + 1;
            }
        }
    }
    std::vector<uint8_t> probe;
    for (uint32_t i = 0; i < count; ++i) {
        // The blob's own checks (indices, links, depth), tried on a copy.
        const auto* t = reinterpret_cast<const plane_tree*>(data + trees[i]);
        probe.assign(data + trees[i], data + trees[i] + plane_tree_blob_size(t->plane_count, t->node_count));
        if (plane_tree_fixup(probe.data(), probe.size()) == nullptr) {
            zone_refuse(zone, what, "a plane tree is not valid");
            return false;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        defs[i].tree = plane_tree_fixup(data + trees[i], end - trees[i]);
    }
    out->base = reinterpret_cast<const char*>(data);
    out->definitions = defs;
    out->count = count;
    return true;
}

namespace {

// The checks of one level of a fading grid against its payload, its cells
// aside: its arrays inside the payload after the levels (which the fix-up
// rewrites) and aligned for their values.
bool zone_grid_level_ok(const zone_grid_level& g, uint64_t arrays, uint64_t size)
{
    if (g.width < 0 || g.height < 0) {
        return false;
    }
    const uint64_t cells = uint64_t{static_cast<uint32_t>(g.width)} * static_cast<uint32_t>(g.height);
    const uint64_t count_bytes = g.count_size == 1 ? 1 : 2;
    const uint32_t counts = get_le32(&g.counts);
    const uint32_t first = get_le32(&g.first_index);
    const uint32_t list = get_le32(&g.index_list);
    if (list != ZONE_OFFSET_NONE && (list < arrays || list > size || list % 2 != 0)) {
        return false;
    }
    if (cells == 0) {
        return true;
    }
    return counts != ZONE_OFFSET_NONE && first != ZONE_OFFSET_NONE && counts >= arrays && first >= arrays &&
           zone_array_inside(counts, cells, count_bytes, 0, size) && zone_array_inside(first, cells, 2, 0, size) &&
           first % 2 == 0 && (count_bytes == 1 || counts % 2 == 0);
}

}  // namespace

bool zone_section_fixup(zone_fading_grid** out, void* section, uint64_t size, uint64_t object_count)
{
    if (section == nullptr || size < sizeof(zone_fading_grid) ||
        reinterpret_cast<uintptr_t>(section) % alignof(zone_fading_grid) != 0) {
        return false;
    }
    auto* const bytes = static_cast<uint8_t*>(section);
    auto* const grid = static_cast<zone_fading_grid*>(section);
    const uint64_t entries = zone_align(sizeof(zone_fading_grid));
    const uint64_t sub_count = grid->sub_grid_count;
    if (!zone_array_inside(entries, sub_count, sizeof(zone_grid_level), 0, size)) {
        return false;
    }
    auto* const subs = reinterpret_cast<zone_grid_level*>(bytes + entries);
    // Every level is checked, cell by cell, before any offset is widened.
    for (uint64_t l = 0; l <= sub_count; ++l) {
        const zone_grid_level& g = l == 0 ? grid->whole : subs[l - 1];
        if (!zone_grid_level_ok(g, entries + sub_count * sizeof(zone_grid_level), size)) {
            return false;
        }
        const uint64_t cells = uint64_t{static_cast<uint32_t>(g.width)} * static_cast<uint32_t>(g.height);
        const uint32_t counts = get_le32(&g.counts);
        const uint32_t first = get_le32(&g.first_index);
        const uint32_t list = get_le32(&g.index_list);
        const uint64_t list_length = list == ZONE_OFFSET_NONE ? 0 : (size - list) / 2;
        for (uint64_t c = 0; c < cells; ++c) {
            const uint64_t n = g.count_size == 1 ? bytes[counts + c] : get_le16(bytes + counts + 2 * c);
            if (n == 0) {
                continue;
            }
            const uint64_t f = get_le16(bytes + first + 2 * c);
            if (f + n > list_length) {
                return false;
            }
            for (uint64_t k = f; k < f + n; ++k) {
                if (get_le16(bytes + list + 2 * k) >= object_count) {
                    return false;
                }
            }
        }
    }
    for (uint64_t l = 0; l <= sub_count; ++l) {
        zone_grid_level& g = l == 0 ? grid->whole : subs[l - 1];
        zone_patch_slot(reinterpret_cast<uint8_t*>(&g.counts), bytes);
        zone_patch_slot(reinterpret_cast<uint8_t*>(&g.first_index), bytes);
        zone_patch_slot(reinterpret_cast<uint8_t*>(&g.index_list), bytes);
    }
    grid->sub_grids = subs;
    *out = grid;
    return true;
}

bool zone_water_volumes_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                             zone_water_section* out)
{
    const char* const what = "Water volumes";
    const uint64_t begin = section.offset;
    const uint64_t end = section.offset + section.size;
    uint32_t count = 0;
    uint64_t offsets = 0;
    if (!zone_counted_records(zone, what, data, size, section, 4, 4, &count, &offsets)) {
        return false;
    }
    const auto* const table = reinterpret_cast<const uint32_t*>(data + offsets);
    std::vector<uint8_t> probe;
    // What the load rewrites (records, bodies, tree headers) comes in file
    // order without overlaps, after the offset table: no rewrite can change
    // what another check has passed.
    uint64_t next = offsets + uint64_t{count} * 4;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t r = table[i];
        if (r < next || !zone_inside(r, sizeof(zone_water_volume), begin, end) || r % 16 != 0) {
            zone_refuse(zone, what, "a record lies outside the section");
            return false;
        }
        const uint8_t* const rec = data + r;
        const uint32_t vertices = get_le32(rec + offsetof(zone_water_volume, vertices));
        const uint32_t triangles = get_le32(rec + offsetof(zone_water_volume, triangles));
        const uint32_t tree = get_le32(rec + offsetof(zone_water_volume, tree));
        const uint32_t body = get_le32(rec + offsetof(zone_water_volume, body));
        const uint32_t surface = get_le32(rec + offsetof(zone_water_volume, surface));
        const uint32_t vertex_count = get_le32(rec + offsetof(zone_water_volume, vertex_count));
        const uint32_t triangle_count = get_le32(rec + offsetof(zone_water_volume, triangle_count));
        const bool ok = (vertices == ZONE_OFFSET_NONE
                             ? vertex_count == 0
                             : zone_array_inside(vertices, vertex_count, 12, begin, end) && vertices % 4 == 0) &&
                        (triangles == ZONE_OFFSET_NONE
                             ? triangle_count == 0
                             : zone_array_inside(triangles, triangle_count, 6, begin, end) && triangles % 2 == 0) &&
                        (surface == ZONE_OFFSET_NONE || zone_inside(surface, 0, begin, end)) &&
                        body != ZONE_OFFSET_NONE && body >= r + sizeof(zone_water_volume) &&
                        zone_inside(body, sizeof(zone_water_body), begin, end) && body % 4 == 0 &&
                        tree != ZONE_OFFSET_NONE && tree >= body + sizeof(zone_water_body) &&
                        zone_inside(tree, k_plane_tree_header_size, begin, end) && tree % 16 == 0;
        if (!ok) {
            zone_refuse(zone, what, "a record's data lies outside the section");
            return false;
        }
        // The tree must fix up to the size the record gives; tried on a copy
        // so that a refusal leaves the section untouched.
        const uint64_t room = end - tree;
        probe.assign(data + tree, data + tree + room);
        size_t stored = 0;
        if (plane_tree_fixup(probe.data(), probe.size(), &stored) == nullptr ||
            stored != get_le32(rec + offsetof(zone_water_volume, plane_tree_size))) {
            zone_refuse(zone, what, "a plane tree is not valid or not of its stored size");
            return false;
        }
        next = tree + stored;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* const rec = data + table[i];
        const uint64_t tree = get_le32(rec + offsetof(zone_water_volume, tree));
        plane_tree_fixup(data + tree, end - tree);
        for (const size_t slot : {offsetof(zone_water_volume, vertices), offsetof(zone_water_volume, triangles),
                                  offsetof(zone_water_volume, tree), offsetof(zone_water_volume, body),
                                  offsetof(zone_water_volume, surface)}) {
            zone_patch_slot(rec + slot, data);
        }
        put_le32(rec + offsetof(zone_water_volume, physics_id), 0xFFFFFFFFu);
    }
    out->count = count;
    out->offsets = table;
    out->base = data;
    return true;
}

bool zone_placements_check(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                           uint32_t name_count, zone_placements_view* out)
{
    const char* const what = "Crunched ref geom";
    const uint64_t begin = section.offset;
    const uint64_t end = section.offset + section.size;
    const auto refuse = [&](const char* why) {
        zone_refuse(zone, what, why);
        return false;
    };
    if (end > size || section.size < 16) {
        return refuse("no room for the counts");
    }
    zone_placements_view v;
    v.count = get_le64(data + begin);
    v.blob_size = get_le64(data + begin + 8);
    if (!zone_inside(begin + 16, v.blob_size, begin, end)) {
        return refuse("the blob runs past the section");
    }
    v.blob = reinterpret_cast<const char*>(data + begin + 16);
    uint64_t at = zone_align(begin + 16 + v.blob_size);
    if (!zone_array_inside(at, v.count, sizeof(zone_mesh_entry), begin, end)) {
        return refuse("the mesh entries run past the section");
    }
    v.mesh_entries = reinterpret_cast<zone_mesh_entry*>(data + at);
    at = zone_align(at + v.count * sizeof(zone_mesh_entry));
    if (!zone_array_inside(at, v.count, sizeof(c_object), begin, end)) {
        return refuse("the placements run past the section");
    }
    v.objects = reinterpret_cast<c_object*>(data + at);
    at = zone_align(at + v.count * sizeof(c_object));
    v.extra_blocks = data + at;
    for (uint64_t i = 0; i < v.count; ++i) {
        const uint8_t* const o = reinterpret_cast<const uint8_t*>(v.objects + i);
        const uint32_t name = get_le32(o + offsetof(c_object, name));
        if (name >= v.blob_size || std::memchr(v.blob + name, 0, v.blob_size - name) == nullptr) {
            return refuse("a placement's name lies outside the blob or is not terminated");
        }
        if (v.mesh_entries[i].name_index >= name_count) {
            return refuse("a mesh names no name of the header's list");
        }
        if ((get_le32(o + offsetof(c_object, flags)) & C_OBJECT_FLAG_EXTRA_DATA) == 0) {
            continue;
        }
        if (!zone_inside(at, 2 * ZONE_EXTRA_BLOCK_SIZE, begin, end)) {
            return refuse("an extra block runs past the section");
        }
        const uint64_t items = get_le64(data + at);
        at += 2 * ZONE_EXTRA_BLOCK_SIZE;
        if (!zone_array_inside(at, items, ZONE_EXTRA_ITEM_SIZE, begin, end)) {
            return refuse("extra items run past the section");
        }
        at += items * ZONE_EXTRA_ITEM_SIZE;
    }
    at = zone_align(at);
    if (!zone_inside(at, 8, begin, end)) {
        return refuse("no room for the collision count");
    }
    v.index_count = get_le64(data + at);
    if (!zone_array_inside(at + 8, v.index_count, 4, begin, end)) {
        return refuse("the collision indices run past the section");
    }
    v.indices = reinterpret_cast<const uint32_t*>(data + at + 8);
    for (uint64_t i = 0; i < v.index_count; ++i) {
        if (v.indices[i] >= v.count) {
            return refuse("a collision index names no placement");
        }
    }
    at = zone_align(at + 8 + v.index_count * 4);
    if (!zone_inside(at, 8, begin, end)) {
        return refuse("no room for the batch count");
    }
    v.batch_count = get_le64(data + at);
    if (!zone_array_inside(at + 8, v.batch_count, 2, begin, end)) {
        return refuse("the collision slots run past the section");
    }
    v.slots = reinterpret_cast<uint16_t*>(data + at + 8);
    // Each batch takes at most 1,022 indices but the last takes the rest.
    if (v.index_count > v.batch_count * uint64_t{ZONE_COLLISION_BATCH_MAX} ||
        (v.batch_count == 0 && v.index_count != 0)) {
        return refuse("more collision indices than the batches take");
    }
    at = zone_align(at + 8 + v.batch_count * 2);
    v.batches_offset = at;
    size_t cursor = at;
    for (uint64_t b = 0; b < v.batch_count; ++b) {
        hkp_collision_blob blob;
        if (!havok_collision_blob_read(&blob, &cursor, data, end)) {
            return refuse("a collision batch's shape data is not readable");
        }
    }
    at = zone_align(cursor);
    if (!zone_inside(at, 4, begin, end)) {
        return refuse("no room for the link count");
    }
    v.link_count = get_le32(data + at);
    if (!zone_array_inside(at + 4, v.link_count, sizeof(zone_link), begin, end)) {
        return refuse("the links run past the section");
    }
    v.links = reinterpret_cast<zone_link*>(data + at + 4);
    for (uint32_t i = 0; i < v.link_count; ++i) {
        if (v.links[i].object_index >= v.count) {
            return refuse("a link names no placement");
        }
    }
    *out = v;
    return true;
}

bool zone_wave_killers_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                            uint32_t* count, const void** records)
{
    uint64_t at = 0;
    if (!zone_counted_records(zone, "Wave killers", data, size, section, 4, sizeof(zone_wave_killer), count, &at)) {
        return false;
    }
    *records = data + at;
    return true;
}

bool zone_water_surfaces_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                              uint32_t* count, const void** records)
{
    const char* const what = "Water surfaces";
    const uint64_t begin = section.offset;
    const uint64_t end = section.offset + section.size;
    uint32_t n = 0;
    uint64_t at = 0;
    if (!zone_counted_records(zone, what, data, size, section, 4, sizeof(zone_water_surface), &n, &at)) {
        return false;
    }
    auto* const surfaces = reinterpret_cast<zone_water_surface*>(data + at);
    // The items follow the records, so writing the item words cannot move
    // what is checked here.
    uint64_t items = zone_align(at + uint64_t{n} * sizeof(zone_water_surface));
    std::vector<uint64_t> starts(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!zone_array_inside(items, surfaces[i].item_count, ZONE_WATER_SURFACE_ITEM_SIZE, begin, end)) {
            zone_refuse(zone, what, "the items run past the section");
            return false;
        }
        starts[i] = items;
        items += uint64_t{surfaces[i].item_count} * ZONE_WATER_SURFACE_ITEM_SIZE;
    }
    for (uint32_t i = 0; i < n; ++i) {
        surfaces[i].items = data + starts[i];
    }
    *count = n;
    *records = surfaces;
    return true;
}

bool zone_lod_check(const char* zone, const uint8_t* data, const zone_section& section)
{
    const char* const what = "Supplemental LOD";
    const uint64_t at = zone_align(section.offset);
    const uint64_t end = section.offset + section.size;
    if (!zone_inside(at, sizeof(zone_lod_header), section.offset, end)) {
        zone_refuse(zone, what, "no room for the header");
        return false;
    }
    const auto* h = reinterpret_cast<const zone_lod_header*>(data + at);
    if (h->magic != ZONE_LOD_MAGIC || h->version != ZONE_LOD_VERSION) {
        zone_refuse(zone, what, "a wrong magic or version");
        return false;
    }
    const uint64_t after = at + sizeof(zone_lod_header);
    if (!zone_array_inside(after, h->part_count, 2, section.offset, end) ||
        !zone_array_inside(after, h->instance_count, 48, section.offset, end)) {
        zone_refuse(zone, what, "the counts run past the section");
        return false;
    }
    return true;
}

void zone_material_map_remap(uint32_t* slots, uint64_t count, const uint16_t* render_ids, uint32_t material_count)
{
    for (uint64_t i = 0; i < count; ++i) {
        slots[i] = slots[i] < material_count ? render_ids[slots[i]] : material_default_id();
    }
}

bool zone_editor_geometry_read(const char* zone, uint8_t* data, const zone_section& section, uint64_t* physics_at)
{
    const char* const what = "WE geom";
    const uint64_t begin = section.offset;
    const uint64_t end = section.offset + section.size;
    if (!zone_inside(begin, sizeof(zone_editor_geometry_header), begin, end)) {
        zone_refuse(zone, what, "no room for the header");
        return false;
    }
    const auto* h = reinterpret_cast<const zone_editor_geometry_header*>(data + begin);
    uint64_t at = begin + sizeof(zone_editor_geometry_header);
    if (h->blob_size > end - at) {
        zone_refuse(zone, what, "the blob runs past the section");
        return false;
    }
    at = zone_align(at + h->blob_size);
    if (!zone_array_inside(at, h->mesh_count, sizeof(zone_editor_mesh_slot), begin, end)) {
        zone_refuse(zone, what, "the mesh slots run past the section");
        return false;
    }
    at += h->mesh_count * sizeof(zone_editor_mesh_slot);
    if (!zone_inside(at, 4, begin, end)) {
        zone_refuse(zone, what, "no room for the material data size");
        return false;
    }
    const uint32_t material_bytes = get_le32(data + at);
    at += 4;
    if (material_bytes > end - at) {
        zone_refuse(zone, what, "the material data runs past the section");
        return false;
    }
    const auto* const material_data = reinterpret_cast<const char*>(data + at);
    at = zone_align(at + material_bytes);

    // Materials, maps and meshes are the renderer's records, each read by
    // its reader from where the one before ended.
    const uint32_t materials = h->material_count;
    // The render id each material takes once it is created from its record.
    std::vector<uint16_t> render_ids(materials, 0xFFFF);
    if (materials > 0) {
        if (!zone_array_inside(at, materials, 8, begin, end)) {
            zone_refuse(zone, what, "the material slots run past the section");
            return false;
        }
        at = zone_align(at + uint64_t{materials} * 8);
        for (uint32_t i = 0; i < materials; ++i) {
            size_t cursor = at;
            if (at > end || rl_material_data_read(data, end, &cursor, material_data, 1) == nullptr || cursor > end) {
                zone_refuse(zone, what, "a material is not readable");
                return false;
            }
            at = zone_align(cursor);
        }
    }
    if (h->material_map_count > 0) {
        if (!zone_array_inside(at, h->material_map_count, 8, begin, end)) {
            zone_refuse(zone, what, "the material map slots run past the section");
            return false;
        }
        at = zone_align(at + uint64_t{h->material_map_count} * 8);
        for (uint32_t i = 0; i < h->material_map_count; ++i) {
            size_t cursor = at;
            uint64_t count = 0;
            uint32_t* const slots = at > end ? nullptr : rl_material_map_fixup(data, end, &cursor, &count);
            if (slots == nullptr || cursor > end) {
                zone_refuse(zone, what, "a material map is not readable");
                return false;
            }
            zone_material_map_remap(slots, count, render_ids.data(), materials);
            at = zone_align(cursor);
        }
    }
    if (h->mesh_count > 0) {
        at = zone_align(at);
        if (!zone_array_inside(at, h->mesh_count, sizeof(c_object), begin, end)) {
            zone_refuse(zone, what, "the editor objects run past the section");
            return false;
        }
        at += h->mesh_count * sizeof(c_object);
        for (uint64_t i = 0; i < h->mesh_count; ++i) {
            size_t cursor = at;
            size_t graphics = 0;
            if (at > end || rl_mesh_data_load(data, end, nullptr, &cursor, nullptr, 0, &graphics) == nullptr ||
                cursor > end) {
                zone_refuse(zone, what, "an editor mesh is not readable");
                return false;
            }
            at = cursor;
        }
        // An editor mesh is drawn through a render instance of its own,
        // which the renderer's mesh loaders make.
        zone_refuse(zone, what, "editor meshes have no render instances yet");
        return false;
    }
    *physics_at = zone_align(at);
    return true;
}

bool zone_lod_read(const char* zone, uint8_t* data, const zone_section& section)
{
    const char* const what = "Supplemental LOD";
    if (!zone_lod_check(zone, data, section)) {
        return false;
    }
    const uint64_t header = zone_align(section.offset);
    const auto* h = reinterpret_cast<const zone_lod_header*>(data + header);
    if (h->instance_count == 0 && h->part_count == 0) {
        return true;
    }
    const uint64_t end = section.offset + section.size;
    // The mesh-name indices and material bytes (checked inside), then the
    // renderer's material library and the instances.
    size_t cursor = zone_align(header + sizeof(zone_lod_header) + uint64_t{h->part_count} * 3);
    if (cursor > end || !supplemental_lod_materials_read(data, end, &cursor, 1) || cursor > end) {
        zone_refuse(zone, what, "the material library is not readable");
        return false;
    }
    for (uint32_t i = 0; i < h->instance_count; ++i) {
        size_t graphics = 0;
        rl_multi_mesh_instance* const instance =
            multi_mesh_instance_read(data, end, &cursor, nullptr, nullptr, 0, &graphics, nullptr, 0, 1);
        if (instance == nullptr || cursor > end) {
            zone_refuse(zone, what, "an instance is not readable");
            return false;
        }
        // A zone keeps its instances only once the renderer draws them.
        multi_mesh_instance_release(instance);
    }
    zone_refuse(zone, what, "its instances are not kept yet");
    return false;
}

// The sections of a zone data file and the readers of their payloads
// (zone_file_format.h). The file comes from outside: every reader checks the
// counts, offsets, names and nested sizes of its section against the
// section before it patches anything, and a refusal changes nothing and
// reports the zone and the section on the "always_on" channel. Patching is
// in place, in the container's memory, so a payload is read once per load.
//
// Main thread, or whichever thread runs the stream step; one file at a time.
#pragma once

#include <cstdint>

struct zone_fading_grid;
struct zone_header;
struct zone_trigger_records;
struct zone_water_section;

/// A section's payload: where it lies in its file and how long it is.
struct zone_section {
    uint32_t id = 0;
    uint64_t offset = 0;  // of the payload, from the start of the file
    uint64_t size = 0;
};

// Checks the section chain of a zone data file of `size` bytes: every header
// and payload inside the file, each next section strictly after the one
// before. False, with a message naming the zone and where the chain breaks,
// for a chain that does not hold. The finds below assume a checked chain.
bool zone_sections_check(const char* zone, const uint8_t* data, uint64_t size);
// The first section with that id; false when there is none.
bool zone_section_find(const uint8_t* data, uint64_t size, uint32_t id, zone_section* out);

// The header after the versioned file header of a zone header file of `size`
// bytes, or null with a message: a versioned header that does not fit, a
// magic other than "KMZZ", a version outside 27-29 (the message asks for a
// recrunch), references past the end or naming no name. On success the
// header's file-header and reference words hold their addresses.
zone_header* zone_header_check(const char* zone, void* data, uint64_t size);
// The name the header's name list gives index i, or null past its count.
const char* zone_header_name(const zone_header* header, uint64_t index);
// Names in the header's list.
uint32_t zone_header_name_count(const zone_header* header);

// "Interior triggers": the definitions, their names and dependency names
// inside the section and terminated within 64 bytes, at most 8 dependencies,
// each plane tree fixed up within what is left of the section; the records'
// tree words then hold the trees. `out` gets the run (names resolved from
// the file's start).
bool zone_triggers_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                        zone_trigger_records* out);

// "Fading grid data" of a payload of `size` bytes: the header and the
// sub-grid entries inside it, every offset (not 0xFFFFFFFF) inside it, each
// level's cells of counts and first indices inside it, and each cell's run
// inside the index list and naming an object below `object_count`. Then the
// offsets become addresses, the sub-grid array is set and *out is the
// payload. False changes nothing.
bool zone_section_fixup(zone_fading_grid** out, void* section, uint64_t size, uint64_t object_count);

// "Water volumes": the count's offsets, each record and its offsets inside
// the section, its vertices and triangles inside it, its plane tree fixed up
// to the size the record stores. Then every offset is an address and `out`
// resolves the records.
bool zone_water_volumes_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                             zone_water_section* out);

/// The parts of a checked "Crunched ref geom" section.
struct zone_placements_view {
    uint64_t count = 0;          // N
    const char* blob = nullptr;  // the names
    uint64_t blob_size = 0;
    struct zone_mesh_entry* mesh_entries = nullptr;
    struct c_object* objects = nullptr;
    uint8_t* extra_blocks = nullptr;  // in placement order, for the placements that carry one
    uint64_t index_count = 0;         // M
    const uint32_t* indices = nullptr;
    uint64_t batch_count = 0;  // T
    uint16_t* slots = nullptr;
    uint64_t batches_offset = 0;  // of the first collision blob, from the file's start
    uint32_t link_count = 0;
    struct zone_link* links = nullptr;
};

// Checks a "Crunched ref geom" section: every part inside it; names inside
// the blob and terminated there; mesh names below `name_count`; collision
// and link indices below N; at most 1,022 indices a batch; every collision
// blob readable by the physics layer. Nothing is patched.
bool zone_placements_check(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                           uint32_t name_count, zone_placements_view* out);

// "Wave killers" and "Water surfaces": their counts and records inside the
// section; the surfaces' item words then point at their items.
bool zone_wave_killers_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                            uint32_t* count, const void** records);
bool zone_water_surfaces_read(const char* zone, uint8_t* data, uint64_t size, const zone_section& section,
                              uint32_t* count, const void** records);

// "Supplemental LOD": the header's magic and version 2, its counts inside
// the section. Its instances and materials are the renderer's to read.
bool zone_lod_check(const char* zone, const uint8_t* data, const zone_section& section);
// The checked section with its material library and instances read by the
// renderer's readers (a section without either holds nothing to read).
bool zone_lod_read(const char* zone, uint8_t* data, const zone_section& section);

// "WE geom": the header, blob, mesh slots and material data checked; the
// materials, material maps (remapped) and meshes read by the renderer's
// readers; *physics_at where the editor geometry's physics block starts.
bool zone_editor_geometry_read(const char* zone, uint8_t* data, const zone_section& section, uint64_t* physics_at);
// A material map's slots, which hold indices of the zone's materials in
// the file: each below `material_count` takes that material's render id,
// each other the default material's.
void zone_material_map_remap(uint32_t* slots, uint64_t count, const uint16_t* render_ids, uint32_t material_count);

// Reports a refused zone file: "zone <zone>, <section>: <what>".
void zone_refuse(const char* zone, const char* section, const char* what);

// The zone files: the writer against a byte image written out by hand, and
// the layouts read back through the format's records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/level/zone_file_format.h"
#include "support/byte_image.h"
#include "worldpack/worldpack_zone.h"

namespace {

// A little-endian image built field by field.
struct zf_image {
    std::vector<uint8_t> bytes;

    zf_image& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    zf_image& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    zf_image& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    zf_image& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    zf_image& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    zf_image& text(const char* s)
    {
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return *this;
    }
    zf_image& zeros(size_t n)
    {
        bytes.resize(bytes.size() + n, 0);
        return *this;
    }
    zf_image& pad_to(size_t n) { return zeros((n - bytes.size() % n) % n); }
};

// One zone of type 3 with one placement of mesh "m".
worldpack_zone zf_one_placement_zone()
{
    worldpack_zone zone;
    zone.name = "g";
    zone.type = 3;
    worldpack_zone_placement p;
    p.key = 0x1122334455667788ull;
    p.name = "p0";
    p.mesh = "m";
    p.position = vector3{1.0f, 2.0f, 3.0f};
    p.flags = C_OBJECT_FLAG_COLLIDES;
    zone.placements.push_back(p);
    return zone;
}

TEST(zone_writer, MatchesTheHandWrittenImageOfOnePlacement)
{
    // The header file: the versioned file header (signature 0x3854, version
    // 4, name block of 11 bytes at 32, two names), the names "m" and
    // "m.lmeshx" and the empty name, padded to 48; the zone header; one
    // reference (to name 1) at 48 + 88.
    zf_image header;
    header.u16(0x3854).u16(4).u32(11).u32(32).u32(2).zeros(16);
    header.text("m").text("m.lmeshx").u8(0).pad_to(16);
    ASSERT_EQ(header.bytes.size(), 48u);
    header.u8('K').u8('M').u8('Z').u8('Z').u32(29).zeros(32).u16(1).u8(3).zeros(45);
    header.zeros(12).u16(1);

    // The data file: one "Crunched ref geom" section of 260 bytes.
    zf_image data;
    data.u32(0x2233).u64(260).zeros(20);
    data.u64(1).u64(3).text("p0").pad_to(16);                  // names at 48
    data.u64(0).u64(0);                                        // mesh entry at 64: name 0
    data.u64(0x1122334455667788ull).zeros(8).u32(0).zeros(4);  // c_object at 80, name at blob offset 0
    data.f32(1).f32(2).f32(3).f32(0).f32(0).f32(0).f32(1).zeros(100);
    data.u64(~uint64_t{0}).u32(0xFFFFFFFFu).zeros(4).u32(0x400).u16(0).u16(0);
    ASSERT_EQ(data.bytes.size(), 256u);
    data.u64(0).pad_to(16);  // no collision indices
    data.u64(0).pad_to(16);  // no batches
    data.u32(0).pad_to(16);  // no links

    worldpack_zone_data files;
    std::string error;
    ASSERT_TRUE(worldpack_write_zone(zf_one_placement_zone(), files, error)) << error;
    EXPECT_EQ(files.fast_header, header.bytes);
    EXPECT_EQ(files.fast_data, data.bytes);
    EXPECT_TRUE(files.slow_header.empty());
    EXPECT_TRUE(files.slow_data.empty());
    EXPECT_EQ(files.buffer_size, 8u);

    // Read back through the records, as the loader sees them.
    alignas(16) uint8_t h[256] = {};
    std::memcpy(h, header.bytes.data(), header.bytes.size());
    const auto* zh = reinterpret_cast<const zone_header*>(h + 48);
    EXPECT_EQ(std::memcmp(zh->magic, ZONE_HEADER_MAGIC, 4), 0);
    EXPECT_EQ(zh->version, 29u);
    EXPECT_EQ(zh->reference_count, 1);
    EXPECT_EQ(zh->zone_type, 3);
    EXPECT_EQ(zone_references_offset(48), 136u);
    EXPECT_EQ(zone_reference_name_index(*reinterpret_cast<const zone_reference*>(h + 136)), 1);

    alignas(16) uint8_t d[304] = {};
    std::memcpy(d, data.bytes.data(), data.bytes.size());
    const auto* sh = reinterpret_cast<const zone_section_header*>(d);
    EXPECT_EQ(sh->id, ZONE_SECTION_CRUNCHED_REF_GEOM);
    EXPECT_EQ(zone_section_payload_size(*sh), 260u);
    EXPECT_STREQ(zone_section_name(sh->id), "Crunched ref geom");
    EXPECT_EQ(reinterpret_cast<const zone_mesh_entry*>(d + 64)->name_index, 0u);
    const auto* o = reinterpret_cast<const c_object*>(d + 80);
    EXPECT_EQ(o->handle, 0x1122334455667788ull);
    EXPECT_EQ(peek<uint32_t>(data.bytes, 80 + offsetof(c_object, name)), 0u);
    EXPECT_EQ(o->position.y, 2.0f);
    EXPECT_EQ(o->orientation.w, 1.0f);
    EXPECT_EQ(o->flags, C_OBJECT_FLAG_COLLIDES);
    EXPECT_EQ(peek<uint64_t>(data.bytes, 80 + offsetof(c_object, linked)), C_OBJECT_NO_LINK);
}

TEST(zone_writer, RefusesWhatTheLoadRefuses)
{
    struct row {
        const char* what;
        void (*spoil)(worldpack_zone&);
    };
    const row rows[] = {
        {"empty name", [](worldpack_zone& z) { z.name.clear(); }},
        {"name of 64", [](worldpack_zone& z) { z.name.assign(64, 'a'); }},
        {"no mesh", [](worldpack_zone& z) { z.placements[0].mesh.clear(); }},
        {"batch index out of range", [](worldpack_zone& z) { z.collision_batches = {{1}}; }},
        {"empty batch", [](worldpack_zone& z) { z.collision_batches = {{}}; }},
        {"short batch before the last",
         [](worldpack_zone& z) {
             z.collision_batches = {{0}, {0}};
         }},
        {"link out of range", [](worldpack_zone& z) { z.links = {3}; }},
        {"extra items without the flag",
         [](worldpack_zone& z) { z.placements[0].extra_items.push_back(std::vector<uint8_t>(20)); }},
        {"extra item not 20 bytes",
         [](worldpack_zone& z) {
             z.placements[0].flags |= C_OBJECT_FLAG_EXTRA_DATA;
             z.placements[0].extra_items.push_back(std::vector<uint8_t>(19));
         }},
        {"nine dependencies",
         [](worldpack_zone& z) {
             z.triggers.push_back({8, "int01", {}, {1, 1, 1}, std::vector<std::string>(9, "a")});
         }},
        {"trigger name of 64",
         [](worldpack_zone& z) {
             z.triggers.push_back({8, std::string(64, 'n'), {}, {1, 1, 1}, {}});
         }},
        {"ground of three corners",
         [](worldpack_zone& z) {
             z.ground = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
         }},
        {"mover constraint without a template",
         [](worldpack_zone& z) {
             z.constraint_instances = {{1, 2, 0}};
         }},
        {"mover constraint naming a template out of range",
         [](worldpack_zone& z) {
             z.constraint_templates.resize(1);
             z.constraint_instances = {{1, 2, 1}};
         }},
        {"constraint list naming a joint out of range",
         [](worldpack_zone& z) {
             z.constraint_templates.resize(1);
             z.constraint_lists = {{true, {0}}};
         }},
    };
    for (const row& r : rows) {
        worldpack_zone zone = zf_one_placement_zone();
        r.spoil(zone);
        worldpack_zone_data files;
        files.buffer_size = 77;
        std::string error;
        EXPECT_FALSE(worldpack_write_zone(zone, files, error)) << r.what;
        EXPECT_NE(error.find("zone \""), std::string::npos) << r.what << ": " << error;
        EXPECT_EQ(files.buffer_size, 77u) << r.what;
    }
}

}  // namespace

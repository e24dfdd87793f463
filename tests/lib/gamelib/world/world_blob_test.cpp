// World blobs: the fix-up of the header, and one blob image written by hand
// from the format (header, two handles, one record with a name and a
// position entry) read back field by field; the writer must produce the same
// bytes, so that writer and reader cannot drift together.
#include "lib/gamelib/world/world_blob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/gamelib/world/object_prop_list.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/bytes.h"
#include "worldpack/worldpack_write.h"

namespace {

// A 16-byte aligned image that the blob code reads and writes in place.
struct image {
    explicit image(size_t size) : storage(size + 16, 0) {}
    uint8_t* data() { return storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16; }
    std::vector<uint8_t> storage;
};

// Appends values little-endian, byte by byte as a reader of the format
// would write them down.
struct bytes_out {
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void text(const char* t) { bytes.insert(bytes.end(), t, t + std::strlen(t) + 1); }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    void put(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> header(uint32_t version, uint32_t records, uint32_t handles)
{
    bytes_out b;
    b.bytes = {'F', 'B', 'O', 'W'};
    b.u32(version);
    b.u32(records);
    b.u32(handles);
    b.zeros(32);
    return b.bytes;
}

class world_blob : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cfile_init(nullptr, nullptr)); }
    void TearDown() override { cfile_shutdown(); }
};

TEST_F(world_blob, fixup_places_the_handle_table_and_the_record_region)
{
    struct row {
        const char* what;
        uint64_t offset;
        uint32_t handles;
        uint64_t size;
        uint64_t table;   // offset in the buffer; 0: not written
        uint64_t region;  // offset in the buffer
    };
    const row rows[] = {
        {"offset 0, no handles", 0, 0, 100, 0, 48},
        {"offset 8: 56 raised to 64", 8, 0, 100, 0, 64},
        {"three handles: 24 bytes, records 32 after the table", 0, 3, 200, 48, 80},
        {"two handles fill 16 exactly", 0, 2, 200, 48, 64},
        {"offset 24 with one handle", 24, 1, 200, 80, 96},
        {"an empty region at the blob's end", 0, 0, 48, 0, 48},
    };
    for (const row& r : rows) {
        image buffer(512);
        const std::vector<uint8_t> h = header(5, 0, r.handles);
        std::memcpy(buffer.data() + r.offset, h.data(), h.size());
        std::memset(buffer.data() + r.offset + 24, 0xAB, 8);  // what the file had there
        world_blob_header* const blob = world_blob_fixup(buffer.data(), r.offset, r.size, 512);
        ASSERT_NE(blob, nullptr) << r.what;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(blob), buffer.data() + r.offset);
        uint32_t size = 0;
        EXPECT_EQ(world_blob_region(blob, &size), buffer.data() + r.region) << r.what;
        EXPECT_EQ(size, r.offset + r.size - r.region) << r.what;
        if (r.table != 0) {
            EXPECT_EQ(get_le64(buffer.data() + r.offset + 24), reinterpret_cast<uintptr_t>(buffer.data() + r.table))
                << r.what;
        } else {
            EXPECT_EQ(get_le64(buffer.data() + r.offset + 24), 0xABABABABABABABABull) << "kept with 0 handles";
        }
    }
}

TEST_F(world_blob, fixup_refuses_and_changes_nothing)
{
    struct row {
        const char* what;
        uint32_t version;
        uint32_t handles;
        uint64_t offset;
        uint64_t size;
        uint64_t buffer_size;
        bool bad_magic;
    };
    const row rows[] = {
        {"version 4", 4, 0, 0, 100, 256, false},
        {"version 6", 6, 0, 0, 100, 256, false},
        {"wrong magic", 5, 0, 0, 100, 256, true},
        {"the header does not fit", 5, 0, 0, 47, 256, false},
        {"offset + size past the buffer", 5, 0, 16, 241, 256, false},
        {"offset past the buffer", 5, 0, 300, 10, 256, false},
        {"a size that wraps the offset", 5, 0, 16, ~uint64_t{0}, 256, false},
        {"the handle table runs past the blob", 5, 8, 0, 100, 256, false},
        {"a huge handle count", 5, 0xFFFFFFFF, 0, 256, 256, false},
        {"the aligned region starts past the blob", 5, 1, 0, 60, 256, false},
    };
    for (const row& r : rows) {
        image buffer(256);
        std::vector<uint8_t> h = header(r.version, 1, r.handles);
        if (r.bad_magic) {
            h[3] = 'X';
        }
        const uint64_t at = r.offset < 200 ? r.offset : 0;
        std::memcpy(buffer.data() + at, h.data(), h.size());
        const std::vector<uint8_t> before(buffer.data(), buffer.data() + 256);
        EXPECT_EQ(world_blob_fixup(buffer.data(), r.offset, r.size, r.buffer_size), nullptr) << r.what;
        EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + 256), before) << r.what;
    }
}

// The image of one blob, from the format alone.
std::vector<uint8_t> golden_blob()
{
    bytes_out b;
    b.bytes = header(5, 1, 2);
    b.u64(0x0000000100000001);  // handle table at 48
    b.u64(0x0000000100000002);
    // Record region at 64: one record.
    b.u64(0x0000000100000002);               // handle
    b.u64(0x0000000100000001);               // parent
    b.u32(checksum_stri_value("navpoint"));  // class
    b.u16(2);                                // entries
    b.u16(36);                               // entry bytes: 16 + 20
    b.u16(8);                                // name data at entry 0's data
    b.u16(0);                                // padding
    b.u16(0);                                // text
    b.u16(7);                                // "nav_02" and its zero
    b.u32(checksum_stri_value("ebn_object_name"));
    b.text("nav_02");
    b.zeros(1);  // 15 raised to 16
    b.u16(2);    // position
    b.u16(12);
    b.u32(checksum_stri_value("object_position"));
    b.f32(1.0f);
    b.f32(-2.5f);
    b.f32(3.0f);
    return b.bytes;
}

TEST_F(world_blob, a_hand_written_image_reads_back_field_by_field)
{
    const std::vector<uint8_t> golden = golden_blob();
    ASSERT_EQ(golden.size(), 128u);
    image buffer(golden.size());
    std::memcpy(buffer.data(), golden.data(), golden.size());
    world_blob_header* const blob = world_blob_fixup(buffer.data(), 0, golden.size(), golden.size());
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(world_blob_record_count(blob), 1u);
    ASSERT_EQ(world_blob_handle_count(blob), 2u);
    EXPECT_EQ(world_blob_handle(blob, 0), 0x0000000100000001u);
    EXPECT_EQ(world_blob_handle(blob, 1), 0x0000000100000002u);
    EXPECT_EQ(world_blob_handle(blob, 2), OBJECT_HANDLE_NONE);

    cfile_handle* const file = world_blob_open(blob);
    ASSERT_NE(file, nullptr);
    object_prop_list list;
    object_prop_list_init(&list);
    ASSERT_TRUE(object_prop_list_next_record(&list, file));
    EXPECT_EQ(list.handle, 0x0000000100000002u);
    EXPECT_EQ(list.parent_handle, 0x0000000100000001u);
    EXPECT_EQ(list.class_checksum, checksum_stri_value("NAVPOINT"));
    EXPECT_EQ(list.entry_count, 2u);
    EXPECT_EQ(list.used, 36u);
    EXPECT_EQ(list.capacity, 36u);
    EXPECT_EQ(list.owns_buffer, 0u);
    EXPECT_EQ(list.buffer, buffer.data() + 64 + 28);
    EXPECT_STREQ(list.name, "nav_02");
    vector3 position{};
    matrix33 orientation{};
    ASSERT_TRUE(object_prop_list_get_transform(&list, object_prop_key{"object_position"}, &position, &orientation));
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, -2.5f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(orientation.uvec.y, 1.0f) << "a position alone: the identity";
    EXPECT_STREQ(object_prop_list_get_text(&list, object_prop_name_key), "nav_02");
    EXPECT_EQ(object_prop_list_add(&list, object_prop_key{"more"}, 4, OBJECT_PROP_DATA, false), nullptr)
        << "a list over blob memory cannot grow";
    EXPECT_FALSE(object_prop_list_next_record(&list, file)) << "the end";
    cfile_close(file);

    // The writer, given the same objects, writes the same bytes.
    worldpack_blob source;
    worldpack_object nav;
    nav.handle = 0x0000000100000002;
    nav.parent = 0x0000000100000001;
    nav.class_name = "navpoint";
    nav.name = "nav_02";
    nav.entries.push_back(worldpack_position("object_position", vector3{1.0f, -2.5f, 3.0f}));
    source.objects.push_back(nav);
    source.handles = {0x0000000100000001, 0x0000000100000002};
    std::vector<uint8_t> written;
    std::string error;
    ASSERT_TRUE(worldpack_write(source, written, error)) << error;
    EXPECT_EQ(written, golden);
}

// A record's getters over blob memory.
TEST_F(world_blob, getters_read_typed_entries_of_a_record)
{
    worldpack_blob source;
    worldpack_object o;
    o.handle = 9;
    o.class_name = "door";
    o.entries = {worldpack_text("label", "front door"), worldpack_bytes("code", {1, 2, 3, 4, 5}),
                 worldpack_entry{7, "odd", {1, 2, 3}}};
    source.objects.push_back(o);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(worldpack_write(source, bytes, error)) << error;
    image buffer(bytes.size());
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    cfile_handle* const file = world_blob_open(world_blob_fixup(buffer.data(), 0, bytes.size(), bytes.size()));
    ASSERT_NE(file, nullptr);
    object_prop_list list;
    object_prop_list_init(&list);
    ASSERT_TRUE(object_prop_list_next_record(&list, file));
    cfile_close(file);
    const object_prop_key label{"label"};
    const object_prop_key code{"code"};
    const object_prop_key odd{"odd"};

    char text[6] = "zzzzz";
    EXPECT_TRUE(object_prop_list_copy_string(&list, label, text, sizeof(text)));
    EXPECT_STREQ(text, "front") << "cut to length - 1";
    EXPECT_FALSE(object_prop_list_copy_string(&list, code, text, sizeof(text))) << "not text";
    EXPECT_FALSE(object_prop_list_copy_string(&list, label, text, 0));
    char whole[32] = {};
    object_prop_list_read_string(&list, label, whole, sizeof(whole));
    EXPECT_STREQ(whole, "front door");

    const void* data = nullptr;
    ASSERT_EQ(object_prop_list_get_data(&list, code, &data), 5u);
    EXPECT_EQ(static_cast<const uint8_t*>(data)[4], 5);
    EXPECT_EQ(object_prop_list_get_data(&list, label, &data), 0u) << "text is not data";
    uint8_t out[8] = {};
    EXPECT_EQ(object_prop_list_copy_data(&list, code, out, 4), 0u) << "does not fit";
    EXPECT_EQ(object_prop_list_copy_data(&list, code, out, 5), 5u);
    EXPECT_EQ(out[0], 1);

    // A type the lists do not know is kept, found, and matches no getter.
    object_prop_entry* entry = nullptr;
    EXPECT_FALSE(object_prop_list_find_typed(&entry, &list, odd, OBJECT_PROP_DATA));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type, 7u);
    EXPECT_EQ(object_prop_list_get_data(&list, odd, &data), 0u);
}

}  // namespace

// The sample world blob F1 ("blob3", data/world/blob3.xtbl) written by the
// project's writer, placed in an aligned buffer the way a loaded container
// holds it, and the checks every blob test makes of the world afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/gamelib/world/world_blob_format.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/bytes.h"
#include "object_test_world.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_write.h"

namespace world_blob_fixture {

// F1's handles: the grandchild, its parent, the top parent (in record
// order), and the record of a class the game does not have.
constexpr object_handle GRANDCHILD = 0x0000000100000003;
constexpr object_handle PARENT = 0x0000000100000002;
constexpr object_handle TOP = 0x0000000100000001;
constexpr object_handle UNKNOWN_CLASS = 0x0000000100000004;

inline std::string read_source(const char* name)
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../data/world" / name;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline worldpack_blob f1_source()
{
    worldpack_blob blob;
    std::string error;
    EXPECT_TRUE(worldpack_read_blob(read_source("blob3.xtbl"), blob, error)) << error;
    return blob;
}

inline std::vector<uint8_t> write_blob(const worldpack_blob& blob)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(worldpack_write(blob, bytes, error)) << error;
    return bytes;
}

// Offsets of the records of a blob at offset 0, found through the format's
// own header fields (as a reader walks them).
inline std::vector<size_t> record_offsets(const std::vector<uint8_t>& bytes)
{
    std::vector<size_t> offsets;
    const uint32_t handles = get_le32(&bytes[WORLD_BLOB_OFFSET_HANDLE_COUNT]);
    size_t at = align_up(WORLD_BLOB_HEADER_SIZE, WORLD_BLOB_ALIGN);
    if (handles > 0) {
        at = align_up(at + handles * WORLD_BLOB_HANDLE_SIZE, WORLD_BLOB_ALIGN);
    }
    while (at + WORLD_RECORD_HEADER_SIZE <= bytes.size()) {
        offsets.push_back(at);
        at = align_up(at + WORLD_RECORD_HEADER_SIZE + get_le16(&bytes[at + WORLD_RECORD_OFFSET_ENTRY_BYTES]),
                      WORLD_RECORD_ALIGN);
    }
    return offsets;
}

/// A blob's bytes in a 16-byte aligned buffer, as a container holds them.
struct loaded_blob {
    explicit loaded_blob(const std::vector<uint8_t>& bytes) : storage(bytes.size() + 16, 0), size(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), data());
    }
    uint8_t* data() { return storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16; }
    world_blob_header* fixup(uint64_t blob_size) { return world_blob_fixup(data(), 0, blob_size, size); }
    world_blob_header* fixup() { return fixup(size); }

    std::vector<uint8_t> storage;
    size_t size;
};

// Nothing is half-added: every object in the table is in the world and
// listed exactly once, and every walk up a parent chain ends.
inline void expect_consistent(ebn_world* world, const char* what)
{
    EXPECT_EQ(world->table()->count, world->object_count()) << what;
    std::set<object_handle> handles;
    for (uint32_t i = 0; i < world->object_count(); ++i) {
        ebn_object* const o = world->objects()[i];
        EXPECT_EQ(o->get_list_index(0), i) << what;
        EXPECT_EQ(o->flags & OBJECT_FLAG_INACTIVE, 0) << what;
        EXPECT_EQ(object_handle_table_find(o->handle), o) << what;
        EXPECT_TRUE(handles.insert(o->handle).second) << what << ": a handle twice";
        uint32_t steps = 0;
        for (const ebn_object* a = o; a != nullptr && steps <= world->object_count(); ++steps) {
            a = object_handle_table_find(a->parent_handle);
        }
        EXPECT_LE(steps, world->object_count()) << what << ": a parent chain that loops";
    }
}

/// The object model's world with the file layer up (blobs are read through
/// memory files).
class blob_world : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        ASSERT_TRUE(cfile_init(nullptr, nullptr));
    }
    void TearDown() override
    {
        cfile_shutdown();
        world_fixture::TearDown();
    }
};

}  // namespace world_blob_fixture

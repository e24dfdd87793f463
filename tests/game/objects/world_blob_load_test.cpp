// Malformed world blobs: each case patches the bytes of the sample blob F1
// at the offsets of the shared format header. Each gives a refused fix-up, a
// skipped record or a clean end of the walk, through both loaders, and
// leaves nothing half-added to the world.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>

#include "world_blob_fixture.h"

namespace {

namespace f1 = world_blob_fixture;
using handle_set = std::set<object_handle>;

// The k-th entry of the record at `record`.
size_t entry_at(const std::vector<uint8_t>& bytes, size_t record, uint32_t k)
{
    size_t at = record + WORLD_RECORD_HEADER_SIZE;
    for (uint32_t i = 0; i < k; ++i) {
        at += world_entry_length(get_le16(&bytes[at + WORLD_ENTRY_OFFSET_SIZE]));
    }
    return at;
}

struct malformed_case {
    const char* what;
    // Patches the bytes (records: F1's record offsets); returns the blob
    // size handed to the fix-up (0: the whole blob).
    std::function<uint64_t(std::vector<uint8_t>&, const std::vector<size_t>&)> patch;
    bool refused;        // the fix-up gives null
    handle_set present;  // after the record-order load
    handle_set absent;   // after both loads
};

class malformed_blobs : public world_blob_fixture::blob_world {
protected:
    void run(const malformed_case& c, const std::vector<uint8_t>& f1_bytes)
    {
        std::vector<uint8_t> bytes = f1_bytes;
        const uint64_t size = c.patch(bytes, f1::record_offsets(f1_bytes));
        f1::loaded_blob blob(bytes);
        world_blob_header* const header = size == 0 ? blob.fixup() : blob.fixup(size);
        if (c.refused) {
            EXPECT_EQ(header, nullptr) << c.what;
            return;
        }
        ASSERT_NE(header, nullptr) << c.what;
        for (const bool batch : {false, true}) {
            const int32_t free_doors = object_type_table[OBJECT_TYPE_NAVPOINT]->free_count();
            if (batch) {
                EXPECT_TRUE(world_create_child_objects(header, nullptr, c.what)) << c.what;
            } else {
                EXPECT_TRUE(world_load_object_blob(header, true, c.what)) << c.what;
                for (const object_handle h : c.present) {
                    EXPECT_NE(object_handle_table_find(h), nullptr) << c.what << std::hex << " " << h;
                }
            }
            for (const object_handle h : c.absent) {
                EXPECT_EQ(object_handle_table_find(h), nullptr) << c.what << (batch ? " (batch)" : "");
            }
            f1::expect_consistent(world, c.what);
            EXPECT_EQ(temp.used_bytes(), 0u) << c.what;
            world->close();
            world->open("again");
            EXPECT_EQ(object_type_table[OBJECT_TYPE_NAVPOINT]->free_count(), free_doors) << c.what;
        }
    }
};

TEST_F(malformed_blobs, give_null_a_skipped_record_or_a_clean_end)
{
    constexpr object_handle GC = f1::GRANDCHILD;
    constexpr object_handle P = f1::PARENT;
    constexpr object_handle T = f1::TOP;
    using records = std::vector<size_t>;
    using bytes_t = std::vector<uint8_t>;
    const auto whole = [](bytes_t&, const records&) -> uint64_t { return 0; };
    const malformed_case cases[] = {
        {"F1 as written", whole, false, {GC, P, T}, {f1::UNKNOWN_CLASS}},
        {"bad magic",
         [](bytes_t& b, const records&) -> uint64_t {
             b[WORLD_BLOB_OFFSET_MAGIC + 1] = 'X';
             return 0;
         },
         true,
         {},
         {}},
        {"version 4",
         [](bytes_t& b, const records&) -> uint64_t {
             put_le32(&b[WORLD_BLOB_OFFSET_VERSION], 4);
             return 0;
         },
         true,
         {},
         {}},
        {"version 6",
         [](bytes_t& b, const records&) -> uint64_t {
             put_le32(&b[WORLD_BLOB_OFFSET_VERSION], 6);
             return 0;
         },
         true,
         {},
         {}},
        {"size below 48", [](bytes_t&, const records&) -> uint64_t { return 47; }, true, {}, {}},
        {"offset + size past the buffer",
         [](bytes_t& b, const records&) -> uint64_t { return b.size() + 1; },
         true,
         {},
         {}},
        {"handle count past the end",
         [](bytes_t& b, const records&) -> uint64_t {
             put_le32(&b[WORLD_BLOB_OFFSET_HANDLE_COUNT], 1000);
             return 0;
         },
         true,
         {},
         {}},
        {"a record count above the records present",
         [](bytes_t& b, const records&) -> uint64_t {
             put_le32(&b[WORLD_BLOB_OFFSET_RECORD_COUNT], 0xFFFFFFFF);
             return 0;
         },
         false,
         {GC, P, T},
         {}},
        {"a record header cut short",
         [](bytes_t&, const records& r) -> uint64_t { return r[2] + 20; },
         false,
         {GC, P},
         {T}},
        {"entry bytes past the region",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le16(&b[r[1] + WORLD_RECORD_OFFSET_ENTRY_BYTES], 0xFFFF);
             return 0;
         },
         false,
         {GC},
         {P, T}},
        {"entries that do not tile the entry bytes",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le16(&b[r[1] + WORLD_RECORD_OFFSET_ENTRY_BYTES], get_le16(&b[r[1] + 22]) - 4);
             return 0;
         },
         false,
         {GC},
         {P}},
        {"an entry count that disagrees",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le16(&b[r[1] + WORLD_RECORD_OFFSET_ENTRY_COUNT], 2);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"an empty entry",
         [](bytes_t& b, const records& r) -> uint64_t {
             // The last entry (4 bytes of data) shrunk to none, the entry
             // bytes with it: the entries still tile.
             put_le16(&b[entry_at(b, r[1], 2) + WORLD_ENTRY_OFFSET_SIZE], 0);
             put_le16(&b[r[1] + WORLD_RECORD_OFFSET_ENTRY_BYTES], get_le16(&b[r[1] + 22]) - 4);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"an oversize entry",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le16(&b[entry_at(b, r[1], 1) + WORLD_ENTRY_OFFSET_SIZE], 0xFFF0);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"a position below 12 bytes",
         [](bytes_t& b, const records& r) -> uint64_t {
             const size_t e = entry_at(b, r[1], 1);  // 12 bytes of data: as 9, the same length
             put_le16(&b[e + WORLD_ENTRY_OFFSET_TYPE], 2);
             put_le16(&b[e + WORLD_ENTRY_OFFSET_SIZE], 9);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"a position and orientation below 28 bytes",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le16(&b[entry_at(b, r[2], 1) + WORLD_ENTRY_OFFSET_SIZE], 25);  // the same length
             return 0;
         },
         false,
         {GC, P},
         {T}},
        {"text without its zero",
         [](bytes_t& b, const records& r) -> uint64_t {
             const size_t e = entry_at(b, r[0], 1);
             b[e + WORLD_ENTRY_HEADER_SIZE + get_le16(&b[e + WORLD_ENTRY_OFFSET_SIZE]) - 1] = 'x';
             return 0;
         },
         false,
         {P, T},
         {GC}},
        {"a name offset past the entry bytes",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le16(&b[r[1] + WORLD_RECORD_OFFSET_NAME], 200);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"a name offset at data that is not text",
         [](bytes_t& b, const records& r) -> uint64_t {
             const size_t data = entry_at(b, r[1], 2) + WORLD_ENTRY_HEADER_SIZE - (r[1] + WORLD_RECORD_HEADER_SIZE);
             put_le16(&b[r[1] + WORLD_RECORD_OFFSET_NAME], static_cast<uint16_t>(data));
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"handle 0",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le64(&b[r[1] + WORLD_RECORD_OFFSET_HANDLE], 0);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"a duplicate handle",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le64(&b[r[1] + WORLD_RECORD_OFFSET_HANDLE], GC);
             return 0;
         },
         false,
         {GC, T},
         {P}},
        {"a parent loop",
         [](bytes_t& b, const records& r) -> uint64_t {
             put_le64(&b[r[2] + WORLD_RECORD_OFFSET_PARENT], GC);
             return 0;
         },
         false,
         {GC, P, T},
         {}},
    };
    const std::vector<uint8_t> f1_bytes = f1::write_blob(f1::f1_source());
    // The walk is the one place where outside data steers a loop: the table
    // runs on a thread of its own, and one that does not finish in a minute
    // fails the test instead of hanging it.
    auto table = std::async(std::launch::async, [&] {
        for (const malformed_case& c : cases) {
            run(c, f1_bytes);
        }
    });
    if (table.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a malformed blob did not end";
        std::abort();
    }
    table.get();
}

TEST_F(malformed_blobs, a_duplicate_handle_leaves_the_first_object_as_it_was)
{
    std::vector<uint8_t> bytes = f1::write_blob(f1::f1_source());
    const std::vector<size_t> records = f1::record_offsets(bytes);
    put_le64(&bytes[records[1] + WORLD_RECORD_OFFSET_HANDLE], f1::GRANDCHILD);
    f1::loaded_blob blob(bytes);
    ASSERT_TRUE(world_load_object_blob(blob.fixup(), true, "dup"));
    ebn_object* const first = object_handle_table_find(f1::GRANDCHILD);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type_id, 4) << "the cover node of the first record";
    EXPECT_STREQ(first->name, "cover_03");
    EXPECT_EQ(world->find_named("nav_02"), nullptr) << "the second record named nothing";
}

}  // namespace

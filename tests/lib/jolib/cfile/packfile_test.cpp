// Packfile archives written by the project's writer: mounting, lookups,
// reads through every path, the temporary stack and malformed archives.
#include "lib/jolib/cfile/packfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "support/debug_capture.h"

namespace {

std::vector<uint8_t> packfile_pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> b(n);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) {
        // Half random, half runs: compresses some, not all.
        b[i] = (i / 64) % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(seed + i / 64);
    }
    return b;
}

class packfile_test : public ::testing::Test {
protected:
    void SetUp() override { start(1024); }
    void TearDown() override
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The start-up's search order: packfiles on disk, loose files, memory
    // packfiles.
    void start(uint32_t registry_capacity)
    {
        packfile_settings s;
        s.registry_capacity = registry_capacity;
        s.permanent_count = 8;
        s.pool_size = 256 * 1024;
        s.temporary_count = 16;
        s.temp_pool_size = 256 * 1024;
        ASSERT_TRUE(cfile_init(nullptr, &s));
        cfile_clear_search_paths();
        cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
        cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false);
        cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true);
        if (root.empty()) {
            root = std::filesystem::temp_directory_path() / ("skyline_qpf_" + std::to_string(std::random_device{}()));
            std::filesystem::create_directories(root);
        }
        cfile_set_content_root(root.c_str());
    }
    void stop()
    {
        cfile_set_content_root(nullptr);
        cfile_clear_search_paths();
        cfile_shutdown();
    }

    void write(const std::string& name, const std::vector<uint8_t>& image) const
    {
        ASSERT_TRUE(write_file((root / name).string(), image));
    }

    std::vector<uint8_t> archive(const std::vector<packfile_write_entry>& entries, packfile_write_options o = {})
    {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(packfile_write(entries, o, &image, &error)) << error;
        return image;
    }

    std::vector<uint8_t> read_all(const char* path, int32_t path_id = CFILE_PATH_ANY)
    {
        cfile_handle* h = cfile_open(path, "rb", 0, 0, path_id);
        if (!h) {
            return {};
        }
        std::vector<uint8_t> b(cfile_length(h));
        const uint64_t got = b.empty() ? 0 : cfile_read(b.data(), b.size(), h);
        EXPECT_EQ(got, b.size()) << path;
        cfile_close(h);
        return b;
    }

    std::filesystem::path root;
};

void put_u64(std::vector<uint8_t>* b, size_t at, uint64_t v)
{
    std::memcpy(b->data() + at, &v, 8);
}

const std::vector<packfile_write_entry> two_entries = {{"a.xtbl", packfile_pattern(10, 1)},
                                                       {"b.bin", packfile_pattern(5000, 2)}};

TEST_F(packfile_test, smallest_archive_layout)
{
    const std::vector<uint8_t> image = archive(two_entries);
    // Header, directory, names, 1 + 2 data blocks.
    EXPECT_EQ(image.size(), 6u * 4096);
    uint32_t magic;
    std::memcpy(&magic, image.data(), 4);
    EXPECT_EQ(magic, 0x51890ACEu);
    EXPECT_EQ(std::memcmp(image.data() + 3 * 4096, two_entries[0].data.data(), 10), 0);
    EXPECT_EQ(std::memcmp(image.data() + 4 * 4096, two_entries[1].data.data(), 5000), 0);
}

TEST_F(packfile_test, entries_read_back_through_every_path)
{
    struct variant {
        uint32_t version;
        bool compressed;
    };
    const variant variants[] = {{5, false}, {6, false}, {5, true}, {6, true}};
    std::vector<packfile_write_entry> entries = two_entries;
    entries.push_back({"big.peg_pc", packfile_pattern(100 * 1024, 3)});
    entries.push_back({"empty.txt", {}});
    int n = 0;
    for (const variant& v : variants) {
        const std::string name = "v" + std::to_string(n++) + ".qpf_pc";
        packfile_write_options o;
        o.version = v.version;
        o.compressed = v.compressed;
        write(name, archive(entries, o));
        ASSERT_TRUE(packfile_mount(("cache\\..\\" + name).c_str()) || packfile_mount(name.c_str())) << name;
        for (const packfile_write_entry& e : entries) {
            SCOPED_TRACE(name + " " + e.name);
            EXPECT_EQ(read_all(e.name.c_str()), e.data);
            // A folder path finds the same entry by its file name.
            EXPECT_EQ(read_all(("data\\tables/" + e.name).c_str()), e.data);
            std::vector<uint8_t> storage(e.data.size() + 64);
            mempool pool(storage.data(), storage.size(), "entry", 16, 0);
            cfile_handle* m = cfile_load_to_memory(e.name.c_str(), &pool, "rb");
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(cfile_length(m), e.data.size());
            if (!e.data.empty()) {
                EXPECT_EQ(std::memcmp(cfile_memory_pointer(m), e.data.data(), e.data.size()), 0);
            }
            cfile_close(m);
        }
        packfile_record* r = packfile_find_by_name(name.c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->entry_count, entries.size());
        // Later archives hide the earlier ones' entries; start again clean.
        stop();
        start(1024);
    }
}

TEST_F(packfile_test, partial_reads_of_a_compressed_entry_stay_in_the_buffer)
{
    packfile_write_options o;
    o.compressed = true;
    const std::vector<uint8_t> big = packfile_pattern(100 * 1024, 9);
    write("c.qpf_pc", archive({{"big.bin", big}}, o));
    ASSERT_TRUE(packfile_mount("c.qpf_pc"));
    cfile_handle* h = cfile_open("big.bin", "rb");
    ASSERT_NE(h, nullptr);
    // Exactly sized heap buffers: a decompression of the whole entry into
    // either would be caught by the address sanitizer.
    std::vector<uint8_t> first(5);
    std::vector<uint8_t> next(10);
    EXPECT_EQ(cfile_read(first.data(), first.size(), h), 5u);
    EXPECT_EQ(cfile_read(next.data(), next.size(), h), 10u);
    EXPECT_EQ(std::memcmp(first.data(), big.data(), 5), 0);
    EXPECT_EQ(std::memcmp(next.data(), big.data() + 5, 10), 0);
    EXPECT_EQ(cfile_tell(h), 15u);
    // Compressed entries cannot be positioned.
    EXPECT_FALSE(cfile_seek(h, 0, 0));
    cfile_close(h);
}

TEST_F(packfile_test, archives_held_in_memory)
{
    std::vector<packfile_write_entry> entries = two_entries;
    entries.push_back({"c.dat", packfile_pattern(9000, 4)});
    struct variant {
        const char* name;
        bool compressed;
        bool condensed;
    };
    // Compressed archives keep their compressed entries in memory, except
    // condensed ones, which are decompressed once when loaded.
    const variant variants[] = {{"plain.qpf_pc", false, false},
                                {"packed.qpf_pc", true, false},
                                {"condensed.qpf_pc", false, true},
                                {"both.qpf_pc", true, true}};
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        packfile_write_options o;
        o.compressed = v.compressed;
        o.condensed = v.condensed;
        write(v.name, archive(entries, o));
        std::vector<uint8_t> storage(64 * 1024);
        mempool pool(storage.data(), storage.size(), "data", 16, 0);
        packfile_record* r = nullptr;
        ASSERT_TRUE(packfile_mount_to_allocator(v.name, &pool, &r));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->data_decompressed, v.compressed && v.condensed);
        for (const packfile_write_entry& e : entries) {
            EXPECT_EQ(read_all(e.name.c_str(), CFILE_PATH_MEMORY), e.data) << e.name;
        }
        if (v.condensed) {
            // Condensed entries are never read from the disk.
            cfile_handle* h = cfile_open("c.dat", "rb", 0, 0, CFILE_PATH_DISK);
            EXPECT_EQ(h, nullptr);
        }
        EXPECT_EQ(packfile_unmount_top(), entries.size());
    }
}

// Entries of sizes that leave padding between them, an empty one among them.
const std::vector<packfile_write_entry> padded_entries = {{"a.xtbl", packfile_pattern(10, 1)},
                                                          {"b.bin", packfile_pattern(5000, 2)},
                                                          {"empty.txt", {}},
                                                          {"c.dat", packfile_pattern(9000, 4)},
                                                          {"last.bin", packfile_pattern(3000, 5)}};

struct aligned_form {
    const char* name;
    bool compressed;
    bool byte_offsets;
};
const aligned_form aligned_forms[] = {{"plain", false, false}, {"lz4", true, false}, {"offsets", false, true}};

TEST_F(packfile_test, archives_whose_data_size_leaves_out_the_padding_load_whole)
{
    // Other writers store the data size without the padding between
    // entries: everything the directory names must still be loaded.
    for (const aligned_form& f : aligned_forms) {
        for (const uint32_t version : {5u, 6u}) {
            const std::string name = std::string(f.name) + std::to_string(version) + ".qpf_pc";
            SCOPED_TRACE(name);
            packfile_write_options o;
            o.version = version;
            o.compressed = f.compressed;
            o.byte_offsets = f.byte_offsets;
            o.unpadded_data_size = true;
            write(name, archive(padded_entries, o));
            std::vector<uint8_t> storage(64 * 1024);
            mempool pool(storage.data(), storage.size(), "data", 16, 0);
            ASSERT_TRUE(packfile_mount_to_allocator(name.c_str(), &pool, nullptr));
            for (const packfile_write_entry& e : padded_entries) {
                EXPECT_EQ(read_all(e.name.c_str(), CFILE_PATH_MEMORY), e.data) << e.name;
            }
            EXPECT_EQ(packfile_unmount_top(), padded_entries.size());
        }
    }
}

TEST_F(packfile_test, an_entry_beyond_the_file_fails_the_mount_by_name)
{
    for (const aligned_form& f : aligned_forms) {
        const std::string name = std::string(f.name) + "_cut.qpf_pc";
        SCOPED_TRACE(name);
        packfile_write_options o;
        o.compressed = f.compressed;
        o.byte_offsets = f.byte_offsets;
        o.unpadded_data_size = true;
        std::vector<uint8_t> image = archive(padded_entries, o);
        if (f.byte_offsets) {
            // c.dat's byte offset past the end; its start block, which disk
            // reads use, stays inside.
            put_u64(&image, 4096 + 3 * 48 + 16, image.size());
        } else {
            // The file ends inside last.bin's only block.
            image.resize(image.size() - 4096 + 100);
        }
        const std::string victim = f.byte_offsets ? "c.dat" : "last.bin";
        write(name, image);
        const uint32_t registered = packfile_registered_count();
        const uint64_t temp_used = packfile_pool_used(true);
        std::vector<uint8_t> storage(64 * 1024);
        mempool pool(storage.data(), storage.size(), "data", 16, 0);
        debug_error_capture errors;
        EXPECT_FALSE(packfile_mount_to_allocator(name.c_str(), &pool, nullptr));
        EXPECT_NE(errors.lines.find(name), std::string::npos) << errors.lines;
        EXPECT_NE(errors.lines.find(victim), std::string::npos) << errors.lines;
        EXPECT_EQ(packfile_temporary_depth(), 0u);
        EXPECT_EQ(packfile_registered_count(), registered);
        EXPECT_EQ(packfile_pool_used(true), temp_used);
        EXPECT_EQ(pool.used_bytes(), 0u);
    }
}

TEST_F(packfile_test, path_id_without_a_disk_lookup_agrees_with_find)
{
    // cfile_find_path_id asks the disk only when a later row would answer
    // otherwise; it must still give what cfile_find finds (0 for nothing).
    write("disk.qpf_pc", archive({{"d.bin", {1}}, {"both.bin", {1}}}));
    write("held.qpf_pc", archive({{"m.bin", {2}}, {"loose_too.bin", {2}}, {"both.bin", {2}}}));
    ASSERT_TRUE(packfile_mount("disk.qpf_pc"));
    std::vector<uint8_t> storage(64 * 1024);
    mempool pool(storage.data(), storage.size(), "held", 16, 0);
    ASSERT_TRUE(packfile_mount_to_allocator("held.qpf_pc", &pool, nullptr));
    ASSERT_TRUE(write_file((root / "loose_too.bin").string(), {3}));
    ASSERT_TRUE(write_file((root / "loose.bin").string(), {3}));
    for (const char* name : {"d.bin", "m.bin", "loose_too.bin", "both.bin", "loose.bin", "missing.bin"}) {
        cfile_find_record found;
        const int32_t expected = cfile_find(&found, name) ? found.path_id : CFILE_PATH_DISK;
        EXPECT_EQ(cfile_find_path_id(name), expected) << name;
    }
    EXPECT_EQ(cfile_find_path_id("m.bin"), CFILE_PATH_MEMORY);
}

TEST_F(packfile_test, load_condensed_reads_without_registering)
{
    packfile_write_options o;
    o.compressed = true;
    o.condensed = true;
    write("cond.qpf_pc", archive(two_entries, o));
    write("flat.qpf_pc", archive(two_entries));
    std::vector<uint8_t> storage(64 * 1024);
    mempool pool(storage.data(), storage.size(), "cond", 16, 0);
    packfile_record r;
    ASSERT_TRUE(packfile_load_condensed("cond.qpf_pc", &pool, &r));
    EXPECT_EQ(packfile_registered_count(), 0u);
    const packfile_entry& b = r.directory[1];
    EXPECT_EQ(std::memcmp(r.data + packfile_entry_offset(&b), two_entries[1].data.data(), 5000), 0);
    const uint64_t used = pool.used_bytes();
    EXPECT_FALSE(packfile_load_condensed("flat.qpf_pc", &pool, &r));
    EXPECT_EQ(pool.used_bytes(), used);
}

TEST_F(packfile_test, shadowing_priority_and_masks)
{
    write("first.qpf_pc", archive({{"same.txt", {1}}, {"only1.txt", {1}}}));
    write("second.qpf_pc", archive({{"SAME.txt", {2}}}));
    ASSERT_TRUE(packfile_mount("first.qpf_pc"));
    const uint32_t registered = packfile_registered_count();
    ASSERT_TRUE(packfile_mount("first.qpf_pc"));  // already mounted: nothing new
    EXPECT_EQ(packfile_registered_count(), registered);
    ASSERT_TRUE(packfile_mount("second.qpf_pc"));
    EXPECT_EQ(read_all("same.txt"), std::vector<uint8_t>{2});
    // The packfile row comes before the loose files; a loose-only file opens
    // from the disk.
    ASSERT_TRUE(write_file((root / "same.txt").string(), {9}));
    ASSERT_TRUE(write_file((root / "loose.txt").string(), {9}));
    EXPECT_EQ(read_all("same.txt"), std::vector<uint8_t>{2});
    EXPECT_EQ(read_all("loose.txt"), std::vector<uint8_t>{9});
    {
        // Disabled rows are skipped; a scope enables one for its lifetime.
        ASSERT_TRUE(cfile_enable_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, false));
        EXPECT_EQ(read_all("same.txt"), std::vector<uint8_t>{9});
        {
            cfile_search_path_scope scope(CFILE_KIND_PACKFILE, CFILE_PATH_DISK);
            EXPECT_EQ(read_all("same.txt"), std::vector<uint8_t>{2});
        }
        EXPECT_EQ(read_all("same.txt"), std::vector<uint8_t>{9});
        ASSERT_TRUE(cfile_enable_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
    }
    EXPECT_EQ(packfile_find_file("only1.txt", PACKFILE_SEARCH_MEMORY), nullptr);
    // A priority row wins over the registry and ignores the mask.
    packfile_record* first = packfile_find_by_name("FIRST.qpf_pc");
    ASSERT_NE(first, nullptr);
    packfile_add_priority(first, 1);
    EXPECT_EQ(read_all("same.txt"), std::vector<uint8_t>{1});
    first->flags &= ~PACKFILE_SEARCH_DISK;
    EXPECT_NE(packfile_find_file("only1.txt", PACKFILE_SEARCH_MEMORY), nullptr);
    // Names longer than the registry keeps are not found (never cut).
    const std::string long_name(64, 'x');
    EXPECT_EQ(packfile_find_file(long_name.c_str(), ~0u), nullptr);
}

TEST_F(packfile_test, enumeration_by_pattern_and_extension)
{
    write("e.qpf_pc", archive({{"a.xtbl", {1}}, {"b.XTBL", {1}}, {"c.peg_pc", {1}}}));
    write("f.qpf_pc", archive({{"a.xtbl", {2}}}));
    ASSERT_TRUE(packfile_mount("e.qpf_pc"));
    ASSERT_TRUE(packfile_mount("f.qpf_pc"));
    std::vector<uint8_t> text(4096);
    mempool pool(text.data(), text.size(), "names", 16, 0);
    string_hash_table names("names");
    ASSERT_TRUE(string_hash_table_init(&names, 16, &pool, 1024));
    cfile_find_iterator it;
    char name[8];
    std::vector<std::string> found;
    while (cfile_find_next(&it, name, sizeof(name), "*.xtbl", &names)) {
        found.emplace_back(name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"a.xtbl", "b.XTBL"}));
    // Both packfile rows of the search table walk the registry; the name set
    // keeps each name once.
    cfile_find_iterator by_ext;
    by_ext.tag = 1;
    found.clear();
    while (cfile_find_next_extension(&by_ext, name, sizeof(name), ".peg_pc", &names)) {
        found.emplace_back(name);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"c.peg_p"}));  // cut to the buffer
}

TEST_F(packfile_test, temporary_stack)
{
    write("perm.qpf_pc", archive({{"perm.txt", {1}}, {"both.txt", {1}}}));
    ASSERT_TRUE(packfile_mount("perm.qpf_pc"));
    const uint64_t pool_before = packfile_pool_used(true);
    for (int i = 0; i < 16; ++i) {
        const std::string n = "t" + std::to_string(i) + ".qpf_pc";
        write(n, archive({{"temp" + std::to_string(i) + ".txt", {2}}, {"both.txt", {2}}}));
        ASSERT_TRUE(packfile_mount_file(n.c_str())) << i;
    }
    write("t16.qpf_pc", archive({{"x.txt", {3}}}));
    debug_error_capture capture;
    EXPECT_FALSE(packfile_mount_file("t16.qpf_pc"));
    EXPECT_TRUE(capture.refused_once("t16.qpf_pc", "no room for another temporary archive"));
    capture.lines.clear();
    EXPECT_EQ(read_all("both.txt"), std::vector<uint8_t>{2});
    // A permanent mount while a temporary archive is pushed is refused: the
    // pop would cut its names out of the registry.
    write("late.qpf_pc", archive({{"late.txt", {4}}}));
    EXPECT_FALSE(packfile_mount("late.qpf_pc"));
    EXPECT_TRUE(capture.refused_once("late.qpf_pc", "while a temporary archive is pushed"));
    EXPECT_EQ(packfile_unmount_top(), 2u);
    EXPECT_FALSE(cfile_exists("temp15.txt"));
    EXPECT_TRUE(cfile_exists("temp14.txt"));
    packfile_unmount_all_temporary();
    EXPECT_EQ(packfile_temporary_depth(), 0u);
    EXPECT_EQ(packfile_pool_used(true), pool_before);
    EXPECT_FALSE(cfile_exists("temp0.txt"));
    EXPECT_EQ(read_all("both.txt"), std::vector<uint8_t>{1});
    EXPECT_EQ(read_all("perm.txt"), std::vector<uint8_t>{1});
    EXPECT_TRUE(packfile_mount("late.qpf_pc"));
    EXPECT_TRUE(cfile_exists("late.txt"));
}

TEST_F(packfile_test, registry_overflow_fails_the_mount)
{
    stop();
    start(4);
    write("three.qpf_pc", archive({{"1", {1}}, {"2", {1}}, {"3", {1}}}));
    write("two.qpf_pc", archive({{"4", {1}}, {"5", {1}}}));
    ASSERT_TRUE(packfile_mount("three.qpf_pc"));
    const uint64_t used = packfile_pool_used(false);
    debug_error_capture capture;
    EXPECT_FALSE(packfile_mount("two.qpf_pc"));
    EXPECT_TRUE(capture.refused_once("two.qpf_pc", "do not fit the registry"));
    EXPECT_EQ(packfile_pool_used(false), used);
    EXPECT_EQ(packfile_registered_count(), 3u);
    EXPECT_EQ(packfile_find_by_name("two.qpf_pc"), nullptr);
    EXPECT_FALSE(packfile_mount_file("two.qpf_pc"));
    EXPECT_EQ(packfile_temporary_depth(), 0u);
}

TEST_F(packfile_test, malformed_archives_mount_nothing)
{
    const std::vector<uint8_t> good = archive(two_entries);
    struct bad_archive {
        std::vector<uint8_t> bytes;
        const char* refusal;  // "": any reason, as long as the archive is named
    };
    std::vector<bad_archive> bad;
    for (size_t cut = 0; cut < good.size(); cut += 4096) {
        bad.push_back({{good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)}, ""});
    }
    for (size_t cut = 8; cut < 4096 + 96; cut += 8) {
        bad.push_back({{good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)}, ""});
    }
    auto patched = [&](size_t at, uint64_t v, size_t width, const char* refusal) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, width);
        bad.push_back({b, refusal});
    };
    patched(4, 4, 4, "version is not 5 or 6");
    patched(4, 7, 4, "version is not 5 or 6");
    patched(0, 0x51890ACF, 4, "bad magic");
    patched(344, 0xFFFFFFFFFFFFull, 8, "entry count does not fit the directory");
    patched(360, 48, 8, "entry count does not fit the directory");  // directory smaller than count x 48
    patched(368, 1ull << 40, 8, "directory or names larger than the file");
    patched(4096, 13, 8, "entry 0: name lies outside the names block");  // at the end of the names
    patched(4096 + 48 + 24, ~0ull - 10, 8, "entry 1 (b.bin) lies beyond the end of the file");  // size near 2^64
    patched(4096 + 24, 1ull << 20, 8, "entry 0 (a.xtbl) lies beyond the end of the file");
    {
        // Archives whose names block lacks its final NUL read safely.
        std::vector<uint8_t> b = archive({{"a.xtbl", {1}}});
        put_u64(&b, 368, 6);  // "a.xtbl" without its terminator
        ASSERT_TRUE(write_file((root / "nonul.qpf_pc").string(), b));
        EXPECT_TRUE(packfile_mount("nonul.qpf_pc"));
        EXPECT_TRUE(cfile_exists("a.xtbl"));
    }
    const uint32_t registered = packfile_registered_count();
    const uint64_t used = packfile_pool_used(false);
    const uint64_t temp_used = packfile_pool_used(true);
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string n = "bad" + std::to_string(i) + ".qpf_pc";
        write(n, bad[i].bytes);
        debug_error_capture capture;
        EXPECT_FALSE(packfile_mount(n.c_str())) << i << " size " << bad[i].bytes.size();
        EXPECT_TRUE(capture.refused_once(n, bad[i].refusal)) << i;
        capture.lines.clear();
        EXPECT_FALSE(packfile_mount_file(n.c_str())) << i;
        EXPECT_TRUE(capture.refused_once(n, bad[i].refusal)) << i;
        std::vector<uint8_t> storage(64 * 1024);
        mempool pool(storage.data(), storage.size(), "bad", 16, 0);
        EXPECT_FALSE(packfile_mount_to_allocator(n.c_str(), &pool, nullptr)) << i;
        EXPECT_EQ(pool.used_bytes(), 0u);
    }
    EXPECT_EQ(packfile_registered_count(), registered);
    EXPECT_EQ(packfile_pool_used(false), used);
    EXPECT_EQ(packfile_pool_used(true), temp_used);
    EXPECT_EQ(packfile_temporary_depth(), 0u);
}

TEST_F(packfile_test, lookups_race_with_push_and_pop)
{
    write("perm.qpf_pc", archive({{"perm.txt", {1}}}));
    write("temp.qpf_pc", archive({{"temp.txt", {2}}, {"perm.txt", {2}}}));
    ASSERT_TRUE(packfile_mount("perm.qpf_pc"));
    std::atomic<bool> stop_flag{false};
    std::atomic<uint32_t> misses{0};
    std::thread reader([&] {
        while (!stop_flag.load()) {
            packfile_entry e;
            if (!packfile_find_file_copy("perm.txt", PACKFILE_SEARCH_DISK, &e)) {
                misses.fetch_add(1);
            }
            packfile_find_file_copy("temp.txt", PACKFILE_SEARCH_DISK, &e);
        }
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(packfile_mount_file("temp.qpf_pc"));
        packfile_unmount_top();
    }
    stop_flag.store(true);
    reader.join();
    EXPECT_EQ(misses.load(), 0u);
}

TEST_F(packfile_test, entries_read_through_the_descriptor_kept_at_mount)
{
    std::vector<packfile_write_entry> entries = two_entries;
    entries.push_back({"big.peg_pc", packfile_pattern(100 * 1024, 3)});
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const std::string name = compressed ? "kept_c.qpf_pc" : "kept.qpf_pc";
        packfile_write_options o;
        o.compressed = compressed;
        write(name, archive(entries, o));
        ASSERT_TRUE(packfile_mount(name.c_str()));
        // Opening an entry no longer opens the archive by its path: with
        // the file gone from the folder, every entry still reads.
        std::filesystem::remove(root / name);
        for (const packfile_write_entry& e : entries) {
            EXPECT_EQ(read_all(e.name.c_str()), e.data) << e.name;
        }
        stop();
        start(1024);
    }
}

// Entries "t0".."t7" whose bytes differ per archive; `seed` picks the
// archive, and reversed archives put the same names at other offsets.
std::vector<packfile_write_entry> numbered(const char* prefix, uint32_t seed, bool reversed)
{
    std::vector<packfile_write_entry> e;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t k = reversed ? 7 - i : i;
        e.push_back({prefix + std::to_string(k) + ".bin", packfile_pattern(1000 + 1500 * k, seed * 100 + k)});
    }
    return e;
}

TEST_F(packfile_test, a_handle_outliving_its_archive_reads_nothing)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        packfile_write_options o;
        o.compressed = compressed;
        const std::vector<packfile_write_entry> a = numbered("t", 1, false);
        const std::vector<packfile_write_entry> b = numbered("t", 2, true);
        write("ta.qpf_pc", archive(a, o));
        write("tb.qpf_pc", archive(b, o));
        ASSERT_TRUE(packfile_mount_file("ta.qpf_pc"));
        cfile_handle* stale = cfile_open("t7.bin", "rb");
        ASSERT_NE(stale, nullptr);
        std::vector<uint8_t> got(a[7].data.size());
        packfile_unmount_top();
        // The same record now holds another archive, whose descriptor may
        // well have the popped one's number.
        ASSERT_TRUE(packfile_mount_file("tb.qpf_pc"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(cfile_read(got.data(), got.size(), stale), 0u);
            EXPECT_EQ(cfile_error(stale), CFILE_ERROR_EOF);
            cfile_clear_abort(stale);
        }
        EXPECT_TRUE(cfile_close(stale));
        EXPECT_EQ(read_all("t7.bin"), b[0].data);
        packfile_unmount_top();
    }
}

TEST_F(packfile_test, threads_read_one_archive_while_another_is_pushed_and_popped)
{
    const std::vector<packfile_write_entry> perm = numbered("p", 3, false);
    const std::vector<packfile_write_entry> a = numbered("t", 1, false);
    const std::vector<packfile_write_entry> b = numbered("t", 2, true);
    write("perm.qpf_pc", archive(perm));
    write("ta.qpf_pc", archive(a));
    write("tb.qpf_pc", archive(b));
    ASSERT_TRUE(packfile_mount("perm.qpf_pc"));
    std::atomic<bool> stop_flag{false};
    std::atomic<uint32_t> perm_failures{0};
    std::atomic<uint32_t> wrong_bytes{0};
    // Eight threads read the permanent archive, which must never fail. Each
    // also holds a handle on an entry of the temporary archives, which come
    // and go, across that read (a pop may come between its open and its
    // read): that read fails or gives the entry's bytes of one of the two
    // archives, never bytes from another descriptor.
    auto read_whole = [](cfile_handle* h, std::vector<uint8_t>* buffer) {
        buffer->assign(cfile_length(h), 0);
        const uint64_t got = cfile_read(buffer->data(), buffer->size(), h);
        cfile_close(h);
        return got;
    };
    auto reader = [&](uint32_t thread) {
        std::vector<uint8_t> buffer;
        for (uint32_t n = thread; !stop_flag.load(); ++n) {
            const uint32_t k = n % 8;
            cfile_handle* temporary = cfile_open(("t" + std::to_string(k) + ".bin").c_str(), "rb");
            cfile_handle* permanent = cfile_open(("p" + std::to_string(k) + ".bin").c_str(), "rb");
            if (!permanent || read_whole(permanent, &buffer) != perm[k].data.size() || buffer != perm[k].data) {
                perm_failures.fetch_add(1);
            }
            if (temporary && read_whole(temporary, &buffer) != 0 && buffer != a[k].data && buffer != b[7 - k].data) {
                wrong_bytes.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 8; ++t) {
        threads.emplace_back(reader, t);
    }
    for (int i = 0; i < 100; ++i) {
        // No ASSERT here: the threads must be joined.
        EXPECT_TRUE(packfile_mount_file(i % 2 ? "tb.qpf_pc" : "ta.qpf_pc"));
        packfile_unmount_top();
    }
    stop_flag.store(true);
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(perm_failures.load(), 0u);
    EXPECT_EQ(wrong_bytes.load(), 0u);
}

}  // namespace

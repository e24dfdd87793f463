#include "lib/jolib/cfile/asset_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_write/ac_write.h"
#include "content_write/packfile_write.h"
#include "content_write/vfh_write.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/file/file.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

// Far in the future: a cached entry with this stamp is never older than
// its file.
constexpr uint64_t FRESH = uint64_t{1} << 62;

std::vector<uint8_t> bytes(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

std::string data_of(const asset_cache_data* e)
{
    return e == nullptr ? "<null>" : std::string(reinterpret_cast<const char*>(e->data), e->data_size);
}

class asset_cache_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        cache_block.resize(8 << 20);
        scratch_block.resize(1 << 20);
        cache.init(cache_block.data(), cache_block.size(), "cache", 16, 0);
        scratch.init(scratch_block.data(), scratch_block.size(), "header cache pool", 16, 0);
    }
    void TearDown() override
    {
        asset_cache_unload();
        content_dir_test::TearDown();
    }

    // A cache file "world.ac_pc" and, for each entry, a file on disk whose
    // data says "disk": a query answered from the cache returns the cached
    // data, one that went to the file returns "disk".
    void write_cache(const std::vector<ac_write_entry>& entries)
    {
        write_file("world.ac_pc", ac_write(entries));
        for (const ac_write_entry& e : entries) {
            write_file(e.name, vfh_write({"disk.dep"}, bytes("disk")));
        }
    }

    static ac_write_entry entry(const char* name, const char* data, std::vector<std::string> deps = {},
                                uint64_t stamp = FRESH)
    {
        ac_write_entry e;
        e.name = name;
        e.time_stamp = stamp;
        e.data = bytes(data);
        e.dependencies = std::move(deps);
        return e;
    }

    std::vector<uint8_t> cache_block;
    std::vector<uint8_t> scratch_block;
    mempool cache;
    mempool scratch;
};

TEST_F(asset_cache_test, answers_from_the_cache_file_while_fresh)
{
    write_cache({entry("a.vf", "cached-a", {"tex.peg", "mesh.ms"}), entry("b.vf", "cached-b")});
    ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
    EXPECT_FALSE(asset_cache_load("world", 0, &scratch, &cache));  // already loaded

    asset_cache_vfile_data* a = asset_cache_get_vfile("A.VF", 1024, false);
    EXPECT_EQ(data_of(a), "cached-a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->flags & ASSET_CACHE_FLAG_USED);
    EXPECT_STREQ(asset_cache_vfile_dependency_base(a, 0), "tex");
    EXPECT_STREQ(asset_cache_vfile_dependency_ext(a, 1), ".ms");
    EXPECT_EQ(asset_cache_vfile_dependency_base(a, 2), nullptr);
    EXPECT_EQ(asset_cache_vfile_dependency_ext(a, 2), nullptr);
    char name[16];
    EXPECT_TRUE(asset_cache_vfile_dependency_name(a, 1, name, sizeof name));
    EXPECT_STREQ(name, "mesh.ms");
    EXPECT_FALSE(asset_cache_vfile_dependency_name(a, 2, name, sizeof name));
    EXPECT_FALSE(asset_cache_vfile_dependency_name(a, 0, name, 4));  // does not fit
    EXPECT_EQ(data_of(asset_cache_get_vfile("b.vf", 1024, false)), "cached-b");
}

TEST_F(asset_cache_test, stale_entries_are_read_again_from_the_file)
{
    write_cache({entry("old.vf", "cached", {}, 1)});
    ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
    const asset_cache_vfile_data* e = asset_cache_get_vfile("old.vf", 1024, false);
    EXPECT_EQ(data_of(e), "disk");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(asset_cache_vfile_dependency_base(e, 0), "disk");
    // The new entry replaced the old one: the next query does not read again.
    const uint64_t used = cache.used_bytes();
    EXPECT_EQ(asset_cache_get_vfile("old.vf", 1024, false), e);
    EXPECT_EQ(cache.used_bytes(), used);
    // A file that is gone makes its entry invalid.
    std::filesystem::remove(root / "old.vf");
    EXPECT_EQ(asset_cache_get_vfile("old.vf", 1024, false), nullptr);
}

TEST_F(asset_cache_test, entries_read_from_files_pool_strings_and_keep_asked_data)
{
    ASSERT_TRUE(asset_cache_load(nullptr, 0, &scratch, &cache));
    const std::vector<uint8_t> data(100, 7);
    write_file("one.vf", vfh_write({"shared.tex", "one.mesh"}, data));
    write_file("two.vf", vfh_write({"shared.tex"}, data));
    const asset_cache_vfile_data* one = asset_cache_get_vfile("one.vf", 10, false);
    const asset_cache_vfile_data* two = asset_cache_get_vfile("two.vf", 10, true);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->data_size, 10u);
    EXPECT_EQ(two->data_size, 100u);
    EXPECT_EQ(one->dependency_count, 2u);
    EXPECT_EQ(asset_cache_vfile_dependency_base(one, 0), asset_cache_vfile_dependency_base(two, 0));
    EXPECT_EQ(asset_cache_vfile_dependency_ext(one, 0), asset_cache_vfile_dependency_ext(two, 0));
    EXPECT_EQ(scratch.used_bytes(), 0u);  // header reads are scratch only
}

TEST_F(asset_cache_test, files_without_a_valid_header_or_with_escaping_names_give_null)
{
    ASSERT_TRUE(asset_cache_load(nullptr, 0, &scratch, &cache));
    write_file("plain.vf", bytes("not a header at all, just text"));
    write_file("escape.vf", vfh_write({"../../outside.tex"}, bytes("x")));
    write_file("absolute.vf", vfh_write({"/etc/passwd"}, bytes("x")));
    const uint64_t used = cache.used_bytes();
    struct bad {
        const char* name;
        const char* refusal;
    };
    for (const auto& [name, refusal] : {bad{"plain.vf", "shorter than a file header"},
                                        bad{"escape.vf", "dependency ../../outside.tex leaves the content"},
                                        bad{"absolute.vf", "dependency /etc/passwd leaves the content"}}) {
        debug_error_capture capture;
        EXPECT_EQ(asset_cache_get_vfile(name, 1024, false), nullptr) << name;
        EXPECT_TRUE(capture.refused_once(name, refusal));
    }
    // A file that is not there is no refusal: it is just not there.
    debug_error_capture capture;
    EXPECT_EQ(asset_cache_get_vfile("missing.vf", 1024, false), nullptr);
    EXPECT_TRUE(capture.lines.empty()) << capture.lines;
    EXPECT_EQ(cache.used_bytes(), used);
}

TEST_F(asset_cache_test, unusable_cache_files_give_an_empty_working_cache)
{
    const std::vector<uint8_t> good = ac_write({entry("a.vf", "cached")});
    struct row {
        const char* what;
        std::vector<uint8_t> file;
        const char* refusal;
    };
    std::vector<uint8_t> v1 = good;
    v1[4] = 1;
    std::vector<uint8_t> v3 = good;
    v3[4] = 3;
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    std::vector<uint8_t> short_header(good.begin(), good.begin() + 71);
    std::vector<uint8_t> block_past_end = good;
    const uint64_t huge = ~uint64_t{0} - 8;
    std::memcpy(&block_past_end[offsetof(asset_cache_file_header, entry_size)], &huge, 8);
    const row rows[] = {{"version 1", v1, "version is not 2"},
                        {"version 3", v3, "version is not 2"},
                        {"magic", magic, "bad magic"},
                        {"71 bytes", short_header, "shorter than its header"},
                        {"block past the end", block_past_end, "a block lies outside the file"}};
    for (const row& r : rows) {
        write_file("world.ac_pc", r.file);
        write_file("a.vf", vfh_write({}, bytes("disk")));
        debug_error_capture capture;
        ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache)) << r.what;
        EXPECT_TRUE(capture.refused_once("world.ac_pc", r.refusal)) << r.what;
        EXPECT_EQ(data_of(asset_cache_get_vfile("a.vf", 64, false)), "disk") << r.what;
        asset_cache_unload();
        cache.release_all();
    }
    // A header alone with empty blocks is a working, empty cache.
    write_file("world.ac_pc", ac_write({}));
    EXPECT_EQ(ac_write({}).size(), 72u);
    ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
    EXPECT_EQ(data_of(asset_cache_get_vfile("a.vf", 64, false)), "disk");
    asset_cache_unload();
    EXPECT_FALSE(asset_cache_load("world", 0, nullptr, &cache));
}

// Damaged records: the walk stops at the first bad record and keeps the
// ones before it.
TEST_F(asset_cache_test, bad_records_stop_the_walk)
{
    const std::vector<ac_write_entry> entries = {entry("first.vf", "cached-1"),
                                                 entry("second.vf", "cached-2", {"d.x"})};
    const std::vector<uint8_t> good = ac_write(entries);
    asset_cache_file_header h;
    std::memcpy(&h, good.data(), sizeof h);
    const uint64_t second = h.entry_offset + sizeof(asset_cache_file_vfile_record);
    auto patch = [&](uint64_t at, uint64_t value, size_t width) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[at], &value, width);
        return b;
    };
    struct row {
        const char* what;
        std::vector<uint8_t> file;
        const char* refusal;
    };
    const row rows[] = {
        {"kind 5", patch(second + offsetof(asset_cache_file_record, kind_flags), 5, 4), "record of unknown kind"},
        {"name outside", patch(second + offsetof(asset_cache_file_record, name_offset), h.string_size, 8),
         "name lies outside the string block"},
        {"data past the block", patch(second + offsetof(asset_cache_file_record, data_size), 1000, 8),
         "data lies outside the data block"},
        {"data offset wraps", patch(second + offsetof(asset_cache_file_record, data_offset), ~uint64_t{0} - 4, 8),
         "data lies outside the data block"},
        {"dependencies past the block", patch(second + offsetof(asset_cache_file_vfile_record, dependency_count), 2, 2),
         "dependencies lie outside the dependency block"},
        {"dependency string outside", patch(h.dependency_offset, h.string_size + 4, 8),
         "dependency name lies outside the string block"},
        {"record cut",
         patch(offsetof(asset_cache_file_header, entry_size), sizeof(asset_cache_file_vfile_record) + 40, 8),
         "record cut short"},
    };
    write_cache(entries);
    ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
    EXPECT_EQ(data_of(asset_cache_get_vfile("second.vf", 64, false)), "cached-2");
    asset_cache_unload();
    cache.release_all();
    for (const row& r : rows) {
        write_cache(entries);
        write_file("world.ac_pc", r.file);
        debug_error_capture capture;
        ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache)) << r.what;
        EXPECT_TRUE(capture.refused_once("world.ac_pc", r.refusal)) << r.what;
        EXPECT_EQ(data_of(asset_cache_get_vfile("first.vf", 64, false)), "cached-1") << r.what;
        EXPECT_EQ(data_of(asset_cache_get_vfile("second.vf", 64, false)), "disk") << r.what;
        asset_cache_unload();
        cache.release_all();
    }
}

TEST_F(asset_cache_test, cached_dependency_names_that_leave_the_content_are_refused)
{
    write_cache({entry("a.vf", "cached", {"../secret.key"})});
    ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
    // The record is dropped: the query reads the file instead.
    EXPECT_EQ(data_of(asset_cache_get_vfile("a.vf", 64, false)), "disk");
}

// The builder stamps entries with the file times the game's lookups report:
// a cache built from unchanged files answers every query itself.
TEST_F(asset_cache_test, a_built_cache_is_fresh_for_its_own_files)
{
    write_file("x.vf", vfh_write({"y.tex"}, bytes("built")));
    std::vector<ac_write_entry> entries;
    std::string error;
    ASSERT_TRUE(ac_build(root.string(), {"x.vf"}, &entries, &error)) << error;
    write_file("world.ac_pc", ac_write(entries));
    // Same name, other data: an answer of "other" would come from the file.
    std::filesystem::path x = root / "x.vf";
    const auto stamp = std::filesystem::last_write_time(x);
    write_file("x.vf", vfh_write({"y.tex"}, bytes("other")));
    std::filesystem::last_write_time(x, stamp);
    ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
    EXPECT_EQ(data_of(asset_cache_get_vfile("x.vf", 64, false)), "built");
    EXPECT_FALSE(ac_build(root.string(), {"missing.vf"}, &entries, &error));
}

TEST_F(asset_cache_test, files_in_a_packfile_are_compared_with_the_packfile_time)
{
    cfile_shutdown();
    const packfile_settings settings;
    ASSERT_TRUE(cfile_init(nullptr, &settings));
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(packfile_write({{"inpack.vf", vfh_write({}, bytes("packed"))}}, {}, &archive, &error)) << error;
    write_file("pack.qpf_pc", archive);
    ASSERT_TRUE(packfile_mount("pack.qpf_pc"));
    sys_file_info info{};
    ASSERT_TRUE(sys_file_stat("pack.qpf_pc", &info));
    ASSERT_NE(info.write_time, 0u);

    for (const uint64_t stamp : {info.write_time, info.write_time - 1}) {
        write_file("world.ac_pc", ac_write({entry("inpack.vf", "cached", {}, stamp)}));
        ASSERT_TRUE(asset_cache_load("world", 0, &scratch, &cache));
        EXPECT_EQ(data_of(asset_cache_get_vfile("inpack.vf", 64, false)),
                  stamp == info.write_time ? "cached" : "packed");
        asset_cache_unload();
        cache.release_all();
    }
}

TEST(install_progress, is_complete_once_set)
{
    install_progress_init();
    EXPECT_TRUE(install_is_complete());
    EXPECT_EQ(install_progress(), 100);
}

}  // namespace

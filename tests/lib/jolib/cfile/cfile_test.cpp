// File handles over disk and memory: modes, reading at the end, seeking,
// byte order, the search table, pools and content names.
#include "lib/jolib/cfile/cfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"
#include "support/content_dir.h"

namespace {

class cfile_test : public content_dir_test {};

std::vector<uint8_t> bytes_of(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>(i);
    }
    return b;
}

TEST_F(cfile_test, modes_are_checked_and_refusals_hold_nothing)
{
    write_file("a.bin", bytes_of(16));
    for (const char* mode : {"r", "rbxx", "xb", "rq", "", "rbe "}) {
        EXPECT_EQ(cfile_open("a.bin", mode), nullptr) << mode;
    }
    EXPECT_EQ(cfile_open("a.bin", nullptr), nullptr);
    EXPECT_EQ(cfile_open("", "rb"), nullptr);
    // Missing files and refused modes keep no record: every one of the 32
    // operating-system records is still free afterwards, and the 33rd fails.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(cfile_open("missing.bin", "rb"), nullptr);
    }
    std::vector<cfile_handle*> open;
    for (int i = 0; i < 32; ++i) {
        open.push_back(cfile_open("a.bin", i % 2 ? "rbe" : "rt"));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    EXPECT_EQ(cfile_open("a.bin", "rb"), nullptr);
    for (cfile_handle* h : open) {
        EXPECT_TRUE(cfile_close(h));
    }
    cfile_handle* again = cfile_open("a.bin", "rb");
    EXPECT_NE(again, nullptr);
    cfile_close(again);
    EXPECT_FALSE(cfile_close(nullptr));
}

TEST_F(cfile_test, read_past_end_is_short_then_nothing)
{
    write_file("data/hundred.bin", bytes_of(100));
    // Separators of either kind and another case find the same file.
    cfile_handle* h = cfile_open("DATA\\Hundred.BIN", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cfile_length(h), 100u);
    ASSERT_TRUE(cfile_seek(h, 90, 0));
    uint8_t buf[100] = {};
    EXPECT_EQ(cfile_read(buf, 100, h), 10u);
    EXPECT_EQ(buf[0], 90);
    EXPECT_EQ(buf[9], 99);
    EXPECT_EQ(cfile_error(h), CFILE_ERROR_EOF);
    EXPECT_EQ(cfile_read(buf, 1, h), 0u);
    cfile_clear_abort(h);
    // Seeking to the length succeeds; one past it fails and keeps the position.
    EXPECT_TRUE(cfile_seek(h, 0, 2));
    EXPECT_FALSE(cfile_seek(h, 1, 2));
    EXPECT_EQ(cfile_tell(h), 100u);
    EXPECT_FALSE(cfile_seek(h, -101, 1));
    EXPECT_TRUE(cfile_eof(h));
    cfile_close(h);
}

TEST_F(cfile_test, write_append_and_read_back)
{
    // A path too long to keep whole is refused, not cut to another name.
    EXPECT_EQ(cfile_open((std::string(300, 'x') + ".bin").c_str(), "wb"), nullptr);
    cfile_handle* w = cfile_open("out.bin", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(cfile_write_u32(0x11223344u, w));
    EXPECT_TRUE(cfile_write_pstring("name", w));
    EXPECT_TRUE(cfile_write_string("z", w));
    EXPECT_EQ(cfile_write_align(16, w), 16u - (4 + 2 + 4 + 2));
    cfile_close(w);
    cfile_handle* a = cfile_open("out.bin", "ab");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cfile_tell(a), 16u);
    EXPECT_TRUE(cfile_write_u8(7, a));
    cfile_close(a);

    cfile_handle* r = cfile_open("out.bin", "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(cfile_length(r), 17u);
    EXPECT_EQ(cfile_read_u32(r), 0x11223344u);
    char text[3];
    // A 4-character text into 3 bytes keeps 2 and skips the rest.
    EXPECT_TRUE(cfile_read_pstring(text, sizeof(text), r));
    EXPECT_STREQ(text, "na");
    EXPECT_EQ(cfile_read_u8(r), 'z');
    EXPECT_TRUE(cfile_align(16, r));
    EXPECT_EQ(cfile_read_u8(r), 7);
    // A read handle is not writable.
    EXPECT_EQ(cfile_write("x", 1, r), 0u);
    EXPECT_EQ(cfile_error(r), CFILE_ERROR_WRITE);
    cfile_close(r);
}

TEST_F(cfile_test, memory_files_and_byte_order)
{
    uint8_t store[4];
    cfile_handle* w = cfile_open_memory(store, sizeof(store), "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(cfile_write_u32(1, w));
    EXPECT_FALSE(cfile_write_u32(2, w));
    EXPECT_EQ(cfile_error(w), CFILE_ERROR_WRITE);
    cfile_close(w);

    uint8_t le[] = {1, 0, 0, 0, 1, 0};
    cfile_handle* swapped = cfile_open_memory(le, sizeof(le), "rb", 2);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(cfile_read_u32(swapped), 16777216u);
    EXPECT_EQ(cfile_read_u16(swapped), 256u);
    EXPECT_STREQ(cfile_found_path(swapped), "mem mapped file");
    cfile_close(swapped);

    const char lines[] = "first\nsecond line\nx";
    cfile_handle* t = cfile_open_memory(const_cast<char*>(lines), sizeof(lines) - 1, "rb");
    char line[7];
    EXPECT_TRUE(cfile_gets(line, sizeof(line), t));
    EXPECT_STREQ(line, "first");
    EXPECT_TRUE(cfile_gets(line, sizeof(line), t));
    EXPECT_STREQ(line, "second");
    EXPECT_EQ(*static_cast<char*>(cfile_memory_pointer(t)), ' ');
    cfile_close(t);
}

TEST_F(cfile_test, load_to_memory_reads_the_whole_file)
{
    const std::vector<uint8_t> b = bytes_of(3000);
    write_file("whole.bin", b);
    std::vector<uint8_t> storage(4096 + 64);
    mempool pool(storage.data(), storage.size(), "load test", 16, 0);
    cfile_handle* h = cfile_load_to_memory("whole.bin", &pool, "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cfile_length(h), 3000u);
    std::vector<uint8_t> back(3000);
    EXPECT_EQ(cfile_read(back.data(), back.size(), h), 3000u);
    EXPECT_EQ(back, b);
    cfile_close(h);
    // No room in the allocator, a missing file or a write mode: nothing.
    mempool tiny(storage.data(), 1024, "tiny", 16, 0);
    EXPECT_EQ(cfile_load_to_memory("whole.bin", &tiny, "rb"), nullptr);
    EXPECT_EQ(cfile_load_to_memory("none.bin", &pool, "rb"), nullptr);
    EXPECT_EQ(cfile_load_to_memory("whole.bin", &pool, "wb"), nullptr);
}

TEST_F(cfile_test, search_table_holds_sixteen_rows)
{
    cfile_clear_search_paths();
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, 100 + i, false));
    }
    EXPECT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, 100, true));  // present: moved, not added
    EXPECT_FALSE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
    cfile_clear_search_paths();
    EXPECT_EQ(cfile_open("anything", "rb"), nullptr);
}

TEST(cfile_paths, path_operations)
{
    char out[16];
    EXPECT_TRUE(path_get_filename(out, sizeof(out), "a\\b/c.tga"));
    EXPECT_STREQ(out, "c.tga");
    EXPECT_TRUE(path_get_directory(out, sizeof(out), "a\\b/c.tga"));
    EXPECT_STREQ(out, "a\\b/");
    EXPECT_FALSE(path_get_directory(out, sizeof(out), "c.tga"));
    EXPECT_STREQ(path_get_extension("a.b/c.d.tga"), ".tga");
    EXPECT_STREQ(path_get_extension("a.b/c"), "");
    EXPECT_TRUE(path_get_basename(out, sizeof(out), "dir/name.ext"));
    EXPECT_STREQ(out, "name");
    EXPECT_TRUE(path_set_extension(out, sizeof(out), "dir/name.ext", "xtbl"));
    EXPECT_STREQ(out, "dir/name.xtbl");
    // A result that does not fit fails rather than being cut.
    EXPECT_FALSE(path_set_extension(out, sizeof(out), "dir/name.ext", ".longextension"));
    EXPECT_TRUE(path_add_suffix(out, sizeof(out), "a/b.peg", "lo"));
    EXPECT_STREQ(out, "a/b_lo.peg");
    EXPECT_TRUE(path_strip_prefix(out, sizeof(out), "DATA\\\\maps\\x.y", "data\\"));
    EXPECT_STREQ(out, "maps\\x.y");
    EXPECT_TRUE(path_strip_prefix(out, sizeof(out), "data/maps", "DATA"));
    EXPECT_STREQ(out, "maps");
    EXPECT_FALSE(path_strip_prefix(out, sizeof(out), "database/x", "data"));
    char16_t wide[8];
    EXPECT_TRUE(path_strip_extension(wide, 8, u"ab\\c.d"));
    EXPECT_EQ(std::u16string(wide), u"ab\\c");
}

TEST(cfile_paths, content_names_stay_under_the_root)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"maps/city.asm_pc", true}, {"a..b/c", true},       {"..", false},  {"../x", false},  {"a/../../x", false},
        {"a\\..\\x", false},        {"/etc/passwd", false}, {"\\x", false}, {"c:\\x", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cfile_is_content_name(c.name), c.ok) << c.name;
    }
    EXPECT_FALSE(cfile_is_content_name(nullptr));
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "content_write/vfh_write.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/cfile/v_file_header_read.h"
#include "lib/jolib/util/file_header/v_file_header.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

std::vector<std::string> names_of(const v_file_header* h)
{
    std::vector<std::string> out;
    for (const char* n = v_file_header_first_name(h); n != nullptr; n = v_file_header_next_name(h, n)) {
        out.emplace_back(n);
    }
    return out;
}

// Header fields written by hand, so that writer and parser cannot drift
// together.
std::vector<uint8_t> header_bytes(uint16_t signature, uint16_t version, uint32_t size, uint32_t count)
{
    std::vector<uint8_t> b(32, 0);
    b[0] = signature & 0xFF;
    b[1] = signature >> 8;
    b[2] = version & 0xFF;
    b[3] = version >> 8;
    std::memcpy(&b[4], &size, 4);
    std::memcpy(&b[12], &count, 4);
    return b;
}

TEST(v_file_header, golden_image_parses_and_matches_the_writer)
{
    std::vector<uint8_t> golden = header_bytes(0x3854, 4, 8, 2);
    golden[8] = 0x77;  // the parser writes 32 here
    const char names[] = "a.x\0b.y\0";
    golden.insert(golden.end(), names, names + 9);  // with the final empty name
    golden.resize(48, 0);
    golden.insert(golden.end(), {'D', 'A', 'T', 'A'});

    std::vector<uint8_t> written = vfh_write({"a.x", "b.y"}, {'D', 'A', 'T', 'A'});
    golden[8] = 32;
    EXPECT_EQ(written, golden);
    golden[8] = 0x77;

    uint64_t offset = 0;
    v_file_header* const h = v_file_header_parse(golden.data(), &offset, false, golden.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(offset, 48u);
    EXPECT_EQ(h->name_offset, 32u);
    EXPECT_EQ(names_of(h), (std::vector<std::string>{"a.x", "b.y"}));
    EXPECT_EQ(std::memcmp(v_file_header_data(h), "DATA", 4), 0);
    EXPECT_STREQ(v_file_header_name_at(h, 4), "b.y");
    EXPECT_EQ(v_file_header_name_at(h, 8), nullptr);
}

TEST(v_file_header, data_starts_on_the_next_16_byte_boundary)
{
    struct row {
        uint32_t size;
        uint64_t data_at;
    };
    for (const row r : {row{0, 48}, row{14, 48}, row{15, 48}, row{16, 64}, row{31, 64}, row{32, 80}}) {
        std::vector<uint8_t> b = header_bytes(0x3854, 4, r.size, r.size == 0 ? 0 : 1);
        b.resize(r.data_at, 0);
        for (uint32_t i = 0; i < r.size; ++i) {
            b[32 + i] = i + 1 < r.size ? 'n' : 0;
        }
        uint64_t offset = 0;
        EXPECT_NE(v_file_header_parse(b.data(), &offset, false, b.size()), nullptr) << r.size;
        EXPECT_EQ(offset, r.data_at) << r.size;
    }
    std::vector<uint8_t> none = vfh_write({}, {});
    uint64_t offset = 0;
    const v_file_header* h = v_file_header_parse(none.data(), &offset, false, none.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(v_file_header_first_name(h), nullptr);
}

TEST(v_file_header, malformed_headers_are_refused)
{
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t offset_after;
        const char* refusal;
    };
    std::vector<uint8_t> no_nul = vfh_write({"abc"}, {});
    no_nul[32 + 4] = 'x';  // the block's final NUL
    std::vector<uint8_t> short_block = vfh_write({"abcdefghijklmnopqrst"}, {});
    short_block.resize(60);  // the names run past the buffer
    const row rows[] = {
        {"signature", header_bytes(0x3855, 4, 0, 0), 0, "bad signature"},
        {"version 3", header_bytes(0x3854, 3, 0, 0), 32, "version is not 4"},
        {"version 5", header_bytes(0x3854, 5, 0, 0), 32, "version is not 4"},
        {"31 bytes", std::vector<uint8_t>(31, 0), 0, "shorter than a file header"},
        {"block past the buffer", header_bytes(0x3854, 4, 0xFFFFFFF0u, 1), 0, "runs past the end of the file"},
        {"no final NUL", no_nul, 0, "does not end with NUL"},
        {"names cut", short_block, 0, "runs past the end of the file"},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> b = r.bytes;
        uint64_t offset = 0;
        debug_error_capture capture;
        EXPECT_EQ(v_file_header_parse(b.data(), &offset, false, b.size(), "bad.vf"), nullptr) << r.what;
        EXPECT_EQ(offset, r.offset_after) << r.what;
        EXPECT_TRUE(capture.refused_once("bad.vf", r.refusal)) << r.what;
    }
}

TEST(v_file_header, name_walk_stays_inside_the_block)
{
    // Two names but a count of 5 and no empty name before the block's end:
    // the walk ends at the block, not at the count.
    std::vector<uint8_t> b = header_bytes(0x3854, 4, 4, 5);
    const char names[] = "a\0b";
    b.insert(b.end(), names, names + 4);
    b.resize(48, 0);
    uint64_t offset = 0;
    const v_file_header* h = v_file_header_parse(b.data(), &offset, false, b.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(names_of(h), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(v_file_header_next_name(h, reinterpret_cast<const char*>(b.data())), nullptr);
}

class v_file_header_read_test : public content_dir_test {
protected:
    fixed_mempool<65536> pool{"header scratch", 16};
};

TEST_F(v_file_header_read_test, reads_header_names_and_asked_data)
{
    std::vector<uint8_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    write_file("thing.vf", vfh_write({"dep.tex", "other.mesh"}, data));

    uint64_t data_size = 0;
    v_file_header* h = v_file_header_read("thing.vf", &pool, false, 100, false, &data_size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(data_size, 100u);
    EXPECT_EQ(names_of(h), (std::vector<std::string>{"dep.tex", "other.mesh"}));
    EXPECT_EQ(std::memcmp(v_file_header_data(h), data.data(), 100), 0);

    // More than the file holds: cut to the file.
    pool.release_all();
    h = v_file_header_read("thing.vf", &pool, false, 1 << 20, false, &data_size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(data_size, data.size());
    EXPECT_EQ(std::memcmp(v_file_header_data(h), data.data(), data.size()), 0);
}

TEST_F(v_file_header_read_test, small_probe_gives_the_probe_back_before_the_second_read)
{
    const std::string long_name(1999, 'n');  // a 2,000-byte name block
    write_file("big.vf", vfh_write({long_name}, {1, 2, 3, 4}));
    uint64_t data_size = 0;
    v_file_header* h = v_file_header_read("big.vf", &pool, false, 4, true, &data_size);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(data_size, 4u);
    EXPECT_STREQ(v_file_header_first_name(h), long_name.c_str());
    // The probe was released: the header sits where the probe was, and the
    // pool holds exactly the second read.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(h), pool.base);
    EXPECT_EQ(pool.used_bytes(), v_file_header_padded_size(2000) + 4);
}

TEST_F(v_file_header_read_test, failures_leave_the_pool_as_it_was)
{
    std::vector<uint8_t> bad_version = vfh_write({"a.b"}, {1, 2});
    bad_version[2] = 5;
    write_file("version.vf", bad_version);
    std::vector<uint8_t> cut = vfh_write({std::string(3000, 'c')}, {});
    cut.resize(2000);  // names past the end of the file
    write_file("cut.vf", cut);
    write_file("tiny.vf", {0x54, 0x38, 4, 0});

    ASSERT_NE(pool.alloc(24), nullptr);
    const uint64_t used = pool.used_bytes();
    struct bad {
        const char* name;
        const char* refusal;
    };
    for (const auto& [name, refusal] :
         {bad{"version.vf", "version is not 4"}, bad{"cut.vf", "name block runs past the end of the file"},
          bad{"tiny.vf", "shorter than a file header"}, bad{"missing.vf", "cannot be opened"}}) {
        for (const bool small : {false, true}) {
            uint64_t data_size = 99;
            debug_error_capture capture;
            EXPECT_EQ(v_file_header_read(name, &pool, false, 10, small, &data_size), nullptr) << name;
            EXPECT_TRUE(capture.refused_once(name, refusal));
            EXPECT_EQ(data_size, 0u);
            EXPECT_EQ(pool.used_bytes(), used) << name;
        }
    }
    // No room for the second read: null, and the probe is given back.
    write_file("huge.vf", vfh_write({std::string(40000, 'h')}, std::vector<uint8_t>(40000, 1)));
    fixed_mempool<70000> small_pool{"small", 16};
    EXPECT_EQ(v_file_header_read("huge.vf", &small_pool, false, 40000, true, nullptr), nullptr);
    EXPECT_EQ(small_pool.used_bytes(), 0u);
}

// A compressed archive entry larger than the probe: the probe reads only its
// start, and the second read gets the whole asked range.
TEST_F(v_file_header_read_test, compressed_archive_entries_larger_than_the_probe)
{
    cfile_shutdown();
    const packfile_settings settings;
    ASSERT_TRUE(cfile_init(nullptr, &settings));
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
    std::vector<uint8_t> data(100 * 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i % 251);
    }
    packfile_write_options options;
    options.compressed = true;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(packfile_write({{"entry.vf", vfh_write({"n.x"}, data)}}, options, &image, &error)) << error;
    write_file("archive.qpf_pc", image);
    ASSERT_TRUE(packfile_mount("archive.qpf_pc"));

    std::vector<uint8_t> block(256 * 1024);
    mempool big(block.data(), block.size(), "big", 16, 0);
    for (const uint64_t extra : {uint64_t{16}, uint64_t{80000}}) {
        big.release_all();
        uint64_t data_size = 0;
        v_file_header* h = v_file_header_read("entry.vf", &big, false, extra, true, &data_size);
        ASSERT_NE(h, nullptr) << extra;
        EXPECT_EQ(data_size, extra);
        EXPECT_EQ(std::memcmp(v_file_header_data(h), data.data(), extra), 0) << extra;
    }
}

}  // namespace

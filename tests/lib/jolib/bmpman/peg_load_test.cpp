#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "content_write/peg_build.h"
#include "content_write/peg_write.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

std::vector<uint8_t> load_pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    }
    return bytes;
}

// A still bitmap, a two-frame animation and a cube map.
std::vector<peg_group_desc> sample_groups()
{
    std::vector<peg_group_desc> groups(3);
    groups[0].name = "stone.tga";
    groups[0].frames.push_back({4, 4, PEG_FORMAT_B8G8R8A8, 1, 0, load_pattern(64, 1)});
    groups[1].name = "flame.tga";
    groups[1].fps = 12;
    groups[1].frames.push_back({2, 2, PEG_FORMAT_B8G8R8A8, 2, 0, load_pattern(20, 2)});
    groups[1].frames.push_back({2, 2, PEG_FORMAT_B8G8R8A8, 2, 0, load_pattern(20, 3)});
    groups[2].name = "sky.tga";
    groups[2].frames.push_back({4, 4, PEG_FORMAT_BC1, 1, PEG_ENTRY_CUBE, load_pattern(48, 4)});
    return groups;
}

class peg_load_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, nullptr, 64, nullptr));
    }

    void TearDown() override
    {
        bmpman_shutdown();
        content_dir_test::TearDown();
    }

    void write_peg(const std::string& name, bool one_file, const std::vector<peg_group_desc>& groups)
    {
        peg_memory memory = peg_memory_header(groups);
        const peg_bytes bytes = peg_write_memory(memory.header(), one_file);
        write_file(name + ".cpeg_pc", bytes.cpu);
        if (!one_file) {
            write_file(name + ".gpeg_pc", bytes.gpu);
        }
    }

    alignas(16) uint8_t block[64 * 1024];
    mempool pool{block, sizeof block, "peg load test", 8, 0};
};

TEST_F(peg_load_test, loaded_pegs_publish_every_frame_with_its_pixels)
{
    const std::vector<peg_group_desc> groups = sample_groups();
    for (const bool one_file : {true, false}) {
        SCOPED_TRACE(one_file ? "one file" : "two files");
        write_peg("props", one_file, groups);
        void* cpu = nullptr;
        uint64_t cpu_size = 0;
        ASSERT_TRUE(peg_load("props.cpeg_pc", &pool, true, &cpu, &cpu_size));
        ASSERT_NE(cpu, nullptr);
        const peg_file_record* record = peg_file_find("PROPS.tga");
        ASSERT_NE(record, nullptr) << "found by name, without regard to case or extension";
        EXPECT_EQ(record->header, cpu);
        EXPECT_NE(record->header->flags & PEG_HEADER_REGISTERED, 0);
        EXPECT_EQ(record->size, uint64_t{record->header->header_size} + record->header->data_size);

        const int32_t stone = bmpman_find_handle("stone.tga");
        const int32_t flame = bmpman_find_handle("flame.tga");
        const int32_t sky = bmpman_find_handle("sky.tga");
        ASSERT_GE(stone, 0);
        ASSERT_GE(flame, 0);
        ASSERT_GE(sky, 0);
        EXPECT_EQ(std::memcmp(bmpman_get_data(stone), groups[0].frames[0].pixels.data(), 64), 0);
        EXPECT_EQ(std::memcmp(bmpman_get_data(flame), groups[1].frames[0].pixels.data(), 20), 0);
        EXPECT_EQ(std::memcmp(bmpman_get_data(flame + 1), groups[1].frames[1].pixels.data(), 20), 0);
        EXPECT_EQ(std::memcmp(bmpman_get_data(sky), groups[2].frames[0].pixels.data(), 48), 0);
        EXPECT_NE(bmpman_get_entry(sky)->flags & PEG_ENTRY_CUBE, 0);
        uint16_t w = 0;
        uint16_t h = 0;
        uint8_t mips = 0;
        EXPECT_TRUE(bmpman_get_info(flame, &w, &h, &mips));
        EXPECT_EQ(w, 2);
        EXPECT_EQ(mips, 2);

        debug_error_capture capture;
        EXPECT_FALSE(peg_load("props.cpeg_pc", &pool, true)) << "a registered name is refused";
        EXPECT_TRUE(capture.refused_once("props.cpeg_pc", "a peg of this name is registered already"));
        ASSERT_TRUE(peg_file_unload("props"));
        EXPECT_EQ(peg_file_find("props"), nullptr);
        EXPECT_TRUE(bmpman_is_missing(stone));
        EXPECT_FALSE(bmpman_is_loaded("flame.tga"));
        pool.release_all();
    }
}

TEST_F(peg_load_test, load_without_registering_only_fixes_up)
{
    write_peg("loose", false, sample_groups());
    void* cpu = nullptr;
    ASSERT_TRUE(peg_load("loose.cpeg_pc", &pool, false, &cpu));
    const peg_entry* entries = peg_entries(static_cast<peg_header*>(cpu));
    EXPECT_STREQ(entries[1].name.pointer, "flame.tga");
    EXPECT_NE(entries[0].data.pointer, nullptr);
    EXPECT_EQ(peg_file_find("loose"), nullptr);
    EXPECT_EQ(bmpman_find_handle("stone.tga"), -1);
}

// A bad or missing file leaves nothing behind: no record, no name, and the
// stack pool back where it was.
TEST_F(peg_load_test, failed_loads_give_the_memory_back)
{
    const std::vector<peg_group_desc> groups = sample_groups();
    write_peg("good", true, groups);
    peg_memory memory = peg_memory_header(groups);
    std::vector<uint8_t> bad_version = peg_write_memory(memory.header(), true).cpu;
    bad_version[4] = 12;
    std::vector<uint8_t> short_data = peg_write_memory(memory.header(), true).cpu;
    short_data.resize(short_data.size() - 8);
    write_file("bad_version.cpeg_pc", bad_version);
    write_file("short_data.cpeg_pc", short_data);
    write_file("empty.cpeg_pc", std::vector<uint8_t>{});

    struct bad {
        const char* path;
        const char* refusal;
    };
    const bad files[] = {
        {"bad_version.cpeg_pc", "version is not 13"},
        {"short_data.cpeg_pc", "past the end of the data"},
        {"empty.cpeg_pc", "empty file"},
        {"absent.cpeg_pc", "cannot be opened"},
    };
    for (const auto& [path, refusal] : files) {
        SCOPED_TRACE(path);
        debug_error_capture capture;
        const uint64_t used = pool.used_bytes();
        EXPECT_FALSE(peg_load(path, &pool, true));
        EXPECT_TRUE(capture.refused_once(path, refusal));
        EXPECT_EQ(pool.used_bytes(), used);
        EXPECT_EQ(peg_file_find(path), nullptr);
        EXPECT_EQ(bmpman_find_handle("stone.tga"), -1);
    }
    EXPECT_TRUE(peg_load("good.cpeg_pc", &pool, true));
}

// Resolved against the header file, the first entry's offset 0 of a
// two-file peg is the header itself: without its data file (or with bytes
// after its description) such a peg must be refused, not published.
TEST_F(peg_load_test, two_file_peg_without_its_data_is_refused)
{
    const std::vector<peg_group_desc> groups = sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(memory.header(), false);
    write_file("lost.cpeg_pc", bytes.cpu);
    std::vector<uint8_t> padded = bytes.cpu;
    padded.resize(padded.size() + 64, 0);
    write_file("padded.cpeg_pc", padded);
    write_file("padded.gpeg_pc", bytes.gpu);

    for (const char* path : {"lost.cpeg_pc", "padded.cpeg_pc"}) {
        SCOPED_TRACE(path);
        debug_error_capture capture;
        const uint64_t used = pool.used_bytes();
        EXPECT_FALSE(peg_load(path, &pool, true));
        EXPECT_TRUE(capture.refused_once(path, "the data file is missing or the header is damaged"));
        EXPECT_EQ(pool.used_bytes(), used);
        EXPECT_EQ(peg_file_find(path), nullptr);
        EXPECT_EQ(bmpman_find_handle("stone.tga"), -1);
    }

    // Data after the description in the same file keeps loading, also at the
    // 4,096-byte alignment of platform 3.
    for (const uint16_t platform : {uint16_t{0}, uint16_t{3}}) {
        SCOPED_TRACE(platform);
        peg_memory one = peg_memory_header(groups, static_cast<uint16_t>(peg_platform_alignment(platform)));
        one.header()->platform = platform;
        write_file("one.cpeg_pc", peg_write_memory(one.header(), true).cpu);
        ASSERT_TRUE(peg_load("one.cpeg_pc", &pool, true));
        const int32_t sky = bmpman_find_handle("sky.tga");
        ASSERT_GE(sky, 0);
        EXPECT_EQ(std::memcmp(bmpman_get_data(sky), groups[2].frames[0].pixels.data(), 48), 0);
        ASSERT_TRUE(peg_file_unload("one"));
        pool.release_all();
    }
}

TEST_F(peg_load_test, untracked_pegs_publish_and_withdraw)
{
    // As a streaming load hands them over: a cpu and a gpu block.
    const std::vector<peg_group_desc> groups = sample_groups();
    peg_memory fresh = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(fresh.header(), false);
    std::vector<uint64_t> cpu_copy((bytes.cpu.size() + 7) / 8);
    std::vector<uint64_t> gpu_copy((bytes.gpu.size() + 7) / 8);
    std::memcpy(cpu_copy.data(), bytes.cpu.data(), bytes.cpu.size());
    std::memcpy(gpu_copy.data(), bytes.gpu.data(), bytes.gpu.size());
    auto* header = reinterpret_cast<peg_header*>(cpu_copy.data());
    ASSERT_TRUE(peg_file_add_untracked(header, bytes.cpu.size(), gpu_copy.data(), bytes.gpu.size(), "streamed", true));
    EXPECT_NE(peg_entries(header)[0].flags & PEG_ENTRY_PERSISTENT, 0);
    EXPECT_TRUE(bmpman_is_loaded("stone.tga"));
    EXPECT_EQ(peg_file_find("streamed"), nullptr);
    peg_file_withdraw(header, "streamed");
    EXPECT_FALSE(bmpman_is_loaded("stone.tga"));
}

// What the content tool's peg builder writes is what the loader reads: the
// boot content's placeholder goes this way.
TEST_F(peg_load_test, built_peg_loads_with_its_mip_chain)
{
    bgra_image image{8, 8, std::vector<uint8_t>(8 * 8 * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(i);
    }
    uint8_t mips = 0;
    const std::vector<uint8_t> chain = peg_build_mips(image, &mips);
    std::string error;
    ASSERT_TRUE(peg_build({{"misc-static.tga", image}}, (root / "startup.cpeg_pc").string(),
                          (root / "startup.gpeg_pc").string(), &error))
        << error;
    ASSERT_TRUE(peg_load("startup.cpeg_pc", &pool, true));
    const int32_t h = bmpman_find_handle("misc-static.tga");
    uint16_t w = 0;
    uint16_t hgt = 0;
    uint8_t levels = 0;
    ASSERT_TRUE(bmpman_get_info(h, &w, &hgt, &levels));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(levels, 4);
    EXPECT_EQ(bmpman_get_entry(h)->format, PEG_FORMAT_B8G8R8A8);
    EXPECT_EQ(std::memcmp(bmpman_get_data(h), chain.data(), chain.size()), 0);
}

// The program's start: the placeholder comes from "startup.cpeg_pc" inside
// the mounted startup archive, built from a text image as data/boot does.
TEST_F(peg_load_test, startup_package_from_an_archive_gives_the_placeholder)
{
    bmpman_shutdown();
    cfile_shutdown();
    const packfile_settings settings;
    ASSERT_TRUE(cfile_init(nullptr, &settings));
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
    bgra_image image;
    std::string error;
    ASSERT_TRUE(image_read_ppm_text("P3 2 2 1  1 0 1  0 0 0  0 0 0  1 0 1", &image, &error)) << error;
    const std::string built = (root / "built.cpeg_pc").string();
    ASSERT_TRUE(peg_build({{"misc-static.tga", image}}, built, "", &error)) << error;
    packfile_write_entry entry;
    entry.name = "startup.cpeg_pc";
    ASSERT_TRUE(read_file(built, &entry.data));
    std::vector<uint8_t> archive;
    ASSERT_TRUE(packfile_write({entry}, {}, &archive, &error)) << error;
    write_file("startup.qpf_pc", archive);
    std::filesystem::remove(built);
    ASSERT_TRUE(packfile_mount("startup.qpf_pc"));

    ASSERT_TRUE(bmpman_init("startup", "misc-static.tga", &pool, 64, nullptr));
    const int32_t placeholder = bmpman_get_placeholder();
    ASSERT_GE(placeholder, 0);
    EXPECT_EQ(bmpman_find_handle("misc-static.tga"), placeholder);
    const peg_entry* shown = bmpman_get_entry(bmpman_get_handle("not_loaded_yet.tga"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, bmpman_get_entry(placeholder));
    EXPECT_EQ(shown->width, 2);
    EXPECT_EQ(shown->mip_count, 2);
    EXPECT_EQ(bmpman_get_data(placeholder)[2], 255);  // red of the first pixel (B, G, R, A)
}

}  // namespace

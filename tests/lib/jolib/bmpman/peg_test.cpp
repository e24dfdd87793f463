#include "lib/jolib/bmpman/peg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content_write/peg_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

std::vector<uint8_t> peg_pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// A static 4x4 bitmap, a two-frame animation and a cube map.
std::vector<peg_group_desc> peg_sample_groups()
{
    std::vector<peg_group_desc> groups(3);
    groups[0].name = "misc-static.tga";
    groups[0].frames.push_back({4, 4, PEG_FORMAT_B8G8R8A8, 1, 0, peg_pattern(64, 1)});
    groups[1].name = "anim.tga";
    groups[1].fps = 15;
    groups[1].frames.push_back({2, 2, PEG_FORMAT_B8G8R8A8, 2, 0, peg_pattern(20, 2)});
    groups[1].frames.push_back({2, 2, PEG_FORMAT_B8G8R8A8, 2, 0, peg_pattern(20, 3)});
    groups[2].name = "sky.tga";
    groups[2].frames.push_back({4, 4, PEG_FORMAT_BC1, 1, PEG_ENTRY_CUBE, peg_pattern(48, 4)});
    return groups;
}

// 8-byte aligned copy of a written file, as a loader would hold it.
struct block {
    std::vector<uint64_t> words;
    size_t size = 0;
    explicit block(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8 + 1), size(bytes.size())
    {
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
    peg_header* header() { return reinterpret_cast<peg_header*>(words.data()); }
};

void expect_matches(peg_header* header, const std::vector<peg_group_desc>& groups)
{
    ASSERT_EQ(header->group_count, groups.size());
    const peg_entry* e = peg_entries(header);
    for (const peg_group_desc& group : groups) {
        EXPECT_EQ(e->frame_count, group.frames.size());
        EXPECT_EQ(e->fps, group.fps);
        for (const peg_frame_desc& frame : group.frames) {
            ASSERT_NE(e->name.pointer, nullptr);
            EXPECT_STREQ(e->name.pointer, group.name.c_str());
            EXPECT_EQ(e->width, frame.width);
            EXPECT_EQ(e->flags, frame.flags);
            ASSERT_NE(e->data.pointer, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(e->data.pointer, e->data.pointer + e->frame_size), frame.pixels);
            ++e;
        }
    }
}

TEST(peg, one_file_round_trip)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(memory.header(), true);
    EXPECT_TRUE(bytes.gpu.empty());

    block cpu(bytes.cpu);
    EXPECT_EQ(cpu.header()->header_size % 16, 0u);
    EXPECT_EQ(uint64_t{cpu.header()->header_size} + cpu.header()->data_size, bytes.cpu.size());
    ASSERT_TRUE(peg_header_fixup(cpu.data(), cpu.size, nullptr, 0, true));
    expect_matches(cpu.header(), groups);
}

TEST(peg, fixup_clears_the_runtime_fields_of_every_frame)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    std::vector<uint8_t> bytes = peg_write_memory(memory.header(), true).cpu;
    // Bytes a damaged file left where the renderer keeps its texture handle.
    for (size_t i = 0; i < 4; ++i) {
        std::memset(bytes.data() + PEG_HEADER_SIZE + i * PEG_ENTRY_SIZE + offsetof(peg_entry, runtime), 0xA5,
                    sizeof(peg_entry::runtime));
    }
    block cpu(bytes);
    ASSERT_TRUE(peg_header_fixup(cpu.data(), cpu.size, nullptr, 0, true));
    for (size_t i = 0; i < 4; ++i) {
        const peg_entry& e = peg_entries(cpu.header())[i];
        EXPECT_EQ(std::vector<uint8_t>(e.runtime, e.runtime + sizeof e.runtime), std::vector<uint8_t>(32, 0))
            << "entry " << i;
    }
}

TEST(peg, two_file_round_trip_takes_data_from_gpu_block)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(memory.header(), false);

    block cpu(bytes.cpu);
    block gpu(bytes.gpu);
    EXPECT_EQ(cpu.header()->header_size, bytes.cpu.size());
    EXPECT_EQ(cpu.header()->data_size, bytes.gpu.size());
    ASSERT_TRUE(peg_header_fixup(cpu.data(), cpu.size, gpu.data(), gpu.size, true));
    expect_matches(cpu.header(), groups);
    EXPECT_EQ(peg_entries(cpu.header())[0].data.pointer, gpu.data());
}

TEST(peg, smallest_one_file_peg_is_176_bytes)
{
    std::vector<peg_group_desc> groups(1);
    groups[0].name = "misc-static.tga";
    groups[0].frames.push_back({4, 4, PEG_FORMAT_B8G8R8A8, 1, 0, peg_pattern(64, 9)});
    peg_memory memory = peg_memory_header(groups);
    EXPECT_EQ(peg_write_memory(memory.header(), true).cpu.size(), 176u);
}

TEST(peg, entry_without_data_and_unresolved_fixup_give_null_pointers)
{
    std::vector<peg_group_desc> groups(1);
    groups[0].name = "empty.tga";
    groups[0].frames.push_back({4, 4, PEG_FORMAT_B8G8R8A8, 1, 0, {}});
    peg_memory memory = peg_memory_header(groups);
    block cpu(peg_write_memory(memory.header(), true).cpu);
    EXPECT_EQ(peg_entries(cpu.header())[0].data.offset & 0xFFFFFFFFu, PEG_NO_DATA);
    ASSERT_TRUE(peg_header_fixup(cpu.data(), cpu.size, nullptr, 0, true));
    EXPECT_EQ(peg_entries(cpu.header())[0].data.pointer, nullptr);

    const std::vector<peg_group_desc> full = peg_sample_groups();
    peg_memory memory2 = peg_memory_header(full);
    block cpu2(peg_write_memory(memory2.header(), true).cpu);
    ASSERT_TRUE(peg_header_fixup(cpu2.data(), cpu2.size, nullptr, 0, false));
    EXPECT_EQ(peg_entries(cpu2.header())[0].data.pointer, nullptr);
    EXPECT_STREQ(peg_entries(cpu2.header())[0].name.pointer, "misc-static.tga");
}

// A peg is file data: each damaged field must be refused without touching
// the block.
TEST(peg, fixup_rejects_malformed_headers)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const std::vector<uint8_t> good = peg_write_memory(memory.header(), true).cpu;
    const size_t names_at = PEG_HEADER_SIZE + 4 * PEG_ENTRY_SIZE;

    struct damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* refusal;  // in the line naming the file
    };
    auto entry = [](std::vector<uint8_t>& b, size_t i) {
        return reinterpret_cast<peg_entry*>(b.data() + PEG_HEADER_SIZE + i * PEG_ENTRY_SIZE);
    };
    auto head = [](std::vector<uint8_t>& b) { return reinterpret_cast<peg_header*>(b.data()); };
    const damage cases[] = {
        {"signature", [&](auto& b) { b[0] = 'X'; }, "bad signature"},
        {"version", [&](auto& b) { head(b)->version = 12; }, "version is not 13"},
        {"header size past file", [&](auto& b) { head(b)->header_size = static_cast<uint32_t>(b.size() + 1); },
         "header size lies past the end of the file"},
        {"entries past header", [&](auto& b) { head(b)->entry_count = 200; }, "entries lie past the header size"},
        {"too many groups", [&](auto& b) { head(b)->group_count = 4; }, "more groups than entries"},
        {"too few groups", [&](auto& b) { head(b)->group_count = 2; }, "entries left over"},
        {"zero frame count", [&](auto& b) { entry(b, 1)->frame_count = 0; }, "frame count"},
        {"frames past entries", [&](auto& b) { entry(b, 3)->frame_count = 2; }, "frame count"},
        {"unterminated name", [&](auto& b) { std::memset(b.data() + names_at, 'n', head(b)->header_size - names_at); },
         "not terminated"},
        {"offset past data", [&](auto& b) { entry(b, 0)->data.offset = b.size() - 8; }, "past the end of the data"},
        {"huge offset", [&](auto& b) { entry(b, 0)->data.offset = ~uint64_t{0} - 4; }, "past the end of the data"},
        {"frame size past data", [&](auto& b) { entry(b, 3)->frame_size = 0x7FFFFFFF; }, "past the end of the data"},
        {"frame smaller than pixels", [&](auto& b) { entry(b, 0)->frame_size = 60; }, "smaller than its pixels"},
        {"cube smaller than six faces", [&](auto& b) { entry(b, 3)->frame_size = 8; }, "smaller than its pixels"},
        {"zero width", [&](auto& b) { entry(b, 0)->width = 0; }, "unknown format or zero size"},
        {"unknown format", [&](auto& b) { entry(b, 0)->format = 405; }, "unknown format or zero size"},
        {"offset inside the header", [&](auto& b) { entry(b, 0)->data.offset = PEG_HEADER_SIZE; },
         "the data file is missing or the header is damaged"},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.apply(bytes);
        block cpu(bytes);
        debug_error_capture capture;
        EXPECT_FALSE(peg_header_fixup(cpu.data(), cpu.size, nullptr, 0, true, "damaged.cpeg_pc"));
        EXPECT_EQ(std::memcmp(cpu.data(), bytes.data(), bytes.size()), 0);
        EXPECT_TRUE(capture.refused_once("damaged.cpeg_pc", c.refusal));
    }
    debug_error_capture capture;
    block cpu(good);
    EXPECT_FALSE(peg_header_fixup(cpu.data(), PEG_HEADER_SIZE - 1, nullptr, 0, true));
    EXPECT_TRUE(capture.refused_once("peg", "shorter than a peg header"));
    capture.lines.clear();
    EXPECT_FALSE(peg_header_fixup(cpu.data() + 4, cpu.size - 8, nullptr, 0, true));
    EXPECT_TRUE(capture.refused_once("peg", "not aligned"));
}

TEST(peg, two_file_offsets_are_checked_against_the_gpu_block)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(memory.header(), false);
    block cpu(bytes.cpu);
    std::vector<uint8_t> short_gpu(bytes.gpu.begin(), bytes.gpu.end() - 16);
    block gpu(short_gpu);
    EXPECT_FALSE(peg_header_fixup(cpu.data(), cpu.size, gpu.data(), gpu.size, true));
}

TEST(peg, extension_conversions)
{
    struct row {
        const char* path;
        bool to_gpu;
        bool ok;
        const char* expected;
    };
    const row rows[] = {
        {"maps/startup.cpeg_pc", true, true, "maps/startup.gpeg_pc"},
        {"a.CVBM_PC", true, true, "a.gvbm_pc"},
        {"a.cvbl_xbox2", true, true, "a.gvbl_xbox2"},
        {"a.gpeg_ps4", false, true, "a.cpeg_ps4"},
        {"a.txt", true, true, "a.txt"},
        {"dir.x/noext", true, false, ""},
        {"noext", false, false, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        char out[64] = {};
        const bool ok =
            r.to_gpu ? peg_cpu_to_gpu_name(out, sizeof out, r.path) : peg_gpu_to_cpu_name(out, sizeof out, r.path);
        EXPECT_EQ(ok, r.ok);
        if (r.ok) {
            EXPECT_STREQ(out, r.expected);
        }
    }
    char small[8];
    EXPECT_FALSE(peg_cpu_to_gpu_name(small, sizeof small, "long.cpeg_pc"));
    EXPECT_EQ(peg_platform_alignment(0), 16u);
    EXPECT_EQ(peg_platform_alignment(2), 128u);
    EXPECT_EQ(peg_platform_alignment(6), 4096u);
}

class peg_file_test : public content_dir_test {
protected:
    std::string path(const char* name) const { return (root / name).string(); }
};

TEST_F(peg_file_test, written_files_load_their_descriptions)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const std::string one = path("one.cpeg_pc");
    const std::string cpu = path("two.cpeg_pc");
    const std::string gpu = path("two.gpeg_pc");
    ASSERT_TRUE(peg_write(one.c_str(), nullptr, memory.header()));
    ASSERT_TRUE(peg_write(cpu.c_str(), gpu.c_str(), memory.header()));
    EXPECT_EQ(std::filesystem::file_size(gpu), peg_write_memory(memory.header(), false).gpu.size());

    fixed_mempool<4096> pool("peg", 8);
    for (const std::string& p : {one, cpu}) {
        SCOPED_TRACE(p);
        peg_header* header = peg_file_load(p.c_str(), &pool);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->entry_count, 4);
        EXPECT_STREQ(peg_entries(header)[3].name.pointer, "sky.tga");
        EXPECT_EQ(peg_entries(header)[0].data.pointer, nullptr);
    }

    // A file cut inside its header, and a missing file.
    std::vector<uint8_t> bytes = peg_write_memory(memory.header(), false).cpu;
    bytes.resize(bytes.size() - 3);
    write_file("cut.cpeg_pc", bytes);
    debug_error_capture capture;
    EXPECT_EQ(peg_file_load(path("cut.cpeg_pc").c_str(), &pool), nullptr);
    EXPECT_TRUE(capture.refused_once(path("cut.cpeg_pc"), "header size lies past the end of the file"));
    capture.lines.clear();
    EXPECT_EQ(peg_file_load(path("missing.cpeg_pc").c_str(), &pool), nullptr);
    EXPECT_TRUE(capture.refused_once(path("missing.cpeg_pc"), "cannot be opened"));
}

// The header-size field decides where the data is: 0 or the header file's
// size means the data file. The description reader, the loader and the
// fix-up must agree on every value.
TEST_F(peg_file_test, header_size_field_means_the_same_to_every_reader)
{
    const std::vector<peg_group_desc> groups = peg_sample_groups();
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes written = peg_write_memory(memory.header(), false);
    struct row {
        const char* what;
        int64_t header_size;  // -1: as written (the header file's size)
        bool data_file;
        bool fixup;
        bool description;
        bool load;
        const char* refusal;  // expected in the refusal of the failing paths
    };
    const row rows[] = {
        {"as written", -1, true, true, true, true, nullptr},
        {"zero", 0, true, true, true, true, nullptr},
        {"zero without its data file", 0, false, false, true, false, "the data file is missing"},
        {"past the file", int64_t(written.cpu.size()) + 1, true, false, false, false, "lies past the end of the file"},
    };
    fixed_mempool<8192> pool("peg", 8);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> cpu_bytes = written.cpu;
        if (r.header_size >= 0) {
            reinterpret_cast<peg_header*>(cpu_bytes.data())->header_size = static_cast<uint32_t>(r.header_size);
        }
        write_file("field.cpeg_pc", cpu_bytes);
        std::filesystem::remove(root / "field.gpeg_pc");
        if (r.data_file) {
            write_file("field.gpeg_pc", written.gpu);
        }
        debug_error_capture capture;
        auto refused_with = [&](const std::string& source) {
            EXPECT_TRUE(capture.refused_once(source, r.refusal));
            capture.lines.clear();
        };

        block cpu(cpu_bytes);
        block gpu(written.gpu);
        EXPECT_EQ(peg_header_fixup(cpu.data(), cpu.size, r.data_file ? gpu.data() : nullptr, r.data_file ? gpu.size : 0,
                                   true, "field.cpeg_pc"),
                  r.fixup);
        if (r.fixup) {
            expect_matches(cpu.header(), groups);
        } else {
            refused_with("field.cpeg_pc");
        }

        const uint64_t used = pool.used_bytes();
        const peg_header* description = peg_file_load("field.cpeg_pc", &pool);
        EXPECT_EQ(description != nullptr, r.description);
        if (description != nullptr) {
            EXPECT_STREQ(peg_entries(description)[3].name.pointer, "sky.tga");
            EXPECT_EQ(peg_entries(description)[0].data.pointer, nullptr);
        } else {
            refused_with("field.cpeg_pc");
        }
        pool.release_to(used);

        void* loaded = nullptr;
        EXPECT_EQ(peg_load("field.cpeg_pc", &pool, false, &loaded), r.load);
        if (loaded != nullptr) {
            expect_matches(static_cast<peg_header*>(loaded), groups);
        } else {
            refused_with("field.cpeg_pc");
        }
        EXPECT_TRUE(capture.lines.empty()) << capture.lines;
        pool.release_all();
    }
}

}  // namespace

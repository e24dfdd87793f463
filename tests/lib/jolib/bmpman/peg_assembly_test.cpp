#include "lib/jolib/bmpman/peg_assembly.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "content_write/peg_write.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/content_dir.h"

namespace {

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed * 17 + i);
    }
    return bytes;
}

std::vector<std::string> g_messages;
void record_message(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_messages.emplace_back(text);
}

class peg_assembly_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        work_block.resize(1024 * 1024 / 8);
        work.init(work_block.data(), work_block.size() * 8, "assembly work", 8, 0);
        g_messages.clear();
        peg_assemble_set_message_hook(record_message);
        peg_assemble_set_exclude(nullptr);
    }

    void TearDown() override
    {
        peg_assemble_set_message_hook(nullptr);
        peg_assemble_set_exclude(nullptr);
        content_dir_test::TearDown();
    }

    // A streamed bitmap: "<stem>.cvbm_pc" (full size, 16x16, with a partner)
    // or "<stem>.cvbl_pc" (its 4x4 low-resolution partner), with a gpu file.
    void write_bitmap(const std::string& stem, bool low_res, uint8_t seed, uint16_t size = 0)
    {
        const uint16_t s = size != 0 ? size : (low_res ? 4 : 16);
        std::vector<peg_group_desc> groups(1);
        groups[0].name = stem + ".tga";
        groups[0].frames.push_back({s, s, PEG_FORMAT_B8G8R8A8, 1, low_res ? PEG_ENTRY_LOW_RES : PEG_ENTRY_HAS_LOW_RES,
                                    pattern(size_t{s} * s * 4, seed)});
        pixels[stem + (low_res ? ".cvbl_pc" : ".cvbm_pc")] = groups[0].frames[0].pixels;
        peg_memory memory = peg_memory_header(groups);
        const peg_bytes bytes = peg_write_memory(memory.header(), false);
        write_file(stem + (low_res ? ".cvbl_pc" : ".cvbm_pc"), bytes.cpu);
        write_file(stem + (low_res ? ".gvbl_pc" : ".gvbm_pc"), bytes.gpu);
    }

    // Ends the assembly and re-reads the result in its offsets form, as a
    // loader of the assembled peg would: the one-block form is a single file.
    peg_header* end_and_reread(peg_assemble_output& out, bool two_blocks = true)
    {
        EXPECT_TRUE(peg_assemble_end(&out, true));
        EXPECT_EQ(work.top, 0u) << "the work pool is back at its mark";
        if (out.header == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(peg_header_fixup(out.header, out.header_size, two_blocks ? out.data : nullptr,
                                     two_blocks ? out.data_size : 0, true));
        return static_cast<peg_header*>(out.header);
    }

    std::vector<uint64_t> work_block;
    mempool work;
    alignas(16) uint8_t out_cpu[4096];
    alignas(16) uint8_t out_gpu[8192];
    std::map<std::string, std::vector<uint8_t>> pixels;
};

struct split_output {
    split_mempool_template<> pool;
    split_output(uint8_t* cpu, size_t cpu_size, uint8_t* gpu, size_t gpu_size) : pool(cpu, cpu_size, "out", 16, 0)
    {
        pool.second_storage.init(gpu, gpu_size, "out gpu", 16, 0);
        pool.set_second_pool(&pool.second_storage);
    }
};

TEST_F(peg_assembly_test, full_size_displaces_low_resolution_and_the_exclude_table_skips)
{
    write_bitmap("rock", true, 1);
    write_bitmap("rock", false, 2);
    write_bitmap("tree", true, 3);
    write_bitmap("tree", false, 4);
    write_bitmap("sand", false, 5);
    peg_assemble_exclude_table exclude;
    exclude.add("sand.cvbm_pc");
    peg_assemble_set_exclude(&exclude);

    split_output out_pool(out_cpu, sizeof out_cpu, out_gpu, sizeof out_gpu);
    ASSERT_TRUE(peg_assemble_begin(0, &work, &out_pool.pool));
    peg_assemble_add_file("rock.gvbl_pc");  // a gpu path is read through its cpu file
    EXPECT_TRUE(peg_assemble_contains("rock.cvbl_pc"));
    peg_assemble_add_file("rock.cvbm_pc");
    EXPECT_TRUE(peg_assemble_contains("rock.cvbm_pc"));
    EXPECT_FALSE(peg_assemble_contains("rock.cvbl_pc")) << "the full size replaced it";
    peg_assemble_add_file("tree.cvbm_pc");
    peg_assemble_add_file("tree.cvbl_pc");
    EXPECT_FALSE(peg_assemble_contains("tree.cvbl_pc")) << "added after its full size: nothing";
    peg_assemble_add_file("sand.cvbm_pc");
    EXPECT_FALSE(peg_assemble_contains("sand.cvbm_pc")) << "excluded";
    peg_assemble_add_file("absent.cvbm_pc");

    peg_assemble_output out;
    peg_header* header = end_and_reread(out);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->group_count, 2);
    EXPECT_EQ(header->entry_count, 2);
    EXPECT_EQ(out.header_size, 24u + 2 * 72 + sizeof "rock.tga" + sizeof "tree.tga");
    EXPECT_EQ(out.data_size, 2u * 16 * 16 * 4);
    const peg_entry* e = peg_entries(header);
    EXPECT_STREQ(e[0].name.pointer, "rock.tga");
    EXPECT_STREQ(e[1].name.pointer, "tree.tga");
    EXPECT_EQ(e[0].width, 16);
    EXPECT_EQ(std::memcmp(e[0].data.pointer, pixels["rock.cvbm_pc"].data(), 1024), 0);
    EXPECT_EQ(std::memcmp(e[1].data.pointer, pixels["tree.cvbm_pc"].data(), 1024), 0);
    EXPECT_EQ(e[1].data.pointer, static_cast<uint8_t*>(out.data) + 1024);
}

TEST_F(peg_assembly_test, one_block_output_keeps_the_data_after_the_padded_header)
{
    write_bitmap("a", false, 1, 8);
    write_bitmap("b", true, 2);
    mempool out_pool(out_cpu, sizeof out_cpu, "out", 16, 0);
    ASSERT_TRUE(peg_assemble_begin(0, &work, &out_pool));
    peg_assemble_add_file("a.cvbm_pc");
    peg_assemble_add_file("b.cvbl_pc");
    peg_assemble_output out;
    peg_header* header = end_and_reread(out, false);
    ASSERT_NE(header, nullptr);
    const uint64_t names_end = 24 + 2 * 72 + sizeof "a.tga" + sizeof "b.tga";
    EXPECT_EQ(out.data, static_cast<uint8_t*>(out.header) + (names_end + 15) / 16 * 16);
    EXPECT_EQ(out.header_size, (names_end + 15) / 16 * 16 + 8 * 8 * 4 + 4 * 4 * 4);
    const peg_entry* e = peg_entries(header);
    EXPECT_EQ(std::memcmp(e[0].data.pointer, pixels["a.cvbm_pc"].data(), 256), 0);
    EXPECT_EQ(std::memcmp(e[1].data.pointer, pixels["b.cvbl_pc"].data(), 64), 0);
}

TEST_F(peg_assembly_test, empty_assembly_gives_a_header_without_bitmaps)
{
    split_output out_pool(out_cpu, sizeof out_cpu, out_gpu, sizeof out_gpu);
    ASSERT_TRUE(peg_assemble_begin(0, &work, &out_pool.pool));
    peg_assemble_output out;
    peg_header* header = end_and_reread(out);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(out.header_size, 24u);
    EXPECT_EQ(out.data_size, 0u);
    EXPECT_EQ(header->group_count, 0);
    EXPECT_EQ(header->entry_count, 0);
    EXPECT_EQ(header->alignment, 16);
    EXPECT_EQ(header->signature, PEG_SIGNATURE);
}

TEST_F(peg_assembly_test, out_of_space_reports_through_the_hook_and_allocates_nothing)
{
    write_bitmap("big", false, 1, 32);  // 4,096 bytes of data
    struct row {
        bool two_blocks;
        const char* message;
    };
    const uint64_t header = 24 + 72 + sizeof "big.tga";
    const std::string one_block =
        "out of space. (requested " + std::to_string((header + 15) / 16 * 16 + 4096) + ") (available 1024)\n";
    const std::string two_block =
        "out of space. (requested " + std::to_string(header) + " / 4096) (available " + "1024 / 2048)\n";
    for (const bool two_blocks : {false, true}) {
        SCOPED_TRACE(two_blocks ? "two blocks" : "one block");
        g_messages.clear();
        split_output split(out_cpu, 1024, out_gpu, 2048);
        mempool single(out_cpu, 1024, "out", 16, 0);
        v_allocator* out_pool = two_blocks ? static_cast<v_allocator*>(&split.pool) : &single;
        ASSERT_TRUE(peg_assemble_begin(0, &work, out_pool));
        peg_assemble_add_file("big.cvbm_pc");
        peg_assemble_output out;
        EXPECT_FALSE(peg_assemble_end(&out, true));
        EXPECT_EQ(out.header, nullptr);
        EXPECT_EQ(out_pool->used_bytes(), 0u);
        EXPECT_EQ(split.pool.second_storage.used_bytes(), 0u);
        EXPECT_EQ(work.top, 0u);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], two_blocks ? two_block : one_block);
    }
}

// The pixel data is read again at the end: a source that changed since it
// was described fails the assembly instead of copying the wrong bytes.
TEST_F(peg_assembly_test, source_changed_since_it_was_added_fails_cleanly)
{
    write_bitmap("moved", false, 1);
    split_output out_pool(out_cpu, sizeof out_cpu, out_gpu, sizeof out_gpu);
    ASSERT_TRUE(peg_assemble_begin(0, &work, &out_pool.pool));
    peg_assemble_add_file("moved.cvbm_pc");
    write_bitmap("moved", false, 1, 8);
    peg_assemble_output out;
    EXPECT_FALSE(peg_assemble_end(&out, true));
    EXPECT_EQ(out.header, nullptr);
    EXPECT_EQ(out_pool.pool.used_bytes(), 0u);
    EXPECT_EQ(out_pool.pool.second_storage.used_bytes(), 0u);
    EXPECT_EQ(work.top, 0u);
    EXPECT_TRUE(peg_assemble_begin(0, &work, &out_pool.pool)) << "the assembly is over";
    EXPECT_TRUE(peg_assemble_end(&out, false));
}

// An animated streamed bitmap is assembled as one group with all its frames,
// also when its later entries carry a frame count of their own: only the
// group's first entry says how many frames it has.
TEST_F(peg_assembly_test, animated_bitmap_stays_one_group)
{
    for (const uint16_t later_count : {0, 2}) {
        SCOPED_TRACE(later_count);
        std::vector<peg_group_desc> groups(1);
        groups[0].name = "flame.tga";
        groups[0].fps = 8;
        for (uint8_t f = 0; f < 2; ++f) {
            groups[0].frames.push_back({4, 4, PEG_FORMAT_B8G8R8A8, 1, 0, pattern(64, static_cast<uint8_t>(f + 3))});
        }
        peg_memory memory = peg_memory_header(groups);
        peg_bytes bytes = peg_write_memory(memory.header(), false);
        reinterpret_cast<peg_entry*>(bytes.cpu.data() + PEG_HEADER_SIZE + PEG_ENTRY_SIZE)->frame_count = later_count;
        write_file("flame.cvbm_pc", bytes.cpu);
        write_file("flame.gvbm_pc", bytes.gpu);

        split_output out_pool(out_cpu, sizeof out_cpu, out_gpu, sizeof out_gpu);
        ASSERT_TRUE(peg_assemble_begin(0, &work, &out_pool.pool));
        peg_assemble_add_file("flame.cvbm_pc");
        peg_assemble_output out;
        peg_header* header = end_and_reread(out);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->group_count, 1);
        EXPECT_EQ(header->entry_count, 2);
        EXPECT_EQ(out.header_size, 24u + 2 * 72 + sizeof "flame.tga");
        const peg_entry* e = peg_entries(header);
        EXPECT_EQ(e[0].frame_count, 2);
        EXPECT_EQ(e[0].fps, 8);
        for (size_t f = 0; f < 2; ++f) {
            EXPECT_STREQ(e[f].name.pointer, "flame.tga");
            EXPECT_EQ(std::memcmp(e[f].data.pointer, groups[0].frames[f].pixels.data(), 64), 0) << f;
        }
    }
}

}  // namespace

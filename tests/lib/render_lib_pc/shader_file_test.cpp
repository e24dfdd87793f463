#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_write/shader_write.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_shader_pools.h"
#include "lib/render_lib_pc/rl_test_programs.h"
#include "support/debug_capture.h"
#include "support/packfile_dir.h"

namespace {

std::vector<uint8_t> bytes_of(size_t n, uint8_t fill)
{
    return std::vector<uint8_t>(n, fill);
}

// One pass (kind 0) over one vertex and one pixel program.
shader_write_file one_pass(const std::string& vertex, const std::string& pixel)
{
    shader_write_file f;
    f.vertex_programs = {shader_glsl_blob(1, vertex)};
    f.pixel_programs = {shader_glsl_blob(2, pixel)};
    f.passes_by_kind[0] = {{0, -1, 0, ""}};
    return f;
}

class shader_files : public ::testing::Test {
protected:
    const rl_shader_image* load(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return rl_shader_library_file_load(name.c_str(), bytes.data(), bytes.size());
    }

    rl_test_renderer renderer;
};

TEST_F(shader_files, header_magic_version_and_an_empty_file)
{
    const std::vector<uint8_t> empty = shader_write(shader_write_file{});
    ASSERT_EQ(empty.size(), 128u);
    EXPECT_EQ((std::vector<uint8_t>(empty.begin(), empty.begin() + 4)), (std::vector<uint8_t>{0xEE, 0xA1, 0x42, 0x4B}));
    const uint64_t before = rl_shader_base_pool()->top;
    const rl_shader_image* const image = load("empty.fxo_pc_dx11", empty);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(rl_shader_base_pool()->top - before, 128u);
    EXPECT_EQ(image->pass_count, 0);
    EXPECT_EQ(rl_shader_file_count(), 1);

    shader_write_file old;
    old.version = 13;
    debug_error_capture errors;
    EXPECT_EQ(load("old.fxo_pc_dx11", shader_write(old)), nullptr);
    EXPECT_NE(errors.lines.find("old.fxo_pc_dx11 is an out-of-date shader version (13), min compatible version = 14"),
              std::string::npos)
        << errors.lines;
    std::vector<uint8_t> wrong = empty;
    wrong[0] = 0xEF;
    EXPECT_EQ(load("wrong.fxo_pc_dx11", wrong), nullptr);
    EXPECT_NE(errors.lines.find("wrong.fxo_pc_dx11 is not a shader file!"), std::string::npos);
    EXPECT_EQ(load(std::string(64, 'n'), empty), nullptr);  // a cut name could collide
    EXPECT_EQ(rl_shader_file_count(), 1);
    EXPECT_EQ(rl_shader_base_pool()->top - before, 128u);
}

TEST_F(shader_files, blobs_follow_the_tables_each_at_the_next_multiple_of_16)
{
    // Three vertex entries (the middle one empty) and six passes end the
    // tables at 256: the first blob lies at 256, the next at 368.
    shader_write_file f;
    f.vertex_programs = {bytes_of(100, 1), {}, bytes_of(20, 2)};
    f.passes_by_kind[12] = std::vector<shader_write_pass>(6, shader_write_pass{0, -1, -1, "p"});
    const std::vector<uint8_t> file = shader_write(f);
    ASSERT_EQ(file.size(), 368u + 20u);
    ASSERT_EQ(file[256], 1);
    ASSERT_EQ(file[368], 2);
    const rl_shader_image* const image = load("blobs.fxo_pc_dx11", file);
    ASSERT_NE(image, nullptr);
    const rl_shader_prog* const first = image->vertex_programs[0].program;
    const rl_shader_prog* const third = image->vertex_programs[2].program;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(image->vertex_programs[1].program, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->bytecode_size, 100u);
    EXPECT_EQ(third->bytecode_size, 20u);
    EXPECT_EQ(third->bytecode[0], 2);
    EXPECT_STREQ(third->name, "blobs.fxo_pc_dx11");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third->bytecode) % 16, 0u);
}

TEST_F(shader_files, pixel_programs_are_shared_between_files_vertex_programs_are_not)
{
    const shader_write_file f = one_pass(k_test_vertex_position, k_test_pixel);
    const rl_shader_image* const a = load("a.fxo_pc_dx11", shader_write(f));
    const rl_shader_image* const b = load("b.fxo_pc_dx11", shader_write(f));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->pixel_programs[0].program, b->pixel_programs[0].program);
    EXPECT_NE(a->vertex_programs[0].program, b->vertex_programs[0].program);
    EXPECT_EQ(rl_shader_program_pool_used(RL_PROGRAM_POOL_PIXEL), 1);
    EXPECT_EQ(rl_shader_program_pool_used(RL_PROGRAM_POOL_VERTEX), 2);

    // One device object per record.
    ASSERT_TRUE(rl_shader_library_create_programs());
    EXPECT_NE(a->pixel_programs[0].program->device_handle, RL_NULL_HANDLE);
    EXPECT_NE(a->vertex_programs[0].program->device_handle, b->vertex_programs[0].program->device_handle);
}

TEST_F(shader_files, an_exhausted_program_pool_leaves_the_entry_empty)
{
    rl_shader_program_pools_set_capacity(1);
    shader_write_file f;
    f.pixel_programs = {bytes_of(16, 1), bytes_of(16, 2)};
    debug_error_capture errors;
    const rl_shader_image* const image = load("full.fxo_pc_dx11", shader_write(f));
    rl_shader_program_pools_set_capacity(RL_SHADER_PROGRAM_RECORDS);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->pixel_programs[0].program, nullptr);
    EXPECT_EQ(image->pixel_programs[1].program, nullptr);
    EXPECT_NE(errors.lines.find("Out of pixel shaders loading shader file full.fxo_pc_dx11."), std::string::npos);
}

TEST_F(shader_files, the_registry_holds_1024_files_and_the_base_pool_its_size)
{
    const std::vector<uint8_t> empty = shader_write(shader_write_file{});
    for (int i = 0; i < RL_SHADER_FILES; ++i) {
        ASSERT_NE(load("f" + std::to_string(i), empty), nullptr) << i;
    }
    shader_write_file extra;
    extra.pixel_programs = {bytes_of(32, 9)};
    const uint64_t top = rl_shader_base_pool()->top;
    EXPECT_EQ(load("f1024", shader_write(extra)), nullptr);
    EXPECT_EQ(rl_shader_program_pool_used(RL_PROGRAM_POOL_PIXEL), 1);  // made before the refusal
    EXPECT_EQ(rl_shader_file_count(), RL_SHADER_FILES);
    EXPECT_EQ(rl_shader_base_pool()->top, top);
    EXPECT_STREQ(rl_shader_file_name(1023), "f1023");
}

TEST_F(shader_files, a_base_pool_too_small_refuses_the_file)
{
    mempool* const base = rl_shader_base_pool();
    const uint64_t mark = base->set_mark();
    ASSERT_NE(base->alloc(base->free_bytes() - 64, 8), nullptr);
    debug_error_capture errors;
    EXPECT_EQ(load("big.fxo_pc_dx11", shader_write(one_pass(k_test_vertex_position, k_test_pixel))), nullptr);
    EXPECT_NE(errors.lines.find("Shader base mempool size needs to be increased! Could not load (big.fxo_pc_dx11)."),
              std::string::npos);
    base->release_to(mark);
    EXPECT_EQ(rl_shader_file_count(), 0);
}

TEST_F(shader_files, malformed_files_are_refused_whole)
{
    shader_write_file f = one_pass(k_test_vertex_position, k_test_pixel);
    f.textures = {{"diffuse", 0}};
    f.constants = {{"tint", 4, 1, 4}};
    f.constants2 = {{"second", 0, 1, 4}};
    f.params3 = {{"third", 1}};
    f.table5 = {7};
    f.geometry_programs = {{}};
    const std::vector<uint8_t> good = shader_write(f);
    ASSERT_NE(load("good.fxo_pc_dx11", good), nullptr);
    const uint64_t top = rl_shader_base_pool()->top;
    // Table offsets as the writer lays them out: 128 textures, 144
    // constants, 160 constants2, 176 params3, 192 table5, 208 vertex, 224
    // geometry, 240 pixel, 256 passes; blobs from 272.
    auto with = [&](size_t at, const void* value, size_t n) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + at, value, n);
        return bad;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    const uint64_t past_end = good.size();
    const uint64_t huge = ~uint64_t{0};
    const int16_t program_past_table = 1;
    const int16_t negative_index = -2;
    const int16_t negative_count = -1;
    const uint64_t overlapping = good.size() - 272;  // the first blob runs into the second
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const row rows[] = {
        {"truncated header", cut(100), "is not a shader file!"},
        {"texture table cut", cut(132), "is truncated or corrupt."},
        {"constant table cut", cut(148), "is truncated or corrupt."},
        {"table5 cut", cut(196), "is truncated or corrupt."},
        {"pixel table cut", cut(244), "is truncated or corrupt."},
        {"pass table cut", cut(260), "is truncated or corrupt."},
        {"last blob cut", cut(good.size() - 1), "is truncated or corrupt."},
        {"length past the end", with(208, &past_end, 8), "is truncated or corrupt."},
        {"huge length", with(240, &huge, 8), "is truncated or corrupt."},
        {"blob overlapping the next", with(208, &overlapping, 8), "is truncated or corrupt."},
        {"pass names a program past its table", with(256 + 4, &program_past_table, 2), "is truncated or corrupt."},
        {"pass index below -1", with(256, &negative_index, 2), "is truncated or corrupt."},
        {"negative count", with(14, &negative_count, 2), "is truncated or corrupt."},
    };
    for (const row& r : rows) {
        debug_error_capture errors;
        EXPECT_EQ(load("bad.fxo_pc_dx11", r.bytes), nullptr) << r.what;
        EXPECT_NE(errors.lines.find(std::string("bad.fxo_pc_dx11 ") + r.message), std::string::npos)
            << r.what << ": " << errors.lines;
        EXPECT_EQ(rl_shader_base_pool()->top, top) << r.what;
    }
    EXPECT_EQ(rl_shader_file_count(), 1);
    EXPECT_EQ(rl_shader_program_pool_used(RL_PROGRAM_POOL_VERTEX), 1);
}

class shader_search : public packfile_dir_test {};

TEST_F(shader_search, the_first_path_holding_a_name_wins_and_debug_files_are_skipped)
{
    shader_write_file packed;
    packed.option_flags = 1;
    shader_write_file loose;
    loose.option_flags = 2;
    write_archive("shaders.qpf_pc", {{"alpha.fxo_pc_dx11", shader_write(packed)},
                                     {"skip.dbg.fxo_pc_dx11", shader_write(packed)},
                                     {"notes.txt", {'x'}}});
    ASSERT_TRUE(packfile_mount("shaders.qpf_pc"));
    write_file("built/alpha.fxo_pc_dx11", shader_write(loose));
    write_file("built/beta.fxo_pc_dx11", shader_write(loose));
    write_file("built/gamma.dbg.fxo_pc_dx11", shader_write(loose));
    write_file("built/readme.txt", std::string_view("not a shader"));

    rl_test_options options;
    options.start = false;
    rl_test_renderer renderer(options);
    const std::string folder = (root / "built").string();
    renderer.settings.shader_folder = folder.c_str();
    rl_startup(renderer.settings);
    ASSERT_EQ(rl_shader_file_count(), 2);
    EXPECT_STREQ(rl_shader_file_name(0), "alpha.fxo_pc_dx11");
    EXPECT_EQ(rl_shader_file_image(0)->option_flags, 1u);  // the archive's, found first
    EXPECT_STREQ(rl_shader_file_name(1), "beta.fxo_pc_dx11");
}

}  // namespace

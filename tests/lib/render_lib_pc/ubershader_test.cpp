#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "content_write/shader_write.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_ngen_ubershader.h"
#include "lib/render_lib_pc/rl_test_programs.h"
#include "support/content_dir.h"

namespace {

const rl_ubershader_define k_defines[] = {{128, "RADIAL"}, {256, "RADIAL_QUALITY_LOW"}};

// Sets the cull mode to the key's low bits.
class cull_provider final : public i_ubershader_state_provider {
public:
    void fill_state_block(uint32_t key, rl_state_list* block) override
    {
        rl_state_list_add(block, RL_RS_CULL_MODE, 1 + (key >> 8));
    }
};

// Replaces the first occurrence of a four-byte tag.
std::vector<uint8_t> replace_tag(std::vector<uint8_t> bytes, const char* tag, const char* with, int skip = 0)
{
    auto at = bytes.begin();
    for (int i = 0; i <= skip; ++i) {
        at = std::search(i == 0 ? bytes.begin() : at + 4, bytes.end(), tag, tag + 4);
    }
    if (at != bytes.end()) {
        std::memcpy(&*at, with, 4);
    }
    return bytes;
}

class ubershaders : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        vertex = shader_glsl_blob(1, k_test_vertex_position);
        pixel = shader_glsl_blob(2, k_test_pixel);
    }

    bool load(const std::vector<uint8_t>& bytes, rl_ngen_ubershader* shader,
              i_ubershader_state_provider* provider = nullptr)
    {
        write_file("uber.ushade_pc", bytes);
        return rl_ngen_ubershader_load(shader, "uber", k_defines, 2, provider);
    }
    rl_generic_state_manager* manager() { return static_cast<rl_generic_state_manager*>(rl_get_state_manager()); }

    rl_test_renderer renderer;
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> pixel;
};

TEST_F(ubershaders, define_lists_become_keys_and_selection_finds_the_first)
{
    const std::vector<ubershader_write_variant> variants = {
        {{"RADIAL", "RADIAL_QUALITY_LOW"}, vertex, {}, pixel, {}},
        {{"radial", "UNKNOWN"}, vertex, {}, pixel, {}},  // case-sensitive: nothing
        {{"RADIAL"}, {}, {}, pixel, {}},                 // no vertex program
        {{"RADIAL"}, vertex, {}, pixel, {}},             // same key as the one before
    };
    rl_ngen_ubershader shader;
    ASSERT_TRUE(load(ubershader_write(variants), &shader));
    ASSERT_EQ(shader.variant_count, 4);
    const uint32_t keys[] = {384, 0, 128, 128};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shader.variants[i].key, keys[i]) << i;
        EXPECT_EQ(shader.variants[i].word, 4u);
        EXPECT_EQ(shader.variants[i].has_state_block, 0);
    }
    // Only vertex bytecode stays; every program has its device shader.
    const rl_ubershader_variant& first = shader.variants[0];
    ASSERT_NE(first.vertex_program, nullptr);
    EXPECT_NE(first.vertex_program->bytecode, nullptr);
    EXPECT_NE(first.vertex_program->device_handle, RL_NULL_HANDLE);
    ASSERT_NE(first.pixel_program, nullptr);
    EXPECT_EQ(first.pixel_program->bytecode, nullptr);
    EXPECT_NE(first.pixel_program->device_handle, RL_NULL_HANDLE);
    EXPECT_EQ(first.geometry_program, nullptr);
    EXPECT_EQ(shader.variants[2].vertex_program, nullptr);
    EXPECT_NE(shader.variants[2].pixel_program, nullptr);  // read after the empty one

    // Selection binds the first variant with the key and clears the vertex
    // format; without a provider the states stay.
    rl_generic_state_manager* const m = manager();
    const uint32_t cull = m->render_states.values[RL_RS_CULL_MODE];
    auto* const formats = static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    rl_set_vertex_format(formats, formats->kind_map[10]);
    m->render_states.dirty = 0;
    ASSERT_TRUE(rl_ngen_ubershader_select(&shader, 128));
    EXPECT_EQ(shader.current_variant, 2);
    EXPECT_EQ(m->shader, &shader);
    EXPECT_EQ(m->shader_pass, 2);
    EXPECT_EQ(m->vertex_format, -1);
    EXPECT_NE(m->render_states.dirty & RL_DIRTY_VERTEX_FORMAT, 0u);
    EXPECT_EQ(m->render_states.values[RL_RS_CULL_MODE], cull);
    EXPECT_EQ(shader.pass_programs(7).pixel, shader.variants[2].pixel_program);
    EXPECT_TRUE(rl_state_manager_flush(m));  // no vertex input: no layout needed
    EXPECT_FALSE(rl_ngen_ubershader_select(&shader, 999));
    EXPECT_EQ(shader.current_variant, 2);
}

TEST_F(ubershaders, a_provider_block_is_applied_on_selection)
{
    cull_provider provider;
    rl_ngen_ubershader shader;
    ASSERT_TRUE(load(ubershader_write({{{"RADIAL_QUALITY_LOW"}, vertex, {}, pixel, {}}}), &shader, &provider));
    ASSERT_EQ(shader.variant_count, 1);
    EXPECT_EQ(shader.variants[0].has_state_block, 1);
    ASSERT_TRUE(rl_ngen_ubershader_select(&shader, 256));
    EXPECT_EQ(manager()->render_states.values[RL_RS_CULL_MODE], 2u);
}

TEST_F(ubershaders, malformed_files_fail_and_keep_only_whole_variants)
{
    const std::vector<ubershader_write_variant> two = {{{"RADIAL"}, vertex, {}, pixel, {}},
                                                       {{"RADIAL_QUALITY_LOW"}, vertex, {}, pixel, {}}};
    const std::vector<uint8_t> good = ubershader_write(two);
    std::vector<uint8_t> long_defines = ubershader_write({{{std::string(272, 'D')}, {}, {}, {}, {}}});
    std::vector<uint8_t> size_past_end = good;
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(size_past_end.data() + size_past_end.size() - 8 - pixel.size() - 4, &huge, 4);
    std::vector<uint8_t> too_many = good;
    const uint32_t five = 5;
    std::memcpy(too_many.data() + 4, &five, 4);
    const std::vector<uint8_t> short_tail(good.begin(), good.end() - 2);
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t kept;
    };
    const row rows[] = {
        {"no USH0", replace_tag(good, "USH0", "USH1"), 0},
        {"second BLOB missing", replace_tag(good, "BLOB", "BLOX", 1), 1},
        {"DEFS missing", replace_tag(good, "DEFS", "DEFZ"), 0},
        {"defines of 272 bytes", long_defines, 0},
        {"a size past the end", size_past_end, 1},
        {"count larger than the records", too_many, 2},
        {"last record cut", short_tail, 1},
    };
    for (const row& r : rows) {
        rl_ngen_ubershader shader;
        EXPECT_FALSE(load(r.bytes, &shader)) << r.what;
        EXPECT_EQ(shader.variant_count, r.kept) << r.what;
        for (int32_t i = 0; i < shader.variant_count; ++i) {
            EXPECT_TRUE(rl_ngen_ubershader_select(&shader, shader.variants[i].key)) << r.what;
        }
    }
    rl_ngen_ubershader missing;
    EXPECT_FALSE(rl_ngen_ubershader_load(&missing, "absent", k_defines, 2, nullptr));

    // A program tag out of place: that program is empty and its four bytes
    // are read as the next tag.
    rl_ngen_ubershader shifted;
    ASSERT_TRUE(load(replace_tag(ubershader_write({two[0]}), "SHGS", "SHPS"), &shifted));
    ASSERT_EQ(shifted.variant_count, 1);
    EXPECT_EQ(shifted.variants[0].geometry_program, nullptr);
    EXPECT_NE(shifted.variants[0].vertex_program, nullptr);
}

}  // namespace

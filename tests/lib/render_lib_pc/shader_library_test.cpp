#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "content_write/shader_write.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_test_programs.h"
#include "support/debug_capture.h"

namespace {

uint32_t key_of(const char* name)
{
    return checksum_stri_value(name, 0);
}

// A file with an ordinary pass (kind 0) and the named passes given, all over
// one vertex and one pixel program.
shader_write_file technique(const std::vector<std::string>& named = {})
{
    shader_write_file f;
    f.vertex_programs = {shader_glsl_blob(1, k_test_vertex_position)};
    f.pixel_programs = {shader_glsl_blob(2, k_test_pixel)};
    f.passes_by_kind[0] = {{0, -1, 0, ""}};
    for (const std::string& name : named) {
        f.passes_by_kind[12].push_back({0, -1, 0, name});
    }
    return f;
}

class shader_library : public ::testing::Test {
protected:
    void SetUp() override { manager()->technique_type = 0; }

    void load(const std::string& name, const shader_write_file& file)
    {
        const std::vector<uint8_t> bytes = shader_write(file);
        ASSERT_NE(rl_shader_library_file_load(name.c_str(), bytes.data(), bytes.size()), nullptr) << name;
    }
    rl_shader_library* library() { return rl_shader_library::instance(); }
    rl_generic_state_manager* manager() { return static_cast<rl_generic_state_manager*>(rl_get_state_manager()); }
    int32_t find(const char* name) { return rl_shader_library_find_technique(library(), name); }
    rl_generic_shader* shader_of(const char* name, int32_t type = 0, int32_t variant = 0)
    {
        const int32_t t = find(name);
        return t >= 0 ? static_cast<rl_generic_shader*>(library()->entries[t].shaders[type][variant]) : nullptr;
    }

    rl_test_renderer renderer;
};

TEST_F(shader_library, a_shader_answers_from_its_tables)
{
    shader_write_file f = technique({"first", "second"});
    f.constants = {{"tint", 4, 2, 4}, {"scale", 0, 1, 4}, {"tint", 9, 1, 1}};
    f.constants2 = {{"other", 3, 1, 2}};
    f.textures = {{"diffuse", 2}};
    f.params3 = {{"mode", 7}};
    f.option_flags = 0x5;
    f.passes_by_kind[4] = {{0, -1, -1, ""}};
    std::vector<uint8_t> bytes = shader_write(f);
    bytes[8] |= 0x2;  // flag bit 1 means nothing
    ASSERT_NE(rl_shader_library_file_load("queries.fxo_pc_dx11", bytes.data(), bytes.size()), nullptr);
    load("plain.fxo_pc_dx11", technique());
    ASSERT_TRUE(library()->init());
    rl_generic_shader* const s = shader_of("queries");
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(s->constant_register_span(), 12);  // register 4 + 2 x 4
    EXPECT_EQ(shader_of("plain")->constant_register_span(), 1);
    EXPECT_EQ(s->table_find(rl_shader_table::constants, key_of("tint")), 4);  // the first entry with the key
    EXPECT_EQ(s->table_entry_size(rl_shader_table::constants, key_of("tint")), 8);
    EXPECT_EQ(s->table_find(rl_shader_table::constants, key_of("none")), -1);
    EXPECT_EQ(s->table_entry_size(rl_shader_table::constants, key_of("none")), -1);
    EXPECT_EQ(s->table_find(rl_shader_table::second_constants, key_of("other")), 3);
    EXPECT_EQ(s->table_entry_size(rl_shader_table::second_constants, key_of("other")), 2);
    EXPECT_EQ(s->table_find(rl_shader_table::textures, key_of("DIFFUSE")), 2);
    EXPECT_EQ(s->table_find(rl_shader_table::third_parameters, key_of("mode")), 7);
    EXPECT_EQ(s->table_count(rl_shader_table::constants), 3);
    EXPECT_EQ(s->table_count(rl_shader_table::third_parameters), 1);
    EXPECT_EQ(s->table_entry_size(rl_shader_table::textures, key_of("DIFFUSE")), -1) << "only constants have sizes";
    EXPECT_TRUE(s->test_option_flag(2));
    EXPECT_TRUE(s->test_option_flag(34));  // modulo 32
    EXPECT_FALSE(s->test_option_flag(1));

    // Passes in kind order: kind 0 is pass 0, kind 4 pass 1, the named ones
    // 2 and 3.
    ASSERT_EQ(s->pass_count(), 4);
    struct row {
        int32_t kind, argument;
        bool has;
        int32_t index;
    };
    const row rows[] = {
        {0, -1, true, 0}, {12, 1, true, 3},  {12, 2, false, 0}, {12, -5, false, 0}, {4, 0, true, 1},
        {1, 0, false, 0}, {16, 0, false, 0}, {2, 0, false, 0},  {-1, 0, false, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(s->has_pass(r.kind, r.argument), r.has) << r.kind << " " << r.argument;
        s->select_pass(r.kind, r.argument);
        EXPECT_EQ(manager()->shader, s);
        EXPECT_EQ(manager()->shader_pass, r.index) << r.kind << " " << r.argument;
    }
    EXPECT_EQ(s->find_named_pass(key_of("second")), 1);
    EXPECT_EQ(s->find_named_pass(key_of("third")), -1);
    EXPECT_EQ(shader_of("plain")->find_named_pass(key_of("first")), -1);  // no named passes
    EXPECT_EQ(s->pass_programs(1).pixel, nullptr);                        // the kind-4 pass has none
    EXPECT_NE(s->pass_programs(99).pixel, nullptr);                       // capped at the last pass
    EXPECT_EQ(s->pass_programs(0).compute, nullptr);
    rl_generic_shader empty;
    EXPECT_EQ(empty.pass_programs(0).vertex, nullptr);
}

TEST_F(shader_library, failed_input_layouts_are_logged_once_with_the_first_19_elements)
{
    load("layout.fxo_pc_dx11", technique());
    ASSERT_TRUE(library()->init());
    const rl_generic_shader* const s = shader_of("layout");
    std::vector<rl_vertex_element> elements;
    for (int32_t semantic = 8; semantic < 8 + 25; ++semantic) {
        elements.push_back({semantic, 0, 0, 255, 0});
    }
    auto* const formats = static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    const int32_t wide = formats->add_format({elements.data(), int32_t(elements.size())});
    ASSERT_GE(wide, 0);
    renderer.platform.fail_input_layouts(true);
    debug_error_capture errors;
    EXPECT_EQ(rl_generic_shader_get_input_layout(s, 0, &formats->formats[wide]), nullptr);
    EXPECT_EQ(std::count(errors.lines.begin(), errors.lines.end(), '\n'), 1 + 19);
    EXPECT_NE(errors.lines.find("\tTEXCOORD0\tOffs: 0\tFmt: "), std::string::npos) << errors.lines;
    EXPECT_NE(errors.lines.find("\tTANGENT2\tOffs: 72\t"), std::string::npos) << errors.lines;  // the 19th
    EXPECT_EQ(errors.lines.find("TANGENT3"), std::string::npos);
    renderer.platform.fail_input_layouts(false);
    EXPECT_EQ(rl_generic_shader_get_input_layout(s, 0, &formats->formats[wide]), nullptr);  // cached
    EXPECT_EQ(std::count(errors.lines.begin(), errors.lines.end(), '\n'), 1 + 19);

    // A format the vertex shader can read gets one layout, asked twice.
    const int32_t position = formats->kind_map[10];
    gpu::InputLayout* const layout = rl_generic_shader_get_input_layout(s, 0, &formats->formats[position]);
    EXPECT_NE(layout, nullptr);
    EXPECT_EQ(rl_generic_shader_get_input_layout(s, 0, &formats->formats[position]), layout);
    EXPECT_EQ(rl_generic_shader_get_input_layout(s, 0, nullptr), nullptr);
}

TEST(shader_pool, an_empty_pool_counts_one_overflow_until_a_release)
{
    rl_factory_registration* const registration = &rl_generic_shader::registration();
    const int32_t capacity = registration->capacity;
    registration->capacity = 1;
    {
        rl_test_renderer renderer;
        rl_generic_shader* const first = rl_generic_shader_alloc();
        ASSERT_NE(first, nullptr);
        const uint32_t overflows = rl_renderer_overflow_count();
        EXPECT_EQ(rl_generic_shader_alloc(), nullptr);
        EXPECT_EQ(rl_generic_shader_alloc(), nullptr);
        EXPECT_EQ(rl_renderer_overflow_count(), overflows + 1);
        first->release();
        EXPECT_EQ(rl_renderer_overflow_count(), overflows);
        rl_generic_shader* const again = rl_generic_shader_alloc();
        EXPECT_EQ(again, first);
        again->release();
    }
    registration->capacity = capacity;
}

TEST_F(shader_library, techniques_take_one_shader_per_type_and_variant)
{
    load("glow.fxo_pc_dx11", technique());
    load("GLOW.fxo_pc_dx11", technique());  // same base name and suffix: refused
    load("glow_bms.fxo_pc_dx11", technique());
    ASSERT_TRUE(library()->init());
    const int32_t glow = find("glow");
    ASSERT_GE(glow, 0);
    const rl_shaderlib_entry& entry = library()->entries[glow];
    EXPECT_EQ(entry.type, 0);
    EXPECT_EQ(entry.variant, 0);
    EXPECT_STREQ(entry.name, "glow.fxo_pc_dx11");
    EXPECT_NE(entry.shaders[1][3], nullptr);
    EXPECT_EQ(library()->entry_count, 1);
    EXPECT_EQ(rl_shader_library_get_shader(library(), glow), entry.shaders[0][0]);
    EXPECT_EQ(rl_shader_library_get_shader(library(), 1), nullptr);
    EXPECT_EQ(rl_shader_library_find_technique(library(), "missing"), -1);

    // The 1,025th base name is refused; the others stay.
    for (int32_t i = 1; i < RL_SHADER_LIBRARY_ENTRIES; ++i) {
        rl_generic_shader* const s = rl_generic_shader_alloc();
        ASSERT_TRUE(rl_shader_library_register_shader(library(), ("n" + std::to_string(i)).c_str(), s)) << i;
    }
    rl_generic_shader* const extra = rl_generic_shader_alloc();
    debug_error_capture errors;
    EXPECT_FALSE(rl_shader_library_register_shader(library(), "one_too_many", extra));
    EXPECT_NE(errors.lines.find("Shader library contains 1024 top-level entries which is the max."), std::string::npos);
    extra->release();
    EXPECT_EQ(find("n1023"), 1023);
    EXPECT_EQ(find("glow"), glow);
}

TEST_F(shader_library, selection_falls_back_to_the_default_and_follows_the_overrides)
{
    load("rl_debug_highlight.fxo_pc_dx11", technique());
    load("rl_debug_highlight_s.fxo_pc_dx11", technique());
    load("glow_s.fxo_pc_dx11", technique({"outline", "fill"}));
    load("named.fxo_pc_dx11", technique({"outline", "fill"}));
    ASSERT_TRUE(library()->init());
    rl_generic_state_manager* const m = manager();
    const int32_t glow = find("glow");
    const int32_t named = find("named");
    ASSERT_EQ(library()->default_technique, find("rl_debug_highlight"));

    struct row {
        const char* what;
        int32_t technique, type, kind, argument;
        rl_generic_shader* shader;
        int32_t pass;
    };
    const row rows[] = {
        {"-1 is the default", -1, 0, 0, -1, shader_of("rl_debug_highlight"), 0},
        {"no type-0 shader: the default's", glow, 0, 0, -1, shader_of("rl_debug_highlight"), 0},
        {"its own type-1 shader", glow, 1, 12, 1, shader_of("glow", 1), 2},
        {"named pass beyond the list", named, 0, 12, 7, shader_of("named"), 0},
    };
    for (const row& r : rows) {
        m->technique_type = r.type;
        ASSERT_TRUE(rl_shader_library_set_technique(library(), r.technique, r.kind, r.argument)) << r.what;
        EXPECT_EQ(m->shader, r.shader) << r.what;
        EXPECT_EQ(m->shader_pass, r.pass) << r.what;
    }
    m->technique_type = 6;
    EXPECT_FALSE(rl_shader_library_set_technique(library(), named, 0, -1));

    // An override technique wins until cleared.
    m->technique_type = 0;
    rl_shader_library_set_override_technique(library(), named);
    EXPECT_EQ(rl_shader_library_get_override_technique(library()), named);
    ASSERT_TRUE(rl_shader_library_set_technique(library(), -1, 0, -1));
    EXPECT_EQ(m->shader, shader_of("named"));
    rl_shader_library_clear_override_technique(library());
    ASSERT_TRUE(rl_shader_library_set_technique(library(), -1, 0, -1));
    EXPECT_EQ(m->shader, shader_of("rl_debug_highlight"));

    // A pass override naming a pass the shader lacks selects named pass 0;
    // has_pass asks the shader with -1.
    rl_shader_library_set_pass_override_by_name(library(), 12, "fill");
    ASSERT_TRUE(rl_shader_library_set_technique(library(), named, 0, -1));
    EXPECT_EQ(m->shader_pass, 2);
    EXPECT_TRUE(rl_shader_library_technique_has_pass(library(), named, 0, -1));
    rl_shader_library_set_pass_override_by_name(library(), 12, "missing");
    ASSERT_TRUE(rl_shader_library_set_technique(library(), named, 0, -1));
    EXPECT_EQ(m->shader_pass, 1);
    EXPECT_EQ(rl_shader_library_technique_has_pass(library(), named, 0, -1), shader_of("named")->has_pass(12, -1));
    int32_t kind = 0;
    uint32_t key = 0;
    rl_shader_library_get_pass_override(library(), &kind, &key);
    EXPECT_EQ(kind, 12);
    EXPECT_EQ(key, key_of("missing"));
    rl_shader_library_set_pass_override(library(), -1, 0);

    // The default technique has every pass but kinds 4 and 5; others ask
    // their own shader, without falling back.
    const int32_t highlight = library()->default_technique;
    EXPECT_TRUE(rl_shader_library_technique_has_pass(library(), highlight, 7, 0));
    EXPECT_FALSE(rl_shader_library_technique_has_pass(library(), highlight, 4, 0));
    EXPECT_FALSE(rl_shader_library_technique_has_pass(library(), glow, 0, -1));
    EXPECT_FALSE(rl_shader_library_technique_has_pass(library(), -1, 0, -1));

    // A thread without a library state selects nothing.
    bool selected = true;
    int32_t override_technique = 0;
    std::thread other([&] {
        selected = rl_shader_library_set_technique(library(), -1, 0, -1);
        override_technique = rl_shader_library_get_override_technique(library());
    });
    other.join();
    EXPECT_FALSE(selected);
    EXPECT_EQ(override_technique, -1);

    // Parameter lookups go through the technique's own shader.
    int32_t out = 5;
    rl_find_material_parameter(&out, named, "absent", 0);
    EXPECT_EQ(out, -1);
    out = 5;
    rl_find_material_parameter(&out, named, "absent", 2);
    EXPECT_EQ(out, 5);
    EXPECT_EQ(rl_find_named_pass(&out, named, "fill"), 1);
    EXPECT_EQ(out, 1);

    library()->release_shaders();
    EXPECT_EQ(m->shader, nullptr);
    EXPECT_EQ(rl_shader_library_get_shader(library(), named), nullptr);
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content_write/peg_write.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_gpu_texture.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_blob.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "platform/gpu/gpu_shader_source.h"
#include "support/debug_capture.h"

namespace {

// A peg entry as the fix-up leaves it, over its own pixel bytes.
struct test_entry {
    std::vector<uint8_t> pixels;
    peg_entry entry{};

    test_entry(uint16_t width, uint16_t height, uint16_t format, uint8_t mips, uint16_t flags = 0)
    {
        const bool cube = (flags & PEG_ENTRY_CUBE) != 0;
        const uint64_t size = (cube ? 6 : 1) * rl_peg_format_mip_chain_size(format, width, cube ? width : height, mips);
        pixels.resize(size);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        entry.data.pointer = pixels.data();
        entry.width = width;
        entry.height = height;
        entry.format = format;
        entry.mip_count = mips;
        entry.flags = flags;
        entry.frame_count = 1;
        entry.frame_size = static_cast<uint32_t>(size);
    }
};

gpu::ViewDesc view_desc(const gpu::ShaderResourceView* view)
{
    gpu::ViewDesc d{};
    view->GetDesc(&d);
    return d;
}

// The pools on the started renderer's device (start-up makes them; asking
// again changes nothing).
class resource_pools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rl_is_started());
        ASSERT_TRUE(rl_resource_manager_init(&renderer.allocator));
        rl_resource_manager_set_device(rl_get_device(), rl_get_immediate_context());
    }
    void TearDown() override { rl_resource_manager_shutdown(); }
    rl_test_renderer renderer;
};

TEST(peg_formats, mip_chain_sizes_follow_the_row_bytes)
{
    struct row {
        uint16_t format;
        uint32_t width, height, mips;
        uint64_t bytes;
    };
    const row rows[] = {
        {PEG_FORMAT_BC1, 4, 4, 1, 8},
        {PEG_FORMAT_BC1, 256, 256, 9, 43704},  // 32768 + 8192 + ... + 4 blocks of 8 at 8x8 .. 1x1
        {PEG_FORMAT_BC1, 5, 3, 1, 16},         // padded to 8 x 4: two blocks
        {PEG_FORMAT_BC3, 8, 8, 2, 64 + 16},
        {PEG_FORMAT_BC7, 1, 1, 1, 16},
        {PEG_FORMAT_B8G8R8A8, 4, 2, 3, 32 + 8 + 4},  // 4x2, 2x1, 1x1
        {PEG_FORMAT_B5G6R5, 4, 4, 1, 32},
        {PEG_FORMAT_B5G5R5A1, 3, 3, 2, 18 + 2},
        {PEG_FORMAT_A8, 16, 1, 5, 16 + 8 + 4 + 2 + 1},
        {PEG_FORMAT_R16G16F, 2, 2, 1, 16},
        {PEG_FORMAT_BC3_ALT, 4, 4, 0, 16},  // 0 mips counts as one
        {999, 16, 16, 1, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(rl_peg_format_mip_chain_size(r.format, r.width, r.height, r.mips), r.bytes)
            << r.format << " " << r.width << "x" << r.height << " mips " << r.mips;
    }
}

TEST(peg_formats, expanding_565_keeps_the_low_bits_clear)
{
    const uint8_t source[] = {0xFF, 0xFF, 0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8};
    const uint8_t expected[16] = {248, 252, 248, 255, 248, 0, 0, 255, 0, 252, 0, 255, 0, 0, 248, 255};
    // The four pixels alone and repeated past several vector widths, with
    // a tail, from an odd address.
    for (const size_t repeats : {size_t{1}, size_t{9}}) {
        std::vector<uint8_t> in(1 + repeats * sizeof source);
        for (size_t r = 0; r < repeats; ++r) {
            std::memcpy(in.data() + 1 + r * sizeof source, source, sizeof source);
        }
        std::vector<uint8_t> out(repeats * sizeof expected);
        rl_expand_565(in.data() + 1, out.data(), repeats * 4);
        for (size_t r = 0; r < repeats; ++r) {
            EXPECT_EQ(std::memcmp(out.data() + r * sizeof expected, expected, sizeof expected), 0) << "repeat " << r;
        }
    }
}

TEST_F(resource_pools, every_peg_format_gives_its_resource_and_two_views)
{
    struct row {
        uint16_t peg;
        uint32_t resource, linear, srgb;
    };
    const row rows[] = {
        {PEG_FORMAT_BC1, gpu::DXGI_FORMAT_BC1_TYPELESS, gpu::DXGI_FORMAT_BC1_UNORM, gpu::DXGI_FORMAT_BC1_UNORM_SRGB},
        {PEG_FORMAT_BC2, gpu::DXGI_FORMAT_BC2_TYPELESS, gpu::DXGI_FORMAT_BC2_UNORM, gpu::DXGI_FORMAT_BC2_UNORM_SRGB},
        {PEG_FORMAT_BC3, gpu::DXGI_FORMAT_BC3_TYPELESS, gpu::DXGI_FORMAT_BC3_UNORM, gpu::DXGI_FORMAT_BC3_UNORM_SRGB},
        {PEG_FORMAT_BC3_ALT, gpu::DXGI_FORMAT_BC3_TYPELESS, gpu::DXGI_FORMAT_BC3_UNORM,
         gpu::DXGI_FORMAT_BC3_UNORM_SRGB},
        {PEG_FORMAT_B5G6R5, gpu::DXGI_FORMAT_B8G8R8A8_TYPELESS, gpu::DXGI_FORMAT_B8G8R8A8_UNORM,
         gpu::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
        {PEG_FORMAT_B5G5R5A1, gpu::DXGI_FORMAT_B5G5R5A1_UNORM, gpu::DXGI_FORMAT_B5G5R5A1_UNORM,
         gpu::DXGI_FORMAT_B5G5R5A1_UNORM},
        {PEG_FORMAT_B8G8R8A8, gpu::DXGI_FORMAT_B8G8R8A8_TYPELESS, gpu::DXGI_FORMAT_B8G8R8A8_UNORM,
         gpu::DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
        {PEG_FORMAT_A8, gpu::DXGI_FORMAT_A8_UNORM, gpu::DXGI_FORMAT_A8_UNORM, gpu::DXGI_FORMAT_A8_UNORM},
        {PEG_FORMAT_BC5, gpu::DXGI_FORMAT_BC5_UNORM, gpu::DXGI_FORMAT_BC5_UNORM, gpu::DXGI_FORMAT_BC5_UNORM},
        {PEG_FORMAT_BC6H_UF, gpu::DXGI_FORMAT_BC6H_TYPELESS, gpu::DXGI_FORMAT_BC6H_UF16, gpu::DXGI_FORMAT_BC6H_UF16},
        {PEG_FORMAT_BC7, gpu::DXGI_FORMAT_BC7_TYPELESS, gpu::DXGI_FORMAT_BC7_UNORM, gpu::DXGI_FORMAT_BC7_UNORM_SRGB},
        {PEG_FORMAT_R16G16F, gpu::DXGI_FORMAT_R16G16_FLOAT, gpu::DXGI_FORMAT_R16G16_FLOAT,
         gpu::DXGI_FORMAT_R16G16_FLOAT},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.peg);
        test_entry e(8, 8, r.peg, 2);
        const uint32_t handle = rl_peg_texture_create(&e.entry);
        ASSERT_NE(handle, RL_INVALID_TEXTURE);
        EXPECT_EQ(rl_peg_texture_handle(&e.entry), handle) << "kept at entry offset 56";
        const rl_peg_texture* const t = rl_peg_texture_from_handle(handle);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->texture, nullptr);
        gpu::Texture2DDesc d{};
        t->texture->GetDesc(&d);
        EXPECT_EQ(d.format, r.resource);
        EXPECT_EQ(d.mip_levels, 2u);
        EXPECT_EQ(d.usage, gpu::D3D11_USAGE_IMMUTABLE);
        ASSERT_NE(t->linear_view, nullptr);
        ASSERT_NE(t->srgb_view, nullptr);
        EXPECT_EQ(view_desc(t->linear_view).format, r.linear);
        EXPECT_EQ(view_desc(t->srgb_view).format, r.srgb);
        rl_peg_texture_release(&e.entry);
        EXPECT_EQ(rl_peg_texture_handle(&e.entry), RL_INVALID_TEXTURE);
    }
    EXPECT_EQ(rl_peg_textures_in_use(), 0u);
}

TEST_F(resource_pools, peg_creation_is_once_per_entry_and_checks_what_the_file_says)
{
    test_entry e(16, 16, PEG_FORMAT_BC1, 5);
    renderer.platform.clear_objects();
    const uint32_t handle = rl_peg_texture_create(&e.entry);
    ASSERT_NE(handle, RL_INVALID_TEXTURE);
    EXPECT_EQ(rl_peg_texture_create(&e.entry), handle);
    int32_t textures = 0;
    for (const gpu::NullObjectRecord& o : renderer.platform.objects()) {
        textures += o.kind == gpu::NullObjectKind::texture2d;
    }
    EXPECT_EQ(textures, 1);

    // Re-creation gives a new record and lets the old one go.
    const uint32_t again = rl_peg_texture_recreate(&e.entry);
    EXPECT_NE(again, RL_INVALID_TEXTURE);
    EXPECT_NE(again, handle);
    EXPECT_EQ(rl_peg_textures_in_use(), 1u);
    rl_peg_texture_release(&e.entry);
    test_entry none(4, 4, PEG_FORMAT_BC1, 1);
    EXPECT_EQ(rl_peg_texture_recreate(&none.entry), RL_INVALID_TEXTURE) << "no texture to make again";

    // Entries whose description does not fit their data are refused and
    // left as they were.
    struct bad {
        const char* what;
        void (*spoil)(peg_entry*);
    };
    const bad cases[] = {
        {"no width", [](peg_entry* p) { p->width = 0; }},
        {"no height", [](peg_entry* p) { p->height = 0; }},
        {"more mips than the chain", [](peg_entry* p) { p->mip_count = 6; }},
        {"frame size short of the mips", [](peg_entry* p) { p->frame_size -= 1; }},
        {"no pixel data", [](peg_entry* p) { p->data.pointer = nullptr; }},
        {"a cube without six faces", [](peg_entry* p) { p->flags |= PEG_ENTRY_CUBE; }},
    };
    for (const bad& b : cases) {
        test_entry spoilt(16, 16, PEG_FORMAT_BC1, 5);
        b.spoil(&spoilt.entry);
        const peg_entry before = spoilt.entry;
        EXPECT_EQ(rl_peg_texture_create(&spoilt.entry), RL_INVALID_TEXTURE) << b.what;
        EXPECT_EQ(std::memcmp(&before, &spoilt.entry, sizeof before), 0) << b.what;
    }
    // A released handle left in an entry names no texture: it is neither
    // answered nor released again (handles carry no generation, so this
    // holds while no later texture took its record).
    test_entry stale(4, 4, PEG_FORMAT_A8, 1);
    test_entry other(4, 4, PEG_FORMAT_A8, 1);
    const uint32_t released = rl_peg_texture_create(&stale.entry);
    rl_peg_texture_release(&stale.entry);
    const uint32_t others = rl_peg_texture_create(&other.entry);
    ASSERT_NE(others, released);
    std::memcpy(stale.entry.runtime + PEG_RUNTIME_TEXTURE_INDEX, &released, sizeof released);
    EXPECT_FALSE(rl_peg_texture_live(released));
    rl_peg_texture_release(&stale.entry);
    EXPECT_EQ(rl_peg_textures_in_use(), 1u) << "the stale handle released nothing";
    const uint32_t fresh = rl_peg_texture_create(&stale.entry);
    EXPECT_TRUE(rl_peg_texture_live(fresh));
    EXPECT_NE(fresh, others);
    rl_peg_texture_release(&stale.entry);
    rl_peg_texture_release(&other.entry);
    EXPECT_EQ(rl_peg_textures_in_use(), 0u);
}

TEST_F(resource_pools, cube_pegs_have_six_faces_and_a_cube_view)
{
    test_entry e(8, 8, PEG_FORMAT_B8G8R8A8, 4, PEG_ENTRY_CUBE);
    const uint32_t handle = rl_peg_texture_create(&e.entry);
    const rl_peg_texture* const t = rl_peg_texture_from_handle(handle);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr);
    gpu::Texture2DDesc d{};
    t->texture->GetDesc(&d);
    EXPECT_EQ(d.array_size, 6u);
    EXPECT_EQ(d.mip_levels, 4u);
    EXPECT_NE(d.misc_flags & gpu::D3D11_RESOURCE_MISC_TEXTURECUBE, 0u);
    EXPECT_EQ(view_desc(t->linear_view).dimension, gpu::ViewDimension::texture_cube);
    rl_peg_texture_release(&e.entry);
}

TEST_F(resource_pools, handles_resolve_by_bounds_and_exhaustion_leaves_the_entry_alone)
{
    EXPECT_EQ(rl_peg_texture_from_handle(0), nullptr);
    EXPECT_EQ(rl_peg_texture_from_handle(RL_PEG_TEXTURE_RECORDS + 1), nullptr);
    EXPECT_NE(rl_peg_texture_from_handle(RL_PEG_TEXTURE_RECORDS), nullptr);
    EXPECT_EQ(rl_texture_from_handle(0), nullptr);
    EXPECT_EQ(rl_texture_from_handle(RL_TEXTURE_RECORDS + 1), nullptr);
    EXPECT_EQ(rl_shader_object_from_handle(0), nullptr);
    EXPECT_EQ(rl_shader_object_from_handle(RL_SHADER_OBJECT_RECORDS + 1), nullptr);

    std::vector<std::unique_ptr<test_entry>> entries;
    for (uint32_t i = 0; i < RL_PEG_TEXTURE_RECORDS; ++i) {
        entries.push_back(std::make_unique<test_entry>(1, 1, PEG_FORMAT_A8, 1));
        ASSERT_EQ(rl_peg_texture_create(&entries.back()->entry), i + 1);
    }
    test_entry last(1, 1, PEG_FORMAT_A8, 1);
    const peg_entry before = last.entry;
    EXPECT_EQ(rl_peg_texture_create(&last.entry), RL_INVALID_TEXTURE);
    EXPECT_EQ(std::memcmp(&before, &last.entry, sizeof before), 0);
    for (auto& e : entries) {
        rl_peg_texture_release(&e->entry);
    }
}

TEST_F(resource_pools, renderer_textures_map_formats_and_flags)
{
    struct row {
        uint32_t engine, flags, mips, array;
        uint32_t resource_format, view_format, array_size, binds, misc;
    };
    const uint32_t rt_srv = gpu::D3D11_BIND_RENDER_TARGET | gpu::D3D11_BIND_SHADER_RESOURCE;
    const uint32_t ds_srv = gpu::D3D11_BIND_DEPTH_STENCIL | gpu::D3D11_BIND_SHADER_RESOURCE;
    const row rows[] = {
        {1, 0, 1, 1, gpu::DXGI_FORMAT_R11G11B10_FLOAT, gpu::DXGI_FORMAT_R11G11B10_FLOAT, 1, rt_srv, 0},
        {17, 8, 1, 1, gpu::DXGI_FORMAT_R11G11B10_FLOAT, gpu::DXGI_FORMAT_R11G11B10_FLOAT, 1,
         rt_srv | gpu::D3D11_BIND_UNORDERED_ACCESS, 0},
        {7, 4, 1, 1, gpu::DXGI_FORMAT_R8G8B8A8_UNORM, gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 6, rt_srv,
         gpu::D3D11_RESOURCE_MISC_TEXTURECUBE},
        {12, 0, 4, 3, gpu::DXGI_FORMAT_R16G16B16A16_FLOAT, gpu::DXGI_FORMAT_R16G16B16A16_FLOAT, 3, rt_srv,
         gpu::D3D11_RESOURCE_MISC_GENERATE_MIPS},
        {4, 0x10, 1, 1, gpu::DXGI_FORMAT_R24G8_TYPELESS, gpu::DXGI_FORMAT_D24_UNORM_S8_UINT, 1, ds_srv, 0},
        {3, 0x10, 1, 1, gpu::DXGI_FORMAT_R32_TYPELESS, gpu::DXGI_FORMAT_D32_FLOAT, 1, ds_srv, 0},
        {2, 0x10, 1, 1, gpu::DXGI_FORMAT_R16_TYPELESS, gpu::DXGI_FORMAT_D16_UNORM, 1, ds_srv, 0},
        {18, 0x40, 1, 1, gpu::DXGI_FORMAT_R10G10B10A2_UNORM, gpu::DXGI_FORMAT_R10G10B10A2_UNORM, 1, rt_srv, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "engine format " << r.engine << " flags " << r.flags);
        int user = 0;
        const uint32_t handle = rl_texture_create(16, 8, r.engine, r.flags, r.mips, nullptr, r.array, &user, 42);
        const rl_texture_record* const t = rl_texture_from_handle(handle);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->texture, nullptr);
        gpu::Texture2DDesc d{};
        static_cast<gpu::Texture2D*>(t->texture)->GetDesc(&d);
        EXPECT_EQ(d.format, r.resource_format);
        EXPECT_EQ(d.array_size, r.array_size);
        EXPECT_EQ(d.bind_flags, r.binds);
        EXPECT_EQ(d.misc_flags, r.misc);
        EXPECT_EQ(d.usage, gpu::D3D11_USAGE_DEFAULT);
        EXPECT_EQ(t->desc.format, r.view_format);
        EXPECT_EQ((t->desc.misc_flags & RL_TEXTURE_MISC_ENGINE) != 0, (r.flags & 0x40) != 0);
        EXPECT_EQ(t->user_pointer, &user);
        EXPECT_EQ(t->user_value, 42);
        EXPECT_EQ(t->cpu_copy, nullptr);
        rl_texture_release(handle);
    }
    // Flag 2: a CPU copy of the same size and format.
    const uint32_t copied = rl_texture_create(8, 8, 14, RL_TEXTURE_CPU_COPY, 1, nullptr, 1, nullptr, 0);
    const rl_texture_record* const t = rl_texture_from_handle(copied);
    ASSERT_NE(t->cpu_copy, nullptr);
    gpu::Texture2DDesc c{};
    static_cast<gpu::Texture2D*>(t->cpu_copy)->GetDesc(&c);
    EXPECT_EQ(c.usage, gpu::D3D11_USAGE_STAGING);
    EXPECT_EQ(c.cpu_access_flags, gpu::D3D11_CPU_ACCESS_READ | gpu::D3D11_CPU_ACCESS_WRITE);
    EXPECT_EQ(c.format, gpu::DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(c.bind_flags, 0u);
    rl_texture_release(copied);
    // A texture the device refuses still answers its handle, without one.
    const uint32_t refused = rl_texture_create(16, 16, 4, 0, 3, nullptr, 1, nullptr, 0);
    ASSERT_NE(refused, RL_NULL_HANDLE);
    EXPECT_EQ(rl_texture_from_handle(refused)->texture, nullptr) << "generate-mips on a depth target";
    EXPECT_EQ(rl_texture_get_srv(refused), nullptr);
    rl_texture_release(refused);
}

TEST_F(resource_pools, views_are_made_once_and_cached)
{
    const uint32_t in_use = rl_textures_in_use();  // the renderer's own targets
    const uint32_t color = rl_texture_create(32, 32, 7, RL_TEXTURE_UAV, 3, nullptr, 4, nullptr, 0);
    const uint32_t depth = rl_texture_create(32, 32, 4, RL_TEXTURE_TYPELESS_DEPTH, 1, nullptr, 1, nullptr, 0);
    renderer.platform.clear_objects();
    struct getter {
        const char* name;
        gpu::View* (*get)(uint32_t color, uint32_t depth);
    };
    const getter getters[] = {
        {"srv", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_srv(c); }},
        {"mip srv", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_mip_srv(c, 2); }},
        {"slice srv", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_slice_srv(c, 3); }},
        {"rtv", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_rtv(c); }},
        {"slice rtv", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_slice_rtv(c, 1); }},
        {"uav", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_uav(c); }},
        {"mip uav", [](uint32_t c, uint32_t) -> gpu::View* { return rl_texture_get_mip_uav(c, 1); }},
        {"dsv", [](uint32_t, uint32_t d) -> gpu::View* { return rl_texture_get_dsv(d); }},
        {"read-only dsv", [](uint32_t, uint32_t d) -> gpu::View* { return rl_texture_get_readonly_dsv(d); }},
        {"slice dsv", [](uint32_t, uint32_t d) -> gpu::View* { return rl_texture_get_slice_dsv(d, 0); }},
        {"depth srv", [](uint32_t, uint32_t d) -> gpu::View* { return rl_texture_get_srv(d); }},
    };
    for (const getter& g : getters) {
        gpu::View* const first = g.get(color, depth);
        ASSERT_NE(first, nullptr) << g.name;
        EXPECT_EQ(g.get(color, depth), first) << g.name;
    }
    EXPECT_EQ(renderer.platform.objects().size(), std::size(getters)) << "one device call per view";
    gpu::ViewDesc d{};
    rl_texture_get_readonly_dsv(depth)->GetDesc(&d);
    EXPECT_TRUE(d.read_only_depth);
    rl_texture_get_srv(depth)->GetDesc(&d);
    EXPECT_EQ(d.format, gpu::DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    rl_texture_get_slice_srv(color, 3)->GetDesc(&d);
    EXPECT_EQ(d.first_array_slice, 3u);
    EXPECT_EQ(d.array_size, 1u);
    EXPECT_EQ(d.mip_levels, 3u);
    EXPECT_EQ(rl_texture_get_mip_srv(color, RL_TEXTURE_MIP_VIEWS), nullptr);
    EXPECT_EQ(rl_texture_get_slice_rtv(color, -1), nullptr);
    // A view the texture was not made to bind as is none, and asking for it
    // (as binding a target by id does every frame) asks the device nothing.
    renderer.platform.clear_objects();
    const uint32_t refused = renderer.platform.invalid_calls();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rl_texture_get_dsv(color), nullptr);
        EXPECT_EQ(rl_texture_get_readonly_dsv(color), nullptr);
        EXPECT_EQ(rl_texture_get_slice_dsv(color, 0), nullptr);
        EXPECT_EQ(rl_texture_get_rtv(depth), nullptr);
        EXPECT_EQ(rl_texture_get_slice_rtv(depth, 0), nullptr);
    }
    EXPECT_TRUE(renderer.platform.objects().empty());
    EXPECT_EQ(renderer.platform.invalid_calls(), refused);
    rl_texture_generate_mips(color);
    rl_texture_release(color);
    rl_texture_release(depth);
    EXPECT_EQ(rl_textures_in_use(), in_use);
}

// Threads asking for a view nobody made yet all get the one published: a
// view made by a thread that lost the race is given back, not handed out
// (LeakSanitizer sees one kept by nobody).
TEST_F(resource_pools, threads_racing_for_a_view_share_one)
{
    constexpr int k_threads = 4;
    constexpr int k_rounds = 64;
    for (int round = 0; round < k_rounds; ++round) {
        const uint32_t texture = rl_texture_create(16, 16, 7, 0, 1, nullptr, 1, nullptr, 0);
        ASSERT_NE(texture, RL_NULL_HANDLE);
        std::atomic<int> waiting{k_threads};
        gpu::View* got[k_threads] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < k_threads; ++t) {
            threads.emplace_back([&, t] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                got[t] = rl_texture_get_srv(texture);
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        for (int t = 0; t < k_threads; ++t) {
            ASSERT_NE(got[t], nullptr);
            EXPECT_EQ(got[t], rl_texture_get_srv(texture)) << "round " << round << ", thread " << t;
        }
        rl_texture_release(texture);
    }
}

TEST_F(resource_pools, shader_objects_bind_by_their_own_kind)
{
    const std::string vs = "GLSL" + std::string("#version 450\nvoid main() { gl_Position = vec4(0.0); }\n");
    const std::string ps = "GLSL" + std::string("#version 450\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    const std::string cs = "GLSL" + std::string("#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
    const std::string gs = "GLSL" + std::string(
                                        "#version 450\nlayout(points) in;\nlayout(points, max_vertices = 1) "
                                        "out;\nvoid main() {}\n");
    const uint32_t v = rl_shader_object_create(RL_SHADER_VERTEX, vs.data(), vs.size(), "v.fxo");
    const uint32_t p = rl_shader_object_create(RL_SHADER_PIXEL, ps.data(), ps.size(), "p.fxo");
    const uint32_t g = rl_shader_object_create(RL_SHADER_GEOMETRY, gs.data(), gs.size(), "g.fxo");
    const uint32_t c = rl_shader_object_create(RL_SHADER_COMPUTE, cs.data(), cs.size(), "c.fxo");
    for (const uint32_t h : {v, p, g, c}) {
        ASSERT_NE(h, RL_NULL_HANDLE);
        EXPECT_NE(rl_shader_object_from_handle(h)->object, nullptr);
    }
    EXPECT_EQ(rl_shader_object_from_handle(g)->kind, uint32_t(RL_SHADER_GEOMETRY));

    gpu::DeviceContext* const context = rl_get_immediate_context();
    const auto draw = [&] {
        renderer.platform.clear_calls();
        context->Draw(3, 0);
        return renderer.platform.calls().back();
    };
    rl_shader_object_bind(v, RL_SHADER_PIXEL);
    rl_shader_object_bind(p, RL_SHADER_PIXEL);
    gpu::NullCall call = draw();
    EXPECT_EQ(call.vs, gpu::null_object_id(rl_shader_object_from_handle(v)->object))
        << "a vertex handle binds as vertex whatever the kind asked";
    EXPECT_EQ(call.ps, gpu::null_object_id(rl_shader_object_from_handle(p)->object));
    rl_shader_object_bind(RL_NULL_HANDLE, RL_SHADER_PIXEL);
    call = draw();
    EXPECT_EQ(call.ps, 0u) << "handle 0 unbinds the kind";
    EXPECT_NE(call.vs, 0u);

    debug_error_capture errors;
    renderer.platform.fail_shaders_out_of_memory(true);
    EXPECT_EQ(rl_shader_object_create(RL_SHADER_PIXEL, ps.data(), ps.size(), "oom.fxo"), RL_NULL_HANDLE);
    renderer.platform.fail_shaders_out_of_memory(false);
    EXPECT_EQ(errors.lines,
              "Out of memory loading shader file oom.fxo.  You may wish to reboot to see if this resolves the "
              "problem.\n");
    errors.lines.clear();
    const char junk[] = "not a shader";
    EXPECT_EQ(rl_shader_object_create(RL_SHADER_VERTEX, junk, sizeof junk, "bad.fxo"), RL_NULL_HANDLE);
    EXPECT_EQ(rl_shader_object_create(9, ps.data(), ps.size(), "kind.fxo"), RL_NULL_HANDLE);
    EXPECT_EQ(errors.lines,
              "The shader file bad.fxo could not be loaded.  Check that its shader version is supported on your "
              "hardware.\nThe shader file kind.fxo could not be loaded.  Check that its shader version is supported "
              "on your hardware.\n");
    for (const uint32_t h : {v, p, g, c}) {
        rl_shader_object_release(h);
        EXPECT_EQ(rl_shader_object_from_handle(h)->object, nullptr);
    }

    // The bytecode record makes its shader through the pools.
    rl_shader_blob blob;
    rl_shader_blob_init(&blob);
    EXPECT_EQ(blob.handle, RL_NULL_HANDLE);
    ASSERT_TRUE(rl_shader_blob_set(&blob, "a_name_longer_than_sixty_three_characters_is_cut_to_fit_the_record_x",
                                   ps.data(), uint32_t(ps.size())));
    EXPECT_EQ(blob.crc, checksum_data(ps.data(), ps.size(), 0));
    EXPECT_EQ(std::strlen(blob.name), 63u);
    ASSERT_TRUE(rl_shader_blob_create_pixel(&blob));
    EXPECT_EQ(rl_shader_object_from_handle(blob.handle)->kind, uint32_t(RL_SHADER_PIXEL));
    rl_shader_blob_release(&blob);
    EXPECT_EQ(blob.handle, RL_NULL_HANDLE);
    rl_shader_blob_set(&blob, "junk", junk, sizeof junk);
    EXPECT_FALSE(rl_shader_blob_create_vertex(&blob));
    EXPECT_EQ(blob.handle, RL_NULL_HANDLE);
}

// ---- the bitmap manager with the renderer's hooks ----

struct published_peg {
    std::vector<uint64_t> words;
    peg_header* header() { return reinterpret_cast<peg_header*>(words.data()); }
    peg_entry* entry(size_t i) { return &peg_entries(header())[i]; }
};

TEST_F(resource_pools, the_bitmap_managers_bitmaps_get_peg_textures)
{
    static fixed_mempool<1 << 16> pool("bmpman test");
    const bmpman_hooks hooks = rl_peg_texture_hooks();
    ASSERT_TRUE(bmpman_init(nullptr, nullptr, &pool, 64, &hooks));
    std::vector<peg_group_desc> groups;
    peg_group_desc a;
    a.name = "a.tga";
    a.frames.push_back(
        {8, 8, PEG_FORMAT_BC1, 2, 0, std::vector<uint8_t>(size_t(rl_peg_format_mip_chain_size(400, 8, 8, 2)), 3)});
    peg_group_desc b;
    b.name = "b.tga";
    b.frames.push_back({4, 4, PEG_FORMAT_B5G6R5, 1, PEG_ENTRY_CUBE, std::vector<uint8_t>(6 * 32, 0xFF)});
    groups = {a, b};
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(memory.header(), true);
    published_peg peg;
    peg.words.resize((bytes.cpu.size() + 7) / 8);
    std::memcpy(peg.words.data(), bytes.cpu.data(), bytes.cpu.size());
    ASSERT_TRUE(peg_file_add_untracked(peg.words.data(), bytes.cpu.size(), nullptr, 0, "test", false));

    const uint32_t ha = rl_peg_texture_handle(peg.entry(0));
    const uint32_t hb = rl_peg_texture_handle(peg.entry(1));
    const rl_peg_texture* const ta = rl_peg_texture_from_handle(ha);
    const rl_peg_texture* const tb = rl_peg_texture_from_handle(hb);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(ta->desc.width, 8u);
    EXPECT_EQ(ta->desc.mip_levels, 2u);
    EXPECT_EQ(ta->desc.format, uint32_t(gpu::DXGI_FORMAT_BC1_TYPELESS));
    EXPECT_EQ(tb->desc.array_size, 6u);
    EXPECT_EQ(tb->desc.format, uint32_t(gpu::DXGI_FORMAT_B8G8R8A8_TYPELESS));
    EXPECT_NE(ta->texture, nullptr);
    EXPECT_NE(tb->texture, nullptr);

    peg_file_withdraw(peg.header(), "test");
    EXPECT_EQ(rl_peg_texture_handle(peg.entry(0)), RL_INVALID_TEXTURE);
    EXPECT_EQ(rl_peg_texture_handle(peg.entry(1)), RL_INVALID_TEXTURE);
    EXPECT_EQ(rl_peg_textures_in_use(), 0u);
    bmpman_shutdown();
}

// ---- textures and views of descriptions ----

rl_texture_desc desc2d(uint32_t format, uint32_t bind, uint32_t misc = 0, uint32_t array = 1, uint32_t mips = 1)
{
    rl_texture_desc d{};
    d.width = 16;
    d.height = 16;
    d.depth = 1;
    d.format = format;
    d.mip_levels = mips;
    d.array_size = array;
    d.bind_flags = bind;
    d.misc_flags = misc;
    return d;
}

TEST_F(resource_pools, depth_descriptions_give_typeless_textures_and_plane_views)
{
    rl_gpu_texture record;
    rl_gpu_texture_init(&record);
    const rl_texture_desc d = desc2d(gpu::DXGI_FORMAT_D24_UNORM_S8_UINT, 0x14);
    rl_gpu_texture_create(&record, "depth", d, nullptr);
    ASSERT_NE(record.texture, nullptr);
    gpu::Texture2DDesc td{};
    static_cast<gpu::Texture2D*>(record.texture)->GetDesc(&td);
    EXPECT_EQ(td.format, uint32_t(gpu::DXGI_FORMAT_R24G8_TYPELESS));
    ASSERT_NE(record.srv, nullptr);
    EXPECT_EQ(view_desc(record.srv).format, uint32_t(gpu::DXGI_FORMAT_R24_UNORM_X8_TYPELESS));
    gpu::ShaderResourceView* const stencil = rl_create_srv(record.texture, d, {0, 1, 0, 1, 1});
    ASSERT_NE(stencil, nullptr);
    EXPECT_EQ(view_desc(stencil).format, uint32_t(gpu::DXGI_FORMAT_X24_TYPELESS_G8_UINT));
    stencil->Release();
    ASSERT_NE(record.dsv, nullptr);
    gpu::ViewDesc dv{};
    record.dsv->GetDesc(&dv);
    EXPECT_EQ(dv.format, uint32_t(gpu::DXGI_FORMAT_D24_UNORM_S8_UINT));
    EXPECT_EQ(record.rtv, nullptr);

    // Creating again releases the views held before.
    renderer.platform.clear_objects();
    gpu::ShaderResourceView* const old_srv = record.srv;
    old_srv->AddRef();
    rl_gpu_texture_create(&record, "again", desc2d(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 0x6), nullptr);
    EXPECT_EQ(old_srv->Release(), 0u) << "the record's reference was given back";
    EXPECT_NE(record.rtv, nullptr);
    EXPECT_EQ(record.dsv, nullptr);
    rl_gpu_texture_release(&record);
    EXPECT_EQ(record.texture, nullptr);
    EXPECT_EQ(record.srv, nullptr);
}

TEST_F(resource_pools, cube_arrays_misc_0x40_and_usage_precedence)
{
    rl_texture_desc cube = desc2d(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 0x4, RL_TEXTURE_MISC_CUBE, 12);
    gpu::ViewDesc v{};
    rl_srv_desc(cube, {0, 1, 0, 12, 0}, &v);
    EXPECT_EQ(v.dimension, gpu::ViewDimension::texture_cube_array);
    EXPECT_EQ(v.array_size, 2u);
    rl_gpu_texture record;
    rl_gpu_texture_init(&record);
    rl_gpu_texture_create(&record, "cubes", cube, nullptr);
    ASSERT_NE(record.srv, nullptr);
    EXPECT_EQ(view_desc(record.srv).dimension, gpu::ViewDimension::texture_cube_array);
    EXPECT_EQ(view_desc(record.srv).array_size, 2u);
    rl_gpu_texture_release(&record);

    renderer.platform.clear_objects();
    EXPECT_EQ(rl_gpu_texture_create(&record, "none", desc2d(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 0x6, 0x40), nullptr),
              nullptr);
    EXPECT_EQ(record.texture, nullptr);
    EXPECT_TRUE(renderer.platform.objects().empty()) << "misc 0x40 makes no 2D texture and no views";
    rl_texture_desc volume = desc2d(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 0xC, 0x40);
    volume.depth = 4;
    rl_gpu_texture_create(&record, "volume", volume, nullptr);
    EXPECT_NE(record.texture, nullptr) << "a volume ignores misc 0x40";
    EXPECT_NE(record.uav, nullptr);
    rl_gpu_texture_release(&record);

    struct usage_row {
        uint32_t bind, misc, usage, cpu;
    };
    const usage_row usages[] = {
        {0x4, 0, gpu::D3D11_USAGE_DEFAULT, 0},
        {0x44, 0, gpu::D3D11_USAGE_DYNAMIC, gpu::D3D11_CPU_ACCESS_WRITE},
        {0x20, 0, gpu::D3D11_USAGE_STAGING, gpu::D3D11_CPU_ACCESS_READ | gpu::D3D11_CPU_ACCESS_WRITE},
        {0x64, 0, gpu::D3D11_USAGE_DYNAMIC, gpu::D3D11_CPU_ACCESS_WRITE},
        {0x64, 0x20, gpu::D3D11_USAGE_IMMUTABLE, gpu::D3D11_CPU_ACCESS_WRITE},
        {0x24, 0x20, gpu::D3D11_USAGE_IMMUTABLE, gpu::D3D11_CPU_ACCESS_READ | gpu::D3D11_CPU_ACCESS_WRITE},
    };
    for (const usage_row& u : usages) {
        gpu::Texture2DDesc td{};
        rl_texture_desc_to_2d(desc2d(gpu::DXGI_FORMAT_R8G8B8A8_UNORM, u.bind, u.misc), &td);
        EXPECT_EQ(td.usage, u.usage) << std::hex << u.bind << " " << u.misc;
        EXPECT_EQ(td.cpu_access_flags, u.cpu) << std::hex << u.bind << " " << u.misc;
    }
}

}  // namespace

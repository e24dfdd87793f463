// The renderer's device side against plain comparators, all on the headless
// GL device in one process:
//   - 12 KiB constant uploads through the ring against memcpy of the same
//     bytes into a plain buffer (target 1.5x or less);
//   - one-register uploads against the layer calls beneath them (Map with
//     no-overwrite, copy, Unmap, the two SetConstantBuffers1; target 1.2x);
//   - rl_blend_state_get with its description built against the same
//     description looked up in a std::unordered_map under a std::mutex
//     (target 1.2x);
//   - peg texture create and release (256 x 256 BC1 with mips) against the
//     raw CreateTexture2D, two CreateShaderResourceView and Release calls
//     (target 1.15x); 5:6:5 expansion printed against memcpy of the
//     expanded bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "bench_renderer.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_constant_ring.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_state_objects.h"
#include "platform/gpu/gpu_gl.h"

namespace {

constexpr uint32_t k_big_upload = 768 * 16;  // buffer 4, 12 KiB
constexpr uint32_t k_peg_side = 256;
constexpr uint8_t k_peg_mips = 9;
constexpr size_t k_565_pixels = 256 * 256;

rl_constant_ring* ring()
{
    return rl_constant_ring_get();
}

// A new frame when the next upload would not fit, as the frame start does.
void make_room(uint32_t bytes)
{
    if (ring()->write_offset.load() + bytes > RL_CONSTANT_RING_BYTES) {
        rl_constant_ring_next_frame(ring());
    }
}

void ring_upload_12k(benchmark::State& state)
{
    const std::vector<float> data(k_big_upload / 4, 0.5f);
    gpu::DeviceContext* const context = rl_get_immediate_context();
    for (auto _ : state) {
        make_room(k_big_upload);
        benchmark::DoNotOptimize(rl_constant_ring_upload(ring(), context, 4, data.data(), k_big_upload));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_big_upload);
}
BENCHMARK(ring_upload_12k);

// The same bytes into plain memory of the rings' size, in the order the
// rings take them (three buffers of 8 MiB, one after the other), so that
// both sides write the same amount of memory that has left the caches.
void memcpy_12k(benchmark::State& state)
{
    const std::vector<float> data(k_big_upload / 4, 0.5f);
    std::vector<uint8_t> plain(size_t{RL_CONSTANT_RING_BYTES} * RL_CONSTANT_RINGS);
    uint32_t offset = 0;
    uint32_t ring_index = 0;
    for (auto _ : state) {
        if (offset + k_big_upload > RL_CONSTANT_RING_BYTES) {
            offset = 0;
            ring_index = (ring_index + 1) % RL_CONSTANT_RINGS;
        }
        std::memcpy(plain.data() + size_t{ring_index} * RL_CONSTANT_RING_BYTES + offset, data.data(), k_big_upload);
        benchmark::ClobberMemory();
        offset += k_big_upload;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_big_upload);
}
BENCHMARK(memcpy_12k);

void ring_upload_one_register(benchmark::State& state)
{
    const float value[4] = {1, 2, 3, 4};
    rl_constant_block* const block = rl_state_manager_constants(rl_get_state_manager());
    for (auto _ : state) {
        make_room(RL_CONSTANT_BLOCK_BYTES);
        benchmark::DoNotOptimize(rl_set_shader_constants(block, 1, 0, 1, value, false));
    }
}
BENCHMARK(ring_upload_one_register);

void raw_one_register(benchmark::State& state)
{
    const float value[4] = {1, 2, 3, 4};
    gpu::DeviceContext* const context = rl_get_immediate_context();
    uint32_t offset = 0;
    const uint32_t count = 48;
    for (auto _ : state) {
        make_room(RL_CONSTANT_BLOCK_BYTES);
        offset = ring()->write_offset.fetch_add(RL_CONSTANT_BLOCK_BYTES);
        gpu::Buffer* const buffer = ring()->rings[ring()->ring];
        gpu::MappedSubresource mapped{};
        context->Map(buffer, 0, gpu::D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped);
        std::memcpy(static_cast<uint8_t*>(mapped.data) + offset, value, sizeof value);
        context->Unmap(buffer, 0);
        const uint32_t first = offset / 16;
        context->VSSetConstantBuffers1(1, 1, &buffer, &first, &count);
        context->PSSetConstantBuffers1(1, 1, &buffer, &first, &count);
    }
}
BENCHMARK(raw_one_register);

rl_render_state_block blend_values()
{
    rl_render_state_block block{};
    rl_device_state_defaults(&block);
    block.values[0] = 1;
    block.values[1] = 2;
    block.values[2] = 4;
    return block;
}

void blend_state_get(benchmark::State& state)
{
    const rl_render_state_block values = blend_values();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rl_blend_state_get(&values));
    }
}
BENCHMARK(blend_state_get);

struct desc_hash {
    size_t operator()(const gpu::BlendDesc& d) const
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&d), sizeof d));
    }
};
struct desc_equal {
    bool operator()(const gpu::BlendDesc& a, const gpu::BlendDesc& b) const
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

void unordered_map_lookup(benchmark::State& state)
{
    const rl_render_state_block values = blend_values();
    std::unordered_map<gpu::BlendDesc, gpu::BlendState*, desc_hash, desc_equal> map;
    std::mutex lock;
    gpu::BlendDesc desc;
    rl_blend_desc_from_values(values.values, &desc);
    map[desc] = rl_blend_state_get(&values);
    for (auto _ : state) {
        gpu::BlendDesc d;
        rl_blend_desc_from_values(values.values, &d);
        std::lock_guard<std::mutex> guard(lock);
        benchmark::DoNotOptimize(map.find(d)->second);
    }
}
BENCHMARK(unordered_map_lookup);

std::vector<uint8_t>& bc1_chain()
{
    static std::vector<uint8_t> bytes(rl_peg_format_mip_chain_size(PEG_FORMAT_BC1, k_peg_side, k_peg_side, k_peg_mips),
                                      0x5A);
    return bytes;
}

void peg_create_release(benchmark::State& state)
{
    peg_entry entry{};
    entry.data.pointer = bc1_chain().data();
    entry.width = k_peg_side;
    entry.height = k_peg_side;
    entry.format = PEG_FORMAT_BC1;
    entry.mip_count = k_peg_mips;
    entry.frame_size = uint32_t(bc1_chain().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rl_peg_texture_create(&entry));
        rl_peg_texture_release(&entry);
    }
}
BENCHMARK(peg_create_release);

void raw_create_release(benchmark::State& state)
{
    gpu::Device* const device = rl_get_device();
    gpu::SubresourceData subresources[k_peg_mips];
    uint64_t offset = 0;
    for (uint32_t mip = 0; mip < k_peg_mips; ++mip) {
        const uint32_t side = std::max(1u, k_peg_side >> mip);
        const uint32_t blocks = (side + 3) / 4;
        subresources[mip] = {bc1_chain().data() + offset, blocks * 8, blocks * blocks * 8};
        offset += uint64_t{blocks} * blocks * 8;
    }
    const gpu::Texture2DDesc desc = {k_peg_side,
                                     k_peg_side,
                                     k_peg_mips,
                                     1,
                                     gpu::DXGI_FORMAT_BC1_TYPELESS,
                                     1,
                                     0,
                                     gpu::D3D11_USAGE_IMMUTABLE,
                                     gpu::D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     0};
    gpu::ViewDesc linear{};
    linear.format = gpu::DXGI_FORMAT_BC1_UNORM;
    linear.dimension = gpu::ViewDimension::texture2d;
    gpu::ViewDesc srgb = linear;
    srgb.format = gpu::DXGI_FORMAT_BC1_UNORM_SRGB;
    for (auto _ : state) {
        gpu::Texture2D* texture = nullptr;
        gpu::ShaderResourceView* a = nullptr;
        gpu::ShaderResourceView* b = nullptr;
        device->CreateTexture2D(&desc, subresources, &texture);
        device->CreateShaderResourceView(texture, &linear, &a);
        device->CreateShaderResourceView(texture, &srgb, &b);
        a->Release();
        b->Release();
        texture->Release();
    }
}
BENCHMARK(raw_create_release);

void expand_565(benchmark::State& state)
{
    const std::vector<uint8_t> source(k_565_pixels * 2, 0xA7);
    std::vector<uint8_t> out(k_565_pixels * 4);
    for (auto _ : state) {
        rl_expand_565(source.data(), out.data(), k_565_pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(expand_565);

void memcpy_expanded(benchmark::State& state)
{
    const std::vector<uint8_t> source(k_565_pixels * 4, 0xA7);
    std::vector<uint8_t> out(k_565_pixels * 4);
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), out.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_expanded);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<gpu::Platform> platform = gpu::create_egl_platform();
    if (platform == nullptr) {
        std::printf("no headless GL platform: nothing to measure\n");
        return 0;
    }
    if (!bench_start_renderer(platform.get())) {
        std::printf("the renderer did not start on GL: nothing to measure\n");
        rl_shutdown();
        return 0;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    const char* const format = "%-62s %6.3f\n";
    print_time_ratio(reporter, format, "12 KiB ring upload / memcpy (target <= 1.5)", "ring_upload_12k", "memcpy_12k");
    print_time_ratio(reporter, format, "one-register upload / raw layer calls (target <= 1.2)",
                     "ring_upload_one_register", "raw_one_register");
    print_time_ratio(reporter, format, "blend state lookup / locked unordered_map (target <= 1.2)", "blend_state_get",
                     "unordered_map_lookup");
    print_time_ratio(reporter, format, "peg create + release / raw create calls (target <= 1.15)", "peg_create_release",
                     "raw_create_release", bench_clock::real);
    print_time_ratio(reporter, format, "5:6:5 expansion / memcpy of the expanded bytes", "expand_565",
                     "memcpy_expanded");
    bench_stop_renderer();
    platform.reset();
    benchmark::Shutdown();
    return 0;
}

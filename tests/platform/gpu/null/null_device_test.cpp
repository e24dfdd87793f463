#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/util/debug/debug_output.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_test_ref.h"
#include "platform/gpu/null/gpu_null.h"

namespace gpu {
namespace {

using gpu_test::Ref;

class null_device : public ::testing::Test {
protected:
    explicit null_device(NullConfig config = null_default_config()) : platform(config) {}

    void SetUp() override
    {
        ASSERT_EQ(CreateDXGIFactory(platform, factory.put()), S_OK);
        ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
        const uint32_t levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        uint32_t level = 0;
        ASSERT_EQ(D3D11CreateDevice(adapter.get(), 0, levels, 2, device.put(), &level, context.put()), S_OK);
        ASSERT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    }

    // Reads subresource `sub` of a resource through a staging copy, as the
    // renderer's read-back does.
    std::vector<uint8_t> read_texture(Texture2D* tex, uint32_t sub, uint32_t* pitch = nullptr)
    {
        Texture2DDesc d{};
        tex->GetDesc(&d);
        d.usage = D3D11_USAGE_STAGING;
        d.bind_flags = 0;
        d.cpu_access_flags = D3D11_CPU_ACCESS_READ;
        d.misc_flags &= D3D11_RESOURCE_MISC_TEXTURECUBE;
        Ref<Texture2D> staging;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, staging.put()), S_OK);
        context->CopyResource(staging.get(), tex);
        MappedSubresource m{};
        EXPECT_EQ(context->Map(staging.get(), sub, D3D11_MAP_READ, 0, &m), S_OK);
        // Rows of texels, or of blocks for compressed formats.
        std::vector<uint8_t> out(static_cast<const uint8_t*>(m.data),
                                 static_cast<const uint8_t*>(m.data) + m.depth_pitch);
        if (pitch != nullptr) {
            *pitch = m.row_pitch;
        }
        context->Unmap(staging.get(), sub);
        return out;
    }

    NullPlatform platform;
    Ref<Factory> factory;
    Ref<Adapter> adapter;
    Ref<Device> device;
    Ref<DeviceContext> context;
};

Texture2DDesc tex2d(uint32_t w, uint32_t h, uint32_t format, uint32_t bind, uint32_t mips = 1, uint32_t array = 1)
{
    return {w, h, mips, array, format, 1, 0, D3D11_USAGE_DEFAULT, bind, 0, 0};
}

std::string glsl(const char* source)
{
    return std::string("GLSL") + source;
}

// ---- DXGI side ----

NullConfig two_outputs()
{
    NullConfig c;
    c.adapter_description = u"GeForce GTX 970";
    NullOutputConfig a;
    a.name = "\\\\.\\DISPLAY1-with-a-name-longer-than-thirty-one";
    a.desktop = {0, 0, 2560, 1400};
    a.monitor = {0, 0, 2560, 1440};
    a.modes = {{1024, 768, {60, 1}, 0}, {2560, 1440, {59940, 1000}, 0}};
    NullOutputConfig b;
    b.name = "second";
    b.desktop = {2560, 0, 3840, 720};
    b.monitor = b.desktop;
    c.outputs = {a, b};
    return c;
}

TEST(null_dxgi, OutputsModesAndMonitorsComeFromTheConfig)
{
    NullPlatform platform(two_outputs());
    Ref<Factory> factory;
    ASSERT_EQ(CreateDXGIFactory(platform, factory.put()), S_OK);
    Ref<Adapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
    Ref<Adapter> none;
    EXPECT_EQ(factory->EnumAdapters(1, none.put()), DXGI_ERROR_NOT_FOUND);

    AdapterDesc ad{};
    ASSERT_EQ(adapter->GetDesc(&ad), S_OK);
    EXPECT_EQ(std::u16string(ad.description), u"GeForce GTX 970");

    Ref<Output> outputs[3];
    EXPECT_EQ(adapter->EnumOutputs(0, outputs[0].put()), S_OK);
    EXPECT_EQ(adapter->EnumOutputs(1, outputs[1].put()), S_OK);
    EXPECT_EQ(adapter->EnumOutputs(2, outputs[2].put()), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(outputs[2].get(), nullptr);

    OutputDesc od{};
    ASSERT_EQ(outputs[0]->GetDesc(&od), S_OK);
    EXPECT_EQ(std::strlen(od.device_name), 31u);
    EXPECT_EQ(od.desktop_coordinates.bottom, 1400);
    Rect full{};
    ASSERT_EQ(factory->GetMonitorInfo(od.monitor, &full), S_OK);
    EXPECT_EQ(full.bottom, 1440);
    EXPECT_EQ(factory->GetMonitorInfo(0, &full), E_INVALIDARG);

    // Count first, then the list; a short buffer gets what fits.
    uint32_t n = 0;
    ASSERT_EQ(outputs[0]->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &n, nullptr), S_OK);
    ASSERT_EQ(n, 2u);
    ModeDesc modes[2] = {};
    n = 1;
    ASSERT_EQ(outputs[0]->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &n, modes), S_OK);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(modes[0].width, 1024u);
    n = 2;
    ASSERT_EQ(outputs[0]->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &n, modes), S_OK);
    EXPECT_EQ(modes[1].refresh_rate.numerator, 59940u);
    EXPECT_EQ(modes[1].refresh_rate.denominator, 1000u);
    ASSERT_EQ(outputs[0]->GetDisplayModeList(DXGI_FORMAT_R16G16B16A16_FLOAT, 0, &n, nullptr), S_OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(outputs[1]->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &n, nullptr), S_OK);
    EXPECT_EQ(n, 0u);
}

TEST(null_dxgi, DeviceCreationTakesTheFirstReachableLevelOrFails)
{
    struct Case {
        uint32_t configured;
        std::vector<uint32_t> asked;
        HRESULT result;
        uint32_t level;
    };
    const Case cases[] = {
        {D3D_FEATURE_LEVEL_11_1, {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_11_1},
        {D3D_FEATURE_LEVEL_11_0, {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}, S_OK, D3D_FEATURE_LEVEL_11_0},
        {D3D_FEATURE_LEVEL_10_0, {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0}, E_FAIL, 0},
        {D3D_FEATURE_LEVEL_10_0, {}, S_OK, D3D_FEATURE_LEVEL_10_0},
    };
    for (const Case& c : cases) {
        NullConfig config = null_default_config();
        config.feature_level = c.configured;
        NullPlatform platform(config);
        Ref<Factory> factory;
        ASSERT_EQ(CreateDXGIFactory(platform, factory.put()), S_OK);
        Ref<Adapter> adapter;
        ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
        Ref<Device> device;
        Ref<DeviceContext> context;
        uint32_t level = 0;
        EXPECT_EQ(D3D11CreateDevice(adapter.get(), 0, c.asked.data(), static_cast<uint32_t>(c.asked.size()),
                                    device.put(), &level, context.put()),
                  c.result);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(device.get() != nullptr, c.result == S_OK);
        if (device.get() != nullptr) {
            EXPECT_EQ(device->GetFeatureLevel(), c.level);
        }
    }
}

TEST(null_dxgi, InjectedDeviceAndSwapChainFailuresAndRemovalOnPresent)
{
    NullPlatform platform;
    Ref<Factory> factory;
    ASSERT_EQ(CreateDXGIFactory(platform, factory.put()), S_OK);
    Ref<Adapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
    {
        platform.fail_device_creation(true);
        Ref<Device> device;
        Ref<DeviceContext> context;
        EXPECT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), E_FAIL);
        EXPECT_EQ(device.get(), nullptr);
        EXPECT_EQ(context.get(), nullptr);
        platform.fail_device_creation(false);
    }
    Ref<Device> device;
    Ref<DeviceContext> context;
    ASSERT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), S_OK);

    SwapChainDesc sd{};
    sd.buffer_desc = {1280, 720, {0, 1}, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
    sd.sample_count = 1;
    sd.buffer_usage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_BACK_BUFFER;
    sd.buffer_count = 2;
    sd.windowed = true;
    sd.swap_effect = DXGI_SWAP_EFFECT_DISCARD;
    sd.flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    {
        platform.fail_swap_chain_creation(true);
        Ref<SwapChain> chain;
        EXPECT_EQ(factory->CreateSwapChain(device.get(), &sd, chain.put()), E_FAIL);
        platform.fail_swap_chain_creation(false);
    }
    Ref<SwapChain> chain;
    ASSERT_EQ(factory->CreateSwapChain(device.get(), &sd, chain.put()), S_OK);

    // The back buffer is an ordinary texture with a linear view over the sRGB chain.
    Ref<Texture2D> back;
    ASSERT_EQ(chain->GetBuffer(0, back.put()), S_OK);
    Texture2DDesc bd{};
    back->GetDesc(&bd);
    EXPECT_EQ(bd.width, 1280u);
    EXPECT_EQ(bd.format, static_cast<uint32_t>(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    ViewDesc rv{};
    rv.format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rv.dimension = ViewDimension::texture2d;
    Ref<RenderTargetView> rtv;
    EXPECT_EQ(device->CreateRenderTargetView(back.get(), &rv, rtv.put()), S_OK);

    Ref<Output> output;
    ASSERT_EQ(adapter->EnumOutputs(0, output.put()), S_OK);
    ASSERT_EQ(chain->SetFullscreenState(true, output.get()), S_OK);
    bool full = false;
    Ref<Output> on;
    ASSERT_EQ(chain->GetFullscreenState(&full, on.put()), S_OK);
    EXPECT_TRUE(full);
    EXPECT_EQ(on.get(), output.get());

    EXPECT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    EXPECT_EQ(platform.presented_frames(), 2u);
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);

    platform.remove_device_on_present(DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(platform.presented_frames(), 2u);
    // A removed device creates nothing more.
    const BufferDesc bdsc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    Ref<Buffer> buffer;
    EXPECT_EQ(device->CreateBuffer(&bdsc, nullptr, buffer.put()), DXGI_ERROR_DEVICE_REMOVED);
}

// ---- resources, maps and copies ----

TEST_F(null_device, MapModesFollowUsageAndCpuAccess)
{
    struct Case {
        uint32_t usage, bind, cpu, map;
        HRESULT result;
    };
    const Case cases[] = {
        {D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_DISCARD, S_OK},
        {D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_NO_OVERWRITE, S_OK},
        {D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE_NO_OVERWRITE, S_OK},
        {D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_READ, E_INVALIDARG},
        {D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, D3D11_MAP_READ, S_OK},
        {D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, D3D11_MAP_WRITE, E_INVALIDARG},
        {D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, D3D11_MAP_WRITE, S_OK},
        {D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, D3D11_MAP_READ_WRITE, S_OK},
        {D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
        {D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, D3D11_MAP_WRITE_DISCARD, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const BufferDesc d = {256, c.usage, c.bind, c.cpu, 0, 0};
        Ref<Buffer> b;
        ASSERT_EQ(device->CreateBuffer(&d, nullptr, b.put()), S_OK);
        MappedSubresource m{};
        EXPECT_EQ(context->Map(b.get(), 0, c.map, 0, &m), c.result) << "usage " << c.usage << " map " << c.map;
        if (c.result == S_OK) {
            EXPECT_NE(m.data, nullptr);
            // A second map of a mapped subresource is refused, except appends
            // to a dynamic buffer, which job threads make side by side.
            MappedSubresource again{};
            const bool shared = c.map == D3D11_MAP_WRITE_NO_OVERWRITE;
            EXPECT_EQ(context->Map(b.get(), 0, c.map, 0, &again), shared ? S_OK : E_INVALIDARG);
            if (shared) {
                EXPECT_EQ(again.data, m.data);
                context->Unmap(b.get(), 0);
            }
            context->Unmap(b.get(), 0);
        }
    }
}

TEST(null_dxgi, NoOverwriteOfConstantBuffersFollowsTheCapability)
{
    NullConfig config = null_default_config();
    config.no_overwrite_constant_buffers = false;
    NullPlatform platform(config);
    Ref<Factory> factory;
    ASSERT_EQ(CreateDXGIFactory(platform, factory.put()), S_OK);
    Ref<Adapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
    Ref<Device> device;
    Ref<DeviceContext> context;
    ASSERT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), S_OK);
    EXPECT_FALSE(device->NoOverwriteConstantBuffers());
    const BufferDesc d = {256, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> b;
    ASSERT_EQ(device->CreateBuffer(&d, nullptr, b.put()), S_OK);
    MappedSubresource m{};
    EXPECT_EQ(context->Map(b.get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m), E_INVALIDARG);
    EXPECT_EQ(context->Map(b.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    context->Unmap(b.get(), 0);
}

TEST_F(null_device, BufferBytesTravelThroughUpdatesCopiesAndAStagingReadBack)
{
    uint8_t initial[64];
    for (int i = 0; i < 64; ++i) {
        initial[i] = static_cast<uint8_t>(i);
    }
    const SubresourceData data = {initial, 0, 0};
    const BufferDesc immutable = {64,
                                  D3D11_USAGE_IMMUTABLE,
                                  D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS,
                                  0};
    Ref<Buffer> src;
    ASSERT_EQ(device->CreateBuffer(&immutable, &data, src.put()), S_OK);
    Ref<Buffer> missing;
    EXPECT_EQ(device->CreateBuffer(&immutable, nullptr, missing.put()), E_INVALIDARG);

    const BufferDesc def = {64,
                            D3D11_USAGE_DEFAULT,
                            D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                            0,
                            D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                            8};
    Ref<Buffer> mid;
    ASSERT_EQ(device->CreateBuffer(&def, nullptr, mid.put()), S_OK);
    const BufferDesc stage = {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    Ref<Buffer> staging;
    ASSERT_EQ(device->CreateBuffer(&stage, nullptr, staging.put()), S_OK);

    context->CopyResource(mid.get(), src.get());
    const uint8_t patch[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    const Box box = {8, 0, 0, 12, 1, 1};
    context->UpdateSubresource(mid.get(), 0, &box, patch, 0, 0);
    const Box tail = {60, 0, 0, 64, 1, 1};
    context->CopySubresourceRegion(mid.get(), 0, 0, 0, 0, src.get(), 0, &tail);  // bytes 60..63 to 0..3
    context->CopyResource(staging.get(), mid.get());

    // The copy is queued GPU work: a map that must not wait sees it unfinished.
    MappedSubresource m{};
    EXPECT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m),
              DXGI_ERROR_WAS_STILL_DRAWING);
    context->Flush();
    ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m), S_OK);
    std::vector<uint8_t> expect(initial, initial + 64);
    std::memcpy(&expect[8], patch, 4);
    std::memcpy(&expect[0], initial + 60, 4);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(m.data), static_cast<uint8_t*>(m.data) + 64), expect);
    context->Unmap(staging.get(), 0);

    // Out-of-range boxes and updates of immutable buffers change nothing.
    const uint32_t before = platform.invalid_calls();
    const Box past = {60, 0, 0, 68, 1, 1};
    context->UpdateSubresource(mid.get(), 0, &past, initial, 0, 0);
    context->UpdateSubresource(src.get(), 0, nullptr, patch, 0, 0);
    EXPECT_EQ(platform.invalid_calls(), before + 2);
}

TEST_F(null_device, TextureInitialDataWithPaddedRowsReadsBackTightlyPacked)
{
    // 3x2 RGBA8 with two mips, rows given with 4 bytes of padding.
    const uint8_t mip0[2][16] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE},
                                 {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 0xEE, 0xEE, 0xEE, 0xEE}};
    const uint8_t mip1[4] = {40, 41, 42, 43};
    const SubresourceData init[2] = {{mip0, 16, 0}, {mip1, 4, 0}};
    Texture2DDesc d = tex2d(3, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 2);
    d.usage = D3D11_USAGE_IMMUTABLE;
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, init, tex.put()), S_OK);

    uint32_t pitch = 0;
    const std::vector<uint8_t> top = read_texture(tex.get(), 0, &pitch);
    EXPECT_EQ(pitch, 12u);
    std::vector<uint8_t> expect(mip0[0], mip0[0] + 12);
    expect.insert(expect.end(), mip0[1], mip0[1] + 12);
    EXPECT_EQ(top, expect);
    EXPECT_EQ(read_texture(tex.get(), 1), std::vector<uint8_t>(mip1, mip1 + 4));

    // Rows shorter than a row of texels are refused.
    const SubresourceData short_rows[2] = {{mip0, 8, 0}, {mip1, 4, 0}};
    Ref<Texture2D> bad;
    EXPECT_EQ(device->CreateTexture2D(&d, short_rows, bad.put()), E_INVALIDARG);
    EXPECT_EQ(bad.get(), nullptr);
}

TEST_F(null_device, CompressedTexturesCopyWholeBlocks)
{
    // BC1 8x8: 2x2 blocks of 8 bytes; mip 1 (4x4) one block; mip 2 (2x2) one block.
    std::vector<uint8_t> m0(32), m1(8, 0x11), m2(8, 0x22);
    for (size_t i = 0; i < m0.size(); ++i) {
        m0[i] = static_cast<uint8_t>(i);
    }
    const SubresourceData init[3] = {{m0.data(), 16, 0}, {m1.data(), 8, 0}, {m2.data(), 8, 0}};
    Texture2DDesc d = tex2d(8, 8, DXGI_FORMAT_BC1_UNORM, D3D11_BIND_SHADER_RESOURCE, 3);
    Ref<Texture2D> src;
    ASSERT_EQ(device->CreateTexture2D(&d, init, src.put()), S_OK);
    Ref<Texture2D> dst;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, dst.put()), S_OK);

    // The bottom-right block of mip 0 to the top-left block of the target.
    const Box block = {4, 4, 0, 8, 8, 1};
    context->CopySubresourceRegion(dst.get(), 0, 0, 0, 0, src.get(), 0, &block);
    // The 2x2 mip ends inside its block: a box to the mip's edge is whole.
    const Box small = {0, 0, 0, 2, 2, 1};
    context->CopySubresourceRegion(dst.get(), 2, 0, 0, 0, src.get(), 2, &small);
    // A box that splits a block is refused.
    const uint32_t before = platform.invalid_calls();
    const Box split = {2, 0, 0, 6, 4, 1};
    context->CopySubresourceRegion(dst.get(), 0, 0, 0, 0, src.get(), 0, &split);
    EXPECT_EQ(platform.invalid_calls(), before + 1);

    uint32_t pitch = 0;
    const std::vector<uint8_t> top = read_texture(dst.get(), 0, &pitch);
    EXPECT_EQ(pitch, 16u);
    std::vector<uint8_t> expect(32, 0);
    std::copy(m0.begin() + 24, m0.begin() + 32, expect.begin());
    EXPECT_EQ(top, expect);
    EXPECT_EQ(read_texture(dst.get(), 2), m2);
}

TEST_F(null_device, ClearsWriteTheBytesOfEachFormat)
{
    struct Case {
        uint32_t format;
        std::vector<uint8_t> texel;
    };
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, {255, 128, 0, 64}},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {255, 188, 0, 64}},  // colour channels encoded, alpha linear
        {DXGI_FORMAT_B8G8R8A8_UNORM, {0, 128, 255, 64}},
        {DXGI_FORMAT_A8_UNORM, {64}},
        {DXGI_FORMAT_R8_UNORM, {255}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x00, 0x00, 0x34}},
        {DXGI_FORMAT_R32_FLOAT, {0x00, 0x00, 0x80, 0x3F}},
        {DXGI_FORMAT_R10G10B10A2_UNORM, {0xFF, 0x03, 0x08, 0x40}},  // r 1023, g 512, b 0, a 1
    };
    for (const Case& c : cases) {
        const Texture2DDesc d = tex2d(2, 2, c.format, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE);
        Ref<Texture2D> tex;
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
        Ref<RenderTargetView> rtv;
        ASSERT_EQ(device->CreateRenderTargetView(tex.get(), nullptr, rtv.put()), S_OK);
        // Clears ignore the scissor.
        const Rect scissor = {0, 0, 1, 1};
        context->RSSetScissorRects(1, &scissor);
        context->ClearRenderTargetView(rtv.get(), colour);
        std::vector<uint8_t> expect;
        for (int i = 0; i < 4; ++i) {
            expect.insert(expect.end(), c.texel.begin(), c.texel.end());
        }
        EXPECT_EQ(read_texture(tex.get(), 0), expect) << "format " << c.format;
    }
}

TEST_F(null_device, ViewsClearOnlyTheSliceAndPlaneTheyCover)
{
    // A 2-slice array: a render-target view of slice 1 leaves slice 0 alone.
    const Texture2DDesc d = tex2d(1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, 1, 2);
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
    ViewDesc v{};
    v.dimension = ViewDimension::texture2d_array;
    v.first_array_slice = 1;
    v.array_size = 1;
    Ref<RenderTargetView> rtv;
    ASSERT_EQ(device->CreateRenderTargetView(tex.get(), &v, rtv.put()), S_OK);
    const float white[4] = {1, 1, 1, 1};
    context->ClearRenderTargetView(rtv.get(), white);
    EXPECT_EQ(read_texture(tex.get(), 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(read_texture(tex.get(), 1), (std::vector<uint8_t>{255, 255, 255, 255}));

    // D24S8: a depth-only clear keeps the stencil byte, a stencil clear the depth.
    const Texture2DDesc dd =
        tex2d(1, 1, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    Ref<Texture2D> depth;
    ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, depth.put()), S_OK);
    ViewDesc dv{};
    dv.format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dv.dimension = ViewDimension::texture2d;
    Ref<DepthStencilView> dsv;
    ASSERT_EQ(device->CreateDepthStencilView(depth.get(), &dv, dsv.put()), S_OK);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_STENCIL, 0.0f, 0x5A);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    EXPECT_EQ(read_texture(depth.get(), 0), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x5A}));
    // The same over a whole clear, which is only recorded until it is read.
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0x11);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_STENCIL, 1.0f, 0x22);
    EXPECT_EQ(read_texture(depth.get(), 0), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x22}));
}

TEST_F(null_device, AClearIsSeenByPartialWritesCopiesAndLaterClears)
{
    // A clear is recorded, not written: whatever touches the texture next
    // must still see the cleared texels around what it changes.
    const Texture2DDesc d = tex2d(2, 2, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
    Ref<RenderTargetView> rtv;
    ASSERT_EQ(device->CreateRenderTargetView(tex.get(), nullptr, rtv.put()), S_OK);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    context->ClearRenderTargetView(rtv.get(), grey);
    context->ClearRenderTargetView(rtv.get(), red);  // the last clear wins
    const uint8_t blue[4] = {0, 0, 255, 255};
    const Box one = {1, 1, 0, 2, 2, 1};
    context->UpdateSubresource(tex.get(), 0, &one, blue, 4, 4);
    const std::vector<uint8_t> patched = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(read_texture(tex.get(), 0), patched);

    // A copy out of a cleared texture, and a region copy into one.
    Ref<Texture2D> other;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, other.put()), S_OK);
    Ref<RenderTargetView> other_rtv;
    ASSERT_EQ(device->CreateRenderTargetView(other.get(), nullptr, other_rtv.put()), S_OK);
    context->ClearRenderTargetView(other_rtv.get(), grey);
    context->CopyResource(tex.get(), other.get());
    EXPECT_EQ(read_texture(tex.get(), 0), read_texture(other.get(), 0));
    context->ClearRenderTargetView(rtv.get(), red);
    const Box corner = {0, 0, 0, 1, 1, 1};
    context->CopySubresourceRegion(tex.get(), 0, 1, 0, 0, other.get(), 0, &corner);
    EXPECT_EQ(read_texture(tex.get(), 0),
              (std::vector<uint8_t>{255, 0, 0, 255, 128, 128, 128, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
}

TEST_F(null_device, DepthPlanesCubeArraysAndRefusedViews)
{
    // Typeless D24S8 read as depth (46) and as stencil (47), written as 45.
    const Texture2DDesc dd =
        tex2d(4, 4, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    Ref<Texture2D> depth;
    ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, depth.put()), S_OK);
    struct Case {
        uint32_t format;
        uint32_t bind;
        HRESULT result;
    };
    const Case cases[] = {
        {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_BIND_SHADER_RESOURCE, S_OK},
        {DXGI_FORMAT_X24_TYPELESS_G8_UINT, D3D11_BIND_SHADER_RESOURCE, S_OK},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_DEPTH_STENCIL, S_OK},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_BIND_SHADER_RESOURCE, E_INVALIDARG},    // depth formats only write
        {DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_SHADER_RESOURCE, E_INVALIDARG},       // typeless needs a type
        {DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE, E_INVALIDARG},            // another family
        {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_BIND_RENDER_TARGET, E_INVALIDARG},  // not bound so
    };
    for (const Case& c : cases) {
        ViewDesc v{};
        v.format = c.format;
        v.dimension = ViewDimension::texture2d;
        HRESULT hr = E_FAIL;
        if (c.bind == D3D11_BIND_SHADER_RESOURCE) {
            Ref<ShaderResourceView> view;
            hr = device->CreateShaderResourceView(depth.get(), &v, view.put());
        } else if (c.bind == D3D11_BIND_DEPTH_STENCIL) {
            Ref<DepthStencilView> view;
            hr = device->CreateDepthStencilView(depth.get(), &v, view.put());
        } else {
            Ref<RenderTargetView> view;
            hr = device->CreateRenderTargetView(depth.get(), &v, view.put());
        }
        EXPECT_EQ(hr, c.result) << "format " << c.format;
    }

    // Twelve cube faces viewed as a cube array are two cubes; the view keeps
    // its resource alive.
    Texture2DDesc cd = tex2d(8, 8, DXGI_FORMAT_BC6H_UF16, D3D11_BIND_SHADER_RESOURCE, 4, 12);
    cd.misc_flags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    Ref<ShaderResourceView> cube_array;
    {
        Ref<Texture2D> cube;
        ASSERT_EQ(device->CreateTexture2D(&cd, nullptr, cube.put()), S_OK);
        ViewDesc v{};
        v.dimension = ViewDimension::texture_cube_array;
        ASSERT_EQ(device->CreateShaderResourceView(cube.get(), &v, cube_array.put()), S_OK);
    }
    ViewDesc got{};
    cube_array->GetDesc(&got);
    EXPECT_EQ(got.array_size, 2u);
    EXPECT_EQ(got.mip_levels, 4u);
    EXPECT_EQ(got.format, static_cast<uint32_t>(DXGI_FORMAT_BC6H_UF16));
    Ref<Resource> owner;
    cube_array->GetResource(owner.put());
    EXPECT_EQ(owner->GetDimension(), ResourceDimension::texture2d);

    // A cube flag needs whole cubes.
    cd.array_size = 8;
    Ref<Texture2D> bad;
    EXPECT_EQ(device->CreateTexture2D(&cd, nullptr, bad.put()), E_INVALIDARG);
}

TEST_F(null_device, VolumeAndUnorderedAccessClears)
{
    Texture3DDesc vd = {4,
                        2,
                        3,
                        1,
                        DXGI_FORMAT_B8G8R8A8_UNORM,
                        D3D11_USAGE_DEFAULT,
                        D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                        0,
                        0};
    Ref<Texture3D> vol;
    ASSERT_EQ(device->CreateTexture3D(&vd, nullptr, vol.put()), S_OK);
    Ref<UnorderedAccessView> uav;
    ASSERT_EQ(device->CreateUnorderedAccessView(vol.get(), nullptr, uav.put()), S_OK);
    const float c[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    context->ClearUnorderedAccessViewFloat(uav.get(), c);
    Texture3DDesc sd = vd;
    sd.usage = D3D11_USAGE_STAGING;
    sd.bind_flags = 0;
    sd.cpu_access_flags = D3D11_CPU_ACCESS_READ;
    Ref<Texture3D> staging;
    ASSERT_EQ(device->CreateTexture3D(&sd, nullptr, staging.put()), S_OK);
    context->CopyResource(staging.get(), vol.get());
    MappedSubresource m{};
    ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    EXPECT_EQ(m.row_pitch, 16u);
    EXPECT_EQ(m.depth_pitch, 32u);
    const auto* p = static_cast<const uint8_t*>(m.data);
    for (uint32_t i = 0; i < 24; ++i) {
        ASSERT_EQ(p[4 * i + 0], 255) << i;  // blue comes first
        ASSERT_EQ(p[4 * i + 2], 0) << i;
    }
    context->Unmap(staging.get(), 0);

    // A 256-entry histogram cleared to a value, then read back.
    const BufferDesc hd = {1024, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS, 0, 0,
                           0};
    Ref<Buffer> hist;
    ASSERT_EQ(device->CreateBuffer(&hd, nullptr, hist.put()), S_OK);
    ViewDesc hv{};
    hv.format = DXGI_FORMAT_R32_UINT;
    hv.dimension = ViewDimension::buffer;
    hv.num_elements = 256;
    Ref<UnorderedAccessView> huav;
    ASSERT_EQ(device->CreateUnorderedAccessView(hist.get(), &hv, huav.put()), S_OK);
    const uint32_t seven[4] = {7, 0, 0, 0};
    context->ClearUnorderedAccessViewUint(huav.get(), seven);
    const BufferDesc rd = {1024, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    Ref<Buffer> rb;
    ASSERT_EQ(device->CreateBuffer(&rd, nullptr, rb.put()), S_OK);
    context->CopyResource(rb.get(), hist.get());
    ASSERT_EQ(context->Map(rb.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    std::vector<uint32_t> words(256);
    std::memcpy(words.data(), m.data, 1024);
    EXPECT_EQ(words, std::vector<uint32_t>(256, 7));
    context->Unmap(rb.get(), 0);

    // A view past the end of the buffer is refused.
    hv.num_elements = 257;
    Ref<UnorderedAccessView> past;
    EXPECT_EQ(device->CreateUnorderedAccessView(hist.get(), &hv, past.put()), E_INVALIDARG);
}

TEST_F(null_device, GenerateMipsAveragesEightBitChannels)
{
    Texture2DDesc d = tex2d(2, 2, DXGI_FORMAT_R8_UNORM, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 2);
    d.misc_flags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
    const uint8_t texels[4] = {0, 100, 200, 255};
    context->UpdateSubresource(tex.get(), 0, nullptr, texels, 2, 0);
    Ref<ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, srv.put()), S_OK);
    context->GenerateMips(srv.get());
    EXPECT_EQ(read_texture(tex.get(), 1), std::vector<uint8_t>{139});

    // Without the generate-mips flag the call is refused.
    d.misc_flags = 0;
    Ref<Texture2D> plain;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, plain.put()), S_OK);
    Ref<ShaderResourceView> plain_srv;
    ASSERT_EQ(device->CreateShaderResourceView(plain.get(), nullptr, plain_srv.put()), S_OK);
    const uint32_t before = platform.invalid_calls();
    context->GenerateMips(plain_srv.get());
    EXPECT_EQ(platform.invalid_calls(), before + 1);
}

// ---- call log, queries, shaders ----

TEST_F(null_device, DrawsAreLoggedWithTheStateTheySaw)
{
    const std::string vs_src = glsl("#version 450\nlayout(location=0) in vec3 POSITION0;\nvoid main(){}\n");
    Ref<VertexShader> vs;
    ASSERT_EQ(device->CreateVertexShader(vs_src.data(), vs_src.size(), vs.put()), S_OK);
    const BufferDesc cbd = {
        8 * 1024 * 1024, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> ring;
    ASSERT_EQ(device->CreateBuffer(&cbd, nullptr, ring.put()), S_OK);
    const BufferDesc vbd = {6291456, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> vb;
    ASSERT_EQ(device->CreateBuffer(&vbd, nullptr, vb.put()), S_OK);
    BlendDesc bd{};
    bd.render_target[0] = {1,
                           D3D11_BLEND_SRC_ALPHA,
                           D3D11_BLEND_INV_SRC_ALPHA,
                           D3D11_BLEND_OP_ADD,
                           D3D11_BLEND_ONE,
                           D3D11_BLEND_ZERO,
                           D3D11_BLEND_OP_ADD,
                           D3D11_COLOR_WRITE_ENABLE_ALL,
                           {}};
    Ref<BlendState> blend;
    ASSERT_EQ(device->CreateBlendState(&bd, blend.put()), S_OK);

    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(vs.get());
    Buffer* b = ring.get();
    const uint32_t first = 32, num = 48;
    context->VSSetConstantBuffers1(4, 1, &b, &first, &num);
    Buffer* v = vb.get();
    const uint32_t stride = 20, offset = 400;
    context->IASetVertexBuffers(0, 1, &v, &stride, &offset);
    const float factor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    context->OMSetBlendState(blend.get(), factor, 0xFFFFFFFFu);
    const Viewport vp = {0, 0, 640, 480, 0, 1};
    context->RSSetViewports(1, &vp);
    context->Draw(4, 10);
    context->Dispatch(2, 3, 1);
    // An offset that is not a multiple of 256 bytes is refused and changes nothing.
    const uint32_t bad_first = 8;
    context->VSSetConstantBuffers1(4, 1, &b, &bad_first, &num);
    context->Draw(3, 0);

    const std::vector<NullCall> calls = platform.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, NullCallKind::draw);
    EXPECT_EQ(calls[0].topology, static_cast<uint32_t>(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP));
    EXPECT_EQ(calls[0].count, 4u);
    EXPECT_EQ(calls[0].start, 10u);
    EXPECT_EQ(calls[0].vs, null_object_id(vs.get()));
    EXPECT_EQ(calls[0].vs_constants[4].buffer, null_object_id(ring.get()));
    EXPECT_EQ(calls[0].vs_constants[4].first, 32u);
    EXPECT_EQ(calls[0].vs_constants[4].num, 48u);
    EXPECT_EQ(calls[0].vertex_offsets[0], 400u);
    EXPECT_EQ(calls[0].vertex_strides[0], 20u);
    EXPECT_EQ(calls[0].blend, null_object_id(blend.get()));
    EXPECT_EQ(calls[0].blend_factor[0], 0.5f);
    EXPECT_EQ(calls[0].viewport.width, 640.0f);
    EXPECT_EQ(calls[1].kind, NullCallKind::dispatch);
    EXPECT_EQ(calls[1].groups[1], 3u);
    EXPECT_EQ(calls[2].vs_constants[4].first, 32u);
    platform.clear_calls();
    EXPECT_TRUE(platform.calls().empty());
}

// A buffer that another backend made: it keeps a part of its own under its
// own key, which the null device must not take for one of its objects.
class NullTestForeignBuffer final : public RefCounted<Buffer> {
public:
    NullTestForeignBuffer() { set_backend_part(&key, this); }
    ResourceDimension GetDimension() const override { return ResourceDimension::buffer; }
    void GetDesc(BufferDesc* out) const override { *out = {256, D3D11_USAGE_DYNAMIC, 0, 0, 0, 0}; }
    static inline const char key = 0;
};

TEST_F(null_device, ObjectsOfAnotherBackendAreRefusedOrRecordedAsNothing)
{
    Ref<Buffer> foreign;
    *foreign.put() = new NullTestForeignBuffer();
    EXPECT_EQ(null_object_id(foreign.get()), 0u);
    EXPECT_EQ(null_object_id(nullptr), 0u);
    MappedSubresource m{};
    const uint32_t invalid = platform.invalid_calls();
    EXPECT_EQ(context->Map(foreign.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), E_INVALIDARG);
    context->Unmap(foreign.get(), 0);
    EXPECT_EQ(platform.invalid_calls(), invalid + 2);

    const BufferDesc vbd = {1024, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> own;
    ASSERT_EQ(device->CreateBuffer(&vbd, nullptr, own.put()), S_OK);
    Buffer* const both[2] = {own.get(), foreign.get()};
    const uint32_t strides[2] = {16, 16};
    const uint32_t offsets[2] = {0, 0};
    context->IASetVertexBuffers(0, 2, both, strides, offsets);
    context->Draw(3, 0);
    const std::vector<NullCall> calls = platform.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].vertex_buffers[0], 0u);
    EXPECT_EQ(calls[0].vertex_buffers[0], null_object_id(own.get()));
    EXPECT_EQ(calls[0].vertex_buffers[1], 0u);
}

TEST_F(null_device, OcclusionResultsFollowTheirScriptsAndEventsTheFence)
{
    platform.script_occlusion(2, 1234);
    Ref<Query> scripted, plain, event;
    ASSERT_EQ(device->CreateQuery(QueryKind::occlusion, scripted.put()), S_OK);
    ASSERT_EQ(device->CreateQuery(QueryKind::occlusion, plain.put()), S_OK);
    ASSERT_EQ(device->CreateQuery(QueryKind::event, event.put()), S_OK);

    uint64_t samples = 0;
    EXPECT_EQ(context->GetData(scripted.get(), &samples, 8, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_FALSE);  // not issued
    context->Begin(scripted.get());
    context->End(scripted.get());
    context->Begin(plain.get());
    context->End(plain.get());
    EXPECT_EQ(context->GetData(scripted.get(), &samples, 8, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_FALSE);
    EXPECT_EQ(context->GetData(scripted.get(), &samples, 8, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_FALSE);
    EXPECT_EQ(context->GetData(scripted.get(), &samples, 8, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_OK);
    EXPECT_EQ(samples, 1234u);
    EXPECT_EQ(context->GetData(plain.get(), &samples, 8, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_OK);
    EXPECT_EQ(samples, 0u);
    EXPECT_EQ(context->GetData(plain.get(), &samples, 4, 0), E_INVALIDARG);  // too small for 8 bytes

    context->End(event.get());
    int32_t done = 0;
    EXPECT_EQ(context->GetData(event.get(), &done, 4, 0), S_FALSE);
    platform.signal_fences();
    EXPECT_EQ(context->GetData(event.get(), &done, 4, 0), S_OK);
    EXPECT_EQ(done, 1);
}

TEST_F(null_device, ShadersAndInputLayoutsFailLikeTheRealDevice)
{
    const std::string vs_src = glsl(
        "#version 450\n"
        "// in vec4 COMMENTED0;\n"
        "layout(location = 0) in vec3 POSITION0;\n"
        "layout(location = 1) in vec2 TEXCOORD1;\n"
        "out vec2 uv;\n"
        "void main() { uv = TEXCOORD1; gl_Position = vec4(POSITION0, 1.0); }\n");
    Ref<VertexShader> vs;
    ASSERT_EQ(device->CreateVertexShader(vs_src.data(), vs_src.size(), vs.put()), S_OK);
    const char hlsl_bytes[] = "DXBC....";
    Ref<PixelShader> ps;
    EXPECT_EQ(device->CreatePixelShader(hlsl_bytes, sizeof(hlsl_bytes), ps.put()), E_FAIL);

    const InputElementDesc both[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R16G16_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
    };
    Ref<InputLayout> layout;
    EXPECT_EQ(device->CreateInputLayout(both, 3, vs_src.data(), vs_src.size(), layout.put()), S_OK);
    // TEXCOORD0 is not TEXCOORD1: the shader's input has no element.
    InputElementDesc wrong_index[2] = {both[0], both[1]};
    wrong_index[1].semantic_index = 0;
    Ref<InputLayout> missing;
    const uint32_t errors = debug_error_count();
    EXPECT_EQ(device->CreateInputLayout(wrong_index, 2, vs_src.data(), vs_src.size(), missing.put()), E_INVALIDARG);
    EXPECT_EQ(debug_error_count(), errors + 1) << "the refusal is logged";

    platform.fail_input_layouts(true);
    Ref<InputLayout> refused;
    EXPECT_EQ(device->CreateInputLayout(both, 3, vs_src.data(), vs_src.size(), refused.put()), E_INVALIDARG);
    platform.fail_input_layouts(false);

    platform.fail_shaders_out_of_memory(true);
    Ref<ComputeShader> cs;
    EXPECT_EQ(device->CreateComputeShader(vs_src.data(), vs_src.size(), cs.put()), E_OUTOFMEMORY);
    EXPECT_EQ(cs.get(), nullptr);
    platform.fail_shaders_out_of_memory(false);
}

TEST(null_dxgi, TheObjectLogListsWhatWasMadeInOrder)
{
    NullPlatform platform;
    Ref<Factory> factory;
    ASSERT_EQ(CreateDXGIFactory(platform, factory.put()), S_OK);
    Ref<Adapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
    Ref<Output> output;
    ASSERT_EQ(adapter->EnumOutputs(0, output.put()), S_OK);
    EXPECT_EQ(adapter->EnumOutputs(1, output.put()), DXGI_ERROR_NOT_FOUND);
    Ref<Device> device;
    Ref<DeviceContext> context;
    ASSERT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), S_OK);
    ASSERT_EQ(device->SetMaximumFrameLatency(2), S_OK);
    const BufferDesc bd{256, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, buffer.put()), S_OK);
    const Texture2DDesc td = tex2d(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    Ref<Texture2D> texture;
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, texture.put()), S_OK);
    Ref<ShaderResourceView> view;
    ASSERT_EQ(device->CreateShaderResourceView(texture.get(), nullptr, view.put()), S_OK);
    const SamplerDesc sd{};
    Ref<SamplerState> sampler;
    ASSERT_EQ(device->CreateSamplerState(&sd, sampler.put()), S_OK);

    const std::vector<NullObjectRecord> log = platform.objects();
    const std::vector<std::pair<NullObjectKind, uint32_t>> expected = {
        {NullObjectKind::factory, 0},
        {NullObjectKind::adapter, 0},
        {NullObjectKind::output, 0},
        {NullObjectKind::device, D3D_FEATURE_LEVEL_11_0},
        {NullObjectKind::frame_latency, 2},
        {NullObjectKind::buffer, 256},
        {NullObjectKind::texture2d, DXGI_FORMAT_R8G8B8A8_UNORM},
        {NullObjectKind::shader_resource_view, DXGI_FORMAT_R8G8B8A8_UNORM},
        {NullObjectKind::sampler_state, 0}};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, expected[i].first) << "record " << i;
        EXPECT_EQ(log[i].detail, expected[i].second) << "record " << i;
    }
    EXPECT_EQ(log[6].id, null_object_id(texture.get()));
    platform.clear_objects();
    EXPECT_TRUE(platform.objects().empty());
}

TEST_F(null_device, TheNthCreateFailsOnce)
{
    platform.fail_nth_create(2, E_OUTOFMEMORY);
    const SamplerDesc sd = {D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                            D3D11_TEXTURE_ADDRESS_WRAP,
                            D3D11_TEXTURE_ADDRESS_WRAP,
                            D3D11_TEXTURE_ADDRESS_CLAMP,
                            0.0f,
                            1,
                            D3D11_COMPARISON_NEVER,
                            {0, 0, 0, 0},
                            0.0f,
                            15.0f};
    Ref<SamplerState> a, b, c;
    EXPECT_EQ(device->CreateSamplerState(&sd, a.put()), S_OK);
    EXPECT_EQ(device->CreateSamplerState(&sd, b.put()), E_OUTOFMEMORY);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(device->CreateSamplerState(&sd, c.put()), S_OK);
    EXPECT_NE(null_object_id(a.get()), null_object_id(c.get()));
}

}  // namespace
}  // namespace gpu

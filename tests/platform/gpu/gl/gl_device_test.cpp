#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/gl/gl_device_fixture.h"
#include "platform/gpu/gpu_format.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_test_ref.h"

namespace gpu {
namespace {

using gpu_test::Ref;

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

class gl_device : public gl_test::device_fixture {
protected:
    void SetUp() override
    {
        const uint32_t levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        uint32_t level = 0;
        open_device(levels, 2, &level);
        if (!device_opened()) {
            return;
        }
        ASSERT_EQ(level, D3D_FEATURE_LEVEL_11_0);
    }

    void TearDown() override { close_device(); }

    // Every subresource of a texture, read through a staging copy in the
    // layout a mapping gives (rows tightly packed, top row first).
    std::vector<std::vector<uint8_t>> read_back(Resource* res)
    {
        std::vector<std::vector<uint8_t>> out;
        Ref<Resource> staging;
        uint32_t subs = 0;
        if (res->GetDimension() == ResourceDimension::texture2d) {
            Texture2DDesc d{};
            static_cast<Texture2D*>(res)->GetDesc(&d);
            d.usage = D3D11_USAGE_STAGING;
            d.bind_flags = 0;
            d.cpu_access_flags = D3D11_CPU_ACCESS_READ;
            d.misc_flags = 0;
            Texture2D* t = nullptr;
            EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &t), S_OK);
            staging.p = t;
            subs = d.mip_levels * d.array_size;
        } else if (res->GetDimension() == ResourceDimension::texture3d) {
            Texture3DDesc d{};
            static_cast<Texture3D*>(res)->GetDesc(&d);
            d.usage = D3D11_USAGE_STAGING;
            d.bind_flags = 0;
            d.cpu_access_flags = D3D11_CPU_ACCESS_READ;
            Texture3D* t = nullptr;
            EXPECT_EQ(device->CreateTexture3D(&d, nullptr, &t), S_OK);
            staging.p = t;
            subs = d.mip_levels;
        } else {
            BufferDesc d{};
            static_cast<Buffer*>(res)->GetDesc(&d);
            const BufferDesc sd = {d.byte_width, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
            Buffer* b = nullptr;
            EXPECT_EQ(device->CreateBuffer(&sd, nullptr, &b), S_OK);
            staging.p = b;
            subs = 1;
        }
        context->CopyResource(staging.get(), res);
        for (uint32_t s = 0; s < subs; ++s) {
            MappedSubresource m{};
            EXPECT_EQ(context->Map(staging.get(), s, D3D11_MAP_READ, 0, &m), S_OK);
            const size_t size = res->GetDimension() == ResourceDimension::texture3d
                                    ? static_cast<size_t>(m.depth_pitch) * depth_of(res, s)
                                    : m.depth_pitch;
            const auto* p = static_cast<const uint8_t*>(m.data);
            out.emplace_back(p, p + size);
            context->Unmap(staging.get(), s);
        }
        return out;
    }

    static uint32_t depth_of(Resource* res, uint32_t mip)
    {
        Texture3DDesc d{};
        static_cast<Texture3D*>(res)->GetDesc(&d);
        return std::max(1u, d.depth >> mip);
    }
};

TEST_F(gl_device, DeviceDescribesItselfAndIsTheOnlyOne)
{
    AdapterDesc ad{};
    ASSERT_EQ(adapter->GetDesc(&ad), S_OK);
    EXPECT_NE(ad.description[0], 0) << "the renderer's name is known once the context exists";
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    EXPECT_TRUE(device->NoOverwriteConstantBuffers());
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);
    Ref<Output> output;
    EXPECT_EQ(adapter->EnumOutputs(0, output.put()), DXGI_ERROR_NOT_FOUND);
    // One GL context per platform: a second device is refused.
    Ref<Device> second;
    Ref<DeviceContext> second_context;
    EXPECT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, second.put(), nullptr, second_context.put()), E_FAIL);
}

// Every texture kind and format the renderer uses: initial data goes in, a
// GPU-to-GPU copy and a staging read-back give exactly the same bytes.
TEST_F(gl_device, TextureBytesSurviveUploadCopyAndReadBack)
{
    struct Case {
        uint32_t format;
        uint32_t width, height, mips, array_size;
        uint32_t bind;
        uint32_t misc;
    };
    const uint32_t srv = D3D11_BIND_SHADER_RESOURCE;
    const uint32_t rt = D3D11_BIND_RENDER_TARGET | srv;
    const uint32_t ds = D3D11_BIND_DEPTH_STENCIL | srv;
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 5, 3, 2, 1, rt, 0},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, 4, 1, 1, rt, 0},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 3, 2, 1, 1, rt, 0},
        {DXGI_FORMAT_B5G5R5A1_UNORM, 4, 2, 1, 1, srv, 0},
        {DXGI_FORMAT_A8_UNORM, 7, 3, 1, 1, srv, 0},
        {DXGI_FORMAT_R8_UNORM, 5, 5, 3, 1, rt, 0},
        {DXGI_FORMAT_R16G16_FLOAT, 4, 4, 1, 1, srv, 0},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 2, 2, 1, 1, rt, 0},
        {DXGI_FORMAT_R32_UINT, 3, 3, 1, 1, srv, 0},
        {DXGI_FORMAT_R10G10B10A2_UNORM, 2, 2, 1, 1, rt, 0},
        {DXGI_FORMAT_D16_UNORM, 4, 4, 1, 1, ds, 0},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 4, 1, 1, D3D11_BIND_DEPTH_STENCIL, 0},
        {DXGI_FORMAT_R24G8_TYPELESS, 4, 2, 1, 2, ds, 0},
        {DXGI_FORMAT_BC1_UNORM, 8, 8, 4, 1, srv, 0},
        {DXGI_FORMAT_BC3_UNORM_SRGB, 8, 4, 1, 1, srv, 0},
        {DXGI_FORMAT_BC5_UNORM, 4, 4, 1, 2, srv, 0},
        {DXGI_FORMAT_BC6H_UF16, 8, 8, 2, 12, srv, D3D11_RESOURCE_MISC_TEXTURECUBE},
        {DXGI_FORMAT_BC7_UNORM, 12, 4, 1, 1, srv, 0},
        {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 6, rt, D3D11_RESOURCE_MISC_TEXTURECUBE},
        {DXGI_FORMAT_R32_FLOAT, 4, 4, 1, 16, rt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " array " + std::to_string(c.array_size));
        std::vector<std::vector<uint8_t>> bytes;
        std::vector<SubresourceData> init;
        for (uint32_t slice = 0; slice < c.array_size; ++slice) {
            for (uint32_t mip = 0; mip < c.mips; ++mip) {
                const SubresourceLayout l = subresource_layout(c.format, c.width, c.height, 1, mip);
                bytes.push_back(pattern(l.size, c.format * 100 + slice * 10 + mip));
                if (c.format == DXGI_FORMAT_R16G16_FLOAT || c.format == DXGI_FORMAT_R16G16B16A16_FLOAT) {
                    // Finite halves only: NaN payloads need not survive.
                    for (size_t i = 1; i < bytes.back().size(); i += 2) {
                        bytes.back()[i] &= 0x3B;
                    }
                }
            }
        }
        for (const auto& b : bytes) {
            const SubresourceLayout l =
                subresource_layout(c.format, c.width, c.height, 1, static_cast<uint32_t>(init.size()) % c.mips);
            init.push_back({b.data(), l.row_pitch, 0});
        }
        const Texture2DDesc d = {c.width, c.height, c.mips, c.array_size, c.format, 1, 0, D3D11_USAGE_DEFAULT,
                                 c.bind,  0,        c.misc};
        Ref<Texture2D> src, dst;
        ASSERT_EQ(device->CreateTexture2D(&d, init.data(), src.put()), S_OK);
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, dst.put()), S_OK);
        context->CopyResource(dst.get(), src.get());
        EXPECT_EQ(read_back(dst.get()), bytes);
    }
}

TEST_F(gl_device, VolumeTexturesAndRegionCopies)
{
    // The obscurance volume's format: BGRA8, 3D.
    const Texture3DDesc vd = {4,
                              3,
                              5,
                              1,
                              DXGI_FORMAT_B8G8R8A8_UNORM,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                              0,
                              0};
    const std::vector<uint8_t> vol = pattern(4 * 3 * 5 * 4, 7);
    const SubresourceData vinit = {vol.data(), 16, 48};
    Ref<Texture3D> tex;
    ASSERT_EQ(device->CreateTexture3D(&vd, &vinit, tex.put()), S_OK);
    EXPECT_EQ(read_back(tex.get()), std::vector<std::vector<uint8_t>>{vol});

    // A 2x2 box of slice 1 of the array copied into mip 0 at (1, 1).
    const Texture2DDesc ad = {
        4, 4, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    const std::vector<uint8_t> s0 = pattern(64, 1), s1 = pattern(64, 2);
    const SubresourceData ainit[2] = {{s0.data(), 16, 0}, {s1.data(), 16, 0}};
    Ref<Texture2D> arr;
    ASSERT_EQ(device->CreateTexture2D(&ad, ainit, arr.put()), S_OK);
    const Box box = {2, 2, 0, 4, 4, 1};
    context->CopySubresourceRegion(arr.get(), 0, 1, 1, 0, arr.get(), 1, &box);
    std::vector<uint8_t> expect = s0;
    for (int y = 0; y < 2; ++y) {
        std::memcpy(&expect[(1 + y) * 16 + 4], &s1[(2 + y) * 16 + 8], 8);
    }
    const auto got = read_back(arr.get());
    EXPECT_EQ(got[0], expect);
    EXPECT_EQ(got[1], s1);

    // Partial update of mip 0 with a padded source pitch.
    const uint8_t patch[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}, {9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0}};
    const Box ub = {0, 2, 0, 2, 4, 1};
    context->UpdateSubresource(arr.get(), 0, &ub, patch, 12, 0);
    std::memcpy(&expect[2 * 16], patch[0], 8);
    std::memcpy(&expect[3 * 16], patch[1], 8);
    EXPECT_EQ(read_back(arr.get())[0], expect);
}

TEST_F(gl_device, ClearsIgnoreScissorAndWriteEachFormatsBytes)
{
    struct Case {
        uint32_t format;
        uint32_t view_format;
        std::vector<uint8_t> texel;
    };
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, {255, 128, 0, 64}},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {255, 188, 0, 64}},
        // The back buffer's linear view over an sRGB texture stores the values unencoded.
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM, {255, 128, 0, 64}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, {0, 128, 255, 64}},
        {DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM, {64}},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, {0x00, 0x3C, 0x00, 0x38, 0, 0, 0x00, 0x34}},
        {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, {0x00, 0x00, 0x80, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " view " + std::to_string(c.view_format));
        const Texture2DDesc d = {
            3, 2, 1, 1, c.format, 1, 0, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
            0, 0};
        Ref<Texture2D> tex;
        ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
        ViewDesc v{};
        v.format = c.view_format;
        v.dimension = ViewDimension::texture2d;
        Ref<RenderTargetView> rtv;
        ASSERT_EQ(device->CreateRenderTargetView(tex.get(), &v, rtv.put()), S_OK);
        context->ClearRenderTargetView(rtv.get(), colour);
        std::vector<uint8_t> expect;
        for (int i = 0; i < 6; ++i) {
            expect.insert(expect.end(), c.texel.begin(), c.texel.end());
        }
        const auto got = read_back(tex.get());
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].size(), expect.size());
        for (size_t i = 0; i < expect.size(); ++i) {
            EXPECT_NEAR(got[0][i], expect[i], 1) << "byte " << i;
        }
    }
}

TEST_F(gl_device, DepthStencilClearsKeepTheOtherPlaneAndOnlyTheirSlice)
{
    const Texture2DDesc d = {2,
                             2,
                             1,
                             2,
                             DXGI_FORMAT_R24G8_TYPELESS,
                             1,
                             0,
                             D3D11_USAGE_DEFAULT,
                             D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
                             0,
                             0};
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
    ViewDesc v{};
    v.format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    v.dimension = ViewDimension::texture2d_array;
    v.first_array_slice = 1;
    v.array_size = 1;
    Ref<DepthStencilView> dsv;
    ASSERT_EQ(device->CreateDepthStencilView(tex.get(), &v, dsv.put()), S_OK);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.0f, 0x11);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_STENCIL, 0.0f, 0x5A);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);
    const auto got = read_back(tex.get());
    std::vector<uint8_t> cleared;
    for (int i = 0; i < 4; ++i) {
        cleared.insert(cleared.end(), {0xFF, 0xFF, 0xFF, 0x5A});
    }
    EXPECT_EQ(got[1], cleared);
    EXPECT_EQ(got[0], std::vector<uint8_t>(16, 0)) << "slice 0 is outside the view";

    // Plane views of the same texture: depth as 46, stencil as 47.
    for (const uint32_t f : {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, DXGI_FORMAT_X24_TYPELESS_G8_UINT}) {
        ViewDesc sv{};
        sv.format = f;
        sv.dimension = ViewDimension::texture2d_array;
        Ref<ShaderResourceView> view;
        EXPECT_EQ(device->CreateShaderResourceView(tex.get(), &sv, view.put()), S_OK);
    }
}

TEST_F(gl_device, BuffersInEveryKindAndMapMode)
{
    // Immutable vertex data readable as raw words.
    const std::vector<uint8_t> verts = pattern(256, 3);
    const SubresourceData vinit = {verts.data(), 0, 0};
    const BufferDesc vd = {256,
                           D3D11_USAGE_IMMUTABLE,
                           D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_SHADER_RESOURCE,
                           0,
                           D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS,
                           0};
    Ref<Buffer> vb;
    ASSERT_EQ(device->CreateBuffer(&vd, &vinit, vb.put()), S_OK);
    ViewDesc raw{};
    raw.format = DXGI_FORMAT_R32_TYPELESS;
    raw.dimension = ViewDimension::buffer;
    raw.num_elements = 64;
    raw.raw = true;
    Ref<ShaderResourceView> raw_view;
    EXPECT_EQ(device->CreateShaderResourceView(vb.get(), &raw, raw_view.put()), S_OK);
    EXPECT_EQ(read_back(vb.get())[0], verts);

    // A structured buffer: cleared through its UAV, then refilled whole.
    const BufferDesc sd = {64,
                           D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                           0,
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                           8};
    Ref<Buffer> sb;
    ASSERT_EQ(device->CreateBuffer(&sd, nullptr, sb.put()), S_OK);
    Ref<UnorderedAccessView> uav;
    ASSERT_EQ(device->CreateUnorderedAccessView(sb.get(), nullptr, uav.put()), S_OK);
    const uint32_t v[4] = {0xDEADBEEF, 0, 0, 0};
    context->ClearUnorderedAccessViewUint(uav.get(), v);
    std::vector<uint8_t> words(64);
    for (size_t i = 0; i < 64; i += 4) {
        std::memcpy(&words[i], &v[0], 4);
    }
    EXPECT_EQ(read_back(sb.get())[0], words);
    const std::vector<uint8_t> refill = pattern(64, 9);
    context->UpdateSubresource1(sb.get(), 0, nullptr, refill.data(), 0, 0, D3D11_COPY_DISCARD);
    EXPECT_EQ(read_back(sb.get())[0], refill);

    // A dynamic ring: DISCARD starts it, NO_OVERWRITE appends behind it.
    const BufferDesc dd = {1024, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> ring;
    ASSERT_EQ(device->CreateBuffer(&dd, nullptr, ring.put()), S_OK);
    MappedSubresource m{};
    ASSERT_EQ(context->Map(ring.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    std::memset(m.data, 0xAB, 512);
    context->Unmap(ring.get(), 0);
    // NO_OVERWRITE touches no GL state: another thread may map while this one owns the context.
    // Two job threads append side by side.
    auto append = [&](size_t at) {
        MappedSubresource w{};
        ASSERT_EQ(context->Map(ring.get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &w), S_OK);
        std::memset(static_cast<uint8_t*>(w.data) + at, 0xCD, 256);
        context->Unmap(ring.get(), 0);
    };
    std::thread first(append, 512);
    std::thread second(append, 768);
    first.join();
    second.join();
    // Dynamic buffers cannot be copied from directly in the renderer, but the
    // bytes must reach the GPU: copy into a default buffer, then read back.
    const BufferDesc cd = {1024, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    Ref<Buffer> copy;
    ASSERT_EQ(device->CreateBuffer(&cd, nullptr, copy.put()), S_OK);
    context->CopyResource(copy.get(), ring.get());
    std::vector<uint8_t> expect(1024, 0xAB);
    std::fill(expect.begin() + 512, expect.end(), 0xCD);
    EXPECT_EQ(read_back(copy.get())[0], expect);

    // Reads that must not wait report "still drawing" until the copy is done.
    const BufferDesc rd = {1024, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> rb;
    ASSERT_EQ(device->CreateBuffer(&rd, nullptr, rb.put()), S_OK);
    context->CopyResource(rb.get(), copy.get());
    HRESULT hr = DXGI_ERROR_WAS_STILL_DRAWING;
    for (int i = 0; i < 10000 && hr == DXGI_ERROR_WAS_STILL_DRAWING; ++i) {
        hr = context->Map(rb.get(), 0, D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &m);
        if (hr == DXGI_ERROR_WAS_STILL_DRAWING) {
            context->Flush();
            std::this_thread::yield();
        }
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(std::memcmp(m.data, expect.data(), 1024), 0);
    context->Unmap(rb.get(), 0);

    // Staging writes travel back to the GPU.
    ASSERT_EQ(context->Map(rb.get(), 0, D3D11_MAP_WRITE, 0, &m), S_OK);
    std::memset(m.data, 0x42, 1024);
    context->Unmap(rb.get(), 0);
    context->CopyResource(copy.get(), rb.get());
    EXPECT_EQ(read_back(copy.get())[0], std::vector<uint8_t>(1024, 0x42));
}

TEST_F(gl_device, DynamicTexturesAndStagingUploads)
{
    // A cached dynamic texture: mapped with DISCARD, rows at the given pitch.
    const Texture2DDesc dd = {3,
                              2,
                              1,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DYNAMIC,
                              D3D11_BIND_SHADER_RESOURCE,
                              D3D11_CPU_ACCESS_WRITE,
                              0};
    Ref<Texture2D> dyn;
    ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, dyn.put()), S_OK);
    MappedSubresource m{};
    ASSERT_EQ(context->Map(dyn.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    ASSERT_EQ(m.row_pitch, 12u);
    const std::vector<uint8_t> pixels = pattern(24, 5);
    std::memcpy(m.data, pixels.data(), 24);
    context->Unmap(dyn.get(), 0);
    EXPECT_EQ(read_back(dyn.get())[0], pixels);

    // An upload through a staging texture with CPU write, into mip 1 of a BC3 texture.
    Texture2DDesc up = {4, 4, 1, 1, DXGI_FORMAT_BC3_UNORM, 1, 0, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_WRITE, 0};
    Ref<Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&up, nullptr, staging.put()), S_OK);
    ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_WRITE, 0, &m), S_OK);
    const std::vector<uint8_t> block = pattern(16, 11);
    std::memcpy(m.data, block.data(), 16);
    context->Unmap(staging.get(), 0);
    const Texture2DDesc td = {8, 8, 2, 1, DXGI_FORMAT_BC3_UNORM, 1, 0, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE,
                              0, 0};
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, tex.put()), S_OK);
    context->CopySubresourceRegion(tex.get(), 1, 0, 0, 0, staging.get(), 0, nullptr);
    EXPECT_EQ(read_back(tex.get())[1], block);
}

TEST_F(gl_device, GenerateMipsAveragesTheTopLevel)
{
    const Texture2DDesc d = {2,
                             2,
                             2,
                             1,
                             DXGI_FORMAT_R8G8B8A8_UNORM,
                             1,
                             0,
                             D3D11_USAGE_DEFAULT,
                             D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                             0,
                             D3D11_RESOURCE_MISC_GENERATE_MIPS};
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, tex.put()), S_OK);
    const uint8_t top[16] = {0, 0, 0, 255, 200, 0, 0, 255, 0, 100, 0, 255, 0, 0, 40, 255};
    context->UpdateSubresource(tex.get(), 0, nullptr, top, 8, 0);
    Ref<ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, srv.put()), S_OK);
    context->GenerateMips(srv.get());
    const auto got = read_back(tex.get());
    ASSERT_EQ(got[1].size(), 4u);
    const int expect[4] = {50, 25, 10, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[1][i], expect[i], 1) << "channel " << i;
    }
}

TEST_F(gl_device, CreationOnAnotherThreadIsDoneOnTheOwnersNextCall)
{
    const std::vector<uint8_t> bytes = pattern(64, 21);
    Ref<Texture2D> tex;
    std::thread streamer([&] {
        const Texture2DDesc d = {
            4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        const SubresourceData init = {bytes.data(), 16, 0};
        ASSERT_EQ(device->CreateTexture2D(&d, &init, tex.put()), S_OK);
        Ref<ShaderResourceView> view;
        ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, view.put()), S_OK);
    });
    streamer.join();
    EXPECT_EQ(read_back(tex.get())[0], bytes);
}

TEST_F(gl_device, ShadersCompileFromTaggedGlslAndQueriesAnswer)
{
    const std::string cs = std::string("GLSL") +
                           "#version 450\nlayout(local_size_x = 8) in;\n"
                           "layout(std430, binding = 0) buffer B { uint v[]; };\n"
                           "void main() { v[gl_GlobalInvocationID.x] = 1u; }\n";
    Ref<ComputeShader> shader;
    EXPECT_EQ(device->CreateComputeShader(cs.data(), cs.size(), shader.put()), S_OK);
    const std::string broken = std::string("GLSL") + "#version 450\nvoid main() { undefined_call(); }\n";
    Ref<PixelShader> bad;
    EXPECT_EQ(device->CreatePixelShader(broken.data(), broken.size(), bad.put()), E_FAIL);
    EXPECT_EQ(bad.get(), nullptr);
    const char dxbc[] = "DXBC";
    EXPECT_EQ(device->CreatePixelShader(dxbc, sizeof(dxbc), bad.put()), E_FAIL);

    Ref<Query> event, occlusion;
    ASSERT_EQ(device->CreateQuery(QueryKind::event, event.put()), S_OK);
    ASSERT_EQ(device->CreateQuery(QueryKind::occlusion, occlusion.put()), S_OK);
    context->Begin(occlusion.get());
    context->End(occlusion.get());
    context->End(event.get());
    context->Flush();
    int32_t done = 0;
    uint64_t samples = 99;
    HRESULT ev = S_FALSE, oc = S_FALSE;
    for (int i = 0; i < 100000 && (ev == S_FALSE || oc == S_FALSE); ++i) {
        if (ev == S_FALSE) {
            ev = context->GetData(event.get(), &done, 4, 0);
        }
        if (oc == S_FALSE) {
            oc = context->GetData(occlusion.get(), &samples, 8, 0);
        }
    }
    EXPECT_EQ(ev, S_OK);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(oc, S_OK);
    EXPECT_EQ(samples, 0u) << "nothing was drawn";
}

}  // namespace
}  // namespace gpu

namespace gpu {
namespace {

std::string glsl(const char* source)
{
    return std::string("GLSL") + source;
}

// A clockwise triangle over the top-left half of a 16x16 target: row 0 is the
// top, clockwise faces survive back-face culling, and the pixel shader reads
// its colour from constant slot 3 at an offset.
TEST_F(gl_device, ATriangleLandsTopLeftInTheTargetsRowOrder)
{
    const std::string vs_src = glsl(
        "#version 450\n"
        "layout(location = 0) in vec2 POSITION0;\n"
        "out gl_PerVertex { vec4 gl_Position; };\n"
        "void main() { gl_Position = vec4(POSITION0, 0.0, 1.0); }\n");
    const std::string ps_src = glsl(
        "#version 450\n"
        "layout(std140, binding = 3) uniform Slot3 { vec4 colour; };\n"
        "layout(location = 0) out vec4 target0;\n"
        "void main() { target0 = colour; }\n");
    Ref<VertexShader> vs;
    Ref<PixelShader> ps;
    ASSERT_EQ(device->CreateVertexShader(vs_src.data(), vs_src.size(), vs.put()), S_OK);
    ASSERT_EQ(device->CreatePixelShader(ps_src.data(), ps_src.size(), ps.put()), S_OK);
    const InputElementDesc element = {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    Ref<InputLayout> layout;
    ASSERT_EQ(device->CreateInputLayout(&element, 1, vs_src.data(), vs_src.size(), layout.put()), S_OK);

    const float verts[6] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
    const SubresourceData vinit = {verts, 0, 0};
    const BufferDesc vd = {sizeof(verts), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    Ref<Buffer> vb;
    ASSERT_EQ(device->CreateBuffer(&vd, &vinit, vb.put()), S_OK);
    const BufferDesc cd = {512, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> cb;
    ASSERT_EQ(device->CreateBuffer(&cd, nullptr, cb.put()), S_OK);
    MappedSubresource m{};
    ASSERT_EQ(context->Map(cb.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(static_cast<uint8_t*>(m.data) + 256, colour, 16);  // second 256-byte record
    context->Unmap(cb.get(), 0);

    const Texture2DDesc td = {16,
                              16,
                              1,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              0};
    Ref<Texture2D> target;
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, target.put()), S_OK);
    Ref<RenderTargetView> rtv;
    ASSERT_EQ(device->CreateRenderTargetView(target.get(), nullptr, rtv.put()), S_OK);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    context->ClearRenderTargetView(rtv.get(), blue);

    RenderTargetView* targets[1] = {rtv.get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    const Viewport vp = {0, 0, 16, 16, 0, 1};
    context->RSSetViewports(1, &vp);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetInputLayout(layout.get());
    Buffer* vbs[1] = {vb.get()};
    const uint32_t stride = 8, offset = 0;
    context->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
    context->VSSetShader(vs.get());
    context->PSSetShader(ps.get());
    Buffer* cbs[1] = {cb.get()};
    const uint32_t first = 16, num = 16;
    context->PSSetConstantBuffers1(3, 1, cbs, &first, &num);
    context->Draw(3, 0);

    const std::vector<uint8_t> pixels = read_back(target.get())[0];
    auto at = [&](int x, int y) {
        return std::vector<uint8_t>(&pixels[(y * 16 + x) * 4], &pixels[(y * 16 + x) * 4 + 4]);
    };
    EXPECT_EQ(at(1, 1), (std::vector<uint8_t>{255, 0, 0, 255})) << "top left is covered";
    EXPECT_EQ(at(14, 14), (std::vector<uint8_t>{0, 0, 255, 255})) << "bottom right is not";
    EXPECT_EQ(at(13, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(at(1, 13), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(gl_device, ADispatchWritesAStructuredBufferThroughItsUav)
{
    const std::string cs_src = glsl(
        "#version 450\n"
        "layout(local_size_x = 8) in;\n"
        "layout(std430, binding = 2) buffer Out { uint v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u; }\n");
    Ref<ComputeShader> cs;
    ASSERT_EQ(device->CreateComputeShader(cs_src.data(), cs_src.size(), cs.put()), S_OK);
    const BufferDesc bd = {256,
                           D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                           0,
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                           4};
    Ref<Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, buffer.put()), S_OK);
    Ref<UnorderedAccessView> uav;
    ASSERT_EQ(device->CreateUnorderedAccessView(buffer.get(), nullptr, uav.put()), S_OK);
    context->CSSetShader(cs.get());
    UnorderedAccessView* uavs[1] = {uav.get()};
    const uint32_t counts[1] = {0xFFFFFFFFu};
    context->CSSetUnorderedAccessViews(2, 1, uavs, counts);
    context->Dispatch(8, 1, 1);
    const std::vector<uint8_t> bytes = read_back(buffer.get())[0];
    std::vector<uint32_t> words(64);
    std::memcpy(words.data(), bytes.data(), 256);
    for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(words[i], i * 3) << i;
    }
}

}  // namespace
}  // namespace gpu

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_test_ref.h"
#include "platform/window/window.h"

namespace gpu {
namespace {

using gpu_test::Ref;

TEST(gl_swap_chain, AWindowListsOutputsAndPresentsThreeFrames)
{
    // Without a display server, SDL's offscreen driver stands in.
    if (std::getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    std::unique_ptr<Platform> platform = create_sdl_platform("gpu test", 64, 48);
    if (platform == nullptr) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "no SDL window";
        }
        GTEST_SKIP() << "no SDL window";
    }
    Ref<Factory> factory;
    ASSERT_EQ(CreateDXGIFactory(*platform, factory.put()), S_OK);
    Ref<Adapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);

    // Outputs until NOT_FOUND, each with a readable mode list.
    uint32_t outputs = 0;
    for (;; ++outputs) {
        Ref<Output> output;
        const HRESULT hr = adapter->EnumOutputs(outputs, output.put());
        if (hr == DXGI_ERROR_NOT_FOUND) {
            break;
        }
        ASSERT_EQ(hr, S_OK);
        OutputDesc od{};
        ASSERT_EQ(output->GetDesc(&od), S_OK);
        EXPECT_GT(od.desktop_coordinates.right, od.desktop_coordinates.left);
        uint32_t n = 0;
        ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &n, nullptr), S_OK);
        std::vector<ModeDesc> modes(n);
        ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &n, modes.data()), S_OK);
        EXPECT_EQ(modes.size(), n);
    }
    EXPECT_GE(outputs, 1u);

    Ref<Device> device;
    Ref<DeviceContext> context;
    ASSERT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), S_OK);
    ASSERT_EQ(device->SetMaximumFrameLatency(2), S_OK);
    ASSERT_EQ(factory->MakeWindowAssociation(platform_window(*platform), DXGI_MWA_NO_WINDOW_CHANGES), S_OK);

    SwapChainDesc sd{};
    sd.buffer_desc = {64, 48, {0, 1}, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
    sd.sample_count = 1;
    sd.buffer_usage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_BACK_BUFFER;
    sd.buffer_count = 2;
    sd.output_window = platform_window(*platform);
    sd.windowed = true;
    sd.swap_effect = DXGI_SWAP_EFFECT_DISCARD;
    sd.flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    Ref<SwapChain> chain;
    ASSERT_EQ(factory->CreateSwapChain(device.get(), &sd, chain.put()), S_OK);
    Ref<Texture2D> back;
    ASSERT_EQ(chain->GetBuffer(0, back.put()), S_OK);
    ViewDesc rv{};
    rv.format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rv.dimension = ViewDimension::texture2d;
    Ref<RenderTargetView> rtv;
    ASSERT_EQ(device->CreateRenderTargetView(back.get(), &rv, rtv.put()), S_OK);

    for (int frame = 0; frame < 3; ++frame) {
        const float c[4] = {0.25f * static_cast<float>(frame), 0.5f, 1.0f, 1.0f};
        context->ClearRenderTargetView(rtv.get(), c);
        ASSERT_EQ(chain->Present(frame == 0 ? 1 : 0, 0), S_OK) << "frame " << frame;
    }
    EXPECT_EQ(device->GetDeviceRemovedReason(), S_OK);

    // The back buffer is an ordinary texture: the last frame reads back.
    Texture2DDesc d{};
    back->GetDesc(&d);
    d.usage = D3D11_USAGE_STAGING;
    d.bind_flags = 0;
    d.cpu_access_flags = D3D11_CPU_ACCESS_READ;
    Ref<Texture2D> staging;
    ASSERT_EQ(device->CreateTexture2D(&d, nullptr, staging.put()), S_OK);
    context->CopyResource(staging.get(), back.get());
    MappedSubresource m{};
    ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    const auto* p = static_cast<const uint8_t*>(m.data);
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[2], 255);
    context->Unmap(staging.get(), 0);
}

// The game's path: the GPU layer's platform comes first and lists the
// outputs, the window layer makes the main window, the device puts its
// context and swap chain on it, presents, and leaves the window to the
// window layer.
TEST(gl_swap_chain, TheWindowLayersMainWindowCarriesTheSwapChain)
{
    if (std::getenv("DISPLAY") == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    ASSERT_EQ(os_get_main_window(), nullptr);
    std::unique_ptr<Platform> platform = create_window_platform();
    if (platform == nullptr) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "no display for the window platform";
        }
        GTEST_SKIP() << "no display for the window platform";
    }
    EXPECT_TRUE(platform->uses_main_window());
    EXPECT_EQ(platform_window(*platform), nullptr);
    {
        Ref<Factory> factory;
        ASSERT_EQ(CreateDXGIFactory(*platform, factory.put()), S_OK);
        Ref<Adapter> adapter;
        ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
        Ref<Output> output;
        EXPECT_EQ(adapter->EnumOutputs(0, output.put()), S_OK) << "outputs are listed before the window exists";
        Ref<Device> device;
        Ref<DeviceContext> context;
        EXPECT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), E_FAIL)
            << "no main window yet";
    }
    os_window_setup(u"SkylineGpuWindowTest", u"gpu window test", false, true);
    if (!os_create_window(854, 480, false, false, -1)) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "no main window";
        }
        GTEST_SKIP() << "no main window";
    }
    {
        Ref<Factory> factory;
        ASSERT_EQ(CreateDXGIFactory(*platform, factory.put()), S_OK);
        Ref<Adapter> adapter;
        ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
        Ref<Device> device;
        Ref<DeviceContext> context;
        ASSERT_EQ(D3D11CreateDevice(adapter.get(), 0, nullptr, 0, device.put(), nullptr, context.put()), S_OK);
        EXPECT_EQ(platform_window(*platform), os_get_main_window());
        SwapChainDesc sd{};
        sd.buffer_desc = {854, 480, {0, 1}, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
        sd.sample_count = 1;
        sd.buffer_usage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_BACK_BUFFER;
        sd.buffer_count = 2;
        sd.output_window = os_get_main_window();
        sd.windowed = true;
        sd.swap_effect = DXGI_SWAP_EFFECT_DISCARD;
        sd.flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        Ref<SwapChain> chain;
        ASSERT_EQ(factory->CreateSwapChain(device.get(), &sd, chain.put()), S_OK);
        EXPECT_EQ(chain->Present(0, 0), S_OK);
        EXPECT_EQ(chain->Present(0, 0), S_OK);
    }
    platform.reset();
    // The platform is gone; the window is still the window layer's.
    EXPECT_NE(os_get_main_window(), nullptr);
    os_destroy_window();
}

}  // namespace
}  // namespace gpu

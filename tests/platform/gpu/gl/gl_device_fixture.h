// Shared by the GL layer's device tests: the surfaceless platform, its
// factory and adapter, and a device with its immediate context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_test_ref.h"

namespace gpu {
namespace gl_test {

class device_fixture : public ::testing::Test {
protected:
    // Creates the device at the first of `levels` it reaches (written to
    // `level` when given). Without a surfaceless display or an OpenGL 4.5
    // core context the test is skipped, or fails under CI. The caller's
    // SetUp returns when this skipped or failed.
    void open_device(const uint32_t* levels, uint32_t level_count, uint32_t* level)
    {
        platform = create_egl_platform();
        if (platform == nullptr) {
            // CI must have a headless GL context; elsewhere the machine may lack one.
            if (std::getenv("CI") != nullptr) {
                FAIL() << "no EGL surfaceless display";
            }
            GTEST_SKIP() << "no EGL surfaceless display";
        }
        ASSERT_EQ(CreateDXGIFactory(*platform, factory.put()), S_OK);
        ASSERT_EQ(factory->EnumAdapters(0, adapter.put()), S_OK);
        const HRESULT hr = D3D11CreateDevice(adapter.get(), 0, levels, level_count, device.put(), level, context.put());
        if (FAILED(hr) && std::getenv("CI") == nullptr) {
            GTEST_SKIP() << "no OpenGL 4.5 core context";
        }
        ASSERT_EQ(hr, S_OK);
    }

    bool device_opened() const { return !IsSkipped() && !HasFatalFailure(); }

    // Releases the context, device, adapter and factory, in that order.
    void close_device()
    {
        context.reset();
        device.reset();
        adapter.reset();
        factory.reset();
    }

    std::unique_ptr<Platform> platform;
    gpu_test::Ref<Factory> factory;
    gpu_test::Ref<Adapter> adapter;
    gpu_test::Ref<Device> device;
    gpu_test::Ref<DeviceContext> context;
};

}  // namespace gl_test
}  // namespace gpu

#include "platform/gpu/gpu_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gpu/gpu_types.h"

namespace gpu {
namespace {

TEST(gpu_format, HalfFloatsRoundToNearestEvenAndKeepTheirEdges)
{
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {0.5f, 0x3800},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},               // largest half
        {65520.0f, 0x7C00},               // rounds past it: infinity
        {1.0f + 1.0f / 2048.0f, 0x3C00},  // halfway between 1 and the next half: to even
        {1.0f + 3.0f / 2048.0f, 0x3C02},  // halfway, odd below: up
        {std::ldexp(1.0f, -24), 0x0001},  // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},  // half of it: to even (zero)
        {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
        {std::numeric_limits<float>::infinity(), 0x7C00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_to_half(c.value), c.half) << c.value;
        if ((c.half & 0x7C00) != 0x7C00) {
            EXPECT_EQ(float_to_half(half_to_float(c.half)), c.half);
        }
    }
    EXPECT_TRUE(std::isnan(half_to_float(float_to_half(std::numeric_limits<float>::quiet_NaN()))));
}

TEST(gpu_format, SubresourceLayoutsCountBlocksAndClampMips)
{
    struct Case {
        uint32_t format, width, height, depth, mip;
        uint32_t row_pitch, rows;
        size_t size;
    };
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 5, 3, 1, 0, 20, 3, 60},
        {DXGI_FORMAT_R8G8B8A8_UNORM, 5, 3, 1, 1, 8, 1, 8},
        {DXGI_FORMAT_BC1_UNORM, 10, 6, 1, 0, 24, 2, 48},  // 3x2 blocks of 8 bytes
        {DXGI_FORMAT_BC7_UNORM, 8, 8, 1, 3, 16, 1, 16},   // 1x1 mip still takes one block
        {DXGI_FORMAT_B8G8R8A8_UNORM, 164, 100, 144, 0, 656, 100, 656u * 100 * 144},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 4, 4, 8, 2, 4, 1, 8},  // 1x1x2
        {DXGI_FORMAT_A8_UNORM, 3, 3, 1, 0, 3, 3, 9},
    };
    for (const Case& c : cases) {
        const SubresourceLayout l = subresource_layout(c.format, c.width, c.height, c.depth, c.mip);
        EXPECT_EQ(l.row_pitch, c.row_pitch) << c.format << " mip " << c.mip;
        EXPECT_EQ(l.rows, c.rows) << c.format << " mip " << c.mip;
        EXPECT_EQ(l.size, c.size) << c.format << " mip " << c.mip;
    }
    EXPECT_EQ(full_mip_count(128, 128, 1), 8u);
    EXPECT_EQ(full_mip_count(164, 100, 144), 8u);
    EXPECT_EQ(full_mip_count(1, 1, 1), 1u);
}

TEST(gpu_format, ViewsAndCopiesStayInsideAFamily)
{
    EXPECT_TRUE(format_view_compatible(DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    EXPECT_TRUE(format_view_compatible(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
    EXPECT_TRUE(format_view_compatible(DXGI_FORMAT_BC7_UNORM_SRGB, DXGI_FORMAT_BC7_UNORM));
    EXPECT_TRUE(format_view_compatible(DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT));
    EXPECT_FALSE(format_view_compatible(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UINT));
    EXPECT_FALSE(format_view_compatible(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM));
    EXPECT_FALSE(format_view_compatible(DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_R32_FLOAT));
    EXPECT_TRUE(format_copy_compatible(DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB));
    EXPECT_FALSE(format_copy_compatible(DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC2_UNORM));
}

}  // namespace
}  // namespace gpu

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/image/image.h"

namespace {

// A smooth image of `components` bytes per pixel: JPEG keeps it closely.
std::vector<uint8_t> jpeg_test_gradient(int32_t w, int32_t h, int32_t components)
{
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(components));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t c = 0; c < components; ++c) {
                pixels[(size_t(y) * size_t(w) + size_t(x)) * size_t(components) + size_t(c)] =
                    static_cast<uint8_t>(40 + (x * 120) / w + (y * 60) / h + c * 20);
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> jpeg_test_compress(const std::vector<uint8_t>& pixels, int32_t w, int32_t h, int32_t components)
{
    std::vector<uint8_t> out(64 * 1024);
    EXPECT_TRUE(image_jpeg_begin_components(out.data(), out.size(), w, h, 95, components));
    for (int32_t y = 0; y < h; ++y) {
        EXPECT_TRUE(image_jpeg_write_row(pixels.data() + size_t(y) * size_t(w) * size_t(components)));
    }
    size_t used = 0;
    EXPECT_TRUE(image_jpeg_end(&used));
    out.resize(used);
    return out;
}

TEST(image_jpeg, gray_and_colour_round_trip_and_report_the_bytes_consumed)
{
    for (const int32_t components : {1, 3}) {
        const std::vector<uint8_t> pixels = jpeg_test_gradient(40, 24, components);
        std::vector<uint8_t> jpeg = jpeg_test_compress(pixels, 40, 24, components);
        ASSERT_GT(jpeg.size(), 0u);
        const size_t image_bytes = jpeg.size();
        // Whatever follows the image is the next part of the caller's stream.
        jpeg.insert(jpeg.end(), {1, 2, 3, 4, 5});
        std::vector<uint8_t> out(pixels.size());
        size_t consumed = 0;
        ASSERT_TRUE(image_jpeg_decode(jpeg.data(), jpeg.size(), 40, 24, components, out.data(), out.size(), &consumed))
            << components;
        EXPECT_EQ(consumed, image_bytes);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_LE(std::abs(int(out[i]) - int(pixels[i])), 4) << components << " at " << i;
        }
    }
}

TEST(image_jpeg, decode_refuses_what_is_not_the_expected_image)
{
    const std::vector<uint8_t> colour = jpeg_test_compress(jpeg_test_gradient(40, 24, 3), 40, 24, 3);
    std::vector<uint8_t> out(40 * 24 * 3, 0xEE);
    size_t consumed = 7;
    struct refusal {
        const char* what;
        size_t size;
        int32_t width;
        int32_t height;
        int32_t components;
        size_t out_size;
    };
    const refusal cases[] = {
        {"wrong width", colour.size(), 44, 24, 3, out.size()},
        {"wrong height", colour.size(), 40, 20, 3, out.size()},
        {"gray asked of a colour image", colour.size(), 40, 24, 1, out.size()},
        {"truncated header", 20, 40, 24, 3, out.size()},
        {"truncated scan", colour.size() / 2, 40, 24, 3, out.size()},
        {"without its end marker", colour.size() - 2, 40, 24, 3, out.size()},
        {"output too small", colour.size(), 40, 24, 3, out.size() - 1},
    };
    for (const refusal& c : cases) {
        EXPECT_FALSE(image_jpeg_decode(colour.data(), c.size, c.width, c.height, c.components, out.data(), c.out_size,
                                       &consumed))
            << c.what;
        EXPECT_EQ(consumed, 0u) << c.what;
    }
    const uint8_t junk[64] = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
    EXPECT_FALSE(image_jpeg_decode(junk, sizeof junk, 40, 24, 3, out.data(), out.size(), &consumed));
    // The compressor is free after a refused decode, and a full buffer is a
    // failure, not an overrun.
    std::vector<uint8_t> small(300, 0xAB);
    ASSERT_TRUE(image_jpeg_begin_components(small.data(), 200, 40, 24, 95, 1));
    const std::vector<uint8_t> gray = jpeg_test_gradient(40, 24, 1);
    for (int32_t y = 0; y < 24; ++y) {
        image_jpeg_write_row(gray.data() + size_t(y) * 40);
    }
    size_t used = 1;
    EXPECT_FALSE(image_jpeg_end(&used));
    EXPECT_EQ(used, 0u);
    for (size_t i = 200; i < small.size(); ++i) {
        ASSERT_EQ(small[i], 0xAB) << i;
    }
}

}  // namespace

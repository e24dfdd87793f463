#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib_pc/rl_generic_dyn_texture.h"
#include "lib/render_lib_pc/rl_generic_texture_ultracompress.h"
#include "lib/render_lib_pc/rl_texture_record.h"
#include "rl_gl_fixture.h"
#include "support/bmp_file.h"
#include "support/texture_read_back.h"

namespace {

class texture_upload_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
            GTEST_SKIP() << why;
        }
        r = rl_generic_renderer_get();
    }
    std::vector<uint8_t> read(gpu::Texture2D* texture, uint32_t mip)
    {
        return texture_read_back(r->device, r->immediate_context, texture, mip, 4);
    }

    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer below
    rl_test_renderer renderer{rl_gl_unstarted()};
    rl_generic_renderer* r = nullptr;
};

std::vector<uint8_t> upload_test_gradient(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* const p = &pixels[(size_t(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(20 + x * 200 / w);
            p[1] = static_cast<uint8_t>(40 + y * 180 / h);
            p[2] = static_cast<uint8_t>(220 - x * 150 / w);
            p[3] = 255;
        }
    }
    return pixels;
}

TEST_F(texture_upload_gl, a_queued_mip_is_written_at_the_start_of_a_frame)
{
    rl_generic_dyn_texture* const texture = rl_generic_dyn_texture_create();
    ASSERT_TRUE(rl_generic_dyn_texture_init(texture, 16, 8, 3, gpu::DXGI_FORMAT_R8G8B8A8_UNORM, nullptr));
    const std::vector<uint8_t> level = upload_test_gradient(8, 4);
    ASSERT_TRUE(rl_dyn_texture_queue_update(texture, level.data(), 1, 8, 4));
    r->begin_frame();
    EXPECT_EQ(read(texture->texture, 1), level);
    texture->release();
}

TEST_F(texture_upload_gl, a_mip_sent_through_the_codec_arrives_within_the_jpeg_tolerance)
{
    const uint32_t w = 256;
    const uint32_t h = 128;  // past the lossless size: the JPEG path
    const std::vector<uint8_t> image = upload_test_gradient(w, h);
    gpu::SubresourceData initial{image.data(), w * 4, w * h * 4};
    const uint32_t source = rl_texture_create(w, h, 7, 0, 1, &initial, 1, nullptr, 0);
    ASSERT_NE(rl_texture_from_handle(source), nullptr);

    static std::vector<uint8_t> block(16u << 20);
    mempool scratch("codec scratch");
    scratch.init(block.data(), block.size(), "codec scratch", 16, 0);
    rl_generic_texture_ultracompress* const codec = rl_generic_texture_ultracompress_create();
    ASSERT_NE(codec, nullptr);
    rl_texture_ultracompress_set_context(codec, r->immediate_context, &scratch);
    std::vector<uint8_t> sent(w * h * 4);
    const uint32_t bytes = codec->compress_texture(sent.data(), uint32_t(sent.size()), source, 0);
    ASSERT_GT(bytes, 0u);
    EXPECT_EQ(codec->compress_texture(sent.data(), uint32_t(sent.size()), source, 1), 0u) << "a mip it lacks";
    // The read-back gave the immediate context up, as a thread other than
    // the render thread does; the render thread takes it again.
    r->immediate_context->Acquire();

    rl_generic_dyn_texture* const target = rl_generic_dyn_texture_create();
    ASSERT_TRUE(
        rl_generic_dyn_texture_init(target, int32_t(w), int32_t(h), 1, gpu::DXGI_FORMAT_R8G8B8A8_UNORM, nullptr));
    EXPECT_EQ(codec->decompress_into_texture(target, 0, sent.data(), bytes), target);
    EXPECT_EQ(codec->decompress_into_texture(target, 0, sent.data(), bytes / 2), nullptr) << "a cut stream";
    r->begin_frame();
    const std::vector<uint8_t> got = read(target->texture, 0);
    ASSERT_EQ(got.size(), image.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(int(got[i]) - int(image[i])));
    }
    if (worst > 8) {
        write_bmp(::testing::TempDir() + "codec_upload_got.bmp", got, int(w), int(h));
    }
    EXPECT_LE(worst, 8);
    EXPECT_EQ(scratch.used_bytes(), 0u);
    target->release();
    codec->release();
    rl_texture_release(source);
}

}  // namespace

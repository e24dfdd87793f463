#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_dyn_texture.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "support/texture_read_back.h"

namespace {

// A registered texture without a device object.
class dyn_test_texture : public rl_dyn_texture {
public:
    void release() override { delete this; }
};

class dyn_textures : public ::testing::Test {
protected:
    rl_test_renderer renderer;
};

TEST_F(dyn_textures, handles_resolve_until_their_slot_is_reused)
{
    auto* const first = new dyn_test_texture();
    const int32_t old_handle = first->handle;
    ASSERT_NE(old_handle, RL_DYN_TEXTURE_NO_HANDLE);
    EXPECT_TRUE(rl_dyn_texture_is_handle(old_handle));
    EXPECT_EQ(rl_dyn_texture_from_handle(old_handle), first);
    first->release();
    EXPECT_EQ(rl_dyn_texture_from_handle(old_handle), nullptr);
    // Take slots until the old one comes round again.
    dyn_test_texture* reused = nullptr;
    for (int32_t i = 0; i < RL_DYN_TEXTURE_SLOTS && reused == nullptr; ++i) {
        auto* const next = new dyn_test_texture();
        if ((next->handle & 0xFFFF) == (old_handle & 0xFFFF)) {
            reused = next;
        } else {
            next->release();
        }
    }
    ASSERT_NE(reused, nullptr);
    EXPECT_NE(reused->handle, old_handle);
    EXPECT_EQ(rl_dyn_texture_from_handle(old_handle), nullptr);
    EXPECT_EQ(rl_dyn_texture_from_handle(reused->handle), reused);
    reused->release();
    // Bitmap handles and -1 are never dynamic textures.
    EXPECT_FALSE(rl_dyn_texture_is_handle(-1));
    EXPECT_FALSE(rl_dyn_texture_is_handle(12));
}

TEST_F(dyn_textures, every_slot_taken_leaves_the_handle_unset)
{
    std::vector<dyn_test_texture*> textures;
    for (int32_t i = 0; i < RL_DYN_TEXTURE_SLOTS; ++i) {
        textures.push_back(new dyn_test_texture());
    }
    dyn_test_texture extra;
    EXPECT_EQ(extra.handle, RL_DYN_TEXTURE_NO_HANDLE);
    for (dyn_test_texture* texture : textures) {
        texture->release();
    }
}

TEST_F(dyn_textures, a_queued_level_is_written_at_the_start_of_a_frame)
{
    rl_generic_dyn_texture* const texture = rl_generic_dyn_texture_create();
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> initial(8 * 4 * 4 + 4 * 2 * 4, 0x11);
    ASSERT_TRUE(rl_generic_dyn_texture_init(texture, 8, 4, 2, gpu::DXGI_FORMAT_R8G8B8A8_UNORM, initial.data()));
    gpu::ShaderResourceView* const first_view = texture->view();
    ASSERT_NE(first_view, nullptr);
    EXPECT_EQ(rl_texture_id_to_view(texture->handle), first_view);

    std::vector<uint8_t> level(4 * 2 * 4);
    for (size_t i = 0; i < level.size(); ++i) {
        level[i] = static_cast<uint8_t>(i * 7);
    }
    const std::vector<uint8_t> second(level.size(), 0xEE);
    struct refused {
        const char* what;
        int32_t mip;
        int32_t w;
        int32_t h;
    };
    const refused cases[] = {
        {"a level the texture lacks", 2, 2, 1}, {"the wrong size", 1, 8, 4}, {"negative", -1, 4, 2}};
    for (const refused& c : cases) {
        EXPECT_FALSE(rl_dyn_texture_queue_update(texture, level.data(), c.mip, c.w, c.h)) << c.what;
    }
    ASSERT_TRUE(rl_dyn_texture_queue_update(texture, level.data(), 1, 4, 2));
    // The same texture again: the first request stays.
    EXPECT_FALSE(rl_dyn_texture_queue_update(texture, second.data(), 1, 4, 2));
    EXPECT_EQ(rl_dyn_texture_queued_updates(), 1);
    rl_generic_renderer_get()->begin_frame();
    EXPECT_EQ(rl_dyn_texture_queued_updates(), 0);
    EXPECT_EQ(texture_read_back(rl_get_device(), rl_get_immediate_context(), texture->texture, 1, 4), level);
    EXPECT_EQ(texture_read_back(rl_get_device(), rl_get_immediate_context(), texture->texture, 0, 4),
              std::vector<uint8_t>(8 * 4 * 4, 0x11));
    // A new view over every level.
    ASSERT_NE(texture->view(), nullptr);
    const int32_t handle = texture->handle;
    texture->release();
    EXPECT_EQ(rl_texture_id_to_view(handle), nullptr);
    EXPECT_EQ(rl_generic_dyn_textures_live(), 0);
}

TEST_F(dyn_textures, a_released_texture_leaves_the_queue)
{
    rl_generic_dyn_texture* const texture = rl_generic_dyn_texture_create();
    ASSERT_TRUE(rl_generic_dyn_texture_init(texture, 4, 4, 1, gpu::DXGI_FORMAT_R8G8B8A8_UNORM, nullptr));
    const std::vector<uint8_t> level(4 * 4 * 4, 3);
    ASSERT_TRUE(rl_dyn_texture_queue_update(texture, level.data(), 0, 4, 4));
    texture->release();
    EXPECT_EQ(rl_dyn_texture_queued_updates(), 0);
    // Levels of formats without 4-byte pixels are refused.
    rl_generic_dyn_texture* const gray = rl_generic_dyn_texture_create();
    ASSERT_TRUE(rl_generic_dyn_texture_init(gray, 4, 4, 1, gpu::DXGI_FORMAT_R8_UNORM, nullptr));
    EXPECT_FALSE(rl_dyn_texture_queue_update(gray, level.data(), 0, 4, 4));
    gray->release();
}

TEST_F(dyn_textures, cached_alpha_texture_copies_width_bytes_per_row)
{
    rl_generic_cached_dyn_texture* const texture = rl_generic_cached_dyn_texture_alloc();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->class_key(), 0xABBA6473u);
    rl_cached_dyn_texture_configure(texture, 5, 3, RL_CACHED_DYN_A8, true);
    ASSERT_NE(texture->record.texture, nullptr);
    EXPECT_NE(texture->view(), nullptr);
    std::vector<uint8_t> pixels(5 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(10 + i);
    }
    texture->update(pixels.data(), -1);
    EXPECT_EQ(texture_read_back(rl_get_device(), rl_get_immediate_context(),
                                static_cast<gpu::Texture2D*>(texture->record.texture), 0, 1),
              pixels);
    // A wider source pitch skips the rest of each source row.
    std::vector<uint8_t> padded(8 * 3, 0);
    for (int32_t y = 0; y < 3; ++y) {
        std::memcpy(&padded[size_t(y) * 8], &pixels[size_t(y) * 5], 5);
    }
    texture->update(padded.data(), 8);
    EXPECT_EQ(texture_read_back(rl_get_device(), rl_get_immediate_context(),
                                static_cast<gpu::Texture2D*>(texture->record.texture), 0, 1),
              pixels);
    texture->release();
    // Kinds past 2 make nothing.
    rl_generic_cached_dyn_texture* const other = rl_generic_cached_dyn_texture_alloc();
    rl_cached_dyn_texture_configure(other, 4, 4, 3, true);
    EXPECT_EQ(other->record.texture, nullptr);
    other->release();
}

}  // namespace

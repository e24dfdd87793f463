// The UI system's host tables: kael_init refuses to start without them, and
// every entry point calls the game's entry only when its table and entry are
// there, answering null or 0 (or the built-in rule) otherwise.
#include "lib/interfacelib/kael_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/interfacelib/kael_screen.h"
#include "lib/interfacelib/kael_system.h"

namespace {

std::vector<std::string> g_kael_host_calls;

void kael_host_uninstall()
{
    kael_set_services_table(nullptr);
    kael_set_draw_table(nullptr);
    kael_set_resource_table(nullptr);
    kael_set_video_table(nullptr);
    kael_set_string_allocator(nullptr);
    kael_set_audio_table(nullptr);
    kael_set_document_unloading_callback(nullptr);
    kael_set_document_unload_request_callback(nullptr);
}

class kael_host : public ::testing::Test {
protected:
    void SetUp() override
    {
        kael_host_uninstall();
        g_kael_host_calls.clear();
    }
    void TearDown() override { kael_host_uninstall(); }
};

TEST_F(kael_host, the_start_up_needs_every_table_but_the_string_allocator)
{
    const kael_screen_size before = *kael_screen_size_get();
    const kael_screen_size wanted = {before.width + 640, before.height + 360};
    const kael_services_table services;
    const kael_draw_table draw;
    const kael_resource_table resources;
    const kael_video_table videos;
    const kael_audio_table audio;
    // Installed one by one: each start-up short of a table is refused and
    // changes nothing.
    const std::vector<std::function<void()>> installs = {
        [&] { kael_set_services_table(&services); }, [&] { kael_set_draw_table(&draw); },
        [&] { kael_set_resource_table(&resources); }, [&] { kael_set_video_table(&videos); },
        [&] { kael_set_audio_table(&audio); }};
    for (const auto& install : installs) {
        EXPECT_FALSE(kael_host_tables_ready());
        EXPECT_FALSE(kael_init("game.kael_proj", wanted, nullptr, nullptr));
        EXPECT_FALSE(kael_is_initialized());
        EXPECT_EQ(kael_screen_size_get()->width, before.width);
        EXPECT_EQ(kael_screen_size_get()->height, before.height);
        install();
    }
    EXPECT_TRUE(kael_host_tables_ready());
    EXPECT_EQ(kael_strings(), nullptr);
    EXPECT_TRUE(kael_init("game.kael_proj", wanted, nullptr, nullptr));
    EXPECT_TRUE(kael_is_initialized());
    EXPECT_EQ(kael_screen_size_get()->width, wanted.width);
    EXPECT_EQ(kael_screen_size_get()->height, wanted.height);
    kael_set_screen_size(before.width, before.height);
}

TEST_F(kael_host, entry_points_answer_nothing_without_their_table_or_entry)
{
    for (int installed = 0; installed < 2; ++installed) {
        if (installed == 1) {
            // Tables present, every entry empty: the same answers.
            const kael_services_table services;
            const kael_draw_table draw;
            const kael_string_allocator strings;
            kael_set_services_table(&services);
            kael_set_draw_table(&draw);
            kael_set_string_allocator(&strings);
        }
        EXPECT_EQ(kael_text_by_key("HELLO"), nullptr) << installed;
        EXPECT_EQ(kael_text_by_hash(0x1234u), nullptr) << installed;
        EXPECT_EQ(kael_id_by_name("HELLO"), 0) << installed;
        EXPECT_EQ(kael_symbol_text(u"OUTFIT_NAME_", 12), nullptr) << installed;
        EXPECT_EQ(kael_string_alloc(16), nullptr) << installed;
        kael_string_free(nullptr);
        kael_set_color(1.0f, 1.0f, 1.0f, 1.0f);
        kael_document_unloading(nullptr);
        kael_document_unload_requested(nullptr);
    }
}

TEST_F(kael_host, installed_entries_are_called_with_what_the_ui_passes)
{
    kael_services_table services;
    services.text_by_key = [](const char* key) -> const char16_t* {
        g_kael_host_calls.push_back(std::string("key ") + key);
        return u"Hello";
    };
    services.text_by_hash = [](uint32_t hash) -> const char16_t* {
        g_kael_host_calls.push_back("hash " + std::to_string(hash));
        return u"Hashed";
    };
    services.id_by_name = [](const char*) -> int32_t { return 42; };
    services.symbol_text = [](const char16_t*, int32_t length) -> const char16_t* {
        g_kael_host_calls.push_back("symbol " + std::to_string(length));
        return u"Outfit";
    };
    kael_set_services_table(&services);
    services.text_by_key = nullptr;  // the installed table is a copy
    kael_draw_table draw;
    draw.set_color = [](const uint8_t* rgba) {
        g_kael_host_calls.push_back("color " + std::to_string(rgba[0]) + " " + std::to_string(rgba[1]) + " " +
                                    std::to_string(rgba[2]) + " " + std::to_string(rgba[3]));
    };
    kael_set_draw_table(&draw);
    kael_string_allocator strings;
    static char block[32];
    strings.allocate = [](void* old_block, size_t size) -> void* {
        g_kael_host_calls.push_back("alloc " + std::to_string(old_block == nullptr) + " " + std::to_string(size));
        return block;
    };
    strings.free = [](void*) { g_kael_host_calls.push_back("free"); };
    kael_set_string_allocator(&strings);
    kael_set_document_unloading_callback([](kael_document*) { g_kael_host_calls.push_back("unloading"); });
    kael_set_document_unload_request_callback([](kael_document*) { g_kael_host_calls.push_back("unload asked"); });

    EXPECT_EQ(std::u16string(kael_text_by_key("HELLO")), u"Hello");
    EXPECT_EQ(std::u16string(kael_text_by_hash(77)), u"Hashed");
    EXPECT_EQ(kael_id_by_name("HELLO"), 42);
    EXPECT_EQ(std::u16string(kael_symbol_text(u"OUTFIT_NAME_", 12)), u"Outfit");
    EXPECT_EQ(kael_string_alloc(24), block);
    kael_string_free(block);
    kael_string_free(nullptr);  // never reaches the game
    kael_document_unloading(nullptr);
    kael_document_unload_requested(nullptr);
    // Each channel times 255, truncated; out of range held at the ends.
    kael_set_color(1.0f, 0.5f, 0.0f, 0.999f);
    kael_set_color(-0.5f, 2.0f, 0.2f, 1.0f);
    const std::vector<std::string> expected = {
        "key HELLO", "hash 77",      "symbol 12",           "alloc 1 24",        "free",
        "unloading", "unload asked", "color 255 127 0 254", "color 0 255 51 255"};
    EXPECT_EQ(g_kael_host_calls, expected);
}

TEST_F(kael_host, upper_case_is_the_games_or_the_windows_1252_rule)
{
    struct row {
        uint32_t code;
        uint32_t upper;
    };
    const row rows[] = {{'a', 'A'},   {'Z', 'Z'},   {0xE9, 0xC9},   {0xF7, 0xF7},
                        {0x9A, 0x8A}, {0xFF, 0x9F}, {0x3B1, 0x3B1}, {0x10000, 0x10000}};
    for (const row& r : rows) {
        EXPECT_EQ(kael_upper_case(r.code), r.upper) << r.code;
    }
    kael_services_table services;
    services.upper_case = [](uint32_t code) -> uint32_t { return code == 0x3B1 ? 0x391 : code; };
    kael_set_services_table(&services);
    EXPECT_EQ(kael_upper_case(0x3B1), 0x391u);
    EXPECT_EQ(kael_upper_case('a'), uint32_t('a'));  // the game's rule replaces the built-in one
}

TEST_F(kael_host, render_flags_reach_the_draw_table_only_when_they_change_per_thread)
{
    kael_draw_table draw;
    draw.set_render_flags = [](uint32_t flags) { g_kael_host_calls.push_back(std::to_string(flags)); };
    kael_set_draw_table(&draw);
    kael_set_render_flags(0);  // as the thread's context starts: not sent
    kael_set_render_flags(2);
    kael_set_render_flags(2);
    kael_set_render_flags(1);
    EXPECT_EQ(kael_get_render_flags(), 1u);
    uint32_t other_start = 99;
    std::thread other([&other_start] { other_start = kael_get_render_flags(); });
    other.join();
    EXPECT_EQ(other_start, 0u);  // another thread keeps its own
    kael_set_render_flags(0);
    const std::vector<std::string> expected = {"2", "1", "0"};
    EXPECT_EQ(g_kael_host_calls, expected);
}

}  // namespace

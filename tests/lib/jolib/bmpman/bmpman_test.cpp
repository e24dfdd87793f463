#include "lib/jolib/bmpman/bmpman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content_write/peg_write.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/os/os.h"
#include "support/content_dir.h"

namespace {

std::vector<uint8_t> pixels(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 3);
    }
    return bytes;
}

peg_group_desc still(const std::string& name, uint16_t size, uint16_t flags = 0, uint8_t seed = 1)
{
    peg_group_desc group;
    group.name = name;
    group.frames.push_back({size, size, PEG_FORMAT_B8G8R8A8, 1, flags, pixels(size_t{size} * size * 4, seed)});
    return group;
}

peg_group_desc animation(const std::string& name, size_t frames, uint8_t fps)
{
    peg_group_desc group;
    group.name = name;
    group.fps = fps;
    for (size_t i = 0; i < frames; ++i) {
        group.frames.push_back({2, 2, PEG_FORMAT_B8G8R8A8, 1, 0, pixels(16, static_cast<uint8_t>(10 * (i + 1)))});
    }
    return group;
}

// A peg as a loader holds it: the written one-file form in an 8-aligned
// block, fixed up and published without a peg-table record.
struct loaded_peg {
    std::vector<uint64_t> words;
    peg_header* header() { return reinterpret_cast<peg_header*>(words.data()); }
    peg_entry* entry(size_t i) { return &peg_entries(header())[i]; }
};

std::unique_ptr<loaded_peg> publish(const std::vector<peg_group_desc>& groups, bool persistent = false)
{
    peg_memory memory = peg_memory_header(groups);
    const peg_bytes bytes = peg_write_memory(memory.header(), true);
    auto peg = std::make_unique<loaded_peg>();
    peg->words.resize((bytes.cpu.size() + 7) / 8);
    std::memcpy(peg->words.data(), bytes.cpu.data(), bytes.cpu.size());
    EXPECT_TRUE(peg_file_add_untracked(peg->words.data(), bytes.cpu.size(), nullptr, 0, "test", persistent));
    return peg;
}

uint32_t g_now_ms = 0;
uint32_t test_clock()
{
    return g_now_ms;
}

// The renderer hooks as the bitmap manager calls them, recorded under a
// lock (publishing runs on the tests' threads too).
enum class hook_call : uint8_t { create, release, partner_create };

struct call {
    hook_call kind;
    const peg_entry* entry;
    const peg_entry* partner;
    bool operator==(const call&) const = default;
};

os_critical_section g_hook_lock;
std::vector<call> g_hook_log;

void record(const call& c)
{
    os_critical_section_scope lock(g_hook_lock);
    g_hook_log.push_back(c);
}

uint32_t record_create(peg_entry* entry, const char*, peg_entry*, uint16_t)
{
    record({hook_call::create, entry, nullptr});
    return 0;
}

void record_release(peg_entry* entry)
{
    record({hook_call::release, entry, nullptr});
}

uint32_t record_partner(bmpman_slot*, peg_entry* partner, peg_entry* entry, uint16_t)
{
    record({hook_call::partner_create, entry, partner});
    return 0;
}

bmpman_hooks recording_hooks()
{
    bmpman_hooks hooks{};
    hooks.bitmap_ready = record_create;
    hooks.bitmap_dropped = record_release;
    hooks.partner_ready = record_partner;
    return hooks;
}

void clear_calls()
{
    os_critical_section_scope lock(g_hook_lock);
    g_hook_log.clear();
}

// The calls since the last look, oldest first.
std::vector<call> calls()
{
    os_critical_section_scope lock(g_hook_lock);
    std::vector<call> out;
    out.swap(g_hook_log);
    return out;
}

void PrintTo(const call& c, std::ostream* os)
{
    *os << "{" << static_cast<int>(c.kind) << ", " << c.entry << ", " << c.partner << "}";
}

constexpr auto k_create = hook_call::create;
constexpr auto k_release = hook_call::release;
constexpr auto k_partner = hook_call::partner_create;

// The manager set up as the program does: the "startup" package with the
// placeholder "misc-static.tga" (4x4) loaded from the content folder.
class bmpman_test : public content_dir_test {
protected:
    void SetUp() override { set_up(64); }

    void set_up(int32_t capacity)
    {
        content_dir_test::SetUp();
        const std::vector<peg_group_desc> groups = {still("misc-static.tga", 4, 0, 7)};
        peg_memory startup = peg_memory_header(groups);
        ASSERT_TRUE(peg_write((root / "startup.cpeg_pc").c_str(), nullptr, startup.header()));
        const bmpman_hooks hooks = recording_hooks();
        ASSERT_TRUE(bmpman_init("startup", "misc-static.tga", &pool, capacity, &hooks));
        bmpman_startup_done();
        placeholder = bmpman_get_placeholder();
        ASSERT_GE(placeholder, 0);
        placeholder_entry = bmpman_get_entry(placeholder);
        ASSERT_NE(placeholder_entry, nullptr);
        g_now_ms = 0;
        bmpman_set_clock(test_clock);
        clear_calls();
    }

    void TearDown() override
    {
        bmpman_set_clock(nullptr);
        bmpman_shutdown();
        clear_calls();
        content_dir_test::TearDown();
    }

    uint16_t width_of(int32_t handle)
    {
        uint16_t w = 0;
        uint16_t h = 0;
        EXPECT_TRUE(bmpman_get_size(handle, &w, &h));
        return w;
    }

    alignas(16) uint8_t block[256 * 1024];
    mempool pool{block, sizeof block, "bmpman test", 8, 0};
    int32_t placeholder = -1;
    peg_entry* placeholder_entry = nullptr;
};

TEST_F(bmpman_test, startup_package_gives_the_placeholder)
{
    EXPECT_FALSE(bmpman_is_loaded("misc-static.tga")) << "the placeholder itself never counts as loaded";
    EXPECT_EQ(width_of(placeholder), 4);
    EXPECT_TRUE(bmpman_is_missing(placeholder));
    EXPECT_NE(peg_file_find("startup.cpeg_pc"), nullptr);
    // Free slots are copies of the placeholder slot.
    EXPECT_EQ(bmpman_slots()[bmpman_capacity() - 1].entry, placeholder_entry);
    // Nothing asked for: unknown and out-of-range handles have no size.
    uint16_t w = 99;
    EXPECT_FALSE(bmpman_get_size(bmpman_used_count(), &w, nullptr));
    EXPECT_FALSE(bmpman_get_size(-1, &w, nullptr));
    EXPECT_EQ(w, 99);
    EXPECT_TRUE(bmpman_is_missing(-1));
}

// One name through its whole life: asked for before any peg provides it,
// then provided in three widths, then withdrawn version by version.
TEST_F(bmpman_test, handle_shows_the_widest_version_and_falls_back)
{
    const int32_t h = bmpman_get_handle("rock.tga");
    ASSERT_NE(h, placeholder);
    EXPECT_EQ(bmpman_get_handle("ROCK.TGA"), h) << "names are found without regard to case";
    EXPECT_TRUE(bmpman_is_missing(h));
    EXPECT_FALSE(bmpman_is_loaded("rock.tga"));
    EXPECT_EQ(bmpman_get_entry(h), placeholder_entry);

    auto narrow = publish({still("rock.tga", 8)});
    EXPECT_EQ(calls(), (std::vector<call>{{k_create, narrow->entry(0), nullptr}}));
    EXPECT_EQ(width_of(h), 8);
    EXPECT_FALSE(bmpman_is_missing(h));
    EXPECT_TRUE(bmpman_is_loaded("rock.tga"));

    auto wide = publish({still("rock.tga", 32)});
    EXPECT_EQ(calls(),
              (std::vector<call>{{k_release, narrow->entry(0), nullptr}, {k_create, wide->entry(0), nullptr}}));
    EXPECT_EQ(width_of(h), 32);
    EXPECT_EQ(bmpman_get_data(h), wide->entry(0)->data.pointer);

    auto middle = publish({still("rock.tga", 16)});
    EXPECT_TRUE(calls().empty()) << "a narrower version changes nothing";
    EXPECT_EQ(width_of(h), 32);

    peg_file_withdraw(wide->header(), "wide");
    EXPECT_EQ(width_of(h), 16);
    peg_file_withdraw(middle->header(), "middle");
    EXPECT_EQ(width_of(h), 8);
    EXPECT_TRUE(calls().empty()) << "a fallback takes over the renderer's texture";

    peg_file_withdraw(narrow->header(), "narrow");
    EXPECT_EQ(calls(), (std::vector<call>{{k_release, narrow->entry(0), nullptr}}));
    EXPECT_TRUE(bmpman_is_missing(h));
    EXPECT_EQ(bmpman_get_entry(h), placeholder_entry);
    EXPECT_EQ(width_of(h), 4);
    EXPECT_EQ(bmpman_get_handle("rock.tga"), h) << "the handle stays valid";
}

TEST_F(bmpman_test, withdrawing_a_version_that_is_not_shown_only_unlinks_it)
{
    auto wide = publish({still("wall.tga", 32)});
    auto middle = publish({still("wall.tga", 16)});
    auto narrow = publish({still("wall.tga", 8)});
    const int32_t h = bmpman_get_handle("wall.tga");
    calls();
    peg_file_withdraw(middle->header(), "middle");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(width_of(h), 32);
    peg_file_withdraw(wide->header(), "wide");
    EXPECT_EQ(width_of(h), 8) << "the chain skips the withdrawn middle version";
    peg_file_withdraw(narrow->header(), "narrow");
    EXPECT_TRUE(bmpman_is_missing(h));
}

TEST_F(bmpman_test, persistent_versions_are_announced_and_never_dropped)
{
    auto wide = publish({still("sky.tga", 32)}, true);
    EXPECT_NE(wide->entry(0)->flags & PEG_ENTRY_PERSISTENT, 0);
    calls();
    auto wider = publish({still("sky.tga", 64)});
    EXPECT_EQ(calls(), (std::vector<call>{{k_create, wider->entry(0), nullptr}})) << "the persistent head is kept";
    auto narrow = publish({still("sky.tga", 8)}, true);
    EXPECT_EQ(calls(), (std::vector<call>{{k_create, narrow->entry(0), nullptr}})) << "announced though not shown";
    peg_file_withdraw(wider->header(), "wider");
    EXPECT_EQ(calls(), (std::vector<call>{{k_release, wider->entry(0), nullptr}}));
    EXPECT_EQ(width_of(bmpman_get_handle("sky.tga")), 32);
    // Withdrawn while not shown, a persistent version still had its texture.
    peg_file_withdraw(narrow->header(), "narrow");
    EXPECT_EQ(calls(), (std::vector<call>{{k_release, narrow->entry(0), nullptr}}));
    EXPECT_EQ(width_of(bmpman_get_handle("sky.tga")), 32);
}

TEST_F(bmpman_test, full_size_version_pairs_with_its_low_resolution_partner)
{
    auto low = publish({still("car.tga", 4, PEG_ENTRY_LOW_RES)});
    const int32_t h = bmpman_get_handle("car.tga");
    EXPECT_EQ(calls(), (std::vector<call>{{k_create, low->entry(0), nullptr}}));

    auto full = publish({still("car.tga", 16, PEG_ENTRY_HAS_LOW_RES)});
    EXPECT_EQ(calls(),
              (std::vector<call>{{k_release, low->entry(0), nullptr}, {k_partner, full->entry(0), low->entry(0)}}));
    EXPECT_NE(low->entry(0)->flags & PEG_ENTRY_FULL_LOADED, 0);
    EXPECT_EQ(width_of(h), 16);

    peg_file_withdraw(full->header(), "full");
    EXPECT_EQ(low->entry(0)->flags & PEG_ENTRY_FULL_LOADED, 0);
    EXPECT_EQ(calls(), (std::vector<call>{{k_release, full->entry(0), nullptr}, {k_create, low->entry(0), nullptr}}));
    EXPECT_EQ(width_of(h), 4);
}

TEST_F(bmpman_test, partner_must_match_size_format_and_cube_flag)
{
    struct row {
        const char* what;
        uint16_t low_size;
        uint16_t low_format;
        uint16_t low_flags;
        bool paired;
    };
    const row rows[] = {
        {"quarter size", 4, PEG_FORMAT_B8G8R8A8, PEG_ENTRY_LOW_RES, true},
        {"half size", 8, PEG_FORMAT_B8G8R8A8, PEG_ENTRY_LOW_RES, false},
        {"other format", 4, PEG_FORMAT_A8, PEG_ENTRY_LOW_RES, false},
        {"not marked low-res", 4, PEG_FORMAT_B8G8R8A8, 0, false},
    };
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string name = "p" + std::to_string(n++) + ".tga";
        peg_group_desc low = still(name, r.low_size, r.low_flags);
        low.frames[0].format = r.low_format;
        low.frames[0].pixels.resize(peg_frame_min_size(r.low_size, r.low_size, r.low_format, 1, false));
        auto low_peg = publish({low});
        calls();
        auto full = publish({still(name, 16, PEG_ENTRY_HAS_LOW_RES)});
        const std::vector<call> got = calls();
        if (r.paired) {
            EXPECT_EQ(got, (std::vector<call>{{k_release, low_peg->entry(0), nullptr},
                                              {k_partner, full->entry(0), low_peg->entry(0)}}));
        } else {
            // Without its partner the full-size version is shown but not
            // handed to the renderer; the version it replaces leaves the
            // slot and its texture goes back.
            EXPECT_EQ(got, (std::vector<call>{{k_release, low_peg->entry(0), nullptr}}));
            EXPECT_EQ(low_peg->entry(0)->flags & PEG_ENTRY_FULL_LOADED, 0);
        }
        EXPECT_EQ(width_of(bmpman_get_handle(name.c_str())), 16);
    }
}

TEST_F(bmpman_test, a_full_size_version_without_its_partner_lets_the_chain_go)
{
    auto wide = publish({still("door.tga", 32)});
    auto narrow = publish({still("door.tga", 8)}, true);
    calls();
    auto full = publish({still("door.tga", 16, PEG_ENTRY_HAS_LOW_RES)});
    EXPECT_EQ(calls(),
              (std::vector<call>{{k_release, wide->entry(0), nullptr}, {k_release, narrow->entry(0), nullptr}}))
        << "the shown version and the persistent one had textures";
    EXPECT_EQ(width_of(bmpman_get_handle("door.tga")), 16);
    // The versions that left the slot are withdrawn without a second release.
    peg_file_withdraw(wide->header(), "wide");
    peg_file_withdraw(narrow->header(), "narrow");
    EXPECT_TRUE(calls().empty());
    peg_file_withdraw(full->header(), "full");
    EXPECT_EQ(calls(), (std::vector<call>{{k_release, full->entry(0), nullptr}}));
}

TEST_F(bmpman_test, animated_handle_picks_its_frame_from_the_clock)
{
    auto anim = publish({animation("fire.tga", 3, 10)});
    const int32_t h = bmpman_get_handle("fire.tga");
    struct row {
        uint32_t ms;
        int32_t frame;
    };
    for (const row& r : {row{0, 0}, row{99, 0}, row{100, 1}, row{250, 2}, row{300, 0}, row{1'000'100, 2}}) {
        g_now_ms = r.ms;
        const int32_t shown = bmpman_resolve(h);
        EXPECT_EQ(shown, h + r.frame) << r.ms << " ms";
        EXPECT_EQ(bmpman_get_data(shown), anim->entry(size_t(r.frame))->data.pointer) << r.ms << " ms";
    }
    EXPECT_TRUE(bmpman_is_loaded("fire.tga"));
}

// A group of several frames registered at run time owns the slots of its
// frames: a name asked for afterwards gets a slot after them.
TEST_F(bmpman_test, runtime_animation_reserves_its_frame_slots)
{
    auto anim = publish({animation("smoke.tga", 3, 10)});
    const int32_t h = bmpman_get_handle("smoke.tga");
    const int32_t next = bmpman_get_handle("later.tga");
    EXPECT_EQ(next, h + 3);
    auto later = publish({still("later.tga", 8)});
    for (int32_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(bmpman_get_data(h + frame), anim->entry(size_t(frame))->data.pointer) << frame;
    }
    EXPECT_EQ(bmpman_get_data(next), later->entry(0)->data.pointer);

    // Withdrawn, the frame slots show the placeholder, never the old entry.
    peg_file_withdraw(anim->header(), "anim");
    for (int32_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(bmpman_get_entry(h + frame), placeholder_entry) << frame;
    }
    EXPECT_FALSE(bmpman_is_loaded("smoke.tga"));
}

TEST_F(bmpman_test, animation_without_frame_slots_never_shows_another_name)
{
    const int32_t h = bmpman_get_handle("early.tga");
    const int32_t other = bmpman_get_handle("other.tga");
    ASSERT_EQ(other, h + 1);
    auto anim = publish({animation("early.tga", 2, 10)});
    g_now_ms = 100;
    EXPECT_EQ(bmpman_resolve(h), h);
}

// Names asked for one by one during start-up own one slot each: an animation
// published later under the first name must not put its frames into the
// slots of the names that follow it.
TEST_F(bmpman_test, startup_name_published_as_animation_leaves_the_next_names_alone)
{
    const int32_t h = bmpman_get_handle("startup_anim.tga");
    const int32_t other = bmpman_get_handle("startup_other.tga");
    ASSERT_EQ(other, h + 1);
    bmpman_startup_done();
    ASSERT_GT(bmpman_startup_mark(), other);
    calls();
    auto anim = publish({animation("startup_anim.tga", 2, 10)});
    EXPECT_EQ(calls(), (std::vector<call>{{k_create, anim->entry(0), nullptr}}));
    EXPECT_EQ(bmpman_get_entry(other), placeholder_entry);
    EXPECT_FALSE(bmpman_is_loaded("startup_other.tga"));
    EXPECT_EQ(bmpman_get_data(h), anim->entry(0)->data.pointer);
    peg_file_withdraw(anim->header(), "anim");
    EXPECT_EQ(bmpman_get_entry(other), placeholder_entry);
}

TEST_F(bmpman_test, unloading_the_placeholder_package_leaves_no_slot_pointing_at_it)
{
    const int32_t h = bmpman_get_handle("waiting.tga");
    ASSERT_TRUE(peg_file_unload("startup"));
    EXPECT_EQ(peg_file_find("startup"), nullptr);
    EXPECT_EQ(bmpman_get_entry(h), nullptr);
    EXPECT_EQ(bmpman_get_entry(placeholder), nullptr);
    EXPECT_EQ(bmpman_slots()[bmpman_capacity() - 1].entry, nullptr);
    EXPECT_TRUE(bmpman_is_missing(h));
    EXPECT_FALSE(peg_file_unload("startup"));
}

// Threads asking for the same new names at once get one slot per name.
TEST_F(bmpman_test, concurrent_requests_for_a_new_name_share_one_slot)
{
    constexpr int k_names = 40;
    const int32_t used = bmpman_used_count();
    std::vector<std::vector<int32_t>> seen(4, std::vector<int32_t>(k_names));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < k_names; ++i) {
                seen[t][size_t(i)] = bmpman_get_handle(("shared" + std::to_string(i)).c_str());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(bmpman_used_count(), used + k_names);
    for (size_t t = 1; t < seen.size(); ++t) {
        EXPECT_EQ(seen[t], seen[0]);
    }
}

class bmpman_small_test : public bmpman_test {
protected:
    void SetUp() override { set_up(6); }
};

TEST_F(bmpman_small_test, full_table_gives_the_placeholder_handle)
{
    // Slot 0 is the placeholder; new names take slots while fewer than
    // capacity - 1 are used.
    for (int32_t i = 1; i < 5; ++i) {
        EXPECT_EQ(bmpman_get_handle(("n" + std::to_string(i)).c_str()), i);
    }
    EXPECT_EQ(bmpman_used_count(), 5);
    EXPECT_EQ(bmpman_get_handle("one too many"), placeholder);
    EXPECT_EQ(bmpman_find_handle("one too many"), -1);
    auto extra = publish({still("unlisted.tga", 8)});
    EXPECT_FALSE(bmpman_is_loaded("unlisted.tga")) << "a group without a slot is not published";
    EXPECT_EQ(bmpman_used_count(), 5);
}

TEST_F(bmpman_small_test, animation_that_does_not_fit_is_not_registered)
{
    EXPECT_EQ(bmpman_get_handle("a"), 1);
    EXPECT_EQ(bmpman_get_handle("b"), 2);
    auto anim = publish({animation("big.tga", 3, 10)});  // 3 + 3 frames would reach the capacity
    EXPECT_EQ(bmpman_find_handle("big.tga"), -1);
    EXPECT_EQ(bmpman_used_count(), 3);
}

}  // namespace

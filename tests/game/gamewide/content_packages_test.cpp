#include "game/gamewide/content_packages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/gamewide/game_state.h"
#include "game/level/package_manager.h"
#include "lib/jolib/cfile/asset_cache.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

// Declares the game's packages as the package manager does at a scan.
std::vector<dlc_package*> build_table()
{
    static dlc_package* items[DLC_DECLARED_PACKAGES];
    dlc_package_list list{items, 0, DLC_DECLARED_PACKAGES};
    dlc_content_table_build(&list);
    return {items, items + list.count};
}

template <class walk>
std::vector<uint32_t> walk_all(walk next, uint8_t package_id)
{
    std::vector<uint32_t> checksums;
    uint32_t position = 0;
    for (uint32_t checksum = next(package_id, &position); checksum != DLC_EMPTY_CHECKSUM;
         checksum = next(package_id, &position)) {
        checksums.push_back(checksum);
    }
    return checksums;
}

TEST(content_packages, the_table_declares_24_packages_in_order_all_accepted)
{
    const std::vector<dlc_package*> packages = build_table();
    const uint8_t ids[] = {12, 13, 14, 15, 16, 17, 19, 20, 25, 18, 23, 24,
                           26, 27, 28, 29, 30, 31, 34, 32, 33, 45, 46, 47};
    const uint8_t sequences[] = {12, 13, 14, 15, 16, 17, 19, 20, 25, 65, 66, 64,
                                 40, 61, 60, 41, 80, 81, 82, 63, 42, 67, 85, 86};
    ASSERT_EQ(packages.size(), std::size(ids));
    for (size_t i = 0; i < packages.size(); ++i) {
        EXPECT_EQ(packages[i]->id, ids[i]);
        EXPECT_EQ(packages[i]->order, sequences[i]);
        EXPECT_EQ(packages[i], dlc_declared_package(ids[i]));
        // The manager mounts a package the filter accepts or that carries
        // flag 8 or 16 of its own.
        const bool accepted = dlc_package_accept_filter(ids[i]) != 0 || (packages[i]->flags & 0x18) != 0;
        EXPECT_TRUE(accepted) << int{ids[i]};
    }
    EXPECT_EQ(dlc_package_accept_filter(26), 0);
    EXPECT_EQ(dlc_package_accept_filter(47), 47);
    EXPECT_EQ(dlc_declared_package(26)->flags, 8);
    EXPECT_EQ(dlc_declared_package(47)->flags, 16);
    EXPECT_EQ(dlc_declared_package(12)->flags, 0);
}

TEST(content_packages, kind_bits_use_a_64_bit_mask_and_a_distinct_no_kind)
{
    EXPECT_EQ(dlc_content_kind_bit("localization"), 0);
    EXPECT_EQ(dlc_content_kind_bit("LOCALIZATION"), 0);
    EXPECT_EQ(dlc_content_kind_bit("tweak"), 7);
    EXPECT_EQ(dlc_content_kind_bit("Drovel_Mode"), 31);
    EXPECT_EQ(dlc_content_kind_bit("spare"), 32);
    EXPECT_EQ(dlc_content_kind_bit("no_such_kind"), DLC_CONTENT_KIND_NONE);
    EXPECT_EQ(dlc_content_kind_bit("localizatio"), DLC_CONTENT_KIND_NONE);
    EXPECT_EQ(dlc_content_kind_bit(nullptr), DLC_CONTENT_KIND_NONE);

    build_table();
    auto bit = [](const char* name) { return uint64_t{1} << dlc_content_kind_bit(name); };
    EXPECT_EQ(dlc_declared_package(12)->content_mask, bit("cheat_key") | bit("unlockable_edit"));
    EXPECT_EQ(dlc_declared_package(45)->content_mask, bit("weapon_key"));
    const uint64_t mask_26 = dlc_declared_package(26)->content_mask;
    EXPECT_EQ(__builtin_popcountll(mask_26), 18);
    EXPECT_NE(mask_26 & bit("tweak"), 0u);
    // The tunables read a package's "tweak" content; the mode kinds are
    // handled here; "spare" does nothing.
    EXPECT_NE(dlc_content_kinds[dlc_content_kind_bit("tweak")].mount, nullptr);
    EXPECT_EQ(dlc_content_kinds[dlc_content_kind_bit("tweak")].unmount, nullptr);
    EXPECT_NE(dlc_content_kinds[dlc_content_kind_bit("coop_mode")].unmount, nullptr);
    EXPECT_EQ(dlc_content_kinds[dlc_content_kind_bit("spare")].mount, nullptr);
    // No unknown name in the table fell through to bit 0.
    EXPECT_EQ(dlc_declared_package(13)->content_mask & bit("localization"), 0u);
}

TEST(content_packages, cheat_walk_yields_the_seven_cheats_then_the_empty_checksum)
{
    build_table();
    const char* const cheats[] = {"dlc_car_mass",         "dlc_never_die",      "dlc_player_pratfalls",
                                  "dlc_super_explosions", "dlc_super_quellers", "dlc_unlimited_ammo",
                                  "dlc_unlimited_clip"};
    uint32_t position = 0;
    for (const char* name : cheats) {
        EXPECT_EQ(dlc_cheat_next(12, &position), checksum_stri(name).value) << name;
    }
    const uint32_t end = position;
    EXPECT_EQ(dlc_cheat_next(12, &position), DLC_EMPTY_CHECKSUM);
    EXPECT_EQ(position, end);

    position = 0;
    EXPECT_EQ(dlc_cheat_next(13, &position), DLC_EMPTY_CHECKSUM);
    EXPECT_EQ(position, 0u);
}

TEST(content_packages, customize_items_of_any_package_walk_in_declaration_order)
{
    build_table();
    const std::vector<uint32_t> all = walk_all(dlc_customize_item_next, 0);
    // Concatenating every package's own walk, in declaration order, gives
    // the same list: 71 items of eleven packages and then the 425 of 47.
    std::vector<uint32_t> joined;
    for (const uint8_t id : {13, 14, 15, 16, 17, 19, 20, 23, 24, 27, 29, 34, 47}) {
        const std::vector<uint32_t> own = walk_all(dlc_customize_item_next, id);
        EXPECT_FALSE(own.empty()) << int{id};
        joined.insert(joined.end(), own.begin(), own.end());
    }
    EXPECT_EQ(all, joined);
    ASSERT_EQ(all.size(), 496u);
    EXPECT_EQ(walk_all(dlc_customize_item_next, 47).size(), 425u);
    EXPECT_EQ(walk_all(dlc_customize_item_group_next, 47).size(), 60u);
    EXPECT_EQ(all.back(), walk_all(dlc_customize_item_next, 47).back());
}

TEST(content_packages, list_sizes_and_telling_names_per_package)
{
    build_table();
    struct count_case {
        uint32_t (*next)(uint8_t, uint32_t*);
        uint8_t package;
        size_t count;
    };
    const count_case cases[] = {
        {dlc_weapon_next, 27, 4},
        {dlc_weapon_next, 31, 3},
        {dlc_weapon_next, 45, 1},
        {dlc_vehicle_next, 29, 7},
        {dlc_vehicle_next, 25, 3},
        {dlc_mission_next, 29, 14},
        {dlc_mission_next, 27, 3},
        {dlc_homie_next, 29, 5},
        {dlc_customize_category_next, 18, 1},
        {dlc_customize_category_next, 27, 1},
        {dlc_weapon_next, 26, 0},
        {dlc_customize_composite_next, 0, 0},
    };
    for (const count_case& c : cases) {
        EXPECT_EQ(walk_all(c.next, c.package).size(), c.count) << int{c.package};
    }
    const std::vector<uint32_t> weapons_27 = walk_all(dlc_weapon_next, 27);
    EXPECT_EQ(weapons_27[0], checksum_stri("dlc_grenadelauncher").value);
    EXPECT_EQ(weapons_27[3], checksum_stri("Special-CameraProp").value);
    const std::vector<uint32_t> missions_29 = walk_all(dlc_mission_next, 29);
    EXPECT_EQ(missions_29[0], checksum_stri("dlc1_mm_01").value);
    EXPECT_EQ(missions_29[13], checksum_stri("dlc1_rm_02").value);
}

TEST(content_packages, homies_use_the_case_sensitive_checksum)
{
    build_table();
    uint32_t position = 0;
    const uint32_t homie = dlc_homie_next(33, &position);
    EXPECT_EQ(homie, checksum_str("zireder").value);
    EXPECT_NE(homie, checksum_str("Zireder").value);
    for (const uint32_t checksum : walk_all(dlc_homie_next, 0)) {
        EXPECT_NE(checksum, checksum_str("ZiReDeR").value);
    }
}

TEST(content_packages, unlockable_values_follow_the_package)
{
    build_table();
    struct unlockable_case {
        uint8_t package;
        std::vector<int32_t> values;
    };
    const unlockable_case cases[] = {
        {12, {2}},          {13, {1, 1, 1, 1}}, {27, {2, 0, 0, 0, 0, 0, 0}},
        {31, {2, 0, 0, 0}}, {18, {1, 1}},       {47, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const unlockable_case& c : cases) {
        std::vector<int32_t> values;
        uint32_t position = 0;
        int32_t value = -9;
        int32_t second = -9;
        while (dlc_unlockable_next(c.package, &position, &value, &second) != DLC_EMPTY_CHECKSUM) {
            values.push_back(value);
            EXPECT_EQ(second, 1);
        }
        EXPECT_EQ(value, 0);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(values, c.values) << int{c.package};
    }
    int32_t value = 0;
    int32_t second = 0;
    uint32_t position = 0;
    EXPECT_EQ(dlc_unlockable_next(12, &position, &value, &second), checksum_stri("dlc_gameplay01_ALERT").value);
    std::vector<int32_t> values_29;
    position = 0;
    while (dlc_unlockable_next(29, &position, &value, &second) != DLC_EMPTY_CHECKSUM) {
        values_29.push_back(value);
    }
    ASSERT_EQ(values_29.size(), 23u);
    EXPECT_EQ(values_29[0], 2);
    EXPECT_EQ(values_29[22], 0);
}

TEST(content_packages, a_full_list_refuses_further_entries)
{
    static dlc_content_list list{};
    list.capacity = DLC_CONTENT_LIST_CAPACITY;
    list.count = 0;
    for (uint32_t i = 0; i < DLC_CONTENT_LIST_CAPACITY; ++i) {
        ASSERT_TRUE(dlc_content_list_add(&list, 1, "item"));
    }
    EXPECT_FALSE(dlc_content_list_add(&list, 2, "one_too_many"));
    EXPECT_FALSE(dlc_content_list_add_cs(&list, 2, "one_too_many"));
    EXPECT_EQ(list.count, DLC_CONTENT_LIST_CAPACITY);
    EXPECT_EQ(list.entries[DLC_CONTENT_LIST_CAPACITY - 1].package_id, 1u);
    // A rebuild empties the lists: the table's own entries are not doubled.
    build_table();
    build_table();
    EXPECT_EQ(walk_all(dlc_cheat_next, 0).size(), 7u);
}

int g_notice_calls = 0;
int32_t g_notice_result = 0;
void notice_result(dialog_box*, int32_t result)
{
    ++g_notice_calls;
    g_notice_result = result;
}

TEST(content_packages, check_opens_both_modes_and_the_notice_closes_once_ready)
{
    content_packages_shutdown();
    EXPECT_FALSE(dlc_packages_ready());
    EXPECT_FALSE(dlc_packages_wait_notice(notice_result, true));  // not started
    EXPECT_FALSE(dlc_coop_mode_enabled());
    EXPECT_FALSE(dlc_drovel_mode_enabled());
    EXPECT_FALSE(dlc_busy_query());

    static fixed_mempool<2 * 1048576> process_pool("process", 16);
    ASSERT_NE(process_pool.alloc(1000), nullptr);
    content_packages_init(&process_pool);
    // The borrowed pool was released whole before the 1 MiB was taken.
    EXPECT_EQ(process_pool.used_bytes(), 1048576u);
    EXPECT_EQ(dlc_localization_pool()->total_bytes(), 1048576u);
    EXPECT_STREQ(dlc_mempool()->name, "dlc mempool");
    EXPECT_TRUE(package_manager_is_initialised());

    install_progress_init();
    dlc_packages_check();
    // Both modes are open after the first check even with nothing mounted.
    EXPECT_TRUE(dlc_coop_mode_enabled());
    EXPECT_TRUE(dlc_drovel_mode_enabled());

    g_notice_calls = 0;
    EXPECT_FALSE(dlc_packages_wait_notice(notice_result, true));
    EXPECT_FALSE(dlc_packages_wait_notice(notice_result, true));  // one notice at a time
    EXPECT_EQ(g_notice_calls, 0);

    // Nothing is scanned away from the title screen.
    game_state_reset();
    dlc_packages_check();
    EXPECT_FALSE(package_manager_is_published());

    // At the title screen the scan takes one declared package per check and
    // publishes the set after the last, the next check mounts it, and once
    // that is done the notice closes.
    game_state_reset();
    game_state_register(GAME_STATE_TITLE, game_state_callbacks{}, false);
    ASSERT_EQ(game_state_push(GAME_STATE_TITLE), 0);
    game_state_process(0);
    ASSERT_EQ(game_state_get_current(), GAME_STATE_TITLE);
    dlc_packages_check();
    EXPECT_FALSE(package_manager_is_published());
    for (uint32_t check = 0; check < DLC_DECLARED_PACKAGES && !package_manager_is_published(); ++check) {
        dlc_packages_check();
    }
    EXPECT_TRUE(package_manager_is_published());
    EXPECT_FALSE(dlc_packages_ready());
    for (int pass = 0; pass < 4 && g_notice_calls == 0; ++pass) {
        dlc_packages_check();
    }
    game_state_reset();
    EXPECT_TRUE(dlc_packages_ready());
    EXPECT_EQ(g_notice_calls, 1);
    EXPECT_EQ(g_notice_result, DIALOG_RESULT_CLOSED);
    EXPECT_TRUE(dlc_packages_wait_notice(notice_result, false));
    dlc_packages_check();
    EXPECT_EQ(g_notice_calls, 1);

    // The declared packages the filter accepts are loaded; a partner's set
    // naming a package the game does not declare is not.
    EXPECT_TRUE(dlc_package_is_loaded(27));
    EXPECT_FALSE(dlc_package_is_loaded(100));
    uint8_t set[32] = {};
    package_mounted_mask(set);
    EXPECT_FALSE(dlc_packages_missing(set));
    set[0] = 1;  // the base game
    EXPECT_FALSE(dlc_packages_missing(set));
    set[100 / 8] |= 1u << (100 % 8);
    EXPECT_TRUE(dlc_packages_missing(set));

    content_packages_shutdown();
    content_packages_shutdown();
    EXPECT_FALSE(package_manager_is_initialised());
}

TEST(content_packages, package_file_names_that_do_not_fit_are_refused)
{
    dlc_package package{};
    std::strcpy(package.prefix, "dlc3");
    char out[PACKAGE_FILE_NAME_SIZE];
    ASSERT_TRUE(dlc_package_file_name(out, &package, "tweak_table.xtbl"));
    EXPECT_STREQ(out, "dlc3_tweak_table.xtbl");
    package.flags = PACKAGE_FLAG_BASE;
    ASSERT_TRUE(dlc_package_file_name(out, &package, "tweak_table.xtbl"));
    EXPECT_STREQ(out, "tweak_table.xtbl");
    package.flags = 0;

    // 4 + 1 + 58 = 63 characters fit; one more does not, and the buffer is
    // left empty instead of holding a shorter name of another file.
    const std::string fits(58, 'a');
    ASSERT_TRUE(dlc_package_file_name(out, &package, fits.c_str()));
    EXPECT_EQ(std::strlen(out), 63u);
    EXPECT_FALSE(dlc_package_file_name(out, &package, (fits + "b").c_str()));
    EXPECT_STREQ(out, "");
    // A full-width prefix with no terminator is read only to its field's end.
    std::memset(package.prefix, 'p', sizeof(package.prefix));
    EXPECT_FALSE(dlc_package_file_name(out, &package, "x"));
    EXPECT_FALSE(dlc_package_file_name(out, nullptr, nullptr));
}

}  // namespace

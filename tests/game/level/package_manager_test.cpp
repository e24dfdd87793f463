#include "game/level/package_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/packfile_dir.h"

namespace {

// What the handlers were given, one line per call: "<handler>:<ids>".
std::vector<std::string> g_calls;
bool g_callback_loaded = false;
std::string g_callback_name;

std::string ids_of(dlc_package* const* packages, uint32_t count)
{
    std::string ids;
    for (uint32_t at = 0; at < count; ++at) {
        ids += (at == 0 ? "" : ",") + std::to_string(packages[at]->id);
    }
    return ids;
}

void localization_mount(dlc_package* const* packages, uint32_t count)
{
    g_calls.push_back("localization:" + ids_of(packages, count));
}

void localization_unmount(dlc_package* const* packages, uint32_t count)
{
    g_calls.push_back("-localization:" + ids_of(packages, count));
}

// Calls back into the manager while it holds its slots lock.
void items_mount(dlc_package* const* packages, uint32_t count)
{
    g_calls.push_back("items:" + ids_of(packages, count));
    if (g_callback_name.empty()) {
        g_callback_loaded = dlc_package_is_loaded(packages[0]->id);
        char name[PACKAGE_FILE_NAME_SIZE];
        dlc_package_file_name(name, packages[0], "items.xtbl");
        g_callback_name = name;
    }
}

void weapon_key_begin()
{
    g_calls.emplace_back("begin");
}

const package_handler k_handlers[] = {
    {"localization", nullptr, localization_mount, localization_unmount, nullptr},
    {"items", nullptr, items_mount, nullptr, nullptr},
    {"weapon_key", weapon_key_begin, nullptr, nullptr, nullptr},
};

dlc_package g_candidates[7];

dlc_package candidate(uint8_t id, uint8_t order, uint8_t flags, uint64_t mask, const char* packfile)
{
    dlc_package record{};
    record.id = id;
    record.order = order;
    record.flags = flags;
    record.content_mask = mask;
    std::strncpy(record.packfile, packfile, sizeof(record.packfile) - 1);
    return record;
}

// 12 has a packfile; 13 and 14 have none and mount in order-number order
// (14 first); a second 13, id 0, order 0 and order 100 follow.
void scripted_enumerate(dlc_package_list* list)
{
    g_candidates[0] = candidate(12, 2, PACKAGE_FLAG_PACKFILE, 0x3, "dlc12");
    g_candidates[1] = candidate(13, 5, 0, 0x3, "");
    g_candidates[2] = candidate(14, 1, 0, 0x1, "");
    g_candidates[3] = candidate(13, 6, 0, 0x1, "");
    g_candidates[4] = candidate(0, 7, PACKAGE_FLAG_ALWAYS, 0x1, "");
    g_candidates[5] = candidate(20, 0, 0, 0x1, "");
    g_candidates[6] = candidate(21, 100, 0, 0x1, "");
    for (dlc_package& record : g_candidates) {
        if (list->count < list->capacity) {
            list->items[list->count++] = &record;
        }
    }
}

uint8_t accept_all(uint8_t id)
{
    return id;
}

class package_manager_test : public packfile_dir_test {
protected:
    void SetUp() override
    {
        packfile_dir_test::SetUp();
        write_archive("cache/dlc12.qpf_pc", {{"dlc12_table.xtbl", {1, 2, 3}}});
        package_manager_config config{};
        config.handlers = k_handlers;
        config.handler_count = 3;
        config.max_packages = 160;
        config.max_order = 99;
        config.enumerate = scripted_enumerate;
        config.may_mount = accept_all;
        package_manager_shutdown();
        package_manager_init(nullptr, &config);
        g_calls.clear();
        g_callback_name.clear();
    }

    void TearDown() override
    {
        package_manager_shutdown();
        packfile_dir_test::TearDown();
    }

    static void run_to_idle(int32_t state)
    {
        package_manager_request_state(state);
        for (int step = 0; step < 20; ++step) {
            package_manager_update(0.0f);
            if (package_manager_state_is(PACKAGE_STATE_IDLE)) {
                return;
            }
        }
        FAIL() << "state " << state << " never went idle";
    }
};

bool has_bit(const uint8_t set[32], uint32_t id)
{
    return (set[id / 8] & (1u << (id % 8))) != 0;
}

TEST_F(package_manager_test, scan_mount_and_unmount_hand_the_right_lists_to_the_handlers)
{
    run_to_idle(PACKAGE_STATE_SCAN);
    ASSERT_TRUE(package_manager_is_published());
    EXPECT_TRUE(package_corrupt_found());  // id 0 and order 0
    EXPECT_TRUE(package_too_new_found());  // order 100
    uint8_t installed[32];
    package_installed_mask(installed);
    const uint8_t expected_installed[] = {12, 13, 14};
    uint8_t expected[32] = {};
    for (const uint8_t id : expected_installed) {
        expected[id / 8] = static_cast<uint8_t>(expected[id / 8] | (1u << (id % 8)));
    }
    EXPECT_EQ(package_mask_difference(installed, expected), 0u);
    // Installed, not mounted: listed but not loaded. The base game always is.
    EXPECT_FALSE(dlc_package_is_loaded(12));
    EXPECT_TRUE(dlc_package_is_loaded(0));
    EXPECT_TRUE(dlc_package_is_loaded(255));
    EXPECT_EQ(package_find_listed(0), nullptr);
    ASSERT_NE(package_find_listed(13), nullptr);
    EXPECT_EQ(package_find_listed(13)->order, 5);  // the first 13 won
    EXPECT_FALSE(cfile_exists("dlc12_table.xtbl"));

    // The first mount mounts 12's packfile and hands 12 over, then the
    // packages without packfiles in order-number order.
    run_to_idle(PACKAGE_STATE_MOUNT);
    const std::vector<std::string> first = {"localization:12", "items:12", "begin", "localization:14,13", "items:13"};
    EXPECT_EQ(g_calls, first);
    EXPECT_TRUE(cfile_exists("dlc12_table.xtbl"));
    // The handlers ran under the slots lock and asked back (12 was not
    // mounted yet when items got it).
    EXPECT_FALSE(g_callback_loaded);
    EXPECT_EQ(g_callback_name, "dlc12_items.xtbl");
    for (const uint8_t id : expected_installed) {
        EXPECT_TRUE(dlc_package_is_loaded(id)) << int{id};
    }
    uint8_t mounted[32];
    package_mounted_mask(mounted);
    EXPECT_EQ(package_mask_difference(mounted, installed), 0u);
    char base[PACKAGE_FILE_NAME_SIZE];
    ASSERT_TRUE(package_base_name(12, base, sizeof(base)));
    EXPECT_STREQ(base, "dlc12");
    EXPECT_FALSE(package_base_name(13, base, sizeof(base)));

    // A second mount hands over only the packages without packfiles.
    g_calls.clear();
    run_to_idle(PACKAGE_STATE_MOUNT);
    const std::vector<std::string> second = {"begin", "localization:14,13", "items:13"};
    EXPECT_EQ(g_calls, second);

    // Unmount clears the mounted flags; the packfile stays.
    g_calls.clear();
    run_to_idle(PACKAGE_STATE_UNMOUNT);
    EXPECT_EQ(g_calls, std::vector<std::string>{"-localization:14,13"});
    EXPECT_FALSE(dlc_package_is_loaded(12));
    EXPECT_FALSE(dlc_package_is_loaded(13));
    package_mounted_mask(mounted);
    EXPECT_TRUE(has_bit(installed, 13));
    EXPECT_FALSE(has_bit(mounted, 13));
    EXPECT_TRUE(cfile_exists("dlc12_table.xtbl"));
}

TEST_F(package_manager_test, masks_handler_bits_and_names)
{
    uint8_t empty[32] = {};
    uint8_t two[32] = {};
    two[1 / 8] |= 1u << 1;
    two[200 / 8] |= 1u << (200 % 8);
    EXPECT_EQ(package_mask_difference(two, two), 0u);
    EXPECT_EQ(package_mask_difference(empty, two), 2u);
    uint8_t before_publish[32];
    std::memset(before_publish, 0xFF, sizeof(before_publish));
    package_installed_mask(before_publish);
    EXPECT_EQ(package_mask_difference(before_publish, empty), 0u);

    EXPECT_EQ(package_handler_bit("ITEMS"), 2u);
    EXPECT_EQ(package_handler_bit("Weapon_Key"), 4u);
    EXPECT_EQ(package_handler_bit("vehicle"), 0u);

    dlc_package prefixed = candidate(12, 1, 0, 0, "");
    std::strcpy(prefixed.prefix, "dlc12");
    dlc_package base = prefixed;
    base.flags = PACKAGE_FLAG_BASE;
    const dlc_package bare = candidate(13, 1, 0, 0, "");
    const std::string fits(63 - 6, 'a');  // "dlc12_" + 57 characters
    struct name_case {
        bool file_name;
        const dlc_package* package;
        std::string name;
        bool ok;
        const char* expected;
    };
    const name_case cases[] = {
        {false, &prefixed, "zone.xtbl", true, "dlc12_zone.xtbl"},
        {false, &bare, "zone.xtbl", true, "zone.xtbl"},
        {false, &base, "zone.xtbl", true, "dlc12_zone.xtbl"},
        {true, &base, "zone.xtbl", true, "zone.xtbl"},
        {true, &prefixed, "zone.xtbl", true, "dlc12_zone.xtbl"},
        {false, &prefixed, fits, true, nullptr},
        {false, &prefixed, fits + "b", false, ""},
        {true, &prefixed, fits + "b", false, ""},
    };
    for (const name_case& test : cases) {
        char out[PACKAGE_FILE_NAME_SIZE];
        const bool ok = test.file_name ? dlc_package_file_name(out, test.package, test.name.c_str())
                                       : package_prefixed_name(out, test.package, test.name.c_str());
        EXPECT_EQ(ok, test.ok) << test.name;
        EXPECT_STREQ(out, test.expected != nullptr ? test.expected : ("dlc12_" + fits).c_str()) << test.name;
    }
}

TEST(package_sort, orders_by_number_whatever_the_input)
{
    const std::vector<std::vector<uint8_t>> inputs = {{5, 4, 3, 2, 1}, {1, 2, 3}, {3, 1, 3, 2, 1}, {7}};
    for (const std::vector<uint8_t>& orders : inputs) {
        std::vector<dlc_package> records(orders.size());
        std::vector<dlc_package*> items;
        for (size_t at = 0; at < orders.size(); ++at) {
            records[at].order = orders[at];
            items.push_back(&records[at]);
        }
        packages_sort(items.data(), 0, static_cast<int32_t>(items.size()) - 1, package_order_by_number);
        for (size_t at = 1; at < items.size(); ++at) {
            EXPECT_LE(items[at - 1]->order, items[at]->order);
        }
    }
}

}  // namespace
